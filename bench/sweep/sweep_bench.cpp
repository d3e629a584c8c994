// Sweeps: 64 default-size runs on one thread and on every core, and the
// sweep's own work (sweep file, table, progress, files, plot) beside the
// runs' time. Everything is timed inside one benchmark so the ratios sit
// side by side:
//   speedup       runs/s on every core over runs/s on one thread
//   efficiency    speedup per physical core used (1 is ideal scaling; 64
//                 runs on C cores take ceil(64 / C) rounds, so 15 cores can
//                 reach 64 / 5 = 12.8 at most)
//   speedup_4, speedup_8  the same on 4 and 8 threads (64 runs divide evenly)
//   overhead_pct  the sweep's own work over the 64 runs' time on one thread
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "percola/solver/solver.h"
#include "percola/sweep/plot.h"
#include "percola/sweep/progress.h"
#include "percola/sweep/runner.h"
#include "percola/sweep/sweepfile.h"
#include "percola/sweep/table.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;
namespace sw = percola::sweeps;
constexpr int kRuns = 64;

using Clock = std::chrono::steady_clock;
double since(const Clock::time_point& start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Cores by their (package, core) ids; hardware threads when that is unknown.
int physicalCores() {
  std::set<std::pair<std::string, std::string>> cores;
  for (int cpu = 0;; ++cpu) {
    const fs::path topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology";
    std::ifstream package(topology / "physical_package_id"), core(topology / "core_id");
    if (!package || !core) break;
    std::string p, c;
    package >> p;
    core >> c;
    cores.emplace(p, c);
  }
  return cores.empty() ? sw::defaultJobs() : static_cast<int>(cores.size());
}

// 64 default-size runs: the default case with condSat moved a little.
const char* kSweepFile = R"(times = [600, 3600]
[vary.condSat]
range = { from = 2.7e-6, to = 2.826e-6, count = 64 }
)";

std::vector<percola::SolverInputs> plan(const std::string& path) {
  auto read = sw::readSweepFile(path);
  return sw::runInputs(read.value()).value();
}

// The runs on the pool as the sweep makes them; their records kept.
double pooledRuns(const std::vector<percola::SolverInputs>& inputs, int jobs, std::vector<sw::RunRecord>& records) {
  std::vector<int64_t> runs;
  for (int64_t r = 1; r <= kRuns; ++r) runs.push_back(r);
  std::atomic<bool> stop{false};
  records.assign(kRuns, {});
  const auto start = Clock::now();
  sw::runPool(
      runs, jobs, stop,
      [&](int64_t r) -> std::optional<std::string> {
        records[static_cast<size_t>(r - 1)] = sw::runOne(inputs[static_cast<size_t>(r - 1)]);
        return std::string();
      },
      [](int64_t, std::string&&) {});
  return since(start);
}

// Everything a sweep does besides its runs, for these runs' records: read
// and plan the sweep, make the rows, keep the progress, rewrite partial.csv
// once a second of the runs' time, write sweep.csv and draw sweep.png.
double ownWork(const fs::path& folder, const std::vector<sw::RunRecord>& records, double runSeconds) {
  const auto start = Clock::now();
  const std::string path = (folder / "bench.toml").string();
  auto read = sw::readSweepFile(path);
  const sw::SweepFile& sweep = read.value();
  const auto inputs = sw::runInputs(sweep).value();
  benchmark::DoNotOptimize(sw::identityOf(sweep));
  const auto varied = sw::variedNames(sweep);
  const std::string header = sw::headerLine(varied, sweep.timeTexts);
  std::map<int64_t, std::string> rows;
  sw::Progress progress;
  sw::progressStart(progress, kRuns, 0, false);
  const int partialWrites = static_cast<int>(std::ceil(runSeconds));
  for (int64_t r = 1; r <= kRuns; ++r) {
    rows.emplace(r, sw::rowText(r, varied, inputs[static_cast<size_t>(r - 1)], records[static_cast<size_t>(r - 1)],
                                sweep.times));
    sw::progressStep(progress);
    // What drawing the bar costs, without a terminal to draw on.
    benchmark::DoNotOptimize(sw::progressLine(progress.done, kRuns, progress.doneHere, 1.0));
    if (r % std::max<int64_t>(1, kRuns / partialWrites) == 0)
      pc::writeFileAtomically((folder / "partial.csv").string(), sw::tableText(header, rows));
  }
  const std::string text = sw::tableText(header, rows);
  pc::writeFileAtomically((folder / "sweep.csv").string(), text);
  sw::plotSweep(text, (folder / "sweep.png").string());
  return since(start);
}

void BM_Sweep64(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "sweep-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  std::ofstream(folder / "bench.toml") << kSweepFile;
  const auto inputs = plan((folder / "bench.toml").string());
  const int all = sw::defaultJobs();
  const int cores = physicalCores();
  std::vector<sw::RunRecord> records;
  double one = 0, many = 0, own = 0, four = 0, eight = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    one = pooledRuns(inputs, 1, records);
    many = pooledRuns(inputs, all, records);
    if (all >= 4) four = pooledRuns(inputs, 4, records);
    if (all >= 8) eight = pooledRuns(inputs, 8, records);
    own = ownWork(folder, records, one);
    state.SetIterationTime(since(start));
  }
  fs::remove_all(folder);
  const double speedup = one / many;
  state.counters["threads"] = all;
  state.counters["cores"] = cores;
  state.counters["runs_per_s_1"] = kRuns / one;
  state.counters["runs_per_s_all"] = kRuns / many;
  state.counters["speedup"] = speedup;
  state.counters["efficiency"] = speedup / std::min(cores, all);
  if (four > 0) state.counters["speedup_4"] = one / four;
  if (eight > 0) state.counters["speedup_8"] = one / eight;
  state.counters["overhead_pct"] = 100.0 * own / one;
}
BENCHMARK(BM_Sweep64)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
