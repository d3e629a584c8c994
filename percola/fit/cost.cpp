#include "percola/fit/cost.h"

#include <algorithm>
#include <cmath>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

namespace percola::fit {

namespace {

constexpr std::size_t kCacheSize = 4;
// The one-sided quotients of a smooth curve differ by about the step times
// the curvature, a small share of either.
constexpr double kSidesAgree = 0.25;

std::vector<double> valuesOf(const FitSetup& setup, const std::vector<double>& point) {
  std::vector<double> values(point.size());
  for (std::size_t k = 0; k < point.size(); ++k) values[k] = fromSearch(setup.estimates[k], point[k]);
  return values;
}

const ModelValues* cached(const FitState& state, const std::vector<double>& point) {
  for (const auto& entry : state.cache)
    if (entry.point == point) return &entry.values;
  return nullptr;
}

// Remembers the run of a point Ceres asked for (the caller holds the
// mutex); only such points are kept and can become the best point, never
// the Jacobian's perturbed ones, which are not asked for again.
void remember(FitState& state, const std::vector<double>& point, const ModelValues& values) {
  if (values.status == ModelStatus::stopped) return;  // a stopped run says nothing about the point
  if (state.cache.size() >= kCacheSize) state.cache.erase(state.cache.begin());
  state.cache.push_back({point, values});
  if (values.status != ModelStatus::ok) return;
  const auto& measured = state.setup->data.volume;
  double cost = 0;
  for (std::size_t i = 0; i < measured.size(); ++i) {
    const double r = (values.volume[i] - measured[i]) / state.residualScale;
    cost += 0.5 * r * r;
  }
  if (!state.haveBest || cost < state.bestCost) {
    state.haveBest = true;
    state.bestCost = cost;
    state.bestPoint = point;
    state.bestVolume = values.volume;
  }
}

ModelValues runAt(FitState& state, const std::vector<double>& point) {
  state.solverRuns.fetch_add(1, std::memory_order_relaxed);
  return evaluateModel(*state.setup, valuesOf(*state.setup, point), state.stop);
}

std::string pointText(const FitState& state, const std::vector<double>& point) {
  std::string text;
  for (std::size_t k = 0; k < point.size(); ++k) {
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", fromSearch(state.setup->estimates[k], point[k]));
    text += (k ? ", " : "") + state.setup->estimates[k].name + " = " + number;
  }
  return text;
}

}  // namespace

ModelValues modelAtPoint(FitState& state, const std::vector<double>& point) {
  {
    std::lock_guard lock(state.mutex);
    if (const ModelValues* hit = cached(state, point)) return *hit;
  }
  ModelValues values = runAt(state, point);
  std::lock_guard lock(state.mutex);
  remember(state, point, values);
  return values;
}

bool coresForSpeculation(const FitState& state) {
  if (!state.speculationAllowed || !state.arena) return false;
  const int fits = state.fitsRunning ? std::max(1, state.fitsRunning->load()) : 1;
  return state.arena->max_concurrency() >= fits * static_cast<int>(2 * state.setup->estimates.size() + 1);
}

namespace {

// The Jacobian last worked out, or the one made in advance, when it was at
// this point.
bool knownJacobian(FitState& state, const std::vector<double>& point, std::vector<double>& jacobian) {
  std::lock_guard lock(state.mutex);
  if (state.speculated && state.speculated->point == point) {
    FitState::Speculated& s = *state.speculated;
    state.jacobianPoint = std::move(s.point);
    state.jacobian = std::move(s.jacobian);
    state.jacobianJumps = s.jumps;
    state.jacobianTwoSided = s.twoSided;
    state.solverRuns.fetch_add(s.sideRuns, std::memory_order_relaxed);
    state.speculated.reset();
  }
  if (state.jacobianPoint != point || state.jacobian.empty()) return false;
  jacobian = state.jacobian;
  return true;
}

// The runs a Jacobian needs: the centre (unless known), then each input's
// sides inside the bounds; with a side outside, the quotient is one-sided.
struct JacobianPlan {
  struct Task {
    std::vector<double> point;
    ModelValues values;
  };
  std::vector<Task> tasks;
  std::optional<ModelValues> centre;  // known before: no task for it
  std::vector<double> step;           // each input's step
  std::vector<int> plusTask, minusTask;  // each input's sides' tasks, -1 for none
};

// A run at point with input k at value; its task's index.
int addTask(JacobianPlan& plan, const std::vector<double>& point, std::size_t k, double value) {
  plan.tasks.push_back({point, {}});
  plan.tasks.back().point[k] = value;
  return static_cast<int>(plan.tasks.size()) - 1;
}

JacobianPlan planSteps(FitState& state, const std::vector<double>& point) {
  const std::size_t p = point.size();
  JacobianPlan plan;
  {
    std::lock_guard lock(state.mutex);
    if (const ModelValues* hit = cached(state, point)) plan.centre = *hit;
  }
  if (!plan.centre) plan.tasks.push_back({point, {}});
  plan.step.assign(p, 0.0);
  plan.plusTask.assign(p, -1);
  plan.minusTask.assign(p, -1);
  for (std::size_t k = 0; k < p; ++k) {
    const Estimate& e = state.setup->estimates[k];
    // ln x moves by the relative step itself; a plain value by its share of
    // the value (of the range where the value is 0).
    const double relative = state.setup->relativeStep;
    double h = e.log ? relative
                     : relative * (point[k] != 0 ? std::fabs(point[k]) : state.upper[k] - state.lower[k]);
    const bool plusInside = point[k] + h <= state.upper[k];
    const bool minusInside = point[k] - h >= state.lower[k];
    // The range is narrower than two steps: the longer side, to its end.
    if (!plusInside && !minusInside) h = std::max(state.upper[k] - point[k], point[k] - state.lower[k]);
    plan.step[k] = h;
    if (point[k] + h <= state.upper[k]) plan.plusTask[k] = addTask(plan, point, k, point[k] + h);
    if (point[k] - h >= state.lower[k]) plan.minusTask[k] = addTask(plan, point, k, point[k] - h);
  }
  return plan;
}

// Isolated: while a thread waits for this Jacobian it runs only its runs,
// never a whole other fit of the same arena (starts side by side), which
// would hold this one up until that fit ended. Idle threads still help.
void runSteps(FitState& state, JacobianPlan& plan) {
  auto& tasks = plan.tasks;
  auto runAll = [&] {
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(std::size_t{0}, tasks.size(),
                        [&](std::size_t t) { tasks[t].values = runAt(state, tasks[t].point); }, tbb::simple_partitioner());
    });
  };
  if (state.arena)
    state.arena->execute(runAll);
  else
    runAll();
}

// The centre's run, remembered; false (and why, unless speculative or
// stopped) when it failed.
bool centreUsable(FitState& state, const std::vector<double>& point, JacobianPlan& plan, bool speculative) {
  if (!plan.centre) {
    plan.centre = plan.tasks.front().values;
    std::lock_guard lock(state.mutex);
    remember(state, point, *plan.centre);
  }
  if (plan.centre->status == ModelStatus::ok) return true;
  if (plan.centre->status != ModelStatus::stopped && !speculative) {
    std::lock_guard lock(state.mutex);
    state.noDerivative = "the run at " + pointText(state, point) + " fails: " + plan.centre->problem;
  }
  return false;
}

// The quotient of one volume over input k's step from the sides that ran.
double quotient(const ModelValues* plus, const ModelValues* minus, const ModelValues& centre, double step,
                std::size_t i, int& jumps, int& twoSided) {
  const bool plusOk = plus && plus->status == ModelStatus::ok;
  const bool minusOk = minus && minus->status == ModelStatus::ok;
  if (plusOk && minusOk) {
    const double forward = (plus->volume[i] - centre.volume[i]) / step;
    const double backward = (centre.volume[i] - minus->volume[i]) / step;
    // Where the two sides disagree, one of them holds a jump of the
    // scheme (a row of cells reset to saturation at another step). Its
    // quotient is the jump over the step, far larger than the slope;
    // the other side's is the slope.
    ++twoSided;
    if (std::fabs(forward - backward) > kSidesAgree * std::max(std::fabs(forward), std::fabs(backward))) {
      ++jumps;
      return std::fabs(forward) < std::fabs(backward) ? forward : backward;
    }
    return (forward + backward) / 2;
  }
  if (plusOk) return (plus->volume[i] - centre.volume[i]) / step;
  if (minusOk) return (centre.volume[i] - minus->volume[i]) / step;
  return NAN;
}

// Every quotient into jacobian; false when a side was stopped or an input
// has no side that ran (and why, unless speculative).
bool quotients(FitState& state, const std::vector<double>& point, const JacobianPlan& plan,
               std::vector<double>& jacobian, bool speculative, int& jumps, int& twoSided) {
  const std::size_t p = point.size();
  const std::size_t m = state.setup->data.seconds.size();
  jacobian.assign(m * p, 0.0);
  for (std::size_t k = 0; k < p; ++k) {
    const ModelValues* plus = plan.plusTask[k] >= 0 ? &plan.tasks[plan.plusTask[k]].values : nullptr;
    const ModelValues* minus = plan.minusTask[k] >= 0 ? &plan.tasks[plan.minusTask[k]].values : nullptr;
    if ((plus && plus->status == ModelStatus::stopped) || (minus && minus->status == ModelStatus::stopped))
      return false;
    for (std::size_t i = 0; i < m; ++i)
      jacobian[i * p + k] = quotient(plus, minus, *plan.centre, plan.step[k], i, jumps, twoSided);
    if ((plus && plus->status == ModelStatus::ok) || (minus && minus->status == ModelStatus::ok)) continue;
    if (speculative) return false;
    const ModelValues* failed = plus ? plus : minus;
    std::lock_guard lock(state.mutex);
    state.noDerivative = "no derivative with respect to " + state.setup->estimates[k].name + " at " +
                         pointText(state, point) + ": " + (plus && minus ? "the runs on both sides fail" : "the run inside the bounds fails") +
                         " (" + (failed ? failed->problem : std::string("no room inside the bounds")) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool jacobianAtPoint(FitState& state, const std::vector<double>& point, std::vector<double>& jacobian,
                     bool speculative) {
  if (knownJacobian(state, point, jacobian)) return true;
  JacobianPlan plan = planSteps(state, point);
  const bool centreRuns = !plan.centre;
  runSteps(state, plan);
  // The trial point's own run counts now (Ceres asks for it either way);
  // the side runs only once the Jacobian is used.
  const long sideRuns = static_cast<long>(plan.tasks.size()) - (centreRuns ? 1 : 0);
  if (speculative) {
    state.solverRuns.fetch_sub(sideRuns, std::memory_order_relaxed);
    state.advanceRuns.fetch_add(sideRuns, std::memory_order_relaxed);
  }
  if (!centreUsable(state, point, plan, speculative)) return false;
  int jumps = 0, twoSided = 0;
  if (!quotients(state, point, plan, jacobian, speculative, jumps, twoSided)) return false;
  std::lock_guard lock(state.mutex);
  if (speculative) {
    state.speculated = FitState::Speculated{point, jacobian, jumps, twoSided, sideRuns};
    return true;
  }
  state.jacobianPoint = point;
  state.jacobian = jacobian;
  state.jacobianJumps = jumps;
  state.jacobianTwoSided = twoSided;
  return true;
}

CurveCost::CurveCost(FitState& state) : state_(state) {
  set_num_residuals(static_cast<int>(state.setup->data.seconds.size()));
  mutable_parameter_block_sizes()->push_back(static_cast<int32_t>(state.setup->estimates.size()));
}

bool CurveCost::Evaluate(double const* const* parameters, double* residuals, double** jacobians) const {
  const std::size_t p = state_.setup->estimates.size();
  const std::size_t m = state_.setup->data.seconds.size();
  const std::vector<double> point(parameters[0], parameters[0] + p);
  if (!(jacobians && jacobians[0]) && state_.speculate && coresForSpeculation(state_)) {
    // A trial point: with a core for every run, its Jacobian's runs go
    // along with it, ready if Ceres takes the step.
    state_.speculate = false;
    std::vector<double> unused;
    jacobianAtPoint(state_, point, unused, true);
  }
  // A point whose run fails is an unsuccessful step for Ceres.
  const ModelValues values = modelAtPoint(state_, point);
  if (values.status != ModelStatus::ok) {
    if (values.status != ModelStatus::stopped) state_.refusedPoints.fetch_add(1);
    return false;
  }
  for (std::size_t i = 0; i < m; ++i)
    residuals[i] = (values.volume[i] - state_.setup->data.volume[i]) / state_.residualScale;
  if (jacobians && jacobians[0]) {
    std::vector<double> jacobian;
    if (!jacobianAtPoint(state_, point, jacobian)) return false;
    for (std::size_t i = 0; i < m * p; ++i) jacobians[0][i] = jacobian[i] / state_.residualScale;
  }
  return true;
}

}  // namespace percola::fit
