// computeBlockFour: the block arithmetic four lanes at a time. Built with
// -mavx only (no FMA; contraction is off everywhere), and entered only
// where the processor has AVX (block.cpp asks).
#include <immintrin.h>

#include "percola/solver/block.h"
#include "percola/solver/block_lanes.h"

namespace percola {

namespace {

typedef double Quad __attribute__((vector_size(32)));

Quad rootQuad(Quad x) { return _mm256_sqrt_pd(x); }

}  // namespace

bool computeBlockFour(BlockLanes& b, int n, const BlockParams& p) { return computeLanes<Quad, rootQuad>(b, n, p); }

}  // namespace percola
