// The fit's cost function for Ceres: the scaled residuals of the model at a
// point in search coordinates, and their Jacobian by central differences
// whose solver runs all go on in parallel.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <ceres/cost_function.h>
#include <oneapi/tbb/task_arena.h>

#include "percola/fit/model.h"

namespace percola::fit {

// What the evaluations of one fit share. Residuals are (model − measured) /
// residualScale so that Ceres' tolerances see numbers near 1.
struct FitState {
  const FitSetup* setup = nullptr;
  const std::atomic<bool>* stop = nullptr;
  tbb::task_arena* arena = nullptr;  // the runs of one Jacobian go on here
  double residualScale = 1;
  std::vector<double> lower, upper;  // bounds in search coordinates

  std::atomic<long> solverRuns{0};
  // Side runs of Jacobians made in advance at trial points, used or not.
  std::atomic<long> advanceRuns{0};
  // Points Ceres asked for whose run failed (rejected steps).
  std::atomic<long> refusedPoints{0};
  // Whether the next trial point takes its Jacobian's runs along: once per
  // iteration, after a step that was taken (then the next is likely taken
  // too); the iteration callback sets it, the first trial clears it.
  bool speculate = true;
  bool speculationAllowed = true;
  // Fits running side by side in the arena (starts), this one among them;
  // null: this fit alone. Speculation waits until the arena has a core for
  // every run of every fit still going.
  const std::atomic<int>* fitsRunning = nullptr;

  std::mutex mutex;  // guards everything below
  // The lowest cost met so far, at search point bestPoint.
  bool haveBest = false;
  double bestCost = 0;
  std::vector<double> bestPoint;
  std::vector<double> bestVolume;
  // The last points evaluated, so that the Jacobian at a point just tried
  // does not run its centre again.
  struct Cached {
    std::vector<double> point;
    ModelValues values;
  };
  std::vector<Cached> cache;
  // The Jacobian (unscaled: d volume / d coordinate, row-major) at one point.
  std::vector<double> jacobianPoint, jacobian;
  // Of that Jacobian: the entries whose two sides disagreed (a jump of the
  // scheme within a step on one side), and the entries with two sides.
  int jacobianJumps = 0, jacobianTwoSided = 0;
  // A trial point's Jacobian made in advance, kept apart until Ceres takes
  // the step and asks for it: then it becomes the one above and its side
  // runs count in solverRuns. A rejected trial's side runs never count, so
  // solverRuns is the runs the fit needed, the same with or without
  // speculation, at any number of cores.
  struct Speculated {
    std::vector<double> point, jacobian;
    int jumps = 0, twoSided = 0;
    long sideRuns = 0;
  };
  std::optional<Speculated> speculated;
  // Set when a Jacobian could not be had: which input and why.
  std::string noDerivative;
};

// The residual values at a search point, running the model if needed.
ModelValues modelAtPoint(FitState& state, const std::vector<double>& point);

// dV_i/dx_k (unscaled, row-major rows = measured times) at point, from
// perturbed runs in parallel. Returns false and fills state.noDerivative
// when an input has no difference quotient (both sides fail, or the only
// side inside the bounds fails), or when the centre itself fails. A
// speculative Jacobian (of a trial point, made while cores are free in
// case the step is taken) leaves noDerivative alone.
bool jacobianAtPoint(FitState& state, const std::vector<double>& point, std::vector<double>& jacobian,
                     bool speculative = false);

// True when the arena has a core for every run of a Jacobian (2p + 1) of
// every fit still running in it, so that a trial point's run can take its
// Jacobian's runs along at no cost in time.
bool coresForSpeculation(const FitState& state);

class CurveCost final : public ceres::CostFunction {
 public:
  explicit CurveCost(FitState& state);
  bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override;

 private:
  FitState& state_;
};

}  // namespace percola::fit
