// The block arithmetic two lanes at a time (SSE2 on x86-64), or four where
// the processor has AVX. Nothing here calls exp or log, and contraction
// stays off (see the top CMakeLists).
#include "percola/solver/block.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "percola/solver/block_lanes.h"
#include "percola/solver/solver.h"

namespace percola {

namespace {

#ifdef PERCOLA_SOLVER_COUNT_CALLS
// The counting build counts the square roots the scalar visit takes.
void countRoots(const BlockLanes& b, int n) {
  for (int k = 0; k < n; ++k) {
    transcendentalCounts.sqrt += (b.zKs[k] == 0.0) + (b.xKs[k] == 0.0);
    transcendentalCounts.sqrt += (b.zSA[k] != 0.0 || b.zSB[k] != 0.0) + (b.xSA[k] != 0.0 || b.xSB[k] != 0.0);
  }
}
#endif

typedef double Pair __attribute__((vector_size(16)));

Pair rootPair(Pair x) {
#if defined(__SSE2__)
  return _mm_sqrt_pd(x);
#else
  return Pair{__builtin_sqrt(x[0]), __builtin_sqrt(x[1])};
#endif
}

#if defined(PERCOLA_SOLVER_AVX)
bool processorHasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}
#endif

}  // namespace

bool computeBlockTwo(BlockLanes& b, int n, const BlockParams& p) { return computeLanes<Pair, rootPair>(b, n, p); }

bool blockFourAvailable() {
#if defined(PERCOLA_SOLVER_AVX)
  static const bool hasAvx = processorHasAvx();
  return hasAvx;
#else
  return false;
#endif
}

bool computeBlock(BlockLanes& b, int n, const BlockParams& p) {
#if defined(PERCOLA_SOLVER_AVX)
  const bool clean = blockFourAvailable() ? computeBlockFour(b, n, p) : computeBlockTwo(b, n, p);
#else
  const bool clean = computeBlockTwo(b, n, p);
#endif
#ifdef PERCOLA_SOLVER_COUNT_CALLS
  if (clean) countRoots(b, n);
#endif
  return clean;
}

}  // namespace percola
