/*
 * Writes the shell text that runs a sweep as a Slurm job array: the batch script itself, and the
 * commands that submit it and queue the merge behind it. Both build on shellWord, so paths with
 * blanks or quotes reach percola as single words.
 */
#include "percola/sweep/slurm.h"

#include <cctype>

namespace percola::sweeps {

// An empty word is quoted too, or it would vanish from the command. A quote inside closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+:=@%,").find(c) != std::string_view::npos))
      plain = false;
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::string slurmScript(const SlurmJob& job) {
  const std::string n = std::to_string(job.tasks);
  std::string s;
  s += "#!/bin/bash\n";
  s += "# percola sweep " + job.sweepFile + " as a job array of " + n + " shards.\n";
  s += "# Submit it, and the merge after it, with the commands percola printed.\n";
  s += "#SBATCH --job-name=" + shellWord(job.name) + "\n";
  s += "#SBATCH --array=0-" + std::to_string(job.tasks - 1) + "\n";
  s += "#SBATCH --ntasks=1\n";
  s += "#SBATCH --cpus-per-task=" + std::to_string(job.cpusPerTask) + "\n";
  // sbatch reads #SBATCH lines as they are: no quoting there, so the log goes
  // to the folder by its path; a path with blanks needs --output on the command line.
  if (job.outDir.find_first_of(" \t'\"\\$") == std::string::npos)
    s += "#SBATCH --output=" + job.outDir + "/shards/slurm-%A_%a.out\n";
  // With -u an unset task id ends the script before percola starts.
  s += "set -eu\n";
  s += "exec " + shellWord(job.executable) + " sweep " + shellWord(job.sweepFile) + " --out " + shellWord(job.outDir) +
       " --shard \"$SLURM_ARRAY_TASK_ID/" + n + "\" --resume" + (job.keepRuns ? " --keep-runs" : "") + "\n";
  return s;
}

std::string submitCommands(const SlurmJob& job, const std::string& scriptPath) {
  std::string merge = shellWord(job.executable) + " merge " + shellWord(job.outDir);
  std::string c;
  c += "jobid=$(sbatch --parsable " + shellWord(scriptPath) + ")\n";
  // sbatch --parsable may print "1234;cluster"; ${jobid%%;*} keeps 1234. The merge command,
  // already quoted word by word, is quoted again as the one argument of --wrap.
  c += "sbatch --dependency=afterok:${jobid%%;*} --job-name=" + shellWord(job.name + "-merge") +
       " --ntasks=1 --cpus-per-task=1 --output=" + shellWord(job.outDir + "/merge-%j.out") + " --wrap=" +
       shellWord(merge) + "\n";
  return c;
}

}  // namespace percola::sweeps
