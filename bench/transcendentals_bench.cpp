// Built into percola_bench_calls only: as many exp (range 0 = 1) or log
// (2) calls as one default run makes, or both (3), with reuse off or on
// (range 1), timed alone on arguments taken from that run's last calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "percola/solver/solver.h"

namespace {

percola::TranscendentalCounts countsOfDefaultRun(bool reuse) {
  auto s = std::make_unique<percola::Solver>();
  s->reuse = reuse;
  percola::transcendentalCounts = {};
  percola::run(*s, percola::SolverInputs{}, {});
  return percola::transcendentalCounts;
}

void BM_TranscendentalsOfOneRun(benchmark::State& state) {
  const percola::TranscendentalCounts t = countsOfDefaultRun(state.range(1) != 0);
  const bool doExp = state.range(0) & 1, doLog = state.range(0) & 2;
  for (auto _ : state) {
    double sum = 0;
    if (doExp)
      for (uint64_t k = 0; k < t.exp; ++k) sum += std::exp(t.expArgs[k & 1023]);
    if (doLog)
      for (uint64_t k = 0; k < t.log; ++k) sum += std::log(t.logArgs[k & 1023]);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["exp_calls"] = static_cast<double>(t.exp);
  state.counters["log_calls"] = static_cast<double>(t.log);
  state.counters["sqrt_calls"] = static_cast<double>(t.sqrt);
}
BENCHMARK(BM_TranscendentalsOfOneRun)
    ->ArgNames({"calls", "reuse"})
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
