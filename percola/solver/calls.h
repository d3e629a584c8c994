// exp, log and sqrt as the solver and its memo call them. A build with
// PERCOLA_SOLVER_COUNT_CALLS (the benchmarks' counting executable) counts
// every call in transcendentalCounts; the normal build calls the library
// functions and nothing else.
#pragma once

#include <cmath>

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
  return std::sqrt(x);
}

}  // namespace percola
