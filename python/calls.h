// Everything the Python module asks of percola's libraries, in plain C++:
// reading and checking cases, one run, a sweep, a fit. The bindings
// (module.cpp) only convert; the calls into percola are all here.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "percola/case/case.h"
#include "percola/results/record.h"
#include "platform/result.h"

namespace python {

// A checked case of either scheme: the inputs of one run, and the
// combinations that run but make no physical sense (c.warnings).
struct CaseInputs {
  percola::casefile::Case c;
};

// Why an input cannot be used: the key (may be empty) and the whole text.
struct Refusal {
  std::string key;
  std::string text;
};

// A case file on disk; the refusal names file, line, column and key.
std::variant<CaseInputs, Refusal> readCase(const std::string& path);
// A case file's text made from keyword arguments; the refusal names the key
// only (the text's lines are not the user's).
std::variant<CaseInputs, Refusal> caseFromText(const std::string& text);
// The commented case file of the inputs.
std::string caseText(const CaseInputs& c);

// What ended a run early: the faithful scheme's run-time error (its code
// and step), or the conservative scheme's step that did not converge (the
// last good state's time).
struct RunError {
  bool conservative = false;
  int code = 0;
  std::string message;
  int step = 0;
  double time = 0;
};

struct RunOutcome {
  percola::results::RunRecord record;  // warnings as percola run gathers them
  std::optional<RunError> failure;
  bool interrupted = false;
};
// One run as `percola run` makes it; stop is polled after every step.
RunOutcome runCase(const CaseInputs& c, const std::atomic<bool>& stop);

// volumes.csv's and summary.json's texts (every real in the shortest text
// that reads back as the same double).
std::string volumesText(const RunOutcome& r);
std::string summaryText(const RunOutcome& r);
// fields.nc at path.
pc::Result<void> writeFields(const RunOutcome& r, const std::string& path);
// Every output of `percola run` into dir (made when missing).
pc::Result<void> writeOutputs(const RunOutcome& r, const std::string& dir, bool plots);
// What the module's functions that write files hand to Python: the error's
// message, or None when the work was done (the Python side raises OSError).
std::optional<std::string> failureOf(const pc::Result<void>& done);

// A sweep file's runs on jobs threads (0: as percola sweep chooses):
// sweep.csv's text, complete unless stop was set.
struct SweepOutcome {
  std::string table;
  bool complete = false;
};
std::variant<SweepOutcome, Refusal> sweep(const std::string& sweepFile, int jobs, const std::atomic<bool>& stop);

// A fit file's fit from all its starts, as percola fit makes it.
struct FitOutcome {
  std::vector<std::string> names;
  std::vector<double> estimate;
  std::vector<std::optional<double>> stdError;
  std::vector<std::vector<std::optional<double>>> correlation;
  std::vector<std::string> notIdentifiable;
  bool converged = false;
  std::string reason;     // why the fit cannot be trusted, or how the search ended when it can
  std::string advice;     // what to try when it cannot
  std::string end;        // "finished", "noDerivative", "failed", "interrupted"
  std::vector<double> seconds, measured, initial, fitted;
  double rmse = 0;
  int iterations = 0;
  long evaluations = 0;
  std::string fitJson;    // fit.json's text
  std::string startsCsv;  // fit_starts.csv's text: every start's outcome
};
std::variant<FitOutcome, Refusal> fit(const std::string& fitFile, int jobs, const std::atomic<bool>& stop);

}  // namespace python
