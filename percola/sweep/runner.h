// Running a sweep's runs: one run into one table row, and many runs over a
// pool of threads with the rows collected by run number.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "percola/conservative/conservative.h"
#include "percola/results/curve.h"
#include "percola/results/record.h"
#include "percola/solver/solver.h"

namespace percola::sweeps {

// What one run gives the table.
struct RunRecord {
  std::optional<int> failureCode;  // the run-time error that stopped it
  int32_t failureStep = 0;         // the step in which it happened
  std::string failureMessage;      // its report
  bool stopped = false;            // stopped between steps on request
  int dataErrors = 0;
  int32_t stepsRun = 0;
  std::optional<int> firstUnstableStep;  // first step whose diffusion number exceeds 0.5
  results::VolumeCurve curve;
};

// Runs the solver on inputs; stop set ends it after the current step. Data
// errors are counted, never waited on.
RunRecord runOne(const percola::SolverInputs& inputs, const std::atomic<bool>* stop = nullptr);

// The same from the record of a run made for its own outputs (--keep-runs).
RunRecord fromRunRecord(const results::RunRecord& r);

// The table row of a run: run number, the varied inputs as the run had
// them, status (ok or the run-time error's code), the error's step and
// message, data errors, final volume, the volume at each time, first
// unstable step.
std::string rowText(int64_t run, const std::vector<std::string>& varied, const percola::SolverInputs& inputs,
                    const RunRecord& record, const std::vector<double>& times);

// The row of a run that was not made because its inputs are refused
// together (casefile::checkRunnable): status refused, the reason as its
// message, every result empty.
std::string refusedRowText(int64_t run, const std::vector<std::string>& varied, const percola::SolverInputs& inputs,
                           const std::string& why, size_t times);

// A conservative run's output times in a sweep: those of its inputs and
// the sweep's times up to its end, each once, in order; volume_at_<t>s is
// then an output, exact.
std::vector<double> conservativeSweepTimes(const conservative::Inputs& inputs, const std::vector<double>& times);

// The row of a conservative run: as rowText, with status ok or failed (the
// message giving the time and cell), error_step, data_errors and
// first_unstable_step empty, the volumes the water that left the pit, and
// last the run's largest mass balance error.
std::string conservativeRowText(int64_t run, const std::vector<std::string>& varied, const conservative::Inputs& inputs,
                                const conservative::Result& result, const std::vector<double>& times);
// The row of a conservative run whose inputs are refused (checkInputs).
std::string conservativeRefusedRowText(int64_t run, const std::vector<std::string>& varied,
                                       const conservative::Inputs& inputs, const std::string& why, size_t times);

// Calls work(run) for every run in runs on a pool of jobs threads (each run
// a task of its own), and finished(run, row) under one lock as each ends.
// Once stop is set no further run starts; the runs in flight end normally.
// Returns true when every run was done.
bool runPool(const std::vector<int64_t>& runs, int jobs, const std::atomic<bool>& stop,
             const std::function<std::optional<std::string>(int64_t)>& work,
             const std::function<void(int64_t, std::string&&)>& finished);

// The machine's default thread count (every core the process may use).
int defaultJobs();

}  // namespace percola::sweeps
