// exp, log and sqrt as the solver and its memo call them. A build with
// PERCOLA_SOLVER_COUNT_CALLS (the benchmarks' counting executable) counts
// every call in transcendentalCounts; the normal build calls the library
// functions and nothing else.
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "percola/solver/solver.h"

namespace percola {

inline double callExp(double x) {
#ifdef PERCOLA_SOLVER_COUNT_CALLS
  transcendentalCounts.expArgs[transcendentalCounts.exp++ % 1024] = x;
  if (transcendentalCounts.keepAll) transcendentalCounts.allExpArgs.push_back(x);
#endif
  return std::exp(x);
}

inline double callLog(double x) {
#ifdef PERCOLA_SOLVER_COUNT_CALLS
  transcendentalCounts.logArgs[transcendentalCounts.log++ % 1024] = x;
  if (transcendentalCounts.keepAll) transcendentalCounts.allLogArgs.push_back(x);
#endif
  return std::log(x);
}

inline double callSqrt(double x) {
#ifdef PERCOLA_SOLVER_COUNT_CALLS
  ++transcendentalCounts.sqrt;
#endif
#if defined(__SSE2__)
  // The instruction itself: IEEE square roots are correctly rounded, so it
  // gives libm's bits, without the call libm's errno rule makes the
  // compiler emit (callers never pass a negative x).
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
#else
  return std::sqrt(x);
#endif
}

}  // namespace percola
