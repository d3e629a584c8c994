// Benchmarks of the infiltration solver with reuse on (1) and off (0) side
// by side: whole runs of 178 steps (the defaults), 600 and 1800 steps and
// of a clay-like soil (run -1800, see solver_runs.h), the sweep of one step
// from the state at a given step, with an empty memo, and each run's floor:
// the exp and log calls of its distinct arguments timed alone (percola_bench
// only). A run's time over its floor's is how far the solver is from
// computing each distinct value once and nothing else.
// In percola_bench_calls every benchmark also reports the exp, log and sqrt
// calls of one run or one sweep.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/solver_runs.h"
#include "percola/solver/solver.h"
#ifndef PERCOLA_SOLVER_COUNT_CALLS
#include "bench/floor_args.h"
#endif
#include <cmath>

namespace {

void resetCalls() {
#ifdef PERCOLA_SOLVER_COUNT_CALLS
  percola::transcendentalCounts = {};
#endif
}

void reportCalls([[maybe_unused]] benchmark::State& state) {
#ifdef PERCOLA_SOLVER_COUNT_CALLS
  state.counters["exp_calls"] = static_cast<double>(percola::transcendentalCounts.exp);
  state.counters["log_calls"] = static_cast<double>(percola::transcendentalCounts.log);
  state.counters["sqrt_calls"] = static_cast<double>(percola::transcendentalCounts.sqrt);
#endif
}

// A default solver advanced to the start of step `step`.
std::unique_ptr<percola::Solver> solverAtStep(int step) {
  auto s = std::make_unique<percola::Solver>();
  try {
    percola::prepareSolver(*s);
    percola::computeSchedule(*s);
    for (s->stepNumber = 1; s->stepNumber < step; ++s->stepNumber) {
      percola::chooseTimeStep(*s);
      percola::sweep(*s);
      percola::acceptNewHeads(*s);
      s->volumeConsumed = 0;
    }
  } catch (const percola::RunFailure& failure) {
    std::fprintf(stderr, "solver stopped: %d %s\n", failure.code, failure.message.c_str());
    std::exit(1);
  }
  percola::chooseTimeStep(*s);
  return s;
}

// One step (sweep and acceptNewHeads) from the state at step range(0). The
// copy of that state and the clearing of the memo are not timed.
void BM_Sweep(benchmark::State& state) {
  const auto start = solverAtStep(static_cast<int>(state.range(0)));
  auto s = std::make_unique<percola::Solver>();
  for (auto _ : state) {
    state.PauseTiming();
    *s = *start;
    s->reuse = state.range(1) != 0;
    percola::clearMemo(s->memo);
    resetCalls();
    state.ResumeTiming();
    percola::sweep(*s);
    percola::acceptNewHeads(*s);
    benchmark::DoNotOptimize(s->volumeConsumed);
  }
  reportCalls(state);
}
BENCHMARK(BM_Sweep)
    ->ArgNames({"step", "reuse"})
    ->ArgsProduct({{1, 38, 178}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A whole run through the library entry on a new Solver, writing nowhere.
void BM_Run(benchmark::State& state) {
  const percola::SolverInputs in = inputsOfRun(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto s = std::make_unique<percola::Solver>();
    s->reuse = state.range(1) != 0;
    resetCalls();
    const percola::RunResult r = percola::run(*s, in, {});
    if (r.failure || r.stepsRun != stepsOfRun(static_cast<int>(state.range(0)))) {
      state.SkipWithError("the run did not go through every step");
      break;
    }
    benchmark::DoNotOptimize(s->head.cells.data());
  }
  reportCalls(state);
}
BENCHMARK(BM_Run)
    ->ArgNames({"run", "reuse"})
    ->ArgsProduct({{178, 600, 1800, kClayRun}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

#ifndef PERCOLA_SOLVER_COUNT_CALLS
// The floor of run range(0): std::exp and std::log on each distinct argument
// of its calls once, in the order of their first call.
void BM_Floor(benchmark::State& state) {
  const FloorArguments f = floorArgumentsOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double sum = 0;
    for (double x : f.exp) sum += std::exp(x);
    for (double x : f.log) sum += std::log(x);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["exp_args"] = static_cast<double>(f.exp.size());
  state.counters["log_args"] = static_cast<double>(f.log.size());
}
BENCHMARK(BM_Floor)->ArgName("run")->Args({178})->Args({600})->Args({1800})->Args({kClayRun})->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
