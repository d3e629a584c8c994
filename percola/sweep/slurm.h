// The Slurm job array that runs a sweep's shards, and the commands that
// submit it and then the merge.
#pragma once

#include <string>
#include <string_view>

namespace percola::sweeps {

// The usual largest job array of a cluster (MaxArraySize's default is 1001).
constexpr int kMaxArrayTasks = 1001;

struct SlurmJob {
  std::string name;        // the job's name
  std::string executable;  // absolute path of percola
  std::string sweepFile;   // absolute
  std::string outDir;      // absolute
  int tasks = 1;
  int cpusPerTask = 4;
  bool keepRuns = false;
};

// A word for a POSIX shell: kept as is when it holds only safe characters,
// otherwise in single quotes.
std::string shellWord(std::string_view word);

// The sbatch script: one array task per shard, each running its shard of
// the sweep with the task id (and resuming one that was requeued).
std::string slurmScript(const SlurmJob& job);

// The two commands: submit the array, then the merge once every task ended well.
std::string submitCommands(const SlurmJob& job, const std::string& scriptPath);

}  // namespace percola::sweeps
