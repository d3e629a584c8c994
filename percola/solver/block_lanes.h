// The block arithmetic of block.h over lanes of V, a vector type of the
// compiler's (two doubles, or four in the AVX unit). Included by
// block.cpp and block_avx.cpp only: everything here has internal linkage,
// so the AVX unit's copy never stands in for the other's.
#pragma once

#include <cstdint>
#include <cstring>

#include "percola/solver/block.h"
#include "percola/solver/solver.h"

namespace percola {
namespace {

template <class V>
struct Lanes {
  static constexpr int kWidth = sizeof(V) / sizeof(double);
  typedef int64_t Mask __attribute__((vector_size(sizeof(V))));

  static V splat(double x) {
    V r;
    for (int k = 0; k < kWidth; ++k) r[k] = x;
    return r;
  }
  static V at(const double* a, int k) {
    V r;
    std::memcpy(&r, a + k, sizeof r);
    return r;
  }
  static void put(double* a, int k, V x) { std::memcpy(a + k, &x, sizeof x); }
};

// Lanes 0..n-1 of b (see computeBlock); root(V) is the lanes' square root.
template <class V, V (*root)(V)>
bool computeLanes(BlockLanes& b, int n, const BlockParams& p) {
  using L = Lanes<V>;
  using Mask = typename L::Mask;
  constexpr int kWidth = L::kWidth;
  // The lanes past n up to a whole vector take lane n - 1's operands; their
  // results are never read.
  double* const operands[] = {b.h,  b.hu, b.hl, b.hw,  b.he,  b.zA,    b.zB,       b.zSA,   b.zSB,
                              b.xA, b.xB, b.xSA, b.xSB, b.zKs, b.xKs, b.theta, b.capacity, b.weight};
  for (int k = n; k % kWidth != 0; ++k)
    for (double* a : operands) a[k] = a[n - 1];
  const V ks = L::splat(p.condSat), t = L::splat(p.timeStep);
  const V dx = L::splat(p.spacingX), dz = L::splat(p.spacingZ);
  const V thetaInitial = L::splat(p.thetaInitial), cellVolume = L::splat(p.cellVolume);
  const V one = L::splat(1.0), two = L::splat(2.0), zero = L::splat(0.0), largest = L::splat(kReal48Max);
  Mask magnitude, bads;  // all bits but the sign; a lane that would stop the run
  for (int k = 0; k < kWidth; ++k) magnitude[k] = INT64_MAX, bads[k] = 0;
  for (int k = 0; k < n; k += kWidth) {
    // The coefficients, in the order of the scalar visit.
    const V pz = L::at(b.zA, k) * L::at(b.zB, k), psz = L::at(b.zSA, k) * L::at(b.zSB, k);
    const V px = L::at(b.xA, k) * L::at(b.xB, k), psx = L::at(b.xSA, k) * L::at(b.xSB, k);
    const V condZ = L::at(b.zKs, k) != zero ? ks : root(pz);
    const V condZSlope = root(psz);
    const V condX = L::at(b.xKs, k) != zero ? ks : root(px);
    const V condXSlope = root(psx);
    const V c = L::at(b.capacity, k), w = L::at(b.weight, k);
    bads |= (pz < zero) | (psz < zero) | (px < zero) | (psx < zero) | (c == zero);
    L::put(b.condZ, k, condZ), L::put(b.condZSlope, k, condZSlope);
    L::put(b.condX, k, condX), L::put(b.condXSlope, k, condXSlope);
    L::put(b.excess, k, (L::at(b.theta, k) - thetaInitial) * cellVolume);

    // The new head.
    const V h = L::at(b.h, k), hu = L::at(b.hu, k), hl = L::at(b.hl, k), hw = L::at(b.hw, k), he = L::at(b.he, k);
    const V fz2 = ((t * w) * condZ) / c;
    const V fz1 = ((t * w) * condZSlope) / c;
    const V fx2 = ((one - w) * (t * condX)) / c;
    const V fx1 = ((one - w) * (t * condXSlope)) / c;
    L::put(b.ratioZ, k, condZ / c);
    L::put(b.ratioX, k, condX / c);
    const V gz = (hl - h) / dz;
    const V gx = (he - h) / dx;
    V v = (((hu - h * two) + hl) * fz2) / (dz * dz);
    v = v + (gz * gz) * fz1;
    v = v - gz * fz1;
    v = v + (((hw - h * two) + he) * fx2) / (dx * dx);
    v = v + (gx * gx) * fx1;
    v = v + h;
    L::put(b.headNew, k, v);
    const V size = reinterpret_cast<V>(reinterpret_cast<Mask>(v) & magnitude);
    bads |= ~(size <= largest);
  }
  bool bad = false;
  for (int k = 0; k < kWidth; ++k) bad = bad || bads[k] != 0;
  return !bad;
}

}  // namespace
}  // namespace percola
