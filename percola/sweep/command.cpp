#include "percola/sweep/command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <variant>

#include <CLI/CLI.hpp>

#include "percola/batch/run.h"
#include "percola/case/case.h"
#include "percola/model/model.h"
#include "percola/sweep/plot.h"
#include "percola/sweep/progress.h"
#include "percola/sweep/runner.h"
#include "percola/sweep/shards.h"
#include "percola/sweep/slurm.h"
#include "percola/sweep/sweepfile.h"
#include "percola/sweep/table.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"

namespace percola::sweeps {

namespace {

constexpr const char* kIdentityFile = "sweep-id.txt";

void say(const std::string& text) { std::fprintf(stderr, "percola sweep: %s\n", text.c_str()); }

// The tables of a sweep, its identity and its shards; the limit only stops
// a device that never ends.
constexpr size_t kMaxTableBytes = size_t{1} << 32;

bool readText(const std::string& path, std::string& text) { return pc::readFileUpTo(path, kMaxTableBytes, text) == 0; }

bool exists(const std::string& name) {
  pc::FileInfo info;
  return pc::pathInfo(name, info) == 0;
}

// Writes a whole file atomically.
pc::Result<void> writeOut(const std::string& path, std::string_view bytes) {
  if (const int err = pc::writeOutputAtomically(path, bytes)) return pc::writeError(path, err);
  return {};
}

bool holdsResults(const std::string& dir) {
  for (const char* name : {kIdentityFile, "sweep.csv", "partial.csv", "shards"})
    if (exists(pc::joinPath(dir, name))) return true;
  return false;
}

void clearResults(const std::string& dir) {
  for (const char* name : {kIdentityFile, "sweep.csv", "partial.csv", "sweep.png", "sweep.sbatch"})
    pc::removeRegularFile(pc::joinPath(dir, name));
  for (const char* name : {"shards", "runs"}) pc::removeTree(pc::joinPath(dir, name));
}

// The identity written on a thread of its own (its flush to disk may wait
// long for a busy disk) while the runs go on; every result file waits for
// it. wait() is whether it was written, from any thread; its failure is said
// once, by the thread, when it happens.
struct IdentityWrite {
  std::mutex lock;
  std::future<pc::Result<void>> pending;
  pc::Result<void> written;
  pc::Result<void> wait() {
    const std::lock_guard<std::mutex> hold(lock);
    if (pending.valid()) written = pending.get();
    return written;
  }
};

// 0 when DIR (a folder or nothing yet) and every output's name in it may
// be written, else the exit status. An output's name taken by a link, FIFO
// or folder is refused before anything is read or run, and left as it is.
int checkOutputNames(const std::string& dir) {
  pc::FileInfo info;
  if (pc::pathInfo(dir, info) == 0 && info.kind != pc::FileKind::Directory) {
    say(dir + " exists and is not a folder");
    return 2;
  }
  for (const char* name : {kIdentityFile, "sweep.csv", "partial.csv", "sweep.png"}) {
    const std::string path = pc::joinPath(dir, name);
    if (const int err = pc::checkOutputName(path)) {
      say(pc::writeErrorText(path, err));
      return 1;
    }
  }
  return 0;
}

// DIR holding another sweep's results (held: its identity, if it has one):
// cleared with --force, else refused (2). 0 when DIR may be used.
int refuseOtherSweep(const std::string& dir, const std::optional<Identity>& held, const SweepOptions& o) {
  if (o.force) {
    clearResults(dir);
    return 0;
  }
  if (o.resume) {
    say("cannot resume in " + dir + ": " +
        (held ? "the sweep file or its base case changed since " + held->sweepFile + " started there"
              : std::string("it holds results of no known sweep")) +
        " (--force starts again)");
    return 2;
  }
  say(dir + " holds the results of another sweep" + (held ? " (" + held->sweepFile + ")" : std::string()) +
      "; --force replaces them, or give another --out");
  return 2;
}

// Prepares DIR for this sweep: refuses one that holds another sweep's
// results (unless force, which clears them), records this sweep's identity.
// 0 when ready, else the exit status. With later, the identity is written
// beside the caller (see IdentityWrite), here when no thread can be had.
int prepareFolder(const std::string& dir, const Identity& id, const SweepOptions& o,
                  IdentityWrite* later = nullptr) {
  if (int status = checkOutputNames(dir)) return status;
  const std::string idPath = pc::joinPath(dir, kIdentityFile);
  // Results first, the identity second: shards of one sweep starting side by
  // side write the identity before their first result.
  const bool results = holdsResults(dir);
  std::string idText;
  const bool hasId = readText(idPath, idText);
  const std::optional<Identity> held = hasId ? parseIdentity(idText) : std::nullopt;
  const bool same = held && sameSweep(*held, id);
  if (!same && (hasId || results))
    if (int status = refuseOtherSweep(dir, held, o)) return status;
  if (const int err = pc::makeFolders(dir)) {
    say("cannot make the folder " + dir + ": " + pc::errorText(err));
    return 1;
  }
  if (!same || o.force) {
    if (later) {
      try {
        later->pending = std::async(std::launch::async, [idPath, text = identityText(id)] {
          pc::Result<void> written = writeOut(idPath, text);
          if (!written) say(written.error().message);
          return written;
        });
        return 0;
      } catch (const std::system_error&) {
        // no thread to spare: written here
      }
    }
    if (const pc::Result<void> written = writeOut(idPath, identityText(id)); !written) {
      say(written.error().message);
      return 1;
    }
  }
  return 0;
}

// Work started on a thread of its own; nothing when no thread can be had.
// The returned future waits for it when it goes.
std::future<void> startBeside(void (*work)()) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return {};
  }
}

// sweep.png and sweep.csv as one set, the table its marker: both made
// first, then the old table removed, the plot and the table renamed. A plot
// that cannot be made (a full disk) leaves both old files as they were, and
// so does mayCommit (asked once both are drawn and written) when it fails;
// the error is the first of the two.
pc::Result<void> commitTableAndPlot(const std::string& dir, const std::string& text,
                                    const std::function<pc::Result<void>()>& mayCommit = {}) {
  const std::string png = pc::joinPath(dir, "sweep.png"), csv = pc::joinPath(dir, "sweep.csv");
  pc::AtomicFile files[2];
  pc::Result<void> made = drawSweepPlot(text, png, files[0]);
  if (made) {
    int err = pc::atomicBeginOutput(files[1], csv);
    if (!err) err = pc::atomicWrite(files[1], text);
    if (err) made = pc::writeError(csv, err);
  }
  // What went wrong first is what is said.
  if (made && mayCommit) made = mayCommit();
  if (!made) {
    for (pc::AtomicFile& f : files) pc::atomicAbandon(f);
    return made;
  }
  size_t failed = 2;
  if (int err = pc::atomicCommitSet(files, 2, &failed)) return pc::writeError(files[failed].target, err);
  return {};
}

// Makes DIR and takes its lock: exclusively for a whole sweep, shared for a
// shard (which also holds its own shard exclusively). 0, or the exit status.
int lockFolder(const std::string& dir, const std::optional<Shard>& shard, pc::FolderLock& lock,
               pc::FolderLock& shardLock) {
  pc::FileInfo info;
  if (pc::pathInfo(dir, info) == 0 && info.kind != pc::FileKind::Directory) {
    say(dir + " exists and is not a folder");
    return 2;
  }
  if (const int err = pc::makeFolders(dir)) {
    say("cannot make the folder " + dir + ": " + pc::errorText(err));
    return 1;
  }
  if (const pc::Result<void> held = pc::lockOutputFolder(lock, dir, !shard); !held) {
    say(held.error().message);
    return 1;
  }
  const char* const members[] = {"sweep.png"};
  if (!shard && pc::setWithoutMarker(dir, "sweep.csv", members, 1))
    say("warning: " + dir + " holds the plot of an incomplete sweep (no sweep.csv); it is replaced");
  if (shard) {
    // Beside the folder's own lock: the shards folder may not be there yet.
    const std::string name = shardFileName(*shard);
    const std::string what = "shard " + std::to_string(shard->index) + " of " + std::to_string(shard->count) + " in " + dir;
    const std::string lockFile = pc::joinPath(dir, ".shard-" + name.substr(0, name.size() - 4) + ".lock");
    if (const pc::Result<void> held = pc::lockOutputPart(shardLock, lockFile, what); !held) {
      say(held.error().message);
      return 1;
    }
  }
  return 0;
}

// Warnings of runs whose inputs make no physical sense, a few of them.
void warnAbout(const std::vector<percola::SolverInputs>& inputs) {
  std::map<std::string, std::vector<size_t>> byText;
  for (size_t r = 0; r < inputs.size(); ++r)
    for (const auto& w : casefile::physicalWarnings(inputs[r])) byText[w].push_back(r + 1);
  int shown = 0;
  size_t rest = 0;
  for (const auto& [text, runs] : byText) {
    if (shown == 5) {
      rest += runs.size();
      continue;
    }
    ++shown;
    std::string which = runs.size() == inputs.size() ? "every run" : runs.size() == 1 ? "run " + std::to_string(runs[0])
                        : std::to_string(runs.size()) + " runs (first " + std::to_string(runs[0]) + ")";
    std::fprintf(stderr, "warning: %s: %s\n", which.c_str(), text.c_str());
  }
  if (rest > 0) std::fprintf(stderr, "warning: and %zu more warnings of the same kind\n", rest);
}

int writeSlurm(const SweepFile& sweep, const Identity& id, const std::string& dir, const SweepOptions& o) {
  if (o.slurmTasks < 1 || o.slurmTasks > kMaxArrayTasks) {
    say("--slurm " + std::to_string(o.slurmTasks) + ": a job array of 1 to " + std::to_string(kMaxArrayTasks) +
        " tasks (the usual limit of a cluster)");
    return 2;
  }
  if (o.cpusPerTask < 1) {
    say("--cpus-per-task must be at least 1");
    return 2;
  }
  pc::FolderLock lock, none;
  if (int status = lockFolder(dir, std::nullopt, lock, none)) return status;
  if (int status = prepareFolder(dir, id, o)) return status;
  pc::makeFolders(pc::joinPath(dir, "shards"));
  SlurmJob job;
  job.name = "percola-" + sweep.name;
  job.executable = pc::programFile();
  job.sweepFile = sweep.absolutePath;
  job.outDir = pc::absolutePath(dir);
  job.tasks = o.slurmTasks;
  job.cpusPerTask = o.cpusPerTask;
  job.keepRuns = o.keepRuns;
  const std::string script = pc::joinPath(job.outDir, "sweep.sbatch");
  if (const pc::Result<void> written = writeOut(script, slurmScript(job)); !written) {
    say(written.error().message);
    return 1;
  }
  pc::addExecuteBits(script);
  std::printf("%s", submitCommands(job, script).c_str());
  return 0;
}

}  // namespace

std::string runFolderName(int64_t run, int64_t runs) {
  const std::string digits = std::to_string(run), width = std::to_string(runs);
  return std::string(width.size() > digits.size() ? width.size() - digits.size() : 0, '0') + digits;
}

int jobsFor(int requested, const char* slurmCpus) {
  if (requested > 0) return requested;
  if (slurmCpus) {
    char* end = nullptr;
    const long n = std::strtol(slurmCpus, &end, 10);
    if (end != slurmCpus && *end == '\0' && n > 0 && n < 100000) return static_cast<int>(n);
  }
  return defaultJobs();
}

namespace {

// What a sweep makes, read and worked out before anything is written: the
// runs' inputs (of the faithful scheme, or of the conservative one for a
// conservative base, the other list empty), the folder, the block of runs
// this process makes (the whole table or one shard) and where its rows go.
struct Plan {
  SweepFile sweep;
  bool conservativeBase = false;
  std::vector<percola::SolverInputs> inputs;
  std::vector<conservative::Inputs> conservativeInputs;
  Identity id;
  std::string dir;
  std::optional<Shard> shard;
  int64_t total = 0;
  RunBlock block;
  std::string finalPath, partialPath;
  std::vector<std::string> varied;
  std::string header;
};

// The rows as they come in, and what could not be written. partial.csv
// keeps the finished rows should the sweep stop; while it runs on, a failed
// rewrite is said once and the rows stay in memory. It is rewritten once a
// second, or less often when a rewrite of a large table takes long: at most
// one fiftieth of the time goes to it.
struct Rows {
  std::map<int64_t, std::string> done;
  bool partialFailed = false;
  std::chrono::steady_clock::time_point lastWrite;
  std::chrono::steady_clock::duration writeEvery = std::chrono::seconds(1);
  std::mutex keepLock;
  bool keepFailed = false;  // a run's own outputs (--keep-runs) not written
  // A whole sweep's identity, written beside the runs; no result file is
  // written until it is, none at all when it cannot be.
  IdentityWrite identity;
};

// A planner's answer: the inputs, or the input's error said with status 2.
template <class T>
int take(pc::Result<T>&& read, T& into) {
  if (!read) {
    std::fprintf(stderr, "%s\n", read.error().message.c_str());
    return 2;
  }
  into = std::move(read.value());
  return 0;
}

// Where the rows of the block go: sweep.csv and partial.csv, or the
// shard's own pair under shards/.
void placeRows(Plan& p) {
  p.block = RunBlock{1, p.total};
  p.finalPath = pc::joinPath(p.dir, "sweep.csv");
  p.partialPath = pc::joinPath(p.dir, "partial.csv");
  if (!p.shard) return;
  p.block = shardRuns(p.total, *p.shard);
  const std::string shards = pc::joinPath(p.dir, "shards"), name = shardFileName(*p.shard);
  p.finalPath = pc::joinPath(shards, name);
  p.partialPath = pc::joinPath(shards, name.substr(0, name.size() - 4) + ".partial.csv");
}

// Reads the sweep file and works out every run. 0, or the exit status.
int planSweep(const SweepOptions& o, Plan& p) {
  if (int status = take(readSweepFile(o.sweepFile), p.sweep)) return status;
  p.conservativeBase = p.sweep.scheme == model::Scheme::Conservative;
  if (int status = p.conservativeBase ? take(conservativeRunInputs(p.sweep), p.conservativeInputs)
                                  : take(runInputs(p.sweep), p.inputs))
    return status;
  p.id = identityOf(p.sweep);
  p.dir = o.out.empty() ? p.sweep.name : o.out;
  if (!o.shard.empty()) {
    p.shard = parseShard(o.shard);
    if (!p.shard) {
      say("--shard " + o.shard + ": give K/N, shard K (from 0) of N");
      return 2;
    }
  }
  p.total = static_cast<int64_t>(p.conservativeBase ? p.conservativeInputs.size() : p.inputs.size());
  placeRows(p);
  p.varied = variedNames(p.sweep);
  p.header = headerLine(p.varied, p.sweep.timeTexts, p.conservativeBase);
  return 0;
}

// --slurm: the job array's script instead of the runs.
int planSlurm(const SweepOptions& o, const Plan& p) {
  if (p.shard) {
    say("--slurm writes the job array of every shard; it takes no --shard");
    return 2;
  }
  if (!o.quiet) warnAbout(p.inputs);
  return writeSlurm(p.sweep, p.id, p.dir, o);
}

// Locks and readies the folder for the runs. 0, or the exit status. A whole
// sweep holds its folder alone: its identity is written beside the runs
// (into identity). Shards of one folder write theirs before anything else.
int prepareSweep(const SweepOptions& o, const Plan& p, pc::FolderLock& lock, pc::FolderLock& shardLock,
                 IdentityWrite& identity) {
  if (o.jobs < 0) {
    say("--jobs must be at least 1");
    return 2;
  }
  if (!o.quiet) warnAbout(p.inputs);
  if (int status = lockFolder(p.dir, p.shard, lock, shardLock)) return status;
  if (int status = prepareFolder(p.dir, p.id, o, p.shard ? nullptr : &identity)) return status;
  if (p.shard) pc::makeFolders(pc::joinPath(p.dir, "shards"));
  return 0;
}

// --resume: the rows an earlier run of this sweep left in the table and
// partial.csv; without it the old partial.csv goes. 0, or the exit status.
int resumeRows(const SweepOptions& o, const Plan& p, Rows& rows) {
  if (!o.resume) {
    pc::removeRegularFile(p.partialPath);
    return 0;
  }
  for (const std::string& path : {p.finalPath, p.partialPath}) {
    std::string text;
    if (!readText(path, text)) continue;
    pc::Result<Table> table = parseTable(text, path, p.header, p.total);
    if (!table) {
      say("cannot resume: " + table.error().message + " (--force starts again)");
      return 2;
    }
    for (auto& [run, row] : table.value().rows) {
      if (run < p.block.first || run > p.block.last) {
        say("cannot resume: " + path + " holds run " + std::to_string(run) + ", which this sweep does not make here");
        return 2;
      }
      rows.done.emplace(run, std::move(row));
    }
  }
  return 0;
}

void writePartial(const Plan& p, Rows& rows) {
  if (!rows.identity.wait()) return;  // said; the sweep ends with status 1
  const auto start = std::chrono::steady_clock::now();
  const int err = pc::writeOutputAtomically(p.partialPath, tableText(p.header, rows.done));
  if (err != 0 && !rows.partialFailed) say(pc::writeErrorText(p.partialPath, err));
  rows.partialFailed = err != 0;
  rows.lastWrite = std::chrono::steady_clock::now();
  rows.writeEvery = std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(1), 50 * (rows.lastWrite - start));
}

// --keep-runs: a run's own outputs as percola run writes them, in runs/N;
// the first failure is said, the sweep runs on.
void keepRun(const SweepOptions& o, const Plan& p, int64_t run, const results::RunRecord& full, Rows& rows) {
  if (!rows.identity.wait()) return;  // said; the sweep ends with status 1
  const std::string runDir = pc::joinPath(pc::joinPath(p.dir, "runs"), runFolderName(run, p.total));
  const int err = pc::makeFolders(runDir);
  const pc::Result<void> kept = err ? pc::Error{"cannot make " + runDir + ": " + pc::errorText(err), pc::errorKind(err)}
                                    : o.keep.write(full, runDir, true);
  if (kept) return;
  std::lock_guard<std::mutex> hold(rows.keepLock);
  if (!rows.keepFailed) say(kept.error().message);
  rows.keepFailed = true;
}

// One run of a faithful base: its row, nullopt when it was stopped.
std::optional<std::string> faithfulRow(const SweepOptions& o, const Plan& p, Rows& rows, int64_t run) {
  const percola::SolverInputs& in = p.inputs[static_cast<size_t>(run - 1)];
  // Values refused only together: this run's row says so, the others run.
  if (const pc::Result<void> runnable = casefile::checkRunnable(in); !runnable)
    return refusedRowText(run, p.varied, in, pc::keyedText(runnable.error()), p.sweep.times.size());
  if (!o.keepRuns) {
    const RunRecord record = runOne(in, &pc::StopSignals::abort());
    if (record.stopped) return std::nullopt;
    return rowText(run, p.varied, in, record, p.sweep.times);
  }
  batch::RunControl control;
  control.stop = &pc::StopSignals::abort();
  const results::RunRecord full = o.keep.record(in, control);
  if (full.interrupted) return std::nullopt;
  keepRun(o, p, run, full, rows);
  return rowText(run, p.varied, in, fromRunRecord(full), p.sweep.times);
}

// One run of a conservative base: at its own output times and the sweep's,
// so that volume_at_<t>s is an output.
std::optional<std::string> conservativeRow(const SweepOptions& o, const Plan& p, Rows& rows, int64_t run) {
  const conservative::Inputs& in = p.conservativeInputs[static_cast<size_t>(run - 1)];
  if (const pc::Result<void> checked = conservative::checkInputs(in); !checked)
    return conservativeRefusedRowText(run, p.varied, in, pc::keyedText(checked.error()),
                                      p.sweep.times.size());
  model::Observer observer;
  observer.stop = &pc::StopSignals::abort();
  model::Result result = model::run(in, conservativeSweepTimes(in, p.sweep.times), observer);
  if (result.stopped) return std::nullopt;
  std::string row = conservativeRowText(run, p.varied, in, result.conservative, p.sweep.times);
  if (o.keepRuns) {
    results::RunRecord full;
    full.scheme = model::Scheme::Conservative;
    full.conservativeInputs = in;
    full.wallSeconds = result.wallSeconds;
    full.conservative = std::move(result.conservative);
    keepRun(o, p, run, full, rows);
  }
  return row;
}

// The runs the block still lacks, over the pool, with the progress bar.
// 0 when all are done; stopped by a signal, the rows kept in partial.csv
// and 128 + the signal (1 if they could not be kept).
int runMissing(const SweepOptions& o, const Plan& p, Rows& rows) {
  std::vector<int64_t> missing;
  for (int64_t run = p.block.first; run <= p.block.last; ++run)
    if (!rows.done.count(run)) missing.push_back(run);
  const int64_t blockSize = p.block.last - p.block.first + 1;
  Progress progress;
  progressStart(progress, blockSize, blockSize - static_cast<int64_t>(missing.size()),
                !o.quiet && ::isatty(STDERR_FILENO));
  rows.lastWrite = std::chrono::steady_clock::now();
  const bool complete = runPool(
      missing, jobsFor(o.jobs, std::getenv("SLURM_CPUS_PER_TASK")), pc::StopSignals::stop(),
      [&](int64_t run) { return p.conservativeBase ? conservativeRow(o, p, rows, run) : faithfulRow(o, p, rows, run); },
      [&](int64_t run, std::string&& row) {
        rows.done.emplace(run, std::move(row));
        progressStep(progress);
        if (std::chrono::steady_clock::now() - rows.lastWrite >= rows.writeEvery) writePartial(p, rows);
      });
  progressEnd(progress);
  if (complete) return 0;
  writePartial(p, rows);
  if (rows.partialFailed || rows.keepFailed || !rows.identity.wait()) return 1;
  const int sig = pc::StopSignals::signal() ? pc::StopSignals::signal() : SIGINT;
  say("stopped: " + std::to_string(rows.done.size()) + " of " + std::to_string(blockSize) + " runs done, kept in " +
      p.partialPath + "; --resume runs the rest");
  return 128 + sig;
}

// The finished table (with the plot of a whole sweep, the shard line of a
// shard) in place of partial.csv. 0, or 1 with the rows kept for --resume.
int writeTable(const Plan& p, Rows& rows) {
  std::string text = tableText(p.header, rows.done);
  if (p.shard) {
    text = shardLine(*p.shard, p.id) + "\n" + text;
    if (const pc::Result<void> written = writeOut(p.finalPath, text); !written) {
      say(written.error().message);
      return 1;
    }
  } else {
    const pc::Result<void> committed = commitTableAndPlot(p.dir, text, [&] { return rows.identity.wait(); });
    if (!committed) {
      if (!rows.identity.wait()) return 1;  // the identity could not be written (said)
      // Nothing replaced: the rows wait in partial.csv for --resume.
      writePartial(p, rows);
      say(committed.error().message);
      if (!rows.partialFailed) say("the rows are kept in " + p.partialPath + "; --resume writes the table and plot");
      return 1;
    }
  }
  pc::removeRegularFile(p.partialPath);
  return 0;
}

// How many rows are failed runs and how many refused ones, said unless quiet.
void tellFailures(const SweepOptions& o, const Plan& p, const Rows& rows) {
  int failed = 0, refused = 0;
  for (const auto& [run, row] : rows.done) {
    const std::string status = splitFields(row)[1 + p.varied.size()];
    if (status == "refused") ++refused;
    else if (status != "ok") ++failed;
  }
  if (failed > 0 && !o.quiet)
    say(std::to_string(failed) + " of " + std::to_string(rows.done.size()) +
        " runs stopped with a run-time error (see status, error_step and error_message)");
  if (refused > 0 && !o.quiet)
    say(std::to_string(refused) + " of " + std::to_string(rows.done.size()) +
        " runs were not made: their inputs are refused together (status refused, see error_message)");
}

int finishSweep(const SweepOptions& o, const Plan& p, Rows& rows) {
  if (int status = writeTable(p, rows)) return status;
  tellFailures(o, p, rows);
  return rows.keepFailed ? 1 : 0;
}

}  // namespace

int sweepCommand(const SweepOptions& o) {
  if (o.keepRuns && !(o.keep.record && o.keep.write)) return kHandOn;
  Plan plan;
  if (int status = planSweep(o, plan)) return status;
  if (o.slurmTasks != 0) return planSlurm(o, plan);
  // SIGINT and SIGTERM stop the sweep from the moment it holds its folder:
  // one that comes while the folder is readied ends it before the runs, with
  // partial.csv kept; the old handlers come back after.
  pc::StopSignals signals;
  pc::FolderLock lock, shardLock;
  Rows rows;
  if (int status = prepareSweep(o, plan, lock, shardLock, rows.identity)) return status;
  // sweep.png's drawing is readied beside the runs.
  const std::future<void> plotReady = plan.shard ? std::future<void>() : startBeside(prepareSweepPlot);
  if (int status = resumeRows(o, plan, rows)) return status;
  if (int status = runMissing(o, plan, rows)) return status;
  return finishSweep(o, plan, rows);
}

namespace {

void sayMerge(const std::string& t) { std::fprintf(stderr, "percola merge: %s\n", t.c_str()); }

// The finished shards under shardsDir in their order (listFolder gives the
// names sorted), the stopped ones' partial files by name. 0, or the exit status.
int readShards(const std::string& shardsDir, const std::vector<std::string>& entries, std::vector<ShardFile>& shards,
               std::vector<std::string>& unfinished) {
  std::vector<std::string> paths;
  for (const std::string& name : entries) {
    if (name.ends_with(".partial.csv")) unfinished.push_back(name);
    else if (name.size() > 4 && name.ends_with(".csv")) paths.push_back(pc::joinPath(shardsDir, name));
  }
  for (const std::string& p : paths) {
    std::string text;
    if (!readText(p, text)) {
      sayMerge("cannot read " + p);
      return 2;
    }
    pc::Result<ShardFile> file = readShardFile(p, text);
    if (!file) {
      sayMerge(file.error().message);
      return 2;
    }
    shards.push_back(std::move(file.value()));
  }
  return 0;
}

}  // namespace

int mergeCommand(const std::string& dir) {
  const std::string shardsDir = pc::joinPath(dir, "shards");
  std::vector<std::string> entries;
  if (pc::listFolder(shardsDir, entries) != 0) {
    sayMerge(dir + " holds no shards (" + shardsDir + " is not a folder)");
    return 2;
  }
  // No shard may be writing while they are joined.
  pc::FolderLock lock;
  if (const pc::Result<void> held = pc::lockOutputFolder(lock, dir, true); !held) {
    sayMerge(held.error().message);
    return 1;
  }
  std::optional<Identity> expected;
  std::string idText;
  if (readText(pc::joinPath(dir, kIdentityFile), idText)) expected = parseIdentity(idText);
  std::vector<ShardFile> shards;
  std::vector<std::string> unfinished;
  if (int status = readShards(shardsDir, entries, shards, unfinished)) return status;
  const pc::Result<std::string> merged = mergeShards(shards, expected);
  if (!merged) {
    std::string why = merged.error().message;
    // A shard that was stopped left its rows in a partial file.
    for (const std::string& name : unfinished)
      why += "\n  " + pc::joinPath(shardsDir, name) + " is a stopped shard: run it again with --resume";
    sayMerge(why);
    return 2;
  }
  if (const pc::Result<void> committed = commitTableAndPlot(dir, merged.value()); !committed) {
    sayMerge(committed.error().message);
    return 1;
  }
  return 0;
}

void addCommands(CLI::App& app, int& status, KeptRuns keep) {
  auto options = std::make_shared<SweepOptions>();
  options->keep = keep;
  CLI::App* sweep = app.add_subcommand("sweep", "Run a case many times over varied inputs (a grid or a Latin hypercube)");
  sweep->add_option("SWEEP", options->sweepFile, "The sweep file (TOML)")->required();
  sweep->add_option("--out", options->out, "Folder of the results (default: ./NAME of the sweep file)");
  sweep->add_option("--jobs", options->jobs, "Runs at once (default: $SLURM_CPUS_PER_TASK, else every core)")
      ->check(CLI::PositiveNumber);
  auto* resume = sweep->add_flag("--resume", options->resume, "Run only the rows an earlier, stopped sweep left");
  sweep->add_flag("--force", options->force, "Replace another sweep's results in the folder")->excludes(resume);
  sweep->add_flag("--keep-runs", options->keepRuns, "Keep each run's own outputs in DIR/runs/N/");
  sweep->add_flag("-q,--quiet", options->quiet, "No progress bar, no warnings");
  auto* shard = sweep->add_option("--shard", options->shard, "Run only shard K (from 0) of N, into DIR/shards/K-of-N.csv");
  sweep->add_option("--slurm", options->slurmTasks, "Write DIR/sweep.sbatch, a Slurm job array of N shards")
      ->excludes(shard)->excludes(resume);
  sweep->add_option("--cpus-per-task", options->cpusPerTask, "CPUs each array task asks for (default 4)")
      ->check(CLI::PositiveNumber);
  sweep->callback([options, &status] {
    if (status == 0) status = sweepCommand(*options);
  });

  auto dir = std::make_shared<std::string>();
  CLI::App* merge = app.add_subcommand("merge", "Join a sweep's shards into DIR/sweep.csv and draw DIR/sweep.png");
  merge->add_option("DIR", *dir, "The sweep's folder")->required();
  merge->callback([dir, &status] {
    if (status == 0) status = mergeCommand(*dir);
  });
}

}  // namespace percola::sweeps
