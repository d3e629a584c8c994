// The model of a fit: the solver run for a set of estimated inputs, read at
// the measured times.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "percola/conservative/conservative.h"
#include "percola/fit/measured.h"
#include "percola/model/model.h"
#include "percola/solver/solver.h"
#include "platform/result.h"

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

// The conservative scheme's default fixed step in a fit (s), and the
// inputs a fit runs of a conservative base case: every step `step` seconds
// long (minTimeStep = maxTimeStep), so that the sequence of steps is the
// same for every value of the estimates and the curve a smooth function of
// them (adaptive steps follow the Newton iterations, which change with the
// inputs and put small jumps into the curve); the states kept only at the
// end.
constexpr double kDefaultConservativeStep = 30;
conservative::Inputs fixedStepInputs(conservative::Inputs in, double step);

// Everything a fit needs, already checked.
struct FitSetup {
  // The base case's scheme and its inputs (base for the faithful scheme,
  // conservativeBase, already fixedStepInputs, for the conservative one).
  model::Scheme scheme = model::Scheme::Faithful;
  SolverInputs base;
  conservative::Inputs conservativeBase;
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
// The error says which value is refused as in a case file.
pc::Result<void> applyEstimates(const FitSetup& setup, std::span<const double> values, SolverInputs& inputs);
// The same for a conservative base: refused when the inputs do not pass
// the scheme's checks.
pc::Result<void> applyEstimates(const FitSetup& setup, std::span<const double> values, conservative::Inputs& inputs);
// Sets one estimable input of conservative inputs (no check).
bool setConservativeInput(conservative::Inputs& in, const std::string& name, double value);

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
  int64_t steps = 0;           // the run's steps
};

// Runs the base case's scheme for values (input units) and reads the curve
// at the measured times: the faithful scheme's cumulative volume after each
// step, linearly interpolated, or the conservative scheme's water that left
// the pit (volume_m3) at the measured times as output times. stop (may be
// null) is polled after every step. Safe to call from several threads at
// once. This is the one place a fit runs its model.
ModelValues evaluateModel(const FitSetup& setup, std::span<const double> values,
                          const std::atomic<bool>* stop = nullptr);

// The same for explicit inputs.
ModelValues evaluateModel(const FitSetup& setup, const SolverInputs& inputs, const std::atomic<bool>* stop = nullptr);
ModelValues evaluateModel(const FitSetup& setup, const conservative::Inputs& inputs,
                          const std::atomic<bool>* stop = nullptr);

}  // namespace percola::fit
