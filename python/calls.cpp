/*
 * Turns paths, texts and checked cases into runs, sweeps and fits, and hands the results back as
 * plain values. An unusable input leaves as a Refusal inside a variant, a failed file write as a
 * pc::Result, and a run that broke off as data in its outcome. A single run goes from readCase or
 * caseFromText through runCase to the functions that render or write its record, while sweep and
 * fit each start from a file of their own. The caller owns the stop flag and must keep it alive
 * until the call returns.
 */
#include "python/calls.h"

#include <cstdlib>
#include <map>

#include "percola/batch/run.h"
#include "percola/case/case.h"
#include "percola/conservative/conservative.h"
#include "percola/fit/fitfile.h"
#include "percola/fit/outputs.h"
#include "percola/fit/solve.h"
#include "percola/fit/starts.h"
#include "percola/model/model.h"
#include "percola/results/fields.h"
#include "percola/results/tables.h"
#include "percola/sweep/command.h"
#include "percola/sweep/runner.h"
#include "percola/sweep/sweepfile.h"
#include "percola/sweep/table.h"
#include "platform/platform.h"

namespace python {

namespace {

// The refusal of an input file's error: its key and whole text, or without
// positions its key and reason only.
Refusal refusal(const pc::Error& e, bool positions) {
  // An error without a place gets a blank one whose reason is the whole message, so the code below
  // can read key and reason in either case.
  const pc::Place place = e.place.value_or(pc::Place{"", 0, 0, "", e.message});
  if (positions) return {place.key, e.message};
  // File, line and column are blanked and the text is built again from key and reason, because
  // e.message may already name the position.
  return {place.key, pc::placeText({"", 0, 0, place.key, place.reason})};
}

// A refusal of a file the module wrote itself keeps its key, not its place.
Refusal refusalIn(const pc::Error& e, const std::string& ownFile) {
  // Positions are dropped only when the error lies in ownFile itself. With ownFile a.toml, an
  // error placed in b.toml keeps its full message, and so does an error that has no place at all.
  return refusal(e, !e.place || e.place->file != ownFile);
}

std::variant<CaseInputs, Refusal> fromCase(pc::Result<percola::casefile::Case>&& read, bool positions) {
  if (!read) return refusal(read.error(), positions);
  return CaseInputs{std::move(read.value())};
}

}  // namespace

std::variant<CaseInputs, Refusal> readCase(const std::string& path) {
  return fromCase(percola::casefile::readCaseFile(path), true);
}

std::variant<CaseInputs, Refusal> caseFromText(const std::string& text) {
  toml::table table;
  try {
    const std::string source = "case";
    table = toml::parse(text, source);
  } catch (const toml::parse_error& err) {
    // A syntax error is tied to no key, so the key stays empty. Only the description is passed on,
    // without the position that err also carries.
    return Refusal{"", std::string(err.description())};
  }
  return fromCase(percola::casefile::readCaseTable(table, "case"), false);
}

std::string caseText(const CaseInputs& c) {
  if (c.c.scheme == percola::model::Scheme::Conservative)
    return percola::casefile::conservativeCaseFileText(c.c.conservative);
  return percola::casefile::caseFileText(c.c.inputs);
}

RunOutcome runCase(const CaseInputs& c, const std::atomic<bool>& stop) {
  percola::batch::RunControl control;
  control.stop = &stop;
  RunOutcome out;
  out.record = percola::batch::recordRun(percola::casefile::modelInputs(c.c), control);
  // The warnings as percola run gathers them for summary.json.
  out.record.warnings = c.c.warnings;
  // The case's own warnings come first and those drawn from the results follow. The assignment
  // above replaces whatever list recordRun left in the record.
  for (const std::string& w : percola::results::resultWarnings(out.record)) out.record.warnings.push_back(w);
  // Each scheme keeps its failure in a different member, so the scheme decides which one is read.
  // The conservative branch fills message and time, the other fills code, message and step, and
  // the remaining numbers are 0. The braces keep the else paired with the scheme test instead of
  // the inner if.
  if (out.record.scheme == percola::model::Scheme::Conservative) {
    if (const auto& f = out.record.conservative.failure) out.failure = RunError{true, 0, f->message, 0, f->time};
  } else if (const auto& f = out.record.failure) {
    out.failure = RunError{false, f->code, f->message, f->step, 0};
  }
  out.interrupted = out.record.interrupted;
  return out;
}

std::string volumesText(const RunOutcome& r) { return percola::results::volumesCsv(r.record); }

std::string summaryText(const RunOutcome& r) { return percola::results::summaryJson(r.record); }

pc::Result<void> writeFields(const RunOutcome& r, const std::string& path) {
  return percola::results::writeFieldsFile(path, r.record);
}

pc::Result<void> writeOutputs(const RunOutcome& r, const std::string& dir, bool plots) {
  // makeFolders returns 0 on success. On failure no output is attempted, and the error keeps the
  // kind derived from err.
  if (const int err = pc::makeFolders(dir)) return pc::Error{"cannot create " + dir + ": " + pc::errorText(err), pc::errorKind(err)};
  return percola::batch::writeOutputs(r.record, dir, plots);
}

std::optional<std::string> failureOf(const pc::Result<void>& done) {
  if (done) return std::nullopt;
  return done.error().message;
}

std::variant<SweepOutcome, Refusal> sweep(const std::string& sweepFile, int jobs, const std::atomic<bool>& stop) {
  using namespace percola::sweeps;
  auto read = readSweepFile(sweepFile);
  if (!read) return refusalIn(read.error(), sweepFile);
  const SweepFile& file = read.value();
  // The value 0 passes this test and goes on to jobsFor. The sweep file has been read by now, so
  // an error in it is reported before a bad jobs value.
  if (jobs < 0) return Refusal{"jobs", "jobs must be at least 1"};
  // The runs of the base case's scheme, as percola sweep makes them.
  const bool conservativeSweep = file.scheme == percola::model::Scheme::Conservative;
  std::vector<percola::SolverInputs> inputs;
  std::vector<percola::conservative::Inputs> conservativeInputs;
  // Only the vector of the sweep's own scheme is filled and the other stays empty. The row
  // function below must choose by the same flag.
  if (conservativeSweep) {
    auto planned = conservativeRunInputs(file);
    if (!planned) return refusalIn(planned.error(), sweepFile);
    conservativeInputs = std::move(planned.value());
  } else {
    auto planned = runInputs(file);
    if (!planned) return refusalIn(planned.error(), sweepFile);
    inputs = std::move(planned.value());
  }
  const size_t total = conservativeSweep ? conservativeInputs.size() : inputs.size();

  const std::vector<std::string> varied = variedNames(file);
  const std::string header = headerLine(varied, file.timeTexts, conservativeSweep);
  std::vector<int64_t> runs;
  // Run numbers start at 1 and vector indexes at 0. With 3 inputs the runs are 1, 2 and 3, and run
  // 3 reads element 2.
  for (int64_t run = 1; run <= static_cast<int64_t>(total); ++run) runs.push_back(run);
  std::map<int64_t, std::string> rows;
  SweepOutcome out;
  // The first lambda makes the row of one run and the second stores it. Both capture by reference,
  // so the inputs, names and rows above must stay in place until runPool returns.
  out.complete = runPool(
      runs, jobsFor(jobs, std::getenv("SLURM_CPUS_PER_TASK")), stop,
      [&](int64_t run) -> std::optional<std::string> {
        if (conservativeSweep) {
          const percola::conservative::Inputs& in = conservativeInputs[static_cast<size_t>(run - 1)];
          if (const pc::Result<void> checked = percola::conservative::checkInputs(in); !checked)
            return conservativeRefusedRowText(run, varied, in, pc::keyedText(checked.error()),
                                              file.times.size());
          percola::model::Observer observer;
          observer.stop = &stop;
          const percola::model::Result result = percola::model::run(in, conservativeSweepTimes(in, file.times), observer);
          // A run cut short by stop gives no row, so its partial figures cannot pass for a
          // finished run in the table.
          if (result.stopped) return std::nullopt;
          return conservativeRowText(run, varied, in, result.conservative, file.times);
        }
        const percola::SolverInputs& in = inputs[static_cast<size_t>(run - 1)];
        // Values refused only together: this run's row says so, the others run.
        if (const pc::Result<void> runnable = percola::casefile::checkRunnable(in); !runnable)
          return refusedRowText(run, varied, in, pc::keyedText(runnable.error()), file.times.size());
        const RunRecord record = runOne(in, &stop);
        if (record.stopped) return std::nullopt;
        return rowText(run, varied, in, record, file.times);
      },
      [&](int64_t run, std::string&& row) { rows.emplace(run, std::move(row)); });
  // The map is ordered by run number, so the order in which the threads finished does not show in
  // it.
  out.table = tableText(header, rows);
  return out;
}

std::variant<FitOutcome, Refusal> fit(const std::string& fitFile, int jobs, const std::atomic<bool>& stop) {
  using namespace percola::fit;
  auto read = readFitFile(fitFile);
  if (!read) return refusalIn(read.error(), fitFile);
  const FitFile& file = read.value();
  if (jobs < 0) return Refusal{"jobs", "jobs must be at least 1"};
  FitControl control;
  control.jobs = jobs;
  control.stop = &stop;
  const StartsOutcome starts = fitFromStarts(file.setup, control);
  // The qualification is needed: a plain FitOutcome, as used for out below, finds
  // python::FitOutcome before the one that the using directive brings in.
  const percola::fit::FitOutcome& o = starts.fit;
  // A refused start is an input error, so it leaves as a Refusal without a key. The other ends are
  // reported inside the outcome.
  if (o.end == FitEnd::startRefused) return Refusal{"", o.message};

  FitOutcome out;
  for (const Estimate& e : file.setup.estimates) out.names.push_back(e.name);
  out.estimate = o.estimate;
  out.stdError = o.uncertainty.stdError;
  out.correlation = o.uncertainty.correlation;
  out.notIdentifiable = o.uncertainty.notIdentifiable;
  // This comes from the verdict on the starts, not from o.end, so end tells how the search stopped
  // and converged tells whether the result can be relied on.
  out.converged = starts.verdict.converged;
  switch (o.end) {
    case FitEnd::finished: out.end = "finished"; break;
    case FitEnd::noDerivative: out.end = "noDerivative"; break;
    case FitEnd::failed: out.end = "failed"; break;
    case FitEnd::interrupted: out.end = "interrupted"; break;
    case FitEnd::startRefused: out.end = "startRefused"; break;
  }
  out.reason = starts.verdict.converged ? o.termination : starts.verdict.reason;
  out.advice = starts.verdict.advice;
  out.seconds = file.setup.data.seconds;
  out.measured = file.setup.data.volume;
  out.initial = o.initialVolume;
  out.fitted = o.fittedVolume;
  out.rmse = o.rmse;
  out.iterations = o.iterations;
  out.evaluations = o.evaluations;
  // Without a fitted curve both texts stay empty, and a caller must be ready for empty strings
  // here.
  if (!o.fittedVolume.empty()) {
    out.fitJson = fitJsonText(file.setup, starts);
    out.startsCsv = fitStartsCsvText(file.setup, starts);
  }
  return out;
}

}  // namespace python
