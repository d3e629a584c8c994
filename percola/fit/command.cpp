/*
 * Carries one fit from the command line to an exit status. runFitCommand reads the fit file,
 * checks the output folder, runs the starts, writes the outputs and then reports on stderr, and a
 * step that fails returns its status before the next begins. One folder lock is passed through
 * both calls of holdOutputFolder, so a folder locked before the fit stays locked while the outputs
 * are written. Progress arrives from the fit's threads through ProgressShow, whose mutex keeps the
 * lines whole. addFitCommand ties this to the parser through options shared with the callback.
 */
#include "percola/fit/command.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "percola/fit/fitfile.h"
#include "percola/fit/outputs.h"
#include "percola/fit/solve.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "percola/fit/starts.h"
#include "platform/platform.h"
#include "platform/stop_signals.h"

namespace percola::fit {

namespace {

// Values pair with estimates by index, so setup.estimates needs at least as many entries as
// values. Two inputs come out as "condSat 1.5e-05, shapeN 1.8".
std::string valuesText(const FitSetup& setup, const std::vector<double>& values) {
  std::string text;
  for (std::size_t k = 0; k < values.size(); ++k) {
    char number[48];
    std::snprintf(number, sizeof number, "%.6g", values[k]);
    text += (k ? ", " : "") + setup.estimates[k].name + " " + number;
  }
  return text;
}

// One line per iteration of each start, or a bar redrawn in place on a
// terminal. The starts report from several threads.
struct ProgressShow {
  bool terminal = false;
  bool drawn = false;
  // Has to be set before the first show, which dereferences it unchecked.
  const FitSetup* setup = nullptr;
  std::mutex mutex;

  void show(const IterationReport& r) {
    std::lock_guard lock(mutex);
    char head[128];
    if (terminal) {
      constexpr int kWidth = 20;
      // Integer division rounds down: iteration 7 of 50 gives 7 * 20 / 50 = 2 marks. The min keeps
      // a count past the maximum inside the bar, and a maximum of 0 draws an empty bar instead of
      // dividing by zero.
      const int filled = r.maxIterations > 0 ? std::min(kWidth, r.iteration * kWidth / r.maxIterations) : 0;
      std::string bar(static_cast<std::size_t>(filled), '#');
      bar.resize(kWidth, '-');
      std::snprintf(head, sizeof head, "start %d: [%s] iteration %d/%d  cost %.3e  ", r.start, bar.c_str(), r.iteration,
                    r.maxIterations, r.cost);
      std::string line = std::string("\r") + head + valuesText(*setup, r.values);
      // A line that wraps could not be redrawn by a carriage return, so its length is limited; the
      // 160 bytes include the leading one.
      if (line.size() > 160) line.resize(160);
      // The escape sequence clears what a longer earlier line left to the right of this one.
      std::fprintf(stderr, "%s\033[K", line.c_str());
      drawn = true;
    } else {
      std::snprintf(head, sizeof head, "start %d: iteration %d: cost %.6e, step %.3e%s, ", r.start, r.iteration, r.cost,
                    r.stepNorm,
                    r.iteration > 0 && !r.successful ? " (rejected)" : "");
      std::fprintf(stderr, "%s%s\n", head, valuesText(*setup, r.values).c_str());
    }
    std::fflush(stderr);
  }

  // Wipes the bar so that the next message starts on an empty line. Clearing drawn makes a second
  // call do nothing, and without a bar nothing is printed.
  void end() {
    std::lock_guard lock(mutex);
    if (drawn) std::fprintf(stderr, "\r\033[K");
    drawn = false;
  }
};

}  // namespace

// An output folder that cannot be a folder is input that cannot be used
// (2); one that cannot be made or is in use is work that failed (1).
static int holdOutputFolder(const std::string& dir, pc::FolderLock& lock, bool make) {
  // A lock taken by the first call makes the second one return here, without repeating the checks
  // or the warning below.
  if (lock.fd >= 0) return 0;
  pc::FileInfo info;
  const bool there = pc::pathInfo(dir, info) == 0;
  if (there && info.kind != pc::FileKind::Directory) {
    std::fprintf(stderr, "percola fit: cannot write the outputs into %s: it is not a folder\n", dir.c_str());
    return 2;
  }
  // Before the fit, a missing folder is no error and is left unmade, so a fit that ends early
  // leaves no empty folder behind.
  if (!there && !make) return 0;
  if (const int err = pc::makeFolders(dir)) {
    std::fprintf(stderr, "percola fit: cannot make the folder %s: %s\n", dir.c_str(), pc::errorText(err).c_str());
    return 1;
  }
  if (const pc::Result<void> held = pc::lockOutputFolder(lock, dir, true); !held) {
    std::fprintf(stderr, "percola fit: %s\n", held.error().message.c_str());
    return 1;
  }
  const char* const members[] = {"fit.csv", "fitted.toml", "fit.png"};
  // Only a warning: the status stays 0 and the fit goes on. The 3 is the length of members and has
  // to follow it when a name is added.
  if (pc::setWithoutMarker(dir, "fit.json", members, 3))
    std::fprintf(stderr, "percola fit: warning: %s holds the outputs of an incomplete fit (no fit.json); they are replaced\n",
                 dir.c_str());
  return 0;
}

namespace {

// The shell's convention for a process ended by a signal: SIGINT (2) gives 130 and SIGTERM (15)
// gives 143. With no signal recorded the stop counts as SIGINT.
int stoppedStatus() { return 128 + (pc::StopSignals::signal() ? pc::StopSignals::signal() : SIGINT); }

// Every start of the fit, with the progress shown unless quiet; Ctrl-C
// (and SIGTERM) ask the fit to stop while it runs.
StartsOutcome runStarts(const CommandOptions& options, const FitFile& fit) {
  ProgressShow progress;
  // Asked of stderr, where the progress goes, so redirecting stdout does not change its form.
  progress.terminal = ::isatty(STDERR_FILENO) == 1;
  progress.setup = &fit.setup;
  FitControl control;
  control.jobs = options.jobs;
  control.stop = &pc::StopSignals::stop();
  // The callback holds a reference to progress, which therefore has to outlive the fit. With quiet
  // no callback is set, and end then has nothing to wipe.
  if (!options.quiet) control.progress = [&progress](const IterationReport& r) { progress.show(r); };
  StartsOutcome starts;
  {
    // The guard's scope is just the fit: the reading before it and the writing after it run
    // outside.
    pc::StopSignals guard;
    starts = fitFromStarts(fit.setup, control);
  }
  progress.end();
  return starts;
}

// A fit that ends before anything can be written: a start the data or the
// case refuses (2), or a stop before the first point ran. 0 otherwise.
int endedEarly(const CommandOptions& options, const FitFile& fit, const FitOutcome& outcome) {
  // A refusal with a data line is placed in the measured data file; otherwise the fit file is
  // named.
  if (outcome.end == FitEnd::startRefused) {
    if (outcome.dataLine > 0)
      std::fprintf(stderr, "percola fit: %s:%d: %s\n", fit.dataPath.c_str(), outcome.dataLine, outcome.message.c_str());
    else
      std::fprintf(stderr, "percola fit: %s: %s\n", options.fitFile.c_str(), outcome.message.c_str());
    return 2;
  }
  // Volumes are there once some point has run. An interrupted fit that has them returns 0 here and
  // goes on to be written.
  if (outcome.end == FitEnd::interrupted && outcome.fittedVolume.empty()) {
    std::fprintf(stderr, "percola fit: interrupted before the first point was run; nothing written\n");
    return stoppedStatus();
  }
  return 0;
}

// How the best start ended, each estimate with its standard error (unless
// quiet), the fit's rmse and what the data cannot determine.
void tellEstimates(const CommandOptions& options, const FitFile& fit, const StartsOutcome& starts) {
  const FitOutcome& outcome = starts.fit;
  const Verdict& verdict = starts.verdict;
  // The reason for a stop is told even with quiet; the ordinary ending is not. Starts are counted
  // from 0 inside and from 1 in messages, so best 0 is shown as start 1.
  if (outcome.end == FitEnd::noDerivative || outcome.end == FitEnd::failed)
    std::fprintf(stderr, "percola fit: the fit stopped: %s\n", outcome.message.c_str());
  else if (!options.quiet)
    std::fprintf(stderr, "percola fit: best of %zu start%s: start %d: %s\n", starts.starts.size(),
                 starts.starts.size() == 1 ? "" : "s", starts.best + 1, outcome.termination.c_str());
  if (outcome.refusedPoints > 0)
    std::fprintf(stderr, "percola fit: %ld trial point%s did not run (a run-time error, data-error notices or inputs a case file refuses) and %s rejected\n",
                 outcome.refusedPoints, outcome.refusedPoints == 1 ? "" : "s", outcome.refusedPoints == 1 ? "was" : "were");
  // Relies on estimate and stdError having an entry for each estimate, in the same order.
  for (std::size_t k = 0; k < fit.setup.estimates.size() && !options.quiet; ++k) {
    const std::string& name = fit.setup.estimates[k].name;
    const auto& se = outcome.uncertainty.stdError[k];
    const bool atBound = std::find(verdict.atBound.begin(), verdict.atBound.end(), name) != verdict.atBound.end();
    // The bound takes precedence: an estimate resting on one is shown without its standard error
    // even if there is one.
    if (atBound)
      std::fprintf(stderr, "  %-12s %.6g (at bound)\n", name.c_str(), outcome.estimate[k]);
    else if (se)
      std::fprintf(stderr, "  %-12s %.6g +- %.3g\n", name.c_str(), outcome.estimate[k], *se);
    else
      std::fprintf(stderr, "  %-12s %.6g (no standard error)\n", name.c_str(), outcome.estimate[k]);
  }
  // A relative rmse that is not finite is left out. Otherwise the fraction is shown as a
  // percentage, 0.0123 as 1.23 %.
  if (std::isfinite(verdict.relativeRmse) && !options.quiet)
    std::fprintf(stderr, "percola fit: rmse %.6g, %.3g %% of the data's range\n", outcome.rmse, verdict.relativeRmse * 100);
  if (!outcome.uncertainty.notIdentifiable.empty()) {
    std::string names;
    for (const std::string& n : outcome.uncertainty.notIdentifiable) names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "percola fit: warning: the data cannot determine %s\n", names.c_str());
  }
}

// The verdict: 0 converged, else 1 with the reason and advice.
int tellVerdict(const CommandOptions& options, const Verdict& verdict, const std::string& dir) {
  // The outputs are already on disk by now, so a fit that did not converge still leaves its
  // results to look at, and the status alone tells a script.
  if (!verdict.converged) {
    std::fprintf(stderr, "percola fit: not converged: %s\n", verdict.reason.c_str());
    if (!verdict.advice.empty()) std::fprintf(stderr, "percola fit: %s\n", verdict.advice.c_str());
    if (!options.quiet)
      std::fprintf(stderr, "percola fit: outputs in %s (every start in fit_starts.csv)\n", dir.c_str());
    return 1;
  }
  if (!options.quiet) std::fprintf(stderr, "percola fit: converged; outputs in %s\n", dir.c_str());
  return 0;
}

}  // namespace

int runFitCommand(const CommandOptions& options) {
  auto read = readFitFile(options.fitFile);
  if (!read) {
    std::fprintf(stderr, "percola fit: %s\n", read.error().message.c_str());
    return 2;
  }
  // A reference into read, which has to stay alive to the end of the function.
  const FitFile& fit = read.value();
  for (const std::string& w : fit.warnings) std::fprintf(stderr, "percola fit: warning: %s\n", w.c_str());
  const std::string dir = options.outDir.empty() ? pc::pathStem(options.fitFile) : options.outDir;
  // The folder is checked before the fit starts, and held from then on
  // when it is there (a second fit into it is refused at once); one that
  // is not there yet is made and held once there is something to write.
  pc::FolderLock folderLock;
  if (int status = holdOutputFolder(dir, folderLock, false)) return status;
  const StartsOutcome starts = runStarts(options, fit);
  // Comes before the folder is made, so a refused start creates nothing.
  if (int status = endedEarly(options, fit, starts.fit)) return status;
  if (int status = holdOutputFolder(dir, folderLock, true)) return status;
  if (const pc::Result<void> written = writeFitOutputs(dir, fit.setup, starts, options.fitFile); !written) {
    std::fprintf(stderr, "percola fit: %s\n", written.error().message.c_str());
    return 1;
  }
  // Tested after the writing, so that the best point is kept; the estimates and the verdict are
  // not reported for an interrupted fit.
  if (starts.fit.end == FitEnd::interrupted) {
    std::fprintf(stderr, "percola fit: interrupted; the best point so far is written to %s\n", dir.c_str());
    return stoppedStatus();
  }
  tellEstimates(options, fit, starts);
  return tellVerdict(options, starts.verdict, dir);
}

void addFitCommand(CLI::App& app, int& status) {
  // The callback runs during parsing, after this function has returned, so it shares ownership of
  // the options. status is captured by reference and has to outlive the parse.
  auto options = std::make_shared<CommandOptions>();
  CLI::App* sub = app.add_subcommand("fit", "Estimate inputs from a measured infiltration curve (cumulative volume over time)");
  sub->add_option("FIT", options->fitFile, "The fit file (TOML): base case, measured data, inputs to estimate")
      ->required();
  sub->add_option("--out", options->outDir, "Folder of the outputs (default ./NAME, NAME the fit file's name)");
  // The range applies to a value given on the command line, so the default 0, meaning every core,
  // cannot be typed as --jobs 0.
  sub->add_option("--jobs", options->jobs, "Solver runs side by side (default: every core)")
      ->check(CLI::Range(1, 4096));
  sub->add_flag("-q,--quiet", options->quiet, "No progress and no report of the result, only warnings and errors");
  sub->callback([options, &status] {
    if (status == 0) status = runFitCommand(*options);
  });
}

}  // namespace percola::fit
