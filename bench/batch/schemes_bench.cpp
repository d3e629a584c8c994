// Both schemes through the one run entry on one core: the faithful default
// case beside the conservative default case and three textures started at
// a head of -3 m, with the conservative run's steps, iterations and the
// split of its time (assembly, factorisation, solves) as counters.
#include <benchmark/benchmark.h>

#include <string>

#include "percola/case/case.h"
#include "percola/model/model.h"

namespace {

namespace cons = percola::conservative;

void BM_Faithful(benchmark::State& state) {
  for (auto _ : state) {
    const percola::model::Result r = percola::model::run(percola::SolverInputs{}, {});
    benchmark::DoNotOptimize(r.faithful.finalVolume);
  }
}
BENCHMARK(BM_Faithful)->Unit(benchmark::kMillisecond);

void runConservative(benchmark::State& state, const cons::Inputs& in) {
  cons::Statistics stats;
  for (auto _ : state) {
    const percola::model::Result r = percola::model::run(in, {});
    if (r.error) state.SkipWithError(r.error->message.c_str());
    stats = r.conservative.statistics;
    benchmark::DoNotOptimize(r.volumes.back().volume);
  }
  state.counters["steps"] = static_cast<double>(stats.timeSteps);
  state.counters["iterations"] = static_cast<double>(stats.iterations);
  state.counters["failed"] = static_cast<double>(stats.failedSteps);
  state.counters["assembly_s"] = stats.assemblySeconds;
  state.counters["factor_s"] = stats.factorSeconds;
  state.counters["solve_s"] = stats.solveSeconds;
  state.counters["mass_balance"] = stats.maxMassBalanceError;
}

void BM_ConservativeDefault(benchmark::State& state) { runConservative(state, cons::Inputs{}); }
BENCHMARK(BM_ConservativeDefault)->Unit(benchmark::kMillisecond);

void BM_ConservativeTexture(benchmark::State& state, const char* name) {
  const percola::casefile::Texture& t = *percola::casefile::findTexture(name);
  cons::Inputs in;
  in.soil.model = cons::SoilModel::Mualem;
  in.soil.thetaRes = t.thetaRes;
  in.soil.thetaSat = t.thetaSat;
  in.soil.headScale = t.headScale;
  in.soil.shapeN = t.shapeN;
  in.soil.condSat = t.condSat;
  in.initialHead = -3.0;
  runConservative(state, in);
}
BENCHMARK_CAPTURE(BM_ConservativeTexture, sand, "sand")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConservativeTexture, loam, "loam")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConservativeTexture, clay, "clay")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
