// percola's infiltration solver: soil hydraulic functions, the two head grids,
// their edges and pond heads, the explicit update of one cell and the
// time-stepping driver. Depends on the standard library only. What it
// reports goes through SolverHooks, which the front end fills in; the
// program's lines (step reports, volume lines, run-time error reports) are
// the front end's, and a run-time error comes back to the caller as a
// RunFailure.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "percola/solver/memo.h"

namespace percola {

// Grid extent: i 0..40 (away from the centre line), j -30..70 (downward).
constexpr int kMinI = 0, kMaxI = 40;
constexpr int kMinJ = -30, kMaxJ = 70;
constexpr int kColumns = kMaxI - kMinI + 1;  // 41
constexpr int kRows = kMaxJ - kMinJ + 1;     // 101

// Run-time error codes the solver reports (the platform's numbering).
namespace solver_rte {
constexpr int DivisionByZero = 200, RangeCheck = 201, FloatOverflow = 205, InvalidOperation = 207;
}

// The largest and smallest magnitudes of the program's 48-bit real; the
// exponential stops the run when its result would leave that range.
constexpr double kLn2 = 0.693147180559945309417232121458176568;
constexpr double kExpArgMax = 127.0 * kLn2;   // exp(x) >= 2^127 > 1.7e38: overflow
constexpr double kExpArgMin = -128.0 * kLn2;  // exp(x) <= 2^-128 ~ 2.9e-39: overflow
constexpr double kReal48Max = (2.0 - 0x1p-39) * 0x1p126;  // about 1.7e38

// The data-entry values: first form fields 1..13, second form the four periods.
// Arrays hold period k at index k - 1.
struct SolverInputs {
  double thetaInitial = 0.1;
  double thetaSat = 0.45;
  double thetaRes = 0.05;
  double condSat = 0.000002777;
  double headScale = -0.3237;
  double shapeN = 4.1738;
  double spacingX = 0.01;
  double spacingZ = 0.01;
  double weightBelowPit = 1.0;
  double weightBelowSide = 0.6;
  double weightBesideWater = 0.3;
  double weightBesideDry = 0.5;
  uint8_t pondDepth = 25;
  std::array<int16_t, 4> periodStep{60, 115, 120, 135};
  std::array<int16_t, 4> periodMinutes{11, 49, 108, 195};
};

// Pressure heads [i 0..40][j -30..70], i the outer index, one flat block.
struct HeadGrid {
  std::array<double, kColumns * kRows> cells{};

  static constexpr int index(int i, int j) { return i * kRows + (j - kMinJ); }
  double& operator()(int i, int j) { return cells[index(i, j)]; }
  double operator()(int i, int j) const { return cells[index(i, j)]; }
};

struct Solver;

// What a run reports to whoever runs it: callbacks, each of which may be
// empty (nothing happens). model::Observer is this with the conservative
// scheme's reports added, so that a front end fills in one observer
// whichever scheme it runs.
struct SolverHooks {
  // Set: the run ends after the current step (asked after every step; the
  // conservative scheme asks it too).
  const std::atomic<bool>* stop = nullptr;
  // Once the initial state is set up, before the schedule line (run() only).
  std::function<void(const Solver&)> prepared;
  // After every step, once head holds the step's new heads: the front end
  // writes the step's report and volume line here.
  std::function<void(const Solver&)> reportStep;
  // After every step: done out of total, in steps here and in simulated
  // seconds for the conservative scheme.
  std::function<void(double done, double total)> progress;
  // The schedule line for the console, ending in CR LF.
  std::function<void(std::string_view text)> screenText;
  // The data-error notice: shows it and waits for Enter, then returns.
  std::function<void()> showDataError;
};

struct Solver {
  SolverInputs inputs;
  // What the run reports to; null: nothing. run() points it at its observer
  // for the run. (Held by pointer: the solver's own fields then stay plain
  // numbers to the optimiser.)
  const SolverHooks* hooks = nullptr;

  HeadGrid head;     // current time level; adjusted in place during a sweep
  HeadGrid headNew;  // next time level, written by the sweep

  // Schedule (period k at index k - 1).
  std::array<int16_t, 4> periodSteps{};
  int32_t totalSteps = 0;
  int16_t stepNumber = 0;
  int32_t timeStep = 0;

  // Derived soil parameters.
  double shapeM = 0;        // m = 1 - 2/n
  double condExponent = 0;  // eta = 1/m + 2
  double headInitial = 0;
  double headNearSat = 0;

  // Working values of the cell being visited (taken and set whole as a
  // CellWork by work() and setWork()).
  double zoneWeight = 0;
  double condZ = 0, condZSlope = 0;
  double cellExcess = 0;
  double condX = 0, condXSlope = 0;
  double capacity = 0;

  double volumeConsumed = 0;

  CellWork work() const { return {condZ, condZSlope, cellExcess, condX, condXSlope, capacity}; }
  void setWork(const CellWork& w) {
    condZ = w.condZ, condZSlope = w.condZSlope, cellExcess = w.cellExcess;
    condX = w.condX, condXSlope = w.condXSlope;
    capacity = w.capacity;
  }

  // Seconds simulated up to the end of stepNumber (run() keeps it).
  int64_t elapsedSeconds = 0;
  // The largest explicit diffusion number of the last sweep: the greater of
  // condZ/capacity * dt/dz^2 and condX/capacity * dt/dx^2 over the interior
  // cells it updated. Above 0.5 the explicit scheme is no longer stable.
  double maxDiffusionNumber = 0;

  // On: a sweep takes again the values of its memo whose operands are the
  // very same bits (see memo.h), giving bit for bit the same run. Off: the
  // same code computes every value afresh and never touches the memo.
  bool reuse = true;
  SolverMemo memo;
};

// A run-time error that stopped a run: the platform's code, the text of the
// report and the step in which it happened (0: before the first step). The
// step functions throw it; run() returns it in its result.
struct RunFailure {
  int code = 0;
  std::string message;
  int32_t step = 0;
};

// The volume one finished step took up and the seconds simulated by then.
struct VolumePoint {
  double elapsedSeconds = 0;
  double volume = 0;  // m3
};

struct RunResult {
  std::optional<RunFailure> failure;
  bool stopped = false;       // hooks.stop ended it
  int32_t totalSteps = 0;     // from the schedule (0 if it was never made)
  int32_t stepsRun = 0;       // steps finished
  double finalVolume = 0;     // the volume of the last finished step
  int64_t elapsedSeconds = 0; // at the end of the last finished step
  std::vector<VolumePoint> volumes;  // every finished step's
};

// --- soil hydraulic functions -------------------------------------------
// x^y through ln and exp. A power with no real value (0 to a non-positive
// exponent, a negative base to a fractional one) shows the data-error notice
// and then yields 0: for a positive head h/hg < 0 that makes the functions
// below give their values at h = 0 (theta_s, Ks, 0, 0).
double powerReal(const Solver& s, double x, double y);
double waterContent(const Solver& s, double h);
double conductivity(const Solver& s, double h);
double conductivitySlope(const Solver& s, double h);
double moistureCapacity(const Solver& s, double h);
double headAtContent(const Solver& s, double theta);

// --- initial state, pond heads and edges ---------------------------------
void prepareSolver(Solver& s);
void applyPondFirstStep(Solver& s, int i, int j);
void applyPondAndSaturation(Solver& s, int i, int j);
void mirrorHead(Solver& s, int i, int j);
void mirrorHeadNew(Solver& s, int i, int j);
void acceptNewHeads(Solver& s);

// --- one cell ----------------------------------------------------------------
// Interior soil cells: the only ones whose new head the update computes.
constexpr bool isInteriorSoil(int i, int j) {
  return (i >= 1 && i <= 39 && j >= 0 && j <= 69) || (i >= 20 && i <= 39 && j >= -29 && j <= -1);
}
void setZoneWeight(Solver& s, int i, int j);
void computeVerticalCoefficients(Solver& s, int i, int j);    // condZ, condZSlope, cellExcess
void computeHorizontalCoefficients(Solver& s, int i, int j);  // condX, condXSlope
void computeCapacity(Solver& s, int i, int j);
// The three above as one value: the working values of cell (i, j).
CellWork cellWork(Solver& s, int i, int j);
void updateHead(Solver& s, int i, int j);  // headNew[i][j] of an interior cell
// The whole visit of one cell in a sweep, pond operation to volume.
void visitCell(Solver& s, int i, int j);

// --- driver ----------------------------------------------------------------
// periodSteps and totalSteps; writes the schedule line.
void computeSchedule(Solver& s);
// timeStep for stepNumber.
void chooseTimeStep(Solver& s);
// One sweep over the grid for stepNumber and timeStep (volume accumulates).
void sweep(Solver& s);
// The whole run: the schedule, then every step with its report.
// A run-time error is thrown as a RunFailure.
void runInfiltration(Solver& s);

// The library entry: sets s up from inputs with observer as its hooks,
// prepares the initial state, then runs every step as runInfiltration does.
// A run-time error stops the run and is returned in the result.
// Keeps no state outside s, so runs on separate Solvers may go on in
// threads side by side.
RunResult run(Solver& s, const SolverInputs& inputs, const SolverHooks& observer);

// Stops the run: throws RunFailure{code, what, s.stepNumber} to the caller.
// The solver never ends the process nor prints the report itself.
[[noreturn]] void solverFailure(const Solver& s, int code, std::string_view what);

#ifdef PERCOLA_SOLVER_COUNT_CALLS
// Built with PERCOLA_SOLVER_COUNT_CALLS (the benchmarks' counting
// executable): calls of the transcendental functions since the last reset.
// Each array keeps the arguments of the last 1024 calls; with keepAll the
// vectors keep every argument.
struct TranscendentalCounts {
  uint64_t exp = 0, log = 0, sqrt = 0;
  std::array<double, 1024> expArgs{}, logArgs{};
  bool keepAll = false;
  std::vector<double> allExpArgs, allLogArgs;
};
extern TranscendentalCounts transcendentalCounts;
#endif

}  // namespace percola
