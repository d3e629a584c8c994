// What a batch run of the default case costs beside the solver: the
// solver alone, the whole run without plots (recording, volumes.csv,
// printer.txt, fields.nc, summary.json), the outputs alone, and the plots,
// side by side; the ratios to the solver's own time are printed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "percola/batch/run.h"
#include "percola/results/plots.h"

namespace {

// The folder is made on the first call and every later call returns the same path, so the
// benchmarks share it until main removes it.
std::string outputFolder() {
  static const std::string dir = [] {
    // mkdtemp overwrites the XXXXXX in place, so after the call t holds the name of the folder
    // really created.
    std::string t = (std::filesystem::temp_directory_path() / "percola_batch_bench.XXXXXX").string();
    if (!mkdtemp(t.data())) std::perror("mkdtemp");
    return t;
  }();
  return dir;
}

// The run is recorded once, on the first call. BM_OutputsNoPlots and BM_Plots fetch it before
// their loops, so the solver's time stays out of theirs, even when the library calls them again
// with a larger iteration count.
const percola::results::RunRecord& defaultRecord() {
  static const percola::results::RunRecord r = percola::batch::recordRun(percola::SolverInputs{});
  return r;
}

void BM_SolverAlone(benchmark::State& state) {
  // One Solver serves every iteration, which keeps its allocation out of the timed loop.
  auto s = std::make_unique<percola::Solver>();
  for (auto _ : state) {
    const percola::RunResult r = percola::run(*s, percola::SolverInputs{}, percola::SolverHooks{});
    benchmark::DoNotOptimize(r.finalVolume);
  }
}

void BM_BatchRunNoPlots(benchmark::State& state) {
  for (auto _ : state) {
    const percola::results::RunRecord r = percola::batch::recordRun(percola::SolverInputs{});
    const pc::Result<void> e = percola::batch::writeOutputs(r, outputFolder(), false);
    if (!e) state.SkipWithError(e.error().message.c_str());
  }
}

// Set against BM_SolverAlone, this shows what recording adds to a run before any file is written.
void BM_RecordOnly(benchmark::State& state) {
  for (auto _ : state) {
    const percola::results::RunRecord r = percola::batch::recordRun(percola::SolverInputs{});
    benchmark::DoNotOptimize(r.steps.data());
  }
}

void BM_OutputsNoPlots(benchmark::State& state) {
  const percola::results::RunRecord& r = defaultRecord();
  for (auto _ : state) {
    const pc::Result<void> e = percola::batch::writeOutputs(r, outputFolder(), false);
    if (!e) state.SkipWithError(e.error().message.c_str());
  }
}

void BM_Plots(benchmark::State& state) {
  const percola::results::RunRecord& r = defaultRecord();
  const std::string dir = outputFolder();
  for (auto _ : state) {
    pc::Result<void> e = percola::results::writeVolumePlot(dir + "/volume.png", r, percola::results::PlotFormat::Png);
    // Each later plot is written only if the ones before it succeeded, so e keeps the first error
    // for the check at the end.
    if (e) e = percola::results::writeVolumePlot(dir + "/volume.svg", r, percola::results::PlotFormat::Svg);
    if (e) e = percola::results::writeThetaPlot(dir + "/theta.png", r);
    if (!e) state.SkipWithError(e.error().message.c_str());
  }
}

// The same three, taken in turn in every iteration, so that a machine whose
// speed drifts (other work, clock changes) slows all of them alike. The
// ratios use each one's fastest iteration.
double sideBySide[3] = {0, 0, 0};

void BM_SideBySide(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  auto s = std::make_unique<percola::Solver>();
  // Starting from HUGE_VAL lets the first iteration's times replace these whatever they are.
  double best[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  for (auto _ : state) {
    const auto t0 = clock::now();
    const percola::RunResult alone = percola::run(*s, percola::SolverInputs{}, percola::SolverHooks{});
    benchmark::DoNotOptimize(alone.finalVolume);
    const auto t1 = clock::now();
    const percola::results::RunRecord r = percola::batch::recordRun(percola::SolverInputs{});
    pc::Result<void> e = percola::batch::writeOutputs(r, outputFolder(), false);
    // Taken before the first plot, so the second interval covers only the recorded run and its
    // outputs, and the third only the plots.
    const auto t2 = clock::now();
    if (e) e = percola::results::writeVolumePlot(outputFolder() + "/volume.png", r, percola::results::PlotFormat::Png);
    if (e) e = percola::results::writeVolumePlot(outputFolder() + "/volume.svg", r, percola::results::PlotFormat::Svg);
    if (e) e = percola::results::writeThetaPlot(outputFolder() + "/theta.png", r);
    const auto t3 = clock::now();
    if (!e) state.SkipWithError(e.error().message.c_str());
    // Neighbouring intervals share a clock reading, in seconds; the error check above falls after
    // t3 and is not timed.
    const double took[3] = {std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(),
                            std::chrono::duration<double>(t3 - t2).count()};
    for (int k = 0; k < 3; ++k) best[k] = std::min(best[k], took[k]);
  }
  // Kept outside the function because main prints these after all benchmarks have finished.
  for (int k = 0; k < 3; ++k) sideBySide[k] = best[k];
  state.counters["solver_ms"] = best[0] * 1e3;
  state.counters["batch_no_plots_ms"] = best[1] * 1e3;
  state.counters["plots_ms"] = best[2] * 1e3;
  // The batch time contains a solver run of its own, so that is subtracted first: 100 ms alone and
  // 125 ms for the batch give 0.25. The plots are timed without a solver run, so theirs is a plain
  // quotient.
  state.counters["outputs_over_solver"] = (best[1] - best[0]) / best[0];
  state.counters["plots_over_solver"] = best[2] / best[0];
}

BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SolverAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BatchRunNoPlots)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RecordOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OutputsNoPlots)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Plots)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps every run's real time per iteration while printing as usual.
struct RatioReporter : benchmark::ConsoleReporter {
  std::map<std::string, double> seconds;
  // Aggregate rows such as means are left out. The name is cut at its first slash because options
  // are appended to it: "BM_Plots/min_time:2.000" is stored as "BM_Plots", the form main looks up.
  // The accumulated time covers all iterations, so 2.4 s over 20 gives 0.12 s. With repetitions
  // the last one stays. The base class call still prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds[r.benchmark_name().substr(0, r.benchmark_name().find('/'))] = r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Still 0 when a filter left BM_SideBySide out, and then there is nothing to divide by.
  if (sideBySide[0] > 0)
    std::printf("side by side, fastest of each: solver %.1f ms, batch run without plots %.1f ms, plots %.1f ms\n"
                "outputs of a batch run without plots / solver: %.3f (at most 0.3); plots / solver: %.3f\n",
                sideBySide[0] * 1e3, sideBySide[1] * 1e3, sideBySide[2] * 1e3,
                (sideBySide[1] - sideBySide[0]) / sideBySide[0], sideBySide[2] / sideBySide[0]);
  const auto& t = reporter.seconds;
  // Gives 0 for a benchmark that did not run, so the tests below leave out its line.
  auto at = [&](const char* name) {
    const auto it = t.find(name);
    return it == t.end() ? 0.0 : it->second;
  };
  const double solver = at("BM_SolverAlone");
  if (solver > 0) {
    if (at("BM_BatchRunNoPlots") > 0)
      std::printf("batch run without plots beyond the solver / solver: %.3f (at most 0.3)\n",
                  (at("BM_BatchRunNoPlots") - solver) / solver);
    // Nothing is subtracted here, since this benchmark writes an existing record and runs no
    // solver in its loop.
    if (at("BM_OutputsNoPlots") > 0)
      std::printf("writing the outputs without plots / solver:          %.3f\n", at("BM_OutputsNoPlots") / solver);
    if (at("BM_Plots") > 0) std::printf("the three plots / solver:                           %.3f\n", at("BM_Plots") / solver);
  }
  // Must come after the last benchmark, as they all write into this one folder.
  std::filesystem::remove_all(outputFolder());
  benchmark::Shutdown();
  return 0;
}
