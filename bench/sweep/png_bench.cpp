// What drawing and writing a PNG plot costs, on the fast page and through
// PLplot's pngcairo device side by side (the same pixels), for a one-input
// sweep.png and a faithful run's theta.png. Counters: the file's bytes.
// Read the ratio of each pair; the first round of each (driver and fonts
// loaded) is left out by the warm-up.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "percola/results/plots.h"
#include "percola/results/png_page.h"
#include "percola/sweep/plot.h"

namespace {

namespace fs = std::filesystem;
namespace res = percola::results;

const char* kOneInputTable =
    "run,condSat,status,data_errors,final_volume_m3,volume_at_600s,first_unstable_step\n"
    "1,2.7e-06,ok,0,0.00412,0.001,\n2,3.1e-06,ok,0,0.00455,0.0011,\n3,4e-06,ok,0,0.0051,0.0012,\n";

res::RunRecord thetaRecord() {
  res::RunRecord r;
  r.headInitial = -0.8;
  for (double& h : r.lastHead.cells) h = r.headInitial;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 12; ++j) r.lastHead(i, j) = -0.04 * (i + j);
  for (int k = 1; k <= 20; ++k) r.steps.push_back({k, 60, 60 * k, 1e-5 * k, 0.1});
  r.states.push_back({20, 1200, r.lastHead});
  return r;
}

fs::path scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "png-bench-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return folder;
}

template <class Draw>
void drawRepeatedly(benchmark::State& state, bool pngcairo, Draw draw) {
  res::drawPagesWithPngcairo(pngcairo);
  const std::string path = (scratch() / "plot.png").string();
  if (!draw(path).ok()) state.SkipWithError("the plot was not drawn");
  for (auto _ : state)
    if (!draw(path).ok()) {
      state.SkipWithError("the plot was not drawn");
      break;
    }
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
  res::drawPagesWithPngcairo(false);
}

void BM_SweepPng(benchmark::State& state) {
  drawRepeatedly(state, state.range(0) == 1,
                 [](const std::string& p) { return percola::sweeps::plotSweep(kOneInputTable, p); });
}
BENCHMARK(BM_SweepPng)->ArgName("pngcairo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ThetaPng(benchmark::State& state) {
  const res::RunRecord r = thetaRecord();
  drawRepeatedly(state, state.range(0) == 1, [&r](const std::string& p) { return res::writeThetaPlot(p, r); });
}
BENCHMARK(BM_ThetaPng)->ArgName("pngcairo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
