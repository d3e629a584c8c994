// Benchmarks of the conservative scheme: the default case (1 cm, 6 h), the
// Carsel & Parrish (1988) sand, loam and clay as Mualem soils from an
// initial head of -3 m, and the default case at 0.5 cm with its peak memory;
// the faithful scheme's default run beside them. Each reports the accepted
// steps, Newton iterations, LU factorisations and the split of the time
// (assembly, factorisation, solves) of one run. Targets on one core: the
// default <= 1 s, each texture <= 3 s, 0.5 cm below 200 MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <string_view>

#include "percola/case/case.h"
#include "percola/conservative/conservative.h"
#include "percola/solver/solver.h"

namespace cv = percola::conservative;

namespace {

void report(benchmark::State& state, const cv::Result& r) {
  const cv::Statistics& s = r.statistics;
  state.counters["steps"] = static_cast<double>(s.timeSteps);
  state.counters["iterations"] = static_cast<double>(s.iterations);
  state.counters["factorizations"] = static_cast<double>(s.factorizations);
  state.counters["lu_nnz"] = static_cast<double>(s.factorNonzeros);
  state.counters["failed_steps"] = static_cast<double>(s.failedSteps);
  state.counters["assembly_s"] = s.assemblySeconds;
  state.counters["factor_s"] = s.factorSeconds;
  state.counters["solve_s"] = s.solveSeconds;
  state.counters["max_mass_balance_error"] = s.maxMassBalanceError;
  state.counters["volume_m3"] = r.outputs.empty() ? 0 : r.outputs.back().pitInflow;
}

void runCase(benchmark::State& state, const cv::Inputs& in) {
  const auto outputs = cv::intervalTimes(in.outputInterval, in.endTime);
  const auto fields = cv::intervalTimes(in.fieldsInterval, in.endTime);
  cv::Result r;
  for (auto _ : state) {
    r = cv::run(in, outputs, fields);
    if (r.failure) {
      state.SkipWithError(r.failure->message.c_str());
      return;
    }
    benchmark::DoNotOptimize(r.outputs.data());
  }
  report(state, r);
}

// A texture class of the case files as a Mualem soil, from a head of -3 m.
cv::Inputs texture(std::string_view name) {
  const percola::casefile::Texture& t = *percola::casefile::findTexture(name);
  cv::Inputs in;
  in.soil.model = cv::SoilModel::Mualem;
  in.soil.thetaRes = t.thetaRes;
  in.soil.thetaSat = t.thetaSat;
  in.soil.headScale = t.headScale;
  in.soil.shapeN = t.shapeN;
  in.soil.condSat = t.condSat;
  in.initialHead = -3.0;
  return in;
}

void BM_ConservativeDefault(benchmark::State& state) { runCase(state, cv::Inputs{}); }
BENCHMARK(BM_ConservativeDefault)->Unit(benchmark::kMillisecond);

void BM_ConservativeTexture(benchmark::State& state) {
  constexpr std::string_view names[3] = {"sand", "loam", "clay"};
  const std::string_view name = names[state.range(0)];
  state.SetLabel(std::string(name));
  runCase(state, texture(name));
}
BENCHMARK(BM_ConservativeTexture)->ArgName("texture")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The default case at 0.5 cm; peak_rss_mb is the process's peak resident
// memory after the run (the largest case of this program).
void BM_ConservativeHalfCentimetre(benchmark::State& state) {
  cv::Inputs in;
  in.cellSize = 0.005;
  runCase(state, in);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ConservativeHalfCentimetre)->Unit(benchmark::kMillisecond)->Iterations(1);

// The faithful scheme's default run (178 steps, reuse on), for comparison.
void BM_FaithfulDefault(benchmark::State& state) {
  const percola::SolverInputs in;
  for (auto _ : state) {
    auto s = std::make_unique<percola::Solver>();
    const percola::RunResult r = percola::run(*s, in, {});
    if (r.failure) {
      state.SkipWithError("the faithful run failed");
      return;
    }
    benchmark::DoNotOptimize(s->head.cells.data());
  }
}
BENCHMARK(BM_FaithfulDefault)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
