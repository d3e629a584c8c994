// A whole fit: bounded Levenberg–Marquardt over the estimated inputs with
// Ceres, then the uncertainty at the best point.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "percola/fit/model.h"
#include "percola/fit/uncertainty.h"

namespace percola::fit {

// One line of progress: after every iteration (0 is the start).
struct IterationReport {
  int start = 1;  // the start it belongs to, from 1
  int iteration = 0;
  int maxIterations = 0;
  double cost = 0;      // Ceres' cost ½Σr² of the scaled residuals
  double stepNorm = 0;  // in search coordinates
  bool successful = false;
  std::vector<double> values;  // input units, the point after the iteration
};

struct FitControl {
  int jobs = 0;                             // parallel runs at most (0: every core)
  // The arena the fit's runs go on (jobs is then unused); null: one of its own.
  tbb::task_arena* arena = nullptr;
  int start = 1;                            // the number its progress reports carry
  const std::atomic<bool>* stop = nullptr;  // set by Ctrl-C
  // With a core for every run of a Jacobian, a trial point after a taken
  // step runs its Jacobian's perturbations along (wasted if the step is
  // rejected, on cores that would have waited).
  bool speculate = true;
  // Fits side by side in the same arena, this one among them (null: alone).
  const std::atomic<int>* fitsRunning = nullptr;
  std::function<void(const IterationReport&)> progress;
};

enum class FitEnd {
  finished,       // Ceres ended by its own tests (converged or out of iterations)
  noDerivative,   // a point where no Jacobian could be had
  failed,         // Ceres ended with a failure of another kind
  interrupted,    // stop was set
  startRefused,   // the start point does not run (nothing fitted)
};

struct FitOutcome {
  FitEnd end = FitEnd::finished;
  std::string message;  // what went wrong (end other than finished)
  int dataLine = 0;     // the data file's line the message is about (0: none)
  std::vector<double> estimate;       // the best point so far, input units
  std::vector<double> initialVolume;  // the model at the start (data unit)
  std::vector<double> fittedVolume;   // the model at the estimate
  double rmse = 0;                    // of fitted − measured
  double cost = NAN;                  // Ceres' cost ½Σr² at the estimate (scaled residuals)
  // The Jacobian at the estimate: the share of its two-sided entries whose
  // sides disagree, a jump of the scheme within one step (NaN: not had).
  double jumpShare = NAN;
  int iterations = 0;
  long evaluations = 0;  // solver runs the fit needed (the same at any number of cores)
  long advanceRuns = 0;  // side runs of Jacobians made in advance at trial points (spare cores)
  long refusedPoints = 0;  // trial points whose run failed: rejected steps
  std::string termination;  // Ceres' message
  bool converged = false;   // Ceres' convergence tests held (not out of iterations)
  Uncertainty uncertainty;
};

FitOutcome fitCurve(const FitSetup& setup, const FitControl& control);

}  // namespace percola::fit
