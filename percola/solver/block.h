// The arithmetic of many interior cells' visits at once: their coefficients
// from the head values already looked up, and their new heads, lane by lane
// in arrays. Each lane does the scalar visit's operations in the scalar
// visit's order, so its results are the scalar visit's bits; the lanes are
// independent, so the compiler may do several of them per instruction
// (IEEE addition, multiplication, division and square root are exact per
// lane). The caller looks the values up, chooses the cases and keeps the
// visits' order for everything whose order shows (volume, notices, errors).
#pragma once

#include <array>
#include <cstdint>

namespace percola {

constexpr int kBlockLanes = 72;  // the longest run of cells a block takes (69), and one more, rounded up

// The operands and results of a block's cells, one array element per cell.
struct BlockLanes {
  // Heads: the cell's, above, below, inside (towards the centre line) and outside.
  alignas(32) std::array<double, kBlockLanes> h, hu, hl, hw, he;
  // The vertical conductivity is sqrt(zA zB) (or Ks where zKs is set), its
  // slope sqrt(zSA zSB) (0 0 for a slope of 0); the horizontal ones likewise.
  alignas(32) std::array<double, kBlockLanes> zA, zB, zSA, zSB, xA, xB, xSA, xSB;
  alignas(32) std::array<double, kBlockLanes> zKs, xKs;  // 1: Ks, 0: the square root
  alignas(32) std::array<double, kBlockLanes> theta, capacity;  // theta and C of h
  alignas(32) std::array<double, kBlockLanes> weight;            // the zone weight
  // Results: the working values, the new head and K / C both ways.
  alignas(32) std::array<double, kBlockLanes> condZ, condZSlope, condX, condXSlope, excess, headNew, ratioZ, ratioX;
};

// What every cell of a block shares.
struct BlockParams {
  double condSat = 0, thetaInitial = 0, cellVolume = 0;
  double timeStep = 0, spacingX = 0, spacingZ = 0;
};

// Computes lanes 0..n-1. False where some lane would stop the run (a square
// root of a negative number, a capacity of 0, a new head beyond the 48-bit
// range): then the caller visits the cells one by one, which stops it in
// its place. The spacings and their squares must not be 0.
bool computeBlock(BlockLanes& b, int n, const BlockParams& p);

}  // namespace percola
