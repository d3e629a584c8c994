// percola sweep and percola merge: the commands and their options. The
// namespace is sweeps: percola::sweep is the solver's sweep over the grid.
#pragma once

#include <cstdint>
#include <string>

#include "percola/batch/run.h"

namespace CLI {
class App;
}

namespace percola::sweeps {

// How a sweep keeps each run's own outputs (--keep-runs), as percola run
// makes them: the run recorded for its outputs, and the outputs written.
// A program built without the libraries of those outputs (NetCDF, the
// runs' plots) leaves them out, and sweepCommand then answers kHandOn.
struct KeptRuns {
  results::RunRecord (*record)(const percola::SolverInputs&, const batch::RunControl&) = nullptr;
  pc::Result<void> (*write)(const results::RunRecord&, const std::string&, bool plots) = nullptr;
};

// sweepCommand's answer to --keep-runs without KeptRuns, before it has read
// or written anything: the command line is for a program that has them.
constexpr int kHandOn = -1;

struct SweepOptions {
  std::string sweepFile;
  std::string out;        // empty: ./NAME
  int jobs = 0;           // 0: $SLURM_CPUS_PER_TASK, else every core
  bool resume = false;
  bool force = false;
  bool keepRuns = false;
  bool quiet = false;
  std::string shard;      // "K/N", empty for the whole sweep
  int slurmTasks = 0;     // --slurm N: write the job array instead of running
  int cpusPerTask = 4;
  KeptRuns keep;
};

// The exit status: 0 done, 2 unusable input or folder, 1 a failed write,
// 130 (143) stopped by Ctrl-C (SIGTERM) with the finished rows kept.
int sweepCommand(const SweepOptions& options);
int mergeCommand(const std::string& dir);

// The runs at once: requested when above 0, else the CPUs Slurm gave the
// task (SLURM_CPUS_PER_TASK, slurmCpus here; null when not set), else every core.
int jobsFor(int requested, const char* slurmCpus);

// A run's folder under DIR/runs: its number zero-padded to the width of the
// number of runs.
std::string runFolderName(int64_t run, int64_t runs);

// Registers `sweep` and `merge` on percola's command line. The exit status
// of the one run goes into status (neither runs after a command of the same
// line that failed); keep is how runs are kept (--keep-runs).
void addCommands(CLI::App& app, int& status, KeptRuns keep = {});

}  // namespace percola::sweeps
