// Benchmarks of the infiltration solver: one step's sweep, a whole default
// run, and the exp and log calls of one default run timed alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/call_tally.h"
#include "percola/solver/solver.h"

namespace {

void stopOnFailure(void*, int code, std::string_view what) {
  std::fprintf(stderr, "solver stopped: %d %.*s\n", code, static_cast<int>(what.size()), what.data());
  std::exit(1);
}

// A default solver advanced to the start of step `step`.
percola::Solver solverAtStep(int step) {
  percola::Solver s;
  s.hooks.runtimeError = stopOnFailure;
  percola::prepareSolver(s);
  percola::computeSchedule(s);
  for (s.stepNumber = 1; s.stepNumber < step; ++s.stepNumber) {
    percola::chooseTimeStep(s);
    percola::sweep(s);
    percola::acceptNewHeads(s);
    s.volumeConsumed = 0;
  }
  percola::chooseTimeStep(s);
  return s;
}

// One step (sweep and acceptNewHeads) from the state at the given step.
void BM_Sweep(benchmark::State& state) {
  const percola::Solver start = solverAtStep(static_cast<int>(state.range(0)));
  percola::Solver s = start;
  for (auto _ : state) {
    percola::sweep(s);
    percola::acceptNewHeads(s);
    benchmark::DoNotOptimize(s.volumeConsumed);
    state.PauseTiming();
    s = start;
    state.ResumeTiming();
  }
  state.counters["cells"] = percola::kColumns * percola::kRows;
}
BENCHMARK(BM_Sweep)->Arg(1)->Arg(38)->Arg(178)->Unit(benchmark::kMicrosecond);

// prepareSolver and runInfiltration with the defaults, writing nowhere.
void BM_DefaultRun(benchmark::State& state) {
  for (auto _ : state) {
    percola::Solver s;
    s.hooks.runtimeError = stopOnFailure;
    percola::prepareSolver(s);
    percola::runInfiltration(s);
    benchmark::DoNotOptimize(s.head.cells.data());
  }
}
BENCHMARK(BM_DefaultRun)->Unit(benchmark::kMillisecond);

const percola_bench::CallTally& tally() {
  static const percola_bench::CallTally t = percola_bench::tallyDefaultRun();
  return t;
}

// As many exp (range 0 = 1) or log (range 0 = 2) calls as one default run
// makes, or both (3), on arguments taken from the run's last calls.
void BM_TranscendentalsOfOneRun(benchmark::State& state) {
  const percola_bench::CallTally& t = tally();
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
BENCHMARK(BM_TranscendentalsOfOneRun)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
