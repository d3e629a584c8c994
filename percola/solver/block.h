// The arithmetic of many interior cells' visits at once: their coefficients
// from the head values already looked up, and their new heads, lane by lane
// in arrays. Each lane does the scalar visit's operations in the scalar
// visit's order, so its results are the scalar visit's bits; the lanes are
// independent, so the compiler may do several of them per instruction
// (IEEE addition, multiplication, division and square root are exact per
// lane). The caller looks the values up, chooses the cases and keeps the
// visits' order for everything whose order shows (volume, notices, errors).
#pragma once

#include <cstdint>

namespace percola {

constexpr int kBlockLanes = 72;  // the longest run of cells a block takes (69), rounded up to lanes of four

// The operands and results of a block's cells, one array element per cell.
struct BlockLanes {
  // Heads: the cell's, above, below, inside (towards the centre line) and outside.
  alignas(32) double h[kBlockLanes], hu[kBlockLanes], hl[kBlockLanes], hw[kBlockLanes], he[kBlockLanes];
  // The vertical conductivity is sqrt(zA zB) (or Ks where zKs is set), its
  // slope sqrt(zSA zSB) (0 0 for a slope of 0); the horizontal ones likewise.
  alignas(32) double zA[kBlockLanes], zB[kBlockLanes], zSA[kBlockLanes], zSB[kBlockLanes];
  alignas(32) double xA[kBlockLanes], xB[kBlockLanes], xSA[kBlockLanes], xSB[kBlockLanes];
  alignas(32) double zKs[kBlockLanes], xKs[kBlockLanes];  // 1: Ks, 0: the square root
  alignas(32) double theta[kBlockLanes], capacity[kBlockLanes];  // theta and C of h
  alignas(32) double weight[kBlockLanes];                         // the zone weight
  // Results: the working values, the new head and K / C both ways.
  alignas(32) double condZ[kBlockLanes], condZSlope[kBlockLanes], condX[kBlockLanes], condXSlope[kBlockLanes];
  alignas(32) double excess[kBlockLanes], headNew[kBlockLanes], ratioZ[kBlockLanes], ratioX[kBlockLanes];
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

// computeBlock two lanes at a time, and four at a time with AVX
// (block_avx.cpp, x86-64 only; the caller checks that the processor has
// it). computeBlock takes the one the processor allows.
bool computeBlockTwo(BlockLanes& b, int n, const BlockParams& p);
bool computeBlockFour(BlockLanes& b, int n, const BlockParams& p);
// Whether computeBlockFour was built (x86-64) and this processor has AVX.
bool blockFourAvailable();

}  // namespace percola
