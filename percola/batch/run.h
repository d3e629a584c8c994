// `percola run`: a case file through the solver into the outputs of one run,
// without a terminal.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "percola/model/model.h"
#include "percola/results/outputs.h"
#include "percola/results/record.h"
#include "percola/solver/solver.h"
#include "platform/result.h"

namespace percola::batch {

struct RunControl {
  const std::atomic<bool>* stop = nullptr;           // set: the run ends after the current step
  // After every step: done out of total (steps for the faithful scheme,
  // simulated seconds for the conservative one).
  std::function<void(double done, double total)> progress;
  // What is gathered besides the steps (a sweep or fit may need neither).
  bool keepPrinter = true;  // RunRecord::printer
  bool keepStates = true;   // RunRecord::states and lastHead
};

// Runs the inputs as the interactive program does with print option 2,
// gathering everything the outputs are made from. Data-error notices do not
// wait: they are recorded.
results::RunRecord recordRun(const percola::SolverInputs& inputs, const RunControl& control = {});
// The inputs of either scheme through model::run into the record the
// outputs are made from (the faithful scheme's as recordRun).
results::RunRecord recordRun(const model::Inputs& inputs, const RunControl& control = {});

// The outputs' file names (the outputs themselves: results::runOutputs).
using results::kFieldsFile;
using results::kPrinterFile;
using results::kSummaryFile;
using results::kThetaPng;
using results::kVolumePng;
using results::kVolumeSvg;
using results::kVolumesFile;

// Writes every output of r into the folder dir (which exists), each
// atomically, summary.json last; with plots false the plot files there are
// removed; printer.txt is the faithful scheme's only (a conservative run
// removes one left by an earlier run). Returns the first error, if
// one; after an error nothing in dir is replaced or
// removed, so an earlier run's outputs stay as they were.
pc::Result<void> writeOutputs(const results::RunRecord& r, const std::string& dir, bool plots);

struct RunOptions {
  std::string casePath;
  std::string outDir;  // empty: ./NAME, NAME the case file's name without its extension
  bool plots = true;
  bool quiet = false;
};

// The whole command; returns the exit status (0 finished, 2 unusable input,
// 1 outputs not written or a conservative run that did not converge, 130
// Ctrl-C, else the faithful run-time error's code).
int runCase(const RunOptions& options);

}  // namespace percola::batch
