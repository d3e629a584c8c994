// What a run is, whichever the scheme: the inputs of either scheme, one
// observer, one result, and one entry that picks the scheme. Callers above
// (percola run; later compare, sweep, fit) go through run() and read the
// result's common part without knowing how the scheme computes it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "percola/conservative/conservative.h"
#include "percola/solver/solver.h"

namespace percola::model {

enum class Scheme { Faithful, Conservative };

// The case-file names: "faithful", "conservative".
std::string_view schemeName(Scheme s);
std::optional<Scheme> schemeNamed(std::string_view name);

// The inputs of one run: which alternative is held picks the scheme.
using Inputs = std::variant<percola::SolverInputs, conservative::Inputs>;

Scheme schemeOf(const Inputs& in);

// What a run tells its caller, whichever the scheme: the one observer a
// front end fills in. Any member may be empty / null. From the solver's part
// both schemes take stop and progress; the faithful scheme alone reports
// prepared, reportStep, the schedule line and the data-error notices (its
// listing and states are read off the solver).
struct Observer : percola::SolverHooks {
  // The conservative scheme's balance at each output time.
  std::function<void(const conservative::Output&)> output;
  // The solver the faithful run uses (so that the front end may keep it);
  // null: run() makes its own.
  percola::Solver* faithfulSolver = nullptr;
};

// A run-time error that ended a run: the faithful scheme's platform code
// (0 for the conservative scheme, which has none), the text, where.
struct RunError {
  int code = 0;
  std::string message;
  int32_t step = 0;     // faithful: the step in which it happened
  double time = 0;      // s: the last good state's time
  int cellColumn = -1;  // conservative: the cell that did not converge
  int cellRow = -1;
};

// One point of the volume curve: the faithful scheme's volume of a step,
// the conservative scheme's cumulative pit inflow at an output time.
using percola::VolumePoint;

struct Result {
  Scheme scheme = Scheme::Faithful;
  std::vector<VolumePoint> volumes;  // faithful: after every step; conservative: at every output time
  std::optional<RunError> error;
  bool stopped = false;
  double wallSeconds = 0;

  // The faithful scheme's own figures.
  percola::RunResult faithful;
  std::array<int16_t, 4> periodSteps{};
  // The conservative scheme's: grid, outputs, fields, statistics, failure.
  conservative::Result conservative;
};

// The output times of conservative inputs (outputInterval) and their fields
// times (fieldsInterval).
std::vector<double> outputTimes(const conservative::Inputs& in);
std::vector<double> fieldTimes(const conservative::Inputs& in);

// Runs in by its scheme. outputTimes: the conservative scheme's output times
// (empty: outputTimes(in)); the faithful scheme's steps fix its own times
// and it takes none. The faithful run is exactly percola::run.
Result run(const Inputs& in, const std::vector<double>& outputTimes, const Observer& observer = {});

}  // namespace percola::model
