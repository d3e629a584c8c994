#include "percola/fit/solve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <ceres/ceres.h>
#include <glog/logging.h>
#include <oneapi/tbb/info.h>

#include "percola/fit/cost.h"
#include "percola/case/number.h"

namespace percola::fit {

namespace {

class ProgressCallback final : public ceres::IterationCallback {
 public:
  ProgressCallback(const FitSetup& setup, const FitControl& control, const std::vector<double>& point, FitState& state)
      : setup_(setup), control_(control), point_(point), state_(state) {}

  ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
    state_.speculate = summary.iteration == 0 || summary.step_is_successful;
    if (control_.progress) {
      IterationReport report;
      report.start = control_.start;
      report.iteration = summary.iteration;
      report.maxIterations = setup_.maxIterations;
      report.cost = summary.cost;
      report.stepNorm = summary.step_norm;
      report.successful = summary.step_is_successful;
      for (std::size_t k = 0; k < point_.size(); ++k) report.values.push_back(fromSearch(setup_.estimates[k], point_[k]));
      control_.progress(report);
    }
    if (control_.stop && control_.stop->load()) return ceres::SOLVER_ABORT;
    return ceres::SOLVER_CONTINUE;
  }

 private:
  const FitSetup& setup_;
  const FitControl& control_;
  const std::vector<double>& point_;  // Ceres keeps it current
  FitState& state_;
};

double rmseOf(const std::vector<double>& model, const std::vector<double>& measured) {
  double sum = 0;
  for (std::size_t i = 0; i < measured.size(); ++i) sum += (model[i] - measured[i]) * (model[i] - measured[i]);
  return std::sqrt(sum / static_cast<double>(measured.size()));
}

// The search starts at the initial values, inside the bounds in search
// coordinates; the residuals are scaled by the largest measured volume.
void prepareState(FitState& state, const FitSetup& setup, const FitControl& control, std::vector<double>& point,
                  std::optional<tbb::task_arena>& ownArena) {
  state.setup = &setup;
  state.stop = control.stop;
  state.speculationAllowed = control.speculate;
  state.fitsRunning = control.fitsRunning;
  double largest = 0;
  for (const double v : setup.data.volume) largest = std::max(largest, std::fabs(v));
  state.residualScale = largest > 0 ? largest : 1.0;
  point.resize(setup.estimates.size());
  for (std::size_t k = 0; k < setup.estimates.size(); ++k) {
    const Estimate& e = setup.estimates[k];
    point[k] = toSearch(e, e.initial);
    state.lower.push_back(toSearch(e, e.min));
    state.upper.push_back(toSearch(e, e.max));
  }
  if (!control.arena) ownArena.emplace(control.jobs > 0 ? control.jobs : tbb::info::default_concurrency());
  state.arena = control.arena ? control.arena : &*ownArena;
}

// The start must run: it gives the initial curve and tells whether the
// measured times lie inside the run. False, with the outcome saying why,
// when it does not.
bool runStart(FitState& state, const FitSetup& setup, const std::vector<double>& point, FitOutcome& outcome) {
  const ModelValues start = modelAtPoint(state, point);
  outcome.evaluations = state.solverRuns.load();
  outcome.estimate.resize(setup.estimates.size());
  for (std::size_t k = 0; k < setup.estimates.size(); ++k) outcome.estimate[k] = setup.estimates[k].initial;
  if (start.status == ModelStatus::ok) {
    outcome.initialVolume = start.volume;
    return true;
  }
  outcome.end = start.status == ModelStatus::stopped ? FitEnd::interrupted : FitEnd::startRefused;
  outcome.message = "the start point does not run: " + start.problem;
  if (start.status != ModelStatus::tooShort) return false;
  // A reading after the run's end: the schedule, not the start, is at fault.
  for (std::size_t i = 0; i < setup.data.seconds.size(); ++i)
    if (setup.data.seconds[i] > start.endSeconds) {
      outcome.dataLine = i < setup.data.line.size() ? setup.data.line[i] : 0;
      outcome.message = "the reading at " + casefile::realText(setup.data.seconds[i]) +
                        " s lies after the run's end at " + casefile::realText(start.endSeconds) +
                        (setup.scheme == model::Scheme::Conservative ? " s (the base case's endTime)"
                                                                     : " s (the base case's periods)");
      break;
    }
  return false;
}

// Bounded Levenberg–Marquardt from point; Ceres moves point as it goes.
ceres::Solver::Summary solve(ceres::Problem& problem, FitState& state, const FitSetup& setup, const FitControl& control,
                             std::vector<double>& point) {
  problem.AddResidualBlock(new CurveCost(state), nullptr, point.data());
  for (std::size_t k = 0; k < point.size(); ++k) {
    problem.SetParameterLowerBound(point.data(), static_cast<int>(k), state.lower[k]);
    problem.SetParameterUpperBound(point.data(), static_cast<int>(k), state.upper[k]);
  }
  ceres::Solver::Options options;
  options.minimizer_type = ceres::TRUST_REGION;
  options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  options.linear_solver_type = ceres::DENSE_QR;
  options.max_num_iterations = setup.maxIterations;
  options.max_num_consecutive_invalid_steps = 10;
  options.function_tolerance = 1e-8;
  options.gradient_tolerance = 1e-12;
  options.parameter_tolerance = 1e-8;
  options.num_threads = 1;  // one evaluation at a time; its runs are parallel
  options.logging_type = ceres::SILENT;
  // A step that leaves the bounds is followed by a projected line search;
  // bisection needs no gradient there, so no Jacobian runs at its points.
  options.line_search_interpolation_type = ceres::BISECTION;
  options.update_state_every_iteration = true;
  ProgressCallback callback(setup, control, point, state);
  options.callbacks.push_back(&callback);
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  return summary;
}

// The best point met, its curve, rmse and cost; point is set to it.
void collectBest(FitState& state, const FitSetup& setup, const ceres::Solver::Summary& summary,
                 std::vector<double>& point, FitOutcome& outcome) {
  outcome.termination = summary.message;
  outcome.converged = summary.termination_type == ceres::CONVERGENCE;
  outcome.iterations = summary.iterations.empty() ? 0 : static_cast<int>(summary.iterations.size()) - 1;
  {
    std::lock_guard lock(state.mutex);
    std::copy(state.bestPoint.begin(), state.bestPoint.end(), point.begin());  // Ceres holds point.data()
    outcome.fittedVolume = state.bestVolume;
    // An input the fit never moved keeps its start exactly (exp(ln x) may
    // differ from x in the last digit).
    for (std::size_t k = 0; k < point.size(); ++k)
      outcome.estimate[k] = point[k] == toSearch(setup.estimates[k], setup.estimates[k].initial)
                                ? setup.estimates[k].initial
                                : fromSearch(setup.estimates[k], point[k]);
  }
  outcome.rmse = rmseOf(outcome.fittedVolume, setup.data.volume);
  outcome.cost = 0;
  for (std::size_t i = 0; i < setup.data.seconds.size(); ++i) {
    const double r = (outcome.fittedVolume[i] - setup.data.volume[i]) / state.residualScale;
    outcome.cost += 0.5 * r * r;
  }
}

// Ends the outcome as interrupted when stop is set, or at the point where no
// Jacobian could be had; false when neither happened.
bool endedEarly(const FitControl& control, const FitState& state, FitOutcome& outcome) {
  if (control.stop && control.stop->load()) {
    outcome.end = FitEnd::interrupted;
    outcome.message = "interrupted";
    return true;
  }
  if (!state.noDerivative.empty()) {
    outcome.end = FitEnd::noDerivative;
    outcome.message = state.noDerivative;
    return true;
  }
  return false;
}

// How the search ended; a finished fit gets its uncertainty at the best
// point, which runs a Jacobian and so may itself be stopped.
void judgeEnd(ceres::Problem& problem, FitState& state, const FitSetup& setup, const FitControl& control,
              const ceres::Solver::Summary& summary, std::vector<double>& point, FitOutcome& outcome) {
  const std::size_t p = setup.estimates.size();
  if (!endedEarly(control, state, outcome) &&
      (summary.termination_type == ceres::FAILURE || summary.termination_type == ceres::USER_FAILURE)) {
    outcome.end = FitEnd::failed;
    outcome.message = summary.message;
  }
  if (outcome.end != FitEnd::finished) {
    outcome.uncertainty.stdError.assign(p, std::nullopt);
    outcome.uncertainty.correlation.assign(p, std::vector<std::optional<double>>(p, std::nullopt));
    return;
  }
  outcome.uncertainty = uncertaintyAt(problem, point.data(), setup.estimates, setup.data.seconds.size(), outcome.cost);
  {
    std::lock_guard lock(state.mutex);
    if (state.jacobianPoint == point && state.jacobianTwoSided > 0)
      outcome.jumpShare = static_cast<double>(state.jacobianJumps) / state.jacobianTwoSided;
  }
  // Stopped while the covariance's Jacobian ran: the estimate stands.
  endedEarly(control, state, outcome);
}

}  // namespace

FitOutcome fitCurve(const FitSetup& setup, const FitControl& control) {
  // Ceres reports through glog; the fit reports its own way.
  FLAGS_minloglevel = google::GLOG_FATAL;
  FitOutcome outcome;
  FitState state;
  std::vector<double> point;
  std::optional<tbb::task_arena> ownArena;
  prepareState(state, setup, control, point, ownArena);
  if (!runStart(state, setup, point, outcome)) return outcome;
  ceres::Problem problem;
  const ceres::Solver::Summary summary = solve(problem, state, setup, control, point);
  collectBest(state, setup, summary, point, outcome);
  judgeEnd(problem, state, setup, control, summary, point, outcome);
  outcome.evaluations = state.solverRuns.load();
  outcome.advanceRuns = state.advanceRuns.load();
  outcome.refusedPoints = state.refusedPoints.load();
  return outcome;
}

}  // namespace percola::fit
