/*
 * Runs the whole comparison as a chain of stages, each of which says its own message and returns 0
 * or the exit status that ends the command. The case becomes a Problem, the output folder is made
 * and locked, and the faithful run goes first because its step times are the output times asked of
 * the two conservative runs. Those run side by side, sharing only a progress bar under a mutex and
 * the stop flag. Their results are joined into rows, and the plot and table are written as one set
 * at the end, so a run that stops or fails writes neither.
 */
#include "percola/compare/command.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "percola/batch/progress.h"
#include "percola/batch/run.h"
#include "percola/case/number.h"
#include "percola/compare/compare.h"
#include "percola/model/model.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"

namespace percola::compare {

namespace {

void say(const std::string& text) { std::fprintf(stderr, "percola: %s\n", text.c_str()); }

// The fine grid has four times the cells and about twice the steps of the
// coarse one: its share of the work, for the progress bar.
constexpr double kFineShare = 0.9;

// Used by both run threads at once: the mutex guards the two fractions and the drawing of the bar.
// runBothGrids starts the bar before the second thread exists and ends it after the join, so it
// needs no lock there.
struct Shared {
  std::mutex mutex;
  batch::Progress progress;
  double coarse = 0, fine = 0;  // fractions done
};

// which points at one of s's own fractions, so it is written under the lock too: the other thread
// reads both for the sum.
void show(Shared& s, double* which, double fraction) {
  const std::lock_guard<std::mutex> lock(s.mutex);
  *which = std::min(1.0, fraction);
  // The weights add up to 1. With the coarse run done and the fine one an eighth through, this is
  // 0.1 + 0.1125 = 0.2125, shown as 212 of 1000.
  const double done = (1 - kFineShare) * s.coarse + kFineShare * s.fine;
  batch::showProgress(s.progress, static_cast<int>(std::floor(1000 * done)), 1000);
}

std::string failureText(const char* grid, const conservative::Failure& f) {
  return std::string("the conservative run on ") + grid + " cells did not converge: " + f.message;
}

// The output folder, made and locked; an incomplete comparison's plot is
// said to be replaced. 0, or the exit status.
int prepareFolder(const std::string& dir, pc::FolderLock& lock) {
  pc::FileInfo info;
  // A path that cannot be looked up passes this test and is left to makeFolders, which creates it
  // or gives the error.
  if (pc::pathInfo(dir, info) == 0 && info.kind != pc::FileKind::Directory) {
    say("cannot write the outputs into " + dir + ": it is not a folder");
    return 2;
  }
  if (const int err = pc::makeFolders(dir)) {
    say("cannot create " + dir + ": " + pc::errorText(err));
    return 1;
  }
  // The lock belongs to the caller, so it outlasts this function. It is taken before any run
  // starts: a folder that cannot be locked costs no computing time.
  if (const pc::Result<void> held = pc::lockOutputFolder(lock, dir, true); !held) {
    say(held.error().message);
    return 1;
  }
  const char* const members[] = {kComparePng};
  if (pc::setWithoutMarker(dir, kCompareCsv, members, 1))
    say("warning: " + dir + " holds the outputs of an incomplete comparison (no " + kCompareCsv + "); they are replaced");
  return 0;
}

// 128 + the signal that stopped a run (SIGINT when none was caught).
int stoppedStatus() { return 128 + (pc::StopSignals::signal() ? pc::StopSignals::signal() : 2); }

// The faithful run with its progress bar. 0, or the exit status.
int runFaithful(const Options& options, const Problem& problem, bool bar, results::RunRecord& faithful) {
  if (!options.quiet) say("the faithful run");
  batch::Progress progress = batch::startProgress(bar);
  batch::RunControl control;
  control.stop = &pc::StopSignals::stop();
  // The comparison reads only the step records (elapsed time and volume), so the printer output
  // and the states are not kept.
  control.keepPrinter = false;
  control.keepStates = false;
  control.progress = [&progress](double step, double total) {
    batch::showProgress(progress, static_cast<int>(step), static_cast<int>(total));
  };
  faithful = batch::recordRun(problem.faithful, control);
  batch::endProgress(progress);
  // Tested before the failure, so that a stopped run ends with the signal's status. A signal that
  // came just as the run finished counts as well.
  if (pc::StopSignals::signal() || faithful.interrupted) {
    say("stopped during the faithful run; nothing written");
    return stoppedStatus();
  }
  // A failed run is not compared up to its last good step: the command ends here. With no step
  // recorded the message names step 0.
  if (faithful.failure) {
    say("the faithful run ended in Runtime error " + std::to_string(faithful.failure->code) + " (" +
        faithful.failure->message + ") at step " + std::to_string(faithful.steps.empty() ? 0 : faithful.steps.back().step) +
        "; nothing to compare");
    return 1;
  }
  if (!faithful.dataErrors.empty())
    say("warning: the faithful run gave " + std::to_string(faithful.dataErrors.size()) +
        " data-error notice(s) (a power with no real value; the run went on with 0)");
  return 0;
}

// The conservative runs on both grids, side by side (in turn when no
// thread is to be had), with one progress bar.
void runBothGrids(const conservative::Inputs& coarseIn, const conservative::Inputs& fineIn,
                  const std::vector<double>& times, bool bar, model::Result& coarse, model::Result& fine) {
  Shared shared;
  shared.progress = batch::startProgress(bar);
  // Each call has its own observer, result and share of the bar, while the stop flag is common, so
  // one signal ends both runs.
  auto runOne = [&](const conservative::Inputs& in, model::Result& out, double* share) {
    model::Observer observer;
    observer.stop = &pc::StopSignals::stop();
    // A total of 0 counts as done, which avoids dividing by it.
    observer.progress = [&shared, share](double done, double total) { show(shared, share, total > 0 ? done / total : 1); };
    out = model::run(in, times, observer);
  };
  // Declared outside the try block so that it can be joined after the coarse run.
  std::thread second;
  try {
    second = std::thread([&] { runOne(fineIn, fine, &shared.fine); });
  } catch (const std::system_error&) {
    // The thread could not be started, so the fine run is done here, before the coarse one. second
    // then holds no thread and the join below is skipped.
    runOne(fineIn, fine, &shared.fine);
  }
  runOne(coarseIn, coarse, &shared.coarse);
  // The thread writes to fine and shared, so it must have ended before the bar is closed and
  // shared goes out of scope.
  if (second.joinable()) second.join();
  batch::endProgress(shared.progress);
}

// The conservative scheme on the faithful problem at the faithful run's
// step times. 0, or the exit status.
int runConservative(const Options& options, const Problem& problem, const std::vector<double>& times, bool bar,
                    model::Result& coarse, model::Result& fine) {
  // times must not be empty; compareCase sees to that. Both grids run to the last faithful step.
  const conservative::Inputs coarseIn = conservativeRunInputs(problem.conservative, kCellSize, times.back());
  const conservative::Inputs fineIn = conservativeRunInputs(problem.conservative, kFineCellSize, times.back());
  // Checked only now because the section, cell size and end time have just been filled in. Both
  // sets are checked before either run starts.
  for (const conservative::Inputs* in : {&coarseIn, &fineIn})
    if (const pc::Result<void> checked = conservative::checkInputs(*in); !checked) {
      const pc::Place& bad = *checked.error().place;
      say(options.casePath + ": key '" + bad.key + "': the conservative run cannot use it: " + bad.reason);
      return 2;
    }
  if (!options.quiet) say("the conservative runs, 0.01 m and 0.005 m cells side by side");
  runBothGrids(coarseIn, fineIn, times, bar, coarse, fine);
  if (pc::StopSignals::signal() || coarse.stopped || fine.stopped) {
    say("stopped during the conservative runs; nothing written");
    return stoppedStatus();
  }
  // When both grids failed, only the coarse one is reported.
  if (coarse.conservative.failure) {
    say(failureText("0.01 m", *coarse.conservative.failure));
    return 1;
  }
  if (fine.conservative.failure) {
    say(failureText("0.005 m", *fine.conservative.failure));
    return 1;
  }
  return 0;
}

// compare.png, then compare.csv, committed as one set: compare.csv the
// marker of a whole one. 0, or 1 with the message said.
int writeComparison(const std::string& pngPath, const std::string& csvPath, const std::vector<Row>& rows) {
  // The plot is the first file and the table the second; the commit below takes them in this
  // order.
  pc::AtomicFile files[2];
  // Gives up both files whichever step failed, so it may also be called before the second one has
  // been begun.
  auto fail = [&](const std::string& text) {
    for (pc::AtomicFile& f : files) pc::atomicAbandon(f);
    say(text);
    return 1;
  };
  if (const int err = pc::atomicBeginOutput(files[0], pngPath)) return fail(pc::writeErrorText(pngPath, err));
  // The plot is written by path, not through this descriptor, so it is closed first. The -1 keeps
  // the closed number from being taken for an open file later.
  if (files[0].fd >= 0) {
    ::close(files[0].fd);
    files[0].fd = -1;
  }
  if (const pc::Result<void> whole = writeComparePlot(files[0].path, rows); !whole) {
    std::string drawn = whole.error().message;
    // The plot was drawn at the file's working path, so the message may name that; each mention is
    // changed to the path the user knows.
    for (size_t at; (at = drawn.find(files[0].path)) != std::string::npos;) drawn.replace(at, files[0].path.size(), pngPath);
    return fail(drawn);
  }
  int err = pc::atomicBeginOutput(files[1], csvPath);
  // Written only if the begin worked, so err holds the first error of the two steps.
  if (!err) err = pc::atomicWrite(files[1], compareCsv(rows));
  if (err) return fail(pc::writeErrorText(csvPath, err));
  size_t failed = 2;
  if (const int e = pc::atomicCommitSet(files, 2, &failed)) {
    say(pc::writeErrorText(files[failed].target, e));
    return 1;
  }
  return 0;
}

// What was written, and the last row's volumes.
void tellWritten(const std::string& pngPath, const std::string& csvPath, const Row& last) {
  std::string text = "wrote " + csvPath + " and " + pngPath + "; at " + std::to_string(last.elapsedSeconds) +
                     " s the faithful volume is " + casefile::realText(last.faithful) + " m3, the storage change " +
                     casefile::realText(last.storageFine) + " m3 on 0.005 m cells";
  // Left out when the fine storage change is 0. The sign is always printed: 4 gives (+4.0%).
  if (last.differencePct) {
    char pct[32];
    std::snprintf(pct, sizeof pct, "%+.1f%%", *last.differencePct);
    text += std::string(" (") + pct + ")";
  }
  say(text);
}

}  // namespace

int compareCase(const Options& options) {
  auto read = readProblem(options.casePath);
  if (!read) {
    say(read.error().message);
    return 2;
  }
  const Problem& problem = read.value();
  const std::string dir = options.outDir.empty() ? pc::pathStem(options.casePath) : options.outDir;
  // Lives until this function returns, so the folder stays locked through the runs and the
  // writing.
  pc::FolderLock lock;
  if (int status = prepareFolder(dir, lock)) return status;
  // Said even with --quiet, which silences only progress and the closing summary.
  for (const std::string& w : problem.warnings) say("warning: " + w);

  // Made before the first run and kept to the end, as the runs and the checks after them ask it
  // for a signal.
  pc::StopSignals signals;
  // The bar is drawn on stderr, so it is left out when that is not a terminal, such as when it
  // goes to a log file.
  const bool bar = !options.quiet && ::isatty(STDERR_FILENO);
  results::RunRecord faithful;
  if (int status = runFaithful(options, problem, bar, faithful)) return status;
  const std::vector<double> times = stepTimes(faithful);
  // Happens when no step has a time above 0. Going on would break runConservative, which takes the
  // last time.
  if (times.empty()) {
    say("the faithful run took no time: nothing to compare");
    return 1;
  }
  model::Result coarse, fine;
  if (int status = runConservative(options, problem, times, bar, coarse, fine)) return status;
  const pc::Result<std::vector<Row>> compared = compareRows(faithful, coarse.conservative, fine.conservative);
  // An error and an empty list end alike; past this point rows.back() is valid.
  if (!compared || compared.value().empty()) {
    say(compared ? std::string("nothing to compare") : compared.error().message);
    return 1;
  }
  const std::vector<Row>& rows = compared.value();
  const std::string pngPath = pc::joinPath(dir, kComparePng), csvPath = pc::joinPath(dir, kCompareCsv);
  if (int status = writeComparison(pngPath, csvPath, rows)) return status;
  if (!options.quiet) tellWritten(pngPath, csvPath, rows.back());
  return 0;
}

void addCompareCommand(CLI::App& app, int& status) {
  // The parser fills these fields after this function has returned, so they are held by a shared
  // pointer that the callback keeps alive.
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand(
      "compare", "Run a case's faithful scheme beside the conservative scheme on the faithful problem (two grids)");
  sub->add_option("CASE", options->casePath, "The case file (TOML) of either scheme")->required();
  sub->add_option("--out", options->outDir, "Folder of compare.csv and compare.png (default: ./NAME, NAME the case file's name)")
      ->type_name("DIR");
  sub->add_flag("-q,--quiet", options->quiet, "No progress, only warnings and errors");
  // status is held by reference and must outlive the parsing of the command line.
  sub->callback([options, &status] {
    if (status == 0) status = compareCase(*options);
  });
}

}  // namespace percola::compare
