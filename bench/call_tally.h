// The transcendental calls of one whole default run, counted by the
// counting copy of the solver (solver_counted.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace percola_bench {

struct CallTally {
  uint64_t exp = 0, log = 0, sqrt = 0;
  std::array<double, 1024> expArgs{}, logArgs{};  // arguments of the last calls
};

CallTally tallyDefaultRun();

}  // namespace percola_bench
