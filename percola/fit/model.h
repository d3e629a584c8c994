// The model of a fit: the solver run for a set of estimated inputs, read at
// the measured times.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "percola/fit/measured.h"
#include "percola/solver/solver.h"

namespace percola::fit {

constexpr double kMinRelativeStep = 1e-4;
constexpr double kDefaultRelativeStep = 1e-4;

// One estimated input with its start and bounds. With log, the search runs
// over ln(value) (min must then be positive).
struct Estimate {
  std::string name;
  double initial = 0;
  double min = 0;
  double max = 0;
  bool log = false;
};

// Everything a fit needs, already checked.
struct FitSetup {
  SolverInputs base;
  std::vector<Estimate> estimates;  // in the case file's order of inputs
  MeasuredData data;
  double volumeScale = 1;  // model volume times this is compared with the data
  int maxIterations = 50;
  // Relative step of the Jacobian's difference quotients (at least
  // kMinRelativeStep, so that the scheme's small jumps, the saturation
  // reset, are not what is differentiated).
  double relativeStep = kDefaultRelativeStep;
  // The starts of the fit: the initial point and starts − 1 Latin-hypercube
  // points inside the bounds, drawn with seed.
  int starts = 8;
  uint64_t seed = 1;
  // A fit whose rmse over the data's range is above this has not converged.
  double maxRelativeRmse = 0.05;
};

// The search coordinate of a value and back.
double toSearch(const Estimate& e, double value);
double fromSearch(const Estimate& e, double coordinate);

// The base inputs with the estimated ones set to values (input units).
// Returns an error text when a value is refused as in a case file.
std::string applyEstimates(const FitSetup& setup, std::span<const double> values, SolverInputs& inputs);

enum class ModelStatus {
  ok,
  runtimeError,  // the run stopped with a run-time error
  dataErrors,    // the run showed data-error notices
  tooShort,      // a measured time lies after the run's end
  refused,       // a value the inputs refuse
  stopped,       // asked to stop (Ctrl-C)
};

struct ModelValues {
  ModelStatus status = ModelStatus::ok;
  std::vector<double> volume;  // model volume times volumeScale at each measured time (ok only)
  std::string problem;         // what went wrong, for messages
  double endSeconds = 0;       // the run's last finished step
};

// Runs the solver for values (input units) and reads the curve at the
// measured times. stop (may be null) is polled after every step. Safe to
// call from several threads at once.
ModelValues evaluateModel(const FitSetup& setup, std::span<const double> values,
                          const std::atomic<bool>* stop = nullptr);

// The same for explicit inputs.
ModelValues evaluateModel(const FitSetup& setup, const SolverInputs& inputs, const std::atomic<bool>* stop = nullptr);

}  // namespace percola::fit
