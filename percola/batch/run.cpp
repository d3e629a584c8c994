#include "percola/batch/run.h"

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "percola/batch/progress.h"
#include "percola/case/case.h"
#include "percola/case/number.h"
#include "percola/results/outputs.h"
#include "percola/results/printout.h"
#include "percola/results/tables.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"

namespace percola::batch {

namespace {

void keepState(results::RunRecord& r, const percola::Solver& s) {
  r.states.push_back({s.stepNumber, s.elapsedSeconds, s.head});
}

void onPrepared(results::RunRecord& r, const RunControl& control, const percola::Solver& s) {
  r.headInitial = s.headInitial;
  if (control.keepPrinter) results::optionTable(2, s.head, {}, [&r](std::string_view t) { r.printer += t; });
  if (control.keepStates) {
    keepState(r, s);
    r.lastHead = s.head;
  }
}

void onStep(results::RunRecord& r, const RunControl& control, const percola::Solver& s) {
  if (control.keepPrinter && s.stepNumber == 1) {
    // Room for every table and line to come, so that the text is not moved
    // again and again while it grows: the tables are all as long as the
    // initial one (at most five more), the lines of a step far shorter.
    r.printer.reserve(r.printer.size() * 6 + static_cast<size_t>(s.totalSteps) * 160 + 256);
  }
  if (s.stepNumber == 1) {
    r.steps.reserve(static_cast<size_t>(std::max(0, static_cast<int>(s.totalSteps))));
    if (control.keepStates) r.states.reserve(6);  // the initial state, step 1 and four period ends
  }
  if (control.keepPrinter) {
    const results::Sink printer = [&r](std::string_view t) { r.printer += t; };
    results::stepReport(s, 2, {}, printer);
    results::volumeReport(s, 2, {}, printer);
  }
  r.steps.push_back({s.stepNumber, s.timeStep, s.elapsedSeconds, s.volumeConsumed, s.maxDiffusionNumber});
  if (control.keepStates) {
    if (results::tablesAfterStep(s) > 0) keepState(r, s);
    r.lastHead = s.head;
  }
}

// ------------------------------------------------------------ the command

void say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// An output being written: its temporary file, committed with the others.
struct Pending {
  const char* name;
  pc::AtomicFile file;
};

pc::Result<void> prepareText(const std::string& dir, const char* name, const std::string& text,
                             std::vector<Pending>& pending) {
  const std::string path = pc::joinPath(dir, name);
  Pending p{name, {}};
  int err = pc::atomicBeginOutput(p.file, path);
  if (!err) err = pc::atomicWrite(p.file, text);
  if (err) {
    pc::atomicAbandon(p.file);
    return pc::writeError(path, err);
  }
  pending.push_back(std::move(p));
  return {};
}

// A library's file: it writes the temporary name, which is committed later.
template <class Write>
pc::Result<void> prepareThrough(const std::string& dir, const char* name, Write write, std::vector<Pending>& pending) {
  const std::string path = pc::joinPath(dir, name);
  Pending p{name, {}};
  if (const int err = pc::atomicBeginOutput(p.file, path)) return pc::writeError(path, err);
  if (p.file.fd >= 0) {
    ::close(p.file.fd);
    p.file.fd = -1;
  }
  const std::string temporary = p.file.path;
  if (pc::Result<void> written = write(temporary); !written) {
    pc::atomicAbandon(p.file);
    pc::Error error = written.error();
    // The library names its temporary file: name the output instead.
    std::string& m = error.message;
    for (size_t at; (at = m.find(temporary)) != std::string::npos;) m.replace(at, temporary.size(), path);
    if (m.rfind("cannot write " + path + ": ", 0) == 0) return error;
    return pc::Error{pc::writeError(path, pc::errorCode(pc::ErrorKind::InputOutput)).message + " (" + m + ")",
                     pc::ErrorKind::InputOutput};
  }
  pending.push_back(std::move(p));
  return {};
}

// Flushes every pending output, then renames them into place in order
// (atomicCommitSet: summary.json, the marker, goes last).
pc::Result<void> commitPending(std::vector<Pending>& pending) {
  if (pending.empty()) return {};
  std::vector<pc::AtomicFile> files;
  files.reserve(pending.size());
  for (Pending& p : pending) files.push_back(std::move(p.file));
  size_t failed = files.size();
  const int err = pc::atomicCommitSet(files.data(), files.size(), &failed);
  pending.clear();
  if (err) return pc::writeError(files[failed].target, err);
  return {};
}

pc::Result<void> removeOutput(const std::string& dir, const char* name) {
  const std::string path = pc::joinPath(dir, name);
  // Only a regular file is an output of ours; a link or FIFO stays.
  const int err = pc::removeRegularFile(path);
  const pc::ErrorKind kind = pc::errorKind(err);
  if (kind != pc::ErrorKind::None && kind != pc::ErrorKind::Missing && kind != pc::ErrorKind::NotRegular)
    return pc::Error{"cannot remove " + path + ": " + pc::errorText(err), kind};
  return {};
}

// What a folder holds when an earlier run was cut short: outputs without
// their summary.json.
std::string incompleteRunNote(const std::string& dir) {
  const auto outputs = results::runOutputs();
  std::vector<const char*> members;
  for (const results::RunOutput& o : outputs.first(outputs.size() - 1)) members.push_back(o.name);
  if (!pc::setWithoutMarker(dir, results::kSummaryFile, members.data(), members.size())) return {};
  return dir + " holds the outputs of an incomplete run (no " + std::string(results::kSummaryFile) + "); they are replaced";
}

// ------------------------------------------------------------ the outputs

// One output of the table while the outputs are written: its temporary file
// once made, or why it could not be made or removed.
struct Slot {
  std::vector<Pending> pending;
  pc::Result<void> made;
};

// Whether this run writes the output (else it removes one left in dir).
bool wanted(const results::RunOutput& o, const results::RunRecord& r, bool plots) {
  return !(o.isPlot && !plots) && (!o.has || o.has(r));
}

pc::Result<void> prepareOutput(const results::RunOutput& o, const results::RunRecord& r, const std::string& dir,
                          std::vector<Pending>& pending) {
  if (o.writer.text) return prepareText(dir, o.name, o.writer.text(r), pending);
  return prepareThrough(dir, o.name, [&](const std::string& p) { return o.writer.file(p, r); }, pending);
}

// Makes the outputs that have a thread of their own on one, meanwhile; in
// turn when no thread is to be had.
std::thread startOwnThreads(const results::RunRecord& r, const std::string& dir, bool plots, std::vector<Slot>& slots) {
  const auto outputs = results::runOutputs();
  auto make = [&r, &dir, plots, &slots, outputs] {
    for (size_t k = 0; k < outputs.size(); ++k)
      if (outputs[k].ownThread && wanted(outputs[k], r, plots))
        slots[k].made = prepareOutput(outputs[k], r, dir, slots[k].pending);
  };
  try {
    return std::thread(make);
  } catch (const std::system_error&) {
    make();
    return {};
  }
}

// The other outputs of the table from `from` to before `to`, in order, up to
// the first that fails (then false); the names of those the run has not go
// into unwanted (removed only once every output of the run is made).
bool prepareInTurn(const results::RunRecord& r, const std::string& dir, bool plots, std::vector<Slot>& slots,
                   std::vector<const char*>& unwanted, size_t from, size_t to) {
  const auto outputs = results::runOutputs();
  for (size_t k = from; k < to; ++k) {
    const results::RunOutput& o = outputs[k];
    if (o.ownThread && wanted(o, r, plots)) continue;
    Slot& slot = slots[k];
    if (wanted(o, r, plots)) {
      slot.made = prepareOutput(o, r, dir, slot.pending);
    } else {
      unwanted.push_back(o.name);
    }
    if (!slot.made) return false;
  }
  return true;
}

// The place in the table of the first output made on a thread of its own.
size_t firstOwnThread() {
  const auto outputs = results::runOutputs();
  size_t k = 0;
  while (k < outputs.size() && !outputs[k].ownThread) ++k;
  return k;
}

// When every output was made: the earlier run's marker goes first, then
// what this run does not write (an earlier run's printer.txt, plots with
// --no-plots), then the new files in the table's order with summary.json
// last. When one could not be made, nothing in dir is replaced or removed:
// the earlier run stays as it was. Returns the first error.
pc::Result<void> commitInOrder(std::vector<Slot>& slots, const std::string& dir,
                               const std::vector<const char*>& unwanted) {
  pc::Result<void> e;
  std::vector<Pending> pending;
  for (Slot& slot : slots) {
    for (Pending& p : slot.pending) pending.push_back(std::move(p));
    if (e && !slot.made) e = slot.made;
  }
  if (!e) {
    for (Pending& p : pending) pc::atomicAbandon(p.file);
    return e;
  }
  if (!unwanted.empty()) {
    e = removeOutput(dir, results::kSummaryFile);
    for (const char* name : unwanted)
      if (e) e = removeOutput(dir, name);
    if (!e) {
      for (Pending& p : pending) pc::atomicAbandon(p.file);
      return e;
    }
  }
  return commitPending(pending);
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

results::RunRecord recordRun(const percola::SolverInputs& inputs, const RunControl& control) {
  results::RunRecord r;
  r.inputs = inputs;
  auto solver = std::make_unique<percola::Solver>();
  const percola::Solver& s = *solver;
  model::Observer observer;
  observer.faithfulSolver = solver.get();
  observer.stop = control.stop;
  observer.progress = control.progress;
  observer.prepared = [&r, &control](const percola::Solver& at) { onPrepared(r, control, at); };
  observer.reportStep = [&r, &control](const percola::Solver& at) { onStep(r, control, at); };
  observer.showDataError = [&r, &s] { r.dataErrors.push_back(s.stepNumber); };
  const model::Result run = model::run(inputs, {}, observer);
  const percola::RunResult& result = run.faithful;
  r.wallSeconds = run.wallSeconds;
  r.periodSteps = run.periodSteps;
  r.totalSteps = result.totalSteps;
  r.failure = result.failure;
  r.interrupted = result.stopped;
  // A run stopped by a run-time error keeps its last good state too, should
  // it not be one of the printed states already.
  if (r.failure && control.keepStates && !r.steps.empty() && (r.states.empty() || r.states.back().step != r.steps.back().step))
    r.states.push_back({r.steps.back().step, r.steps.back().elapsedSeconds, r.lastHead});
  if (control.keepPrinter && !result.failure && !result.stopped) r.printer += results::closingText();
  return r;
}

results::RunRecord recordRun(const model::Inputs& inputs, const RunControl& control) {
  if (const auto* faithful = std::get_if<percola::SolverInputs>(&inputs)) return recordRun(*faithful, control);
  results::RunRecord r;
  r.scheme = model::Scheme::Conservative;
  r.conservativeInputs = std::get<conservative::Inputs>(inputs);
  model::Observer observer;
  observer.stop = control.stop;
  observer.progress = control.progress;
  model::Result run = model::run(inputs, {}, observer);
  r.wallSeconds = run.wallSeconds;
  r.interrupted = run.stopped;
  r.conservative = std::move(run.conservative);
  if (!control.keepStates) r.conservative.fields.clear();
  return r;
}

pc::Result<void> writeOutputs(const results::RunRecord& r, const std::string& dir, bool plots) {
  // Every output is written to its temporary file first; then all are
  // flushed together and renamed into place in order, summary.json last.
  std::vector<Slot> slots(results::runOutputs().size());
  std::vector<const char*> unwanted;  // outputs this run has not
  // The outputs before the first that has a thread of its own are made
  // before that thread starts, so that on a disk that fills up they take
  // their room in the table's order and the same output fails every time.
  const size_t first = firstOwnThread(), all = results::runOutputs().size();
  if (!prepareInTurn(r, dir, plots, slots, unwanted, 0, first)) return commitInOrder(slots, dir, unwanted);
  std::thread own = startOwnThreads(r, dir, plots, slots);
  prepareInTurn(r, dir, plots, slots, unwanted, first, all);
  if (own.joinable()) own.join();
  return commitInOrder(slots, dir, unwanted);
}

namespace {

// The folder of the outputs (made when missing), locked; 0, or the exit
// status after saying why not.
int openOutputFolder(const RunOptions& options, std::string& dir, pc::FolderLock& lock) {
  dir = options.outDir;
  if (dir.empty()) dir = pc::pathStem(options.casePath);
  pc::FileInfo info;
  if (pc::pathInfo(dir, info) == 0 && info.kind != pc::FileKind::Directory) {
    say("percola: cannot write the outputs into " + dir + ": it is not a folder");
    return 2;
  }
  if (const int err = pc::makeFolders(dir)) {
    say("percola: cannot create " + dir + ": " + pc::errorText(err));
    return 1;
  }
  if (const pc::Result<void> held = pc::lockOutputFolder(lock, dir, true); !held) {
    say("percola: " + held.error().message);
    return 1;
  }
  return 0;
}

// Stops on Ctrl-C and SIGTERM, shows the run's progress on the bar.
RunControl commandControl(Progress& progress) {
  RunControl control;
  control.stop = &pc::StopSignals::stop();
  // Steps, or simulated seconds; thousandths of the run where they would not
  // fit the bar's integers.
  control.progress = [&progress](double t, double end) {
    if (end <= 2e9)
      showProgress(progress, static_cast<int>(std::floor(t)), static_cast<int>(std::ceil(end)));
    else
      showProgress(progress, static_cast<int>(std::floor(1000 * std::min(t / end, 1.0))), 1000);
  };
  return control;
}

// The case's warnings and the run's into the record, the run's said too.
void gatherWarnings(results::RunRecord& r, const casefile::Case& c) {
  r.warnings = c.warnings;
  for (const std::string& w : results::resultWarnings(r)) {
    r.warnings.push_back(w);
    say("percola: warning: " + w);
  }
  if (r.dataErrors.empty()) return;
  std::string steps;
  for (size_t k = 0; k < r.dataErrors.size() && k < 10; ++k) steps += (k ? ", " : "") + std::to_string(r.dataErrors[k]);
  if (r.dataErrors.size() > 10) steps += ", ...";
  say("percola: warning: " + plural(r.dataErrors.size(), "data-error notice", "data-error notices") +
      " (a power with no real value; the run went on with 0), at step " + steps);
}

// How a run whose outputs are written ended: its exit status, said unless 0.
int endStatus(const results::RunRecord& r) {
  const bool conservativeRun = r.scheme == model::Scheme::Conservative;
  const int stopStatus = 128 + (pc::StopSignals::signal() ? pc::StopSignals::signal() : SIGINT);
  if (conservativeRun && r.conservative.failure) {
    const conservative::Failure& f = *r.conservative.failure;
    say("percola: the run did not converge: " + f.message + "; the outputs hold the run up to " +
        casefile::realText(f.time) + " s");
    return 1;
  }
  if (conservativeRun && (r.interrupted || pc::StopSignals::signal())) {
    const double reached = r.conservative.outputs.empty() ? 0.0 : r.conservative.outputs.back().time;
    say("percola: stopped at " + casefile::realText(r.conservative.last.time) + " s of " +
        casefile::realText(r.conservativeInputs.endTime) + " s; the outputs hold the run up to " +
        casefile::realText(reached) + " s");
    return stopStatus;
  }
  if (r.failure) {
    std::fprintf(stderr, "Runtime error %d: %s\n", r.failure->code, r.failure->message.c_str());
    return r.failure->code > 0 && r.failure->code < 256 ? r.failure->code : 1;
  }
  if (r.interrupted || pc::StopSignals::signal()) {
    say("percola: stopped after step " + std::to_string(r.steps.empty() ? 0 : r.steps.back().step) + " of " +
        std::to_string(r.totalSteps) + "; the outputs hold the steps run");
    return stopStatus;
  }
  return 0;
}

}  // namespace

int runCase(const RunOptions& options) {
  auto read = casefile::readCaseFile(options.casePath);
  if (!read) {
    say("percola: " + read.error().message);
    return 2;
  }
  const casefile::Case& c = read.value();
  std::string dir;
  pc::FolderLock lock;
  if (const int status = openOutputFolder(options, dir, lock)) return status;
  if (const std::string note = incompleteRunNote(dir); !note.empty()) say("percola: warning: " + note);
  for (const std::string& w : c.warnings) say("percola: warning: " + w);

  Progress progress = startProgress(!options.quiet && ::isatty(STDERR_FILENO));
  const RunControl control = commandControl(progress);
  // Ctrl-C ends the run after its step; while the outputs are written it
  // only takes effect once they are complete.
  pc::StopSignals guard;
  results::RunRecord r = recordRun(casefile::modelInputs(c), control);
  endProgress(progress);
  gatherWarnings(r, c);
  if (const pc::Result<void> written = writeOutputs(r, dir, options.plots); !written) {
    say("percola: " + written.error().message);
    return 1;
  }
  return endStatus(r);
}

}  // namespace percola::batch
