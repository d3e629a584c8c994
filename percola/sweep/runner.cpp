/*
 * Carries out the runs of a sweep and writes each outcome as one line of a comma-separated table.
 * runOne and fromRunRecord reduce a live run or a recorded one to the same RunRecord, which
 * rowText writes out; the conservative functions write their rows straight from that scheme's
 * result. Refused runs get rows too, with empty fields in place of results, so the columns stay
 * aligned. runPool spreads run numbers over threads and hands each finished row to a callback.
 */
#include "percola/sweep/runner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "percola/case/case.h"
#include "percola/case/number.h"
#include "percola/results/tables.h"
#include "percola/model/model.h"
#include "percola/sweep/sweepfile.h"
#include "percola/sweep/table.h"

namespace percola::sweeps {

// The observer's callbacks write into record by reference while model::run works, so record must
// outlive that call. The curve is taken after a failure as well, from whatever volumes the run
// produced.
RunRecord runOne(const percola::SolverInputs& inputs, const std::atomic<bool>* stop) {
  RunRecord record;
  model::Observer observer;
  observer.stop = stop;
  observer.reportStep = [&record](const percola::Solver& s) {
    // The test for an empty value keeps the first step above 0.5; later ones do not replace it.
    if (!record.firstUnstableStep && s.maxDiffusionNumber > 0.5) record.firstUnstableStep = s.stepNumber;
  };
  observer.showDataError = [&record] { ++record.dataErrors; };
  const model::Result result = model::run(inputs, {}, observer);
  if (const auto& failure = result.faithful.failure) {
    record.failureCode = failure->code;
    record.failureStep = failure->step;
    record.failureMessage = failure->message;
  }
  record.stopped = result.stopped;
  record.stepsRun = result.faithful.stepsRun;
  record.curve = results::volumeCurve(result.volumes);
  return record;
}

RunRecord fromRunRecord(const results::RunRecord& r) {
  RunRecord record;
  if (r.failure) {
    record.failureCode = r.failure->code;
    record.failureStep = r.failure->step;
    record.failureMessage = r.failure->message;
  }
  record.stopped = r.interrupted;
  // The counts come from the lengths of the recorded lists, where runOne counts data errors as
  // they are reported.
  record.dataErrors = static_cast<int>(r.dataErrors.size());
  record.stepsRun = static_cast<int32_t>(r.steps.size());
  if (const auto step = results::firstUnstableStep(r)) record.firstUnstableStep = *step;
  record.curve = results::volumeCurve(r);
  return record;
}

std::string rowText(int64_t run, const std::vector<std::string>& varied, const percola::SolverInputs& inputs,
                    const RunRecord& record, const std::vector<double>& times) {
  std::string row = std::to_string(run);
  for (const auto& name : varied) row += "," + casefile::realText(casefile::getInput(inputs, name));
  // Both branches write three fields, the status, the step and the message, so the columns after
  // them do not shift.
  if (record.failureCode)
    row += "," + std::to_string(*record.failureCode) + "," + std::to_string(record.failureStep) + "," +
           csvField(record.failureMessage);
  else
    row += ",ok,,";
  row += "," + std::to_string(record.dataErrors) + ",";
  if (!record.curve.volume.empty()) row += casefile::realText(record.curve.volume.back());
  for (double t : times) {
    row += ",";
    // The comma is already written, so a time without a volume leaves an empty field and the later
    // times keep their columns.
    if (const auto v = results::volumeAt(record.curve, t)) row += casefile::realText(*v);
  }
  row += ",";
  if (record.firstUnstableStep) row += std::to_string(*record.firstUnstableStep);
  return row;
}

std::string refusedRowText(int64_t run, const std::vector<std::string>& varied, const percola::SolverInputs& inputs,
                           const std::string& why, size_t times) {
  std::string row = std::to_string(run);
  for (const auto& name : varied) row += "," + casefile::realText(casefile::getInput(inputs, name));
  row += ",refused,," + csvField(why) + ",,";
  // With two times, five commas follow the reason: for the data errors, the final volume, the two
  // times and the first unstable step. That matches the field count of rowText, and the two must
  // change together.
  row += std::string(times, ',');
  row += ",";
  return row;
}

// Merges the model's own output times with the requested ones up to and including endTime. Sorting
// has to come before unique, which removes only equal neighbours.
std::vector<double> conservativeSweepTimes(const conservative::Inputs& inputs, const std::vector<double>& times) {
  std::vector<double> all = model::outputTimes(inputs);
  for (double t : times)
    if (t <= inputs.endTime) all.push_back(t);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

namespace {

std::string conservativeValues(int64_t run, const std::vector<std::string>& varied, const conservative::Inputs& in) {
  std::string row = std::to_string(run);
  for (const auto& name : varied) {
    row += ",";
    if (name == "texture") {
      row += csvField(textureOf(in.soil));
      continue;
    }
    const double v = getConservativeInput(in, name);
    // NaN stands for an input without a value here and becomes an empty field.
    if (!std::isnan(v)) row += casefile::realText(v);
  }
  return row;
}

}  // namespace

std::string conservativeRowText(int64_t run, const std::vector<std::string>& varied, const conservative::Inputs& inputs,
                                const conservative::Result& result, const std::vector<double>& times) {
  std::string row = conservativeValues(run, varied, inputs);
  if (result.failure)
    row += ",failed,," + csvField(result.failure->message);
  else
    row += ",ok,,";
  row += ",,";  // no data errors in this scheme
  // The final volume is written only when the last output lies exactly at endTime, so a run that
  // ended early leaves the field empty.
  const bool finished = !result.failure && !result.outputs.empty() && result.outputs.back().time == inputs.endTime;
  if (finished) row += casefile::realText(result.outputs.back().pitInflow);
  for (double t : times) {
    row += ",";
    // The search needs the outputs in order of time. A match must be exact: an output at 9.9 does
    // not fill the column for 10, which is why requested times have to be among the output times,
    // as conservativeSweepTimes arranges.
    const auto it = std::lower_bound(result.outputs.begin(), result.outputs.end(), t,
                                     [](const conservative::Output& o, double v) { return o.time < v; });
    if (it != result.outputs.end() && it->time == t) row += casefile::realText(it->pitInflow);
  }
  row += ",,";  // first_unstable_step: the scheme is implicit
  row += casefile::realText(result.statistics.maxMassBalanceError);
  return row;
}

std::string conservativeRefusedRowText(int64_t run, const std::vector<std::string>& varied,
                                       const conservative::Inputs& inputs, const std::string& why, size_t times) {
  std::string row = conservativeValues(run, varied, inputs);
  row += ",refused,," + csvField(why) + ",,";
  // These commas leave the requested times empty; the next two do the same for the first unstable
  // step and the mass balance error, which conservativeRowText fills last.
  row += std::string(times, ',');
  row += ",,";
  return row;
}

// work is called from several threads at once and must allow for that. finished is called under
// the lock, one row at a time, but in the order in which runs end, not the order of the list.
bool runPool(const std::vector<int64_t>& runs, int jobs, const std::atomic<bool>& stop,
             const std::function<std::optional<std::string>(int64_t)>& work,
             const std::function<void(int64_t, std::string&&)>& finished) {
  std::mutex lock;
  std::atomic<size_t> done{0};
  // No more threads than runs: a sweep of one run makes it on this thread.
  const size_t threads = static_cast<size_t>(jobs > 0 ? jobs : defaultJobs());
  // The lower bound of 1 gives the arena a valid size when the list of runs is empty.
  tbb::task_arena arena(static_cast<int>(std::max<size_t>(1, std::min(threads, runs.size()))));
  arena.execute([&] {
    // A grain of 1 with the simple partitioner splits the list down to single runs, so a long run
    // does not hold back others grouped with it.
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, runs.size(), 1),
        [&](const tbb::blocked_range<size_t>& range) {
          for (size_t k = range.begin(); k != range.end(); ++k) {
            // This keeps new runs from starting; one already under way ends early only if work
            // itself watches for the stop.
            if (stop.load()) return;
            std::optional<std::string> row = work(runs[k]);
            if (!row) continue;  // stopped midway: not a row
            std::lock_guard<std::mutex> hold(lock);
            finished(runs[k], std::move(*row));
            ++done;
          }
        },
        tbb::simple_partitioner());
  });
  // True when each run gave a row, even if the stop came after the last one, and also for an empty
  // list.
  return done.load() == runs.size();
}

int defaultJobs() { return tbb::info::default_concurrency(); }

}  // namespace percola::sweeps
