// What a sweep of one run costs beside its run, and how fast the programs
// start, measured on the real programs side by side. Each round runs, in
// turn: `percola sweep` of a one-run sweep file into a fresh folder, the same
// run in this process (sweeps::runOne), `percola --version` and
// `mentool --version`; a machine whose speed drifts slows them all alike.
// Each figure is the median of its rounds:
//   sweep_ms      the whole `percola sweep` command, start to exit
//   run_ms        the run alone
//   fixed_ms      sweep_ms - run_ms: starting, the sweep's files, its plot
//   version_ms, mentool_ms  the two programs' --version, start to exit
//   version_ratio version_ms / mentool_ms
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "percola/sweep/runner.h"
#include "percola/sweep/sweepfile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace sw = percola::sweeps;
using Clock = std::chrono::steady_clock;

// One default-size run.
const char* kOneRun = R"(times = [600, 3600]
[vary.condSat]
values = [2.7e-6]
)";

double millisSince(const Clock::time_point& start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the program with its output to /dev/null; the wall time in ms, or a
// negative number when it could not run or failed.
double timedRun(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  const double ms = millisSince(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_OneRunSweepFixedCost(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "fixed-cost-bench-XXXXXX").string();
  const fs::path folder = ::mkdtemp(pattern.data());
  const std::string sweepFile = (folder / "one.toml").string();
  std::ofstream(sweepFile) << kOneRun;
  auto read = sw::readSweepFile(sweepFile);
  const auto inputs = sw::runInputs(read.value()).value();
  constexpr int kRounds = 21;
  std::vector<double> sweep, run, version, mentool;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
      const std::string out = (folder / ("out" + std::to_string(round))).string();
      const double s = timedRun({PERCOLA_PROGRAM, "sweep", sweepFile, "--out", out, "--quiet"});
      const auto runStart = Clock::now();
      benchmark::DoNotOptimize(sw::runOne(inputs[0]).stepsRun);
      run.push_back(millisSince(runStart));
      const double v = timedRun({PERCOLA_PROGRAM, "--version"});
      const double m = timedRun({MENTOOL_PROGRAM, "--version"});
      if (s < 0 || v < 0 || m < 0) {
        state.SkipWithError("a program failed or could not be started");
        break;
      }
      sweep.push_back(s);
      version.push_back(v);
      mentool.push_back(m);
      fs::remove_all(out);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  fs::remove_all(folder);
  state.counters["sweep_ms"] = median(sweep);
  state.counters["run_ms"] = median(run);
  state.counters["fixed_ms"] = median(sweep) - median(run);
  state.counters["version_ms"] = median(version);
  state.counters["mentool_ms"] = median(mentool);
  state.counters["version_ratio"] = median(version) / median(mentool);
}
BENCHMARK(BM_OneRunSweepFixedCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
