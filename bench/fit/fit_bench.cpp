// The parallel efficiency of a fit: solver runs × one run's time ÷ (fit
// wall time × cores), for fits of 3 and 6 inputs with 1, 2, 4 and every
// core (on every core also with the trial points' speculative Jacobians),
// and the same for one Jacobian alone (2p + 1 runs side by side).
// One run's time (at the fit's start, single-threaded) is taken in every
// iteration next to the parallel work it is compared with.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <oneapi/tbb/info.h>

#include "percola/fit/cost.h"
#include "percola/fit/solve.h"
#include "percola/fit/starts.h"

namespace {

using namespace percola::fit;
using Clock = std::chrono::steady_clock;

// A curve of 30-s steps over 10 minutes with 1 % noise, fitted from a start
// well away; at most 8 iterations so that every fit does a like amount of work.
FitSetup benchSetup(int inputs) {
  FitSetup s;
  s.base.periodStep = {30, 30, 30, 30};
  s.base.periodMinutes = {10, 0, 0, 0};
  for (int t = 30; t <= 600; t += 30) {
    s.data.seconds.push_back(t);
    s.data.line.push_back(0);
  }
  s.data.volume.assign(s.data.seconds.size(), 0);
  const ModelValues truth = evaluateModel(s, s.base);
  std::mt19937_64 random(11);
  auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
  for (std::size_t i = 0; i < truth.volume.size(); ++i)
    s.data.volume[i] = truth.volume[i] * (1 + 0.01 * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform()));
  const percola::SolverInputs& t = s.base;
  s.estimates = {{"condSat", t.condSat * 2, 1e-7, 1e-4, true},
                 {"headScale", t.headScale * 2, -3, -0.01, false},
                 {"shapeN", t.shapeN * 1.25, 2.2, 10, false}};
  if (inputs == 6) {
    s.estimates.insert(s.estimates.begin(), {{"thetaInitial", 0.12, 0.06, 0.2, false},
                                             {"thetaSat", 0.42, 0.35, 0.55, false},
                                             {"thetaRes", 0.04, 0.01, 0.08, false}});
  }
  s.maxIterations = 8;
  return s;
}

// One run at the start point of the fit of `inputs` inputs, fastest of 7.
double oneRunSeconds(int inputs) {
  static std::map<int, double> seconds;
  if (const auto it = seconds.find(inputs); it != seconds.end()) return it->second;
  const FitSetup s = benchSetup(inputs);
  std::vector<double> start;
  for (const Estimate& e : s.estimates) start.push_back(e.initial);
  double best = HUGE_VAL;
  for (int k = 0; k < 7; ++k) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(evaluateModel(s, start).volume.data());
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return seconds[inputs] = best;
}

// One run at the start, timed now: taken in every iteration next to the
// parallel work, so that a machine whose load drifts slows both alike.
double oneRunNow(const FitSetup& s) {
  std::vector<double> start;
  for (const Estimate& e : s.estimates) start.push_back(e.initial);
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(evaluateModel(s, start).volume.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

int coresOf(const benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  return n > 0 ? n : tbb::info::default_concurrency();
}

std::map<std::string, double> efficiencies, fitWallMs;

void BM_OneRun(benchmark::State& state) {
  const FitSetup s = benchSetup(3);
  for (auto _ : state) benchmark::DoNotOptimize(evaluateModel(s, s.base).volume.data());
  state.counters["run_ms"] = oneRunSeconds(3) * 1e3;
}

void BM_Fit(benchmark::State& state) {
  const FitSetup s = benchSetup(static_cast<int>(state.range(0)));
  const int cores = coresOf(state);
  FitControl control;
  control.jobs = cores;
  control.speculate = state.range(2) != 0;
  long runs = 0;
  double wall = 0, serial = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double one = oneRunNow(s);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const FitOutcome o = fitCurve(s, control);
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
    runs += o.evaluations;
    serial += static_cast<double>(o.evaluations) * one;
  }
  const double efficiency = serial / (wall * cores);
  state.counters["cores"] = cores;
  state.counters["runs_per_fit"] = static_cast<double>(runs) / static_cast<double>(state.iterations());
  state.counters["efficiency"] = efficiency;
  state.counters["wall_ms_per_fit"] = wall * 1e3 / static_cast<double>(state.iterations());
  const std::string name = "fit of " + std::to_string(state.range(0)) + " inputs, " + std::to_string(cores) + " cores" +
                           (control.speculate ? ", speculative" : "");
  efficiencies[name] = efficiency;
  fitWallMs[name] = wall * 1e3 / static_cast<double>(state.iterations());
}

void BM_Jacobian(benchmark::State& state) {
  const FitSetup s = benchSetup(static_cast<int>(state.range(0)));
  const int cores = coresOf(state);
  tbb::task_arena arena(cores);
  std::vector<double> point;
  for (const Estimate& e : s.estimates) point.push_back(toSearch(e, e.initial));
  double wall = 0, serial = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double one = oneRunNow(s);
    state.ResumeTiming();
    FitState fit;  // nothing kept: every run is made
    fit.setup = &s;
    fit.arena = &arena;
    for (const Estimate& e : s.estimates) {
      fit.lower.push_back(toSearch(e, e.min));
      fit.upper.push_back(toSearch(e, e.max));
    }
    std::vector<double> jacobian;
    const auto t0 = Clock::now();
    if (!jacobianAtPoint(fit, point, jacobian)) state.SkipWithError(fit.noDerivative.c_str());
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
    serial += static_cast<double>(fit.solverRuns.load()) * one;
  }
  const double efficiency = serial / (wall * cores);
  state.counters["cores"] = cores;
  state.counters["efficiency"] = efficiency;
  efficiencies["Jacobian of " + std::to_string(state.range(0)) + " inputs, " + std::to_string(cores) + " cores"] =
      efficiency;
}

// 8 starts of the fit of 3 inputs side by side on `cores` cores, against
// the same starts one after another on one core each: the ratio is the
// side-by-side wall time over (the sum of the single times ÷ cores), 1 at
// best. The single times are taken in every iteration too, and so is each
// start alone on all `cores`: no schedule of the starts side by side ends
// before the slowest of them alone, so (that time ÷ (the sum ÷ cores)) is
// the least ratio the cores allow.
std::map<int, double> startsRatio, startsWallMs, startsSerialMs, startsFloor, startsAloneMs;

void BM_Starts(benchmark::State& state) {
  FitSetup s = benchSetup(3);
  s.starts = 8;
  const int cores = coresOf(state);
  FitControl control;
  control.jobs = cores;
  const auto points = startPoints(s);
  double wall = 0, serial = 0, slowestAlone = 0;
  for (auto _ : state) {
    state.PauseTiming();
    double slowest = 0;
    for (const auto& point : points) {
      FitSetup one = s;
      for (std::size_t k = 0; k < point.size(); ++k) one.estimates[k].initial = point[k];
      FitControl single;
      single.jobs = 1;
      auto t0 = Clock::now();
      benchmark::DoNotOptimize(fitCurve(one, single).estimate.data());
      serial += std::chrono::duration<double>(Clock::now() - t0).count();
      t0 = Clock::now();
      benchmark::DoNotOptimize(fitCurve(one, control).estimate.data());
      slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    slowestAlone += slowest;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(fitFromStarts(s, control).fit.estimate.data());
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cores"] = cores;
  state.counters["ratio"] = wall / (serial / cores);
  startsRatio[cores] = wall / (serial / cores);
  startsWallMs[cores] = wall * 1e3 / n;
  startsSerialMs[cores] = serial * 1e3 / n;
  startsFloor[cores] = slowestAlone / (serial / cores);
  startsAloneMs[cores] = slowestAlone * 1e3 / n;
}

void startCores(benchmark::internal::Benchmark* b) {
  for (const int cores : {2, 4, 8, 0}) b->Args({3, cores});
}

void coreCounts(benchmark::internal::Benchmark* b) {
  for (const int inputs : {3, 6})
    for (const int cores : {1, 2, 4, 0}) b->Args({inputs, cores, 0});
}

// The fits also with speculative Jacobians of trial points (only where
// there is a core for each of their runs: every core).
void fitCases(benchmark::internal::Benchmark* b) {
  for (const int inputs : {3, 6}) {
    for (const int cores : {1, 2, 4, 0}) b->Args({inputs, cores, 0});
    b->Args({inputs, 0, 1});
  }
}

BENCHMARK(BM_OneRun)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Jacobian)->Apply(coreCounts)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_Fit)->Apply(fitCases)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_Starts)->Apply(startCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\none solver run at the start of the fit of 3 inputs: %.1f ms, of 6 inputs: %.1f ms; %d cores\n",
              oneRunSeconds(3) * 1e3, oneRunSeconds(6) * 1e3, tbb::info::default_concurrency());
  std::printf("parallel efficiency = solver runs x one run's time / (wall time x cores):\n");
  for (const auto& [what, e] : efficiencies) {
    std::printf("  %-45s %.2f", what.c_str(), e);
    if (const auto it = fitWallMs.find(what); it != fitWallMs.end()) std::printf("   (%.0f ms a fit)", it->second);
    std::printf("\n");
  }
  if (!startsRatio.empty()) {
    std::printf("8 starts side by side: wall time / (sum of the starts one after another on one core / cores):\n");
    for (const auto& [cores, ratio] : startsRatio)
      std::printf("  %2d cores: %.2f   (%.0f ms side by side, %.0f ms one after another); least the cores allow %.2f "
                  "(the slowest start alone on %d cores: %.0f ms)\n",
                  cores, ratio, startsWallMs[cores], startsSerialMs[cores], startsFloor[cores], cores, startsAloneMs[cores]);
  }
  benchmark::Shutdown();
  return 0;
}
