// The lanes two at a time in the compiler's vector types; nothing here
// calls exp or log, and contraction stays off (see the top CMakeLists).
#include "percola/solver/block.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "percola/solver/solver.h"

namespace percola {

namespace {

#ifdef PERCOLA_SOLVER_COUNT_CALLS
// The counting build counts the square roots the scalar visit takes.
inline void countRoots(const BlockLanes& b, int n) {
  for (int k = 0; k < n; ++k) {
    transcendentalCounts.sqrt += (b.zKs[k] == 0.0) + (b.xKs[k] == 0.0);
    transcendentalCounts.sqrt += (b.zSA[k] != 0.0 || b.zSB[k] != 0.0) + (b.xSA[k] != 0.0 || b.xSB[k] != 0.0);
  }
}
#endif

// Two doubles, each operation done on both (the compiler's vectors: SSE2 on
// x86-64, two scalar operations elsewhere).
typedef double Pair __attribute__((vector_size(16)));
typedef int64_t PairMask __attribute__((vector_size(16)));

inline Pair splat(double x) { return Pair{x, x}; }
inline Pair at(const std::array<double, kBlockLanes>& a, int k) {
  Pair r;
  std::memcpy(&r, &a[k], sizeof r);
  return r;
}
inline void put(std::array<double, kBlockLanes>& a, int k, Pair x) { std::memcpy(&a[k], &x, sizeof x); }
inline Pair pick(PairMask m, Pair a, Pair b) { return m ? a : b; }
inline Pair root(Pair x) {
#if defined(__SSE2__)
  return _mm_sqrt_pd(x);
#else
  return Pair{__builtin_sqrt(x[0]), __builtin_sqrt(x[1])};
#endif
}

}  // namespace

bool computeBlock(BlockLanes& b, int n, const BlockParams& p) {
  // Two lanes at a time: a lane past n takes lane n - 1's operands, and its
  // results are never read.
  if (n % 2 != 0) {
    for (auto* a : {&b.h, &b.hu, &b.hl, &b.hw, &b.he, &b.zA, &b.zB, &b.zSA, &b.zSB, &b.xA, &b.xB, &b.xSA, &b.xSB,
                    &b.zKs, &b.xKs, &b.theta, &b.capacity, &b.weight})
      (*a)[n] = (*a)[n - 1];
  }
  const Pair ks = splat(p.condSat), t = splat(p.timeStep);
  const Pair dx = splat(p.spacingX), dz = splat(p.spacingZ);
  const Pair thetaInitial = splat(p.thetaInitial), cellVolume = splat(p.cellVolume);
  const Pair one = splat(1.0), two = splat(2.0), zero = splat(0.0), largest = splat(kReal48Max);
  const PairMask magnitude = {INT64_MAX, INT64_MAX};  // all bits but the sign
  PairMask bads = {0, 0};  // a lane that would stop the run
  for (int k = 0; k < n; k += 2) {
    // The coefficients, in the order of the scalar visit.
    const Pair pz = at(b.zA, k) * at(b.zB, k), psz = at(b.zSA, k) * at(b.zSB, k);
    const Pair px = at(b.xA, k) * at(b.xB, k), psx = at(b.xSA, k) * at(b.xSB, k);
    const Pair condZ = pick(at(b.zKs, k) != zero, ks, root(pz));
    const Pair condZSlope = root(psz);
    const Pair condX = pick(at(b.xKs, k) != zero, ks, root(px));
    const Pair condXSlope = root(psx);
    const Pair c = at(b.capacity, k), w = at(b.weight, k);
    bads |= (pz < zero) | (psz < zero) | (px < zero) | (psx < zero) | (c == zero);
    put(b.condZ, k, condZ), put(b.condZSlope, k, condZSlope), put(b.condX, k, condX), put(b.condXSlope, k, condXSlope);
    put(b.excess, k, (at(b.theta, k) - thetaInitial) * cellVolume);

    // The new head.
    const Pair h = at(b.h, k), hu = at(b.hu, k), hl = at(b.hl, k), hw = at(b.hw, k), he = at(b.he, k);
    const Pair fz2 = ((t * w) * condZ) / c;
    const Pair fz1 = ((t * w) * condZSlope) / c;
    const Pair fx2 = ((one - w) * (t * condX)) / c;
    const Pair fx1 = ((one - w) * (t * condXSlope)) / c;
    put(b.ratioZ, k, condZ / c);
    put(b.ratioX, k, condX / c);
    const Pair gz = (hl - h) / dz;
    const Pair gx = (he - h) / dx;
    Pair v = (((hu - h * two) + hl) * fz2) / (dz * dz);
    v = v + (gz * gz) * fz1;
    v = v - gz * fz1;
    v = v + (((hw - h * two) + he) * fx2) / (dx * dx);
    v = v + (gx * gx) * fx1;
    v = v + h;
    put(b.headNew, k, v);
    const Pair size = reinterpret_cast<Pair>(reinterpret_cast<PairMask>(v) & magnitude);
    bads |= ~(size <= largest);
  }
  const bool bad = bads[0] != 0 || bads[1] != 0;
#ifdef PERCOLA_SOLVER_COUNT_CALLS
  if (!bad) countRoots(b, n);
#endif
  return !bad;
}

}  // namespace percola
