// The conservative scheme: cell-centred finite volumes on the mixed form of
// the Richards equation, implicit steps solved by Newton's method with sparse
// direct solves, adaptive step sizes landing on every output time. Water is
// conserved to the iteration's tolerance, so storage change = pit inflow +
// bottom inflow at every output. A library: no printing, no exit, no globals;
// runs on separate inputs may go on in threads side by side.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace percola::conservative {

enum class Geometry { Plane, Axisymmetric };
enum class SoilModel { Burdine, Mualem, Gardner };
enum class Bottom { FreeDrainage, WaterTable, Closed };
enum class FaceConductivity { Arithmetic, Upstream };
// The implicit step: backward Euler, or BDF2 on variable steps (backward
// Euler on the first step and after a step more than twice the last).
enum class TimeScheme { BackwardEuler, Bdf2 };

// Soil hydraulic properties. Burdine: the faithful program's functions
// (m = 1 - 2/n, K = Ks Se^(1/m + 2)); Mualem: van Genuchten-Mualem, L = 0.5,
// m = 1 - 1/n; Gardner: K = Ks e^(alpha h), theta - thetaRes proportional to
// K. For h >= 0: theta = thetaSat, K = condSat.
struct Soil {
  SoilModel model = SoilModel::Burdine;
  double thetaSat = 0.45;
  double thetaRes = 0.05;
  double condSat = 0.000002777;  // m/s
  double headScale = -0.3237;    // m (-1/alpha of van Genuchten); Burdine, Mualem
  double shapeN = 4.1738;        // Burdine n > 2, Mualem n > 1
  double gardnerAlpha = 0;       // 1/m; Gardner
  double airEntryHead = 0;       // m, <= 0; 0: no air-entry correction
};

struct Inputs {
  Geometry geometry = Geometry::Plane;
  double thickness = 0.01;  // m; plane only: the half-section's thickness

  // Domain from the centre line (or axis) outward and from the ground
  // surface downward, square cells that divide it and the pit.
  double domainWidth = 0.40;  // m
  double domainDepth = 1.00;  // m
  double cellSize = 0.01;     // m
  double pitWidth = 0.20;     // m; half-width in a plane, radius when axisymmetric
  double pitDepth = 0.30;     // m; 0: a pond on the surface over pitWidth
  double pondDepth = 25;      // cm of water above the pit bottom; 0: water surface at the bottom

  Soil soil;
  // Start state, uniform: initialHead (m, < 0) when set, else thetaInitial.
  double thetaInitial = 0.1;
  std::optional<double> initialHead;
  double specificStorage = 1e-6;  // 1/m

  Bottom bottom = Bottom::FreeDrainage;
  // The four zone weights applied as the faithful program does (vertical
  // conductivity w K, horizontal (1 - w) K), by each cell centre's zone.
  bool zoneWeights = false;
  double weightBelowPit = 1.0;
  double weightBelowSide = 0.6;
  double weightBesideWater = 0.3;
  double weightBesideDry = 0.5;

  double endTime = 21875;        // s
  double outputInterval = 300;   // s
  double fieldsInterval = 3600;  // s
  double maxTimeStep = 300;      // s
  double minTimeStep = 1e-3;     // s
  double tolerance = 1e-8;       // max |R_i| / (V_i (thetaSat - thetaRes))
  int maxIterations = 20;        // per step
  FaceConductivity faceConductivity = FaceConductivity::Arithmetic;
  TimeScheme timeScheme = TimeScheme::Bdf2;
};

// Cell (ix, iz): ix from the centre line (axis) outward, iz from the ground
// surface downward; flat index k = iz * columns + ix. Centres at
// ((ix + 0.5) cellSize, (iz + 0.5) cellSize). Pit cells (centre inside the
// pit) are not soil: they hold no unknown.
struct Grid {
  int columns = 0;
  int rows = 0;
  double cellSize = 0;
  std::vector<double> x;           // columns: centre distance from the centre line / axis (m)
  std::vector<double> z;           // rows: centre depth below the surface (m)
  std::vector<double> cellVolume;  // columns * rows, m3 (0 for pit cells)
  std::vector<uint8_t> soil;       // columns * rows: 1 soil, 0 pit
};

// A state at one time: head (m) and water content per cell (pit cells NaN).
struct State {
  double time = 0;
  std::vector<double> head;
  std::vector<double> theta;
};

// The balance at one output time; volumes cumulative since t = 0, m3.
struct Output {
  double time = 0;              // s
  double pitInflow = 0;         // water that left the pit into the soil
  double bottomInflow = 0;      // through the bottom face (negative when draining)
  double storageChange = 0;     // from the states, specific storage included
  double massBalanceError = 0;  // (storage - pit - bottom) / max(|storage|, 1e-30)
  double inflowRate = 0;        // m3/s, the pit faces' flux in this state
  // Through the test-only FaceHeads on the outer and centre faces (0 without
  // them); the mass balance error then subtracts it too.
  double sideInflow = 0;
};

struct Statistics {
  int64_t timeSteps = 0;   // accepted steps
  int64_t iterations = 0;  // Newton iterations, failed attempts included
  int64_t failedSteps = 0; // attempts cut and retried
  int64_t factorizations = 0;  // numeric LU factorisations (an iteration may reuse the last)
  int64_t factorNonzeros = 0;  // nnz(L) + nnz(U) of the last factorisation
  double maxMassBalanceError = 0;
  double assemblySeconds = 0, factorSeconds = 0, solveSeconds = 0;
};

// A step that could not converge above minTimeStep.
struct Failure {
  std::string message;  // cause, with time and cell
  double time = 0;      // s: the last good state's time
  int cellColumn = -1, cellRow = -1;
};

struct Result {
  Grid grid;
  std::vector<Output> outputs;  // at each requested output time reached
  std::vector<State> fields;    // at each requested fields time reached
  State last;                   // the last good state
  Statistics statistics;
  std::optional<Failure> failure;
  bool stopped = false;  // Observer::stop ended the run
};

// What a run tells its caller. Any member may be empty / null.
struct Observer {
  const std::atomic<bool>* stop = nullptr;                // set: the run ends after the current step
  std::function<void(const Output&)> output;              // at each output time
  std::function<void(double time, double endTime)> step;  // after every accepted step (progress)
};

// Optional test-only boundary: a head h(x, z, t) held on the named outer
// faces (the pit then being absent when pitDepth = 0 and pondDepth = 0 give
// no water). Used by the analytical checks (Tracy 2006).
struct FaceHeads {
  std::function<double(double x, double z, double t)> top, bottom, outer, centre;
};

// The soil's functions of the head h (m), air-entry correction included:
// water content, its slope d theta / dh (1/m), conductivity (m/s) and its
// slope; and the head at a water content thetaRes < theta < thetaSat (the
// start state of thetaInitial).
double waterContent(const Soil& soil, double h);
double moistureCapacity(const Soil& soil, double h);
double conductivity(const Soil& soil, double h);
double conductivitySlope(const Soil& soil, double h);
double headAtWaterContent(const Soil& soil, double theta);

// The times of the outputs: 0, every k * interval below endTime, and endTime.
std::vector<double> intervalTimes(double interval, double endTime);

// The grid of the inputs (for writers that need it before a run).
Grid makeGrid(const Inputs& in);

// Checks the inputs' ranges and that the cells divide the domain and pit:
// done when the inputs can run, else an input error whose place has the
// offending key and why (and no file: the caller knows where they came from).
pc::Result<void> checkInputs(const Inputs& in);

// Runs from t = 0 to the last of outputTimes (sorted, >= 0); outputs at
// outputTimes, fields at fieldTimes (each landed on exactly).
Result run(const Inputs& in, const std::vector<double>& outputTimes, const std::vector<double>& fieldTimes,
           const Observer& observer = {}, const FaceHeads& faceHeads = {});

}  // namespace percola::conservative
