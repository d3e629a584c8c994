// Compiled with PERCOLA_SOLVER_COUNT_CALLS and the solver's namespace renamed
// (see CMakeLists.txt), together with its own copy of the solver's sources.
#include "bench/floor_args.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "bench/solver_runs.h"
#include "percola/solver/solver.h"

namespace {

// The arguments in the order of their first call, each once.
std::vector<double> distinct(const std::vector<double>& v) {
  std::unordered_set<uint64_t> seen;
  std::vector<double> out;
  for (double x : v)
    if (seen.insert(std::bit_cast<uint64_t>(x)).second) out.push_back(x);
  return out;
}

}  // namespace

FloorArguments floorArgumentsOf(int run) {
  auto s = std::make_unique<percola::Solver>();
  percola::transcendentalCounts = {};
  percola::transcendentalCounts.keepAll = true;
  percola::run(*s, inputsOfRun(run), {});
  FloorArguments f{distinct(percola::transcendentalCounts.allExpArgs),
                   distinct(percola::transcendentalCounts.allLogArgs)};
  percola::transcendentalCounts = {};
  return f;
}
