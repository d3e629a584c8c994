// The entry of the conservative scheme: input checks, output times, and a
// whole run with adaptive steps landing on every output and fields time.
#include "percola/conservative/conservative.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "percola/conservative/assembly.h"
#include "percola/conservative/grid.h"
#include "percola/conservative/soil.h"
#include "percola/conservative/step.h"

namespace percola::conservative {

std::vector<double> intervalTimes(double interval, double endTime) {
  std::vector<double> times{0.0};
  if (!(interval > 0) || !(endTime > 0)) return times;
  for (int64_t k = 1;; ++k) {
    const double t = static_cast<double>(k) * interval;
    if (t >= endTime * (1 - 1e-12)) break;
    times.push_back(t);
  }
  times.push_back(endTime);
  return times;
}

namespace {

pc::Error error(std::string key, std::string message) {
  return pc::inputError({"", 0, 0, std::move(key), std::move(message)});
}

bool positive(double v) { return v > 0 && std::isfinite(v); }

// The lengths and times that must be positive, and the pit and pond in the
// domain.
pc::Result<void> checkExtents(const Inputs& in) {
  const struct {
    const char* key;
    double value;
  } lengths[] = {{"domainWidth", in.domainWidth}, {"domainDepth", in.domainDepth}, {"cellSize", in.cellSize},
                 {"pitWidth", in.pitWidth},       {"endTime", in.endTime},         {"outputInterval", in.outputInterval},
                 {"fieldsInterval", in.fieldsInterval}, {"maxTimeStep", in.maxTimeStep}, {"minTimeStep", in.minTimeStep}};
  for (const auto& l : lengths)
    if (!positive(l.value)) return error(l.key, "must be > 0");
  if (in.geometry == Geometry::Plane && !positive(in.thickness)) return error("thickness", "must be > 0");
  if (!(in.pitDepth >= 0) || !std::isfinite(in.pitDepth)) return error("pitDepth", "must be >= 0");
  if (!(in.pondDepth >= 0) || !std::isfinite(in.pondDepth)) return error("pondDepth", "must be >= 0");
  if (!(in.pitWidth <= in.domainWidth)) return error("pitWidth", "must be <= domainWidth");
  if (!(in.pitDepth < in.domainDepth)) return error("pitDepth", "must be < domainDepth");
  if (in.pitDepth > 0 && !(in.pondDepth / 100.0 <= in.pitDepth * (1 + 1e-12)))
    return error("pondDepth", "must fit in the pit (pondDepth / 100 <= pitDepth)");
  return {};
}

// The time steps, the solver's tolerance and the specific storage.
pc::Result<void> checkSteps(const Inputs& in) {
  if (!(in.minTimeStep <= in.maxTimeStep)) return error("minTimeStep", "must be <= maxTimeStep");
  if (!(in.tolerance > 0 && in.tolerance < 1)) return error("tolerance", "must be > 0 and < 1");
  if (!(in.maxIterations >= 1)) return error("maxIterations", "must be >= 1");
  if (!(in.specificStorage >= 0) || !std::isfinite(in.specificStorage))
    return error("specificStorage", "must be >= 0");
  return {};
}

// The soil's parameters of its model and the start state in its range.
pc::Result<void> checkSoil(const Inputs& in) {
  const Soil& s = in.soil;
  if (!(s.thetaSat <= 1)) return error("thetaSat", "must be <= 1");
  if (!(s.thetaRes >= 0)) return error("thetaRes", "must be >= 0");
  if (!(s.thetaRes < s.thetaSat)) return error("thetaRes", "must be < thetaSat");
  if (in.initialHead) {
    if (!(*in.initialHead < 0) || !std::isfinite(*in.initialHead)) return error("initialHead", "must be < 0");
  } else {
    if (!(in.thetaInitial > s.thetaRes)) return error("thetaInitial", "must be > thetaRes");
    if (!(in.thetaInitial <= s.thetaSat)) return error("thetaInitial", "must be <= thetaSat");
  }
  if (!positive(s.condSat)) return error("condSat", "must be > 0");
  if (!(s.airEntryHead <= 0) || !std::isfinite(s.airEntryHead)) return error("airEntryHead", "must be <= 0");
  switch (s.model) {
    case SoilModel::Burdine:
      if (!(s.shapeN > 2) || !std::isfinite(s.shapeN)) return error("shapeN", "must be > 2 for the Burdine model");
      if (!(s.headScale < 0) || !std::isfinite(s.headScale)) return error("headScale", "must be < 0");
      break;
    case SoilModel::Mualem:
      if (!(s.shapeN > 1) || !std::isfinite(s.shapeN)) return error("shapeN", "must be > 1 for the Mualem model");
      if (!(s.headScale < 0) || !std::isfinite(s.headScale)) return error("headScale", "must be < 0");
      break;
    case SoilModel::Gardner:
      if (!positive(s.gardnerAlpha)) return error("gardnerAlpha", "must be > 0 for the Gardner model");
      break;
  }
  return {};
}

// The start state's specific-storage term, Ss (theta / thetaSat) h of each
// cell's volume, must stay small beside the soil's own water: a soil near
// its residual water content can start at a head of -1e11 m, where that
// term is thousands of times the cell's volume and the storage change of
// the run has no meaning.
pc::Result<void> checkStartStorage(const Inputs& in) {
  const Soil& s = in.soil;
  if (in.specificStorage > 0) {
    const double h0 = in.initialHead ? *in.initialHead : headAtWaterContent(s, in.thetaInitial);
    const double theta0 = in.initialHead ? waterContent(s, h0) : in.thetaInitial;
    const double term = in.specificStorage * theta0 / s.thetaSat * std::fabs(h0);
    if (!(term <= 0.01 * (s.thetaSat - s.thetaRes))) {
      char why[320];
      std::snprintf(why, sizeof why,
                    "the start head (%.3g m) makes the specific-storage term Ss theta/thetaSat h %.3g of the cell "
                    "volume, more than 1 %% of the soil's water capacity (thetaSat - thetaRes): start wetter, or "
                    "set specificStorage = 0",
                    h0, term);
      return error(in.initialHead ? "initialHead" : "thetaInitial", why);
    }
  }
  return {};
}

// The domain, the pit and its depth in whole cells.
pc::Result<void> checkCells(const Inputs& in) {
  const struct {
    const char* key;
    double value;
  } divided[] = {{"domainWidth", in.domainWidth}, {"domainDepth", in.domainDepth}, {"pitWidth", in.pitWidth}};
  for (const auto& d : divided)
    if (wholeCells(d.value, in.cellSize) < 0) return error("cellSize", std::string("must divide ") + d.key + " into whole cells");
  if (in.pitDepth > 0 && wholeCells(in.pitDepth, in.cellSize) < 0)
    return error("cellSize", "must divide pitDepth into whole cells");
  return {};
}

}  // namespace

pc::Result<void> checkInputs(const Inputs& in) {
  for (auto check : {checkExtents, checkSteps, checkSoil, checkStartStorage, checkCells})
    if (pc::Result<void> r = check(in); !r) return r;
  return {};
}

namespace {

// Step-size control: the factor on the step after a step that converged in
// `iterations` Newton iterations, and after a failure.
// A step that needs many iterations near a wetting front (fine-textured
// soils, where each step starts with a few damped iterations) still grows
// slowly: a shorter step does not shorten that start, so holding the step
// only adds steps.
double growth(int iterations) {
  if (iterations <= 4) return 1.5;
  if (iterations <= 10) return 1.2;
  if (iterations <= 14) return 1.0;
  return 0.7;
}
constexpr double kCut = 0.25;

State stateOf(const Mesh& mesh, const SoilFunctions& soil, const std::vector<double>& h, double t) {
  State s;
  s.time = t;
  const size_t cells = mesh.unknownOfCell.size();
  s.head.assign(cells, std::numeric_limits<double>::quiet_NaN());
  s.theta.assign(cells, std::numeric_limits<double>::quiet_NaN());
  for (int i = 0; i < mesh.unknowns; ++i) {
    const int k = mesh.cellOfUnknown[i];
    s.head[k] = h[i];
    s.theta[k] = soil.at(h[i]).theta;
  }
  return s;
}

// The times a run lands on: the outputs and the fields up to the end, each
// once, in order.
std::vector<double> landingTimes(const std::vector<double>& outputTimes, const std::vector<double>& fieldTimes,
                                 double endTime) {
  std::vector<double> targets;
  for (double t : outputTimes)
    if (t > 0) targets.push_back(t);
  for (double t : fieldTimes)
    if (t > 0 && t <= endTime) targets.push_back(t);
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return targets;
}

// The step to try toward a target `remaining` seconds away: the step
// wanted, the rest when that reaches it (lands), half the rest when the
// step wanted would leave a sliver.
double stepToward(double wanted, double remaining, bool& lands) {
  lands = false;
  if (wanted >= remaining * (1 - 1e-10)) {
    lands = true;
    return remaining;
  }
  if (wanted > 0.5 * remaining) return 0.5 * remaining;  // two even steps rather than one and a sliver
  return wanted;
}

// The failure of a step from t that did not converge at the smallest step.
Failure stepFailure(const Mesh& mesh, const StepOutcome& o, double t, double dt) {
  const int k = o.cell >= 0 ? mesh.cellOfUnknown[o.cell] : -1;
  Failure f;
  f.time = t;
  if (k >= 0) {
    f.cellColumn = k % mesh.grid.columns;
    f.cellRow = k / mesh.grid.columns;
  }
  char text[320];
  std::snprintf(text, sizeof text, "step from t = %.6g s (dt = %.3g s) failed at cell (%d, %d): %s", t, dt,
                f.cellColumn, f.cellRow, o.cause.c_str());
  f.message = text;
  return f;
}

// The water that came in so far, and the rows and states a run records at
// its output and fields times as it reaches them.
struct Recorder {
  const Mesh& mesh;
  const Assembly& assembly;
  const SoilFunctions& soil;
  const Observer& observer;
  const std::vector<double>& outputTimes;
  const std::vector<double>& fieldTimes;
  Result& result;
  double storage0;
  double pit = 0, bottom = 0, side = 0;  // cumulative inflows, m3
  Fluxes current{};
  size_t nextOutput = 0, nextField = 0;

  void take(const StepOutcome& o) {
    pit += o.volumes.pit;
    bottom += o.volumes.bottom;
    side += o.volumes.side;
    current = o.fluxes;
  }

  Output outputAt(const std::vector<double>& h, double t) const {
    Output o;
    o.time = t;
    o.pitInflow = pit;
    o.bottomInflow = bottom;
    o.sideInflow = side;
    o.storageChange = assembly.totalStorage(h) - storage0;
    o.massBalanceError = (o.storageChange - pit - bottom - side) / std::max(std::fabs(o.storageChange), 1e-30);
    o.inflowRate = current.pit;
    return o;
  }

  void record(const std::vector<double>& h, double t) {
    Statistics& stats = result.statistics;
    while (nextOutput < outputTimes.size() && outputTimes[nextOutput] <= t) {
      if (outputTimes[nextOutput] == t) {
        const Output o = outputAt(h, t);
        stats.maxMassBalanceError = std::max(stats.maxMassBalanceError, std::fabs(o.massBalanceError));
        result.outputs.push_back(o);
        if (observer.output) observer.output(o);
      }
      ++nextOutput;
    }
    while (nextField < fieldTimes.size() && fieldTimes[nextField] <= t) {
      if (fieldTimes[nextField] == t) result.fields.push_back(stateOf(mesh, soil, h, t));
      ++nextField;
    }
  }
};

}  // namespace

Result run(const Inputs& in, const std::vector<double>& outputTimes, const std::vector<double>& fieldTimes,
           const Observer& observer, const FaceHeads& faceHeads) {
  Result result;
  result.grid = makeGrid(in);
  if (const pc::Result<void> checked = checkInputs(in); !checked) {
    result.failure = Failure{pc::keyedText(checked.error()), 0.0, -1, -1};
    return result;
  }
  const Mesh mesh = makeMesh(in, faceHeads);
  Assembly assembly(in, mesh);
  Statistics& stats = result.statistics;
  Newton newton(in, assembly, stats);
  const SoilFunctions& soil = assembly.soil();

  const double h0 = in.initialHead ? *in.initialHead : soil.headAt(in.thetaInitial);
  std::vector<double> h(mesh.unknowns, h0);
  const double storage0 = assembly.totalStorage(h);
  const double endTime = outputTimes.empty() ? 0.0 : outputTimes.back();
  Recorder recorder{mesh, assembly, soil, observer, outputTimes, fieldTimes, result, storage0};
  recorder.current = assembly.fluxes(h);

  double t = 0;
  recorder.record(h, t);
  double wanted = std::min(in.maxTimeStep, std::max(in.minTimeStep, 1.0));
  for (double target : landingTimes(outputTimes, fieldTimes, endTime)) {
    while (t < target) {
      if (observer.stop && observer.stop->load()) {
        result.stopped = true;
        result.last = stateOf(mesh, soil, h, t);
        return result;
      }
      bool lands = false;
      const double dt = stepToward(wanted, target - t, lands);
      StepOutcome o = newton.step(h, t, dt);
      if (!o.converged) {
        ++stats.failedSteps;
        if (dt <= in.minTimeStep * (1 + 1e-12)) {
          result.failure = stepFailure(mesh, o, t, dt);
          result.last = stateOf(mesh, soil, h, t);
          return result;
        }
        wanted = std::max(dt * kCut, in.minTimeStep);
        continue;
      }
      ++stats.timeSteps;
      recorder.take(o);
      t = lands ? target : t + dt;
      // A step cut short to land on a time grows from the step wanted.
      const double base = growth(o.iterations) >= 1.0 ? std::max(dt, wanted) : dt;
      wanted = std::min(base * growth(o.iterations), in.maxTimeStep);
      recorder.record(h, t);
      if (observer.step) observer.step(t, endTime);
    }
  }
  result.last = stateOf(mesh, soil, h, t);
  return result;
}

}  // namespace percola::conservative
