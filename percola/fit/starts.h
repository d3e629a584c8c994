// A fit from several starts: the initial point and Latin-hypercube points
// inside the bounds, each a bounded Levenberg–Marquardt fit, side by side on
// one arena; the lowest final cost wins. And the verdict on the winner:
// whether it can be trusted, and if not, why.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "percola/fit/solve.h"

namespace percola::fit {

// An estimate lies at a bound when it is within this share of the bounds'
// range (in search coordinates) of either.
constexpr double kAtBoundShare = 1e-6;
// A fit ends at a jump of the scheme, not at a smooth minimum, when more
// than this share of the two-sided entries of its last Jacobian jump.
constexpr double kMaxJumpShare = 0.1;

// The start points in input units: the estimates' initial values first, then
// setup.starts − 1 points of a Latin hypercube over min..max (over the
// logarithm where log), drawn with setup.seed.
std::vector<std::vector<double>> startPoints(const FitSetup& setup);

struct StartResult {
  int number = 0;               // from 1
  std::vector<double> initial;  // input units
  FitOutcome outcome;           // fittedVolume empty: nothing was fitted
};

// Whether the best fit can be trusted.
struct Verdict {
  bool converged = false;
  std::string reason;  // why not (empty when converged)
  std::string advice;  // what to try (empty when converged)
  double relativeRmse = NAN;        // rmse over the data's range
  std::vector<std::string> atBound;  // names, in the order of the estimates
};

struct StartsOutcome {
  std::vector<StartResult> starts;  // in start order
  int best = -1;                    // index into starts of the lowest final cost; -1: none fitted
  FitOutcome fit;                   // the best start's outcome; at-bound standard errors null
  Verdict verdict;
};

// The names of the estimates within kAtBoundShare of a bound at values.
std::vector<std::string> estimatesAtBound(const FitSetup& setup, const std::vector<double>& values);

// The data's range: largest − smallest reading (the largest magnitude when
// all are equal, 1 when all are 0).
double dataRange(const MeasuredData& data);

// The verdict on a fit's outcome: converged when it ended by a tolerance at
// a smooth minimum, no estimate at a bound, its relative rmse within
// maxRelativeRmse.
Verdict judge(const FitSetup& setup, const FitOutcome& outcome);

// Every start fitted on control's cores (control.jobs; control.arena, when
// given, instead). Each start is the same fit whatever the scheduling. When
// start 1 is refused (its point does not run) the outcome's fit is start
// 1's, with end startRefused. control.progress is called from several
// threads, one start's reports at a time in its order.
StartsOutcome fitFromStarts(const FitSetup& setup, const FitControl& control);

}  // namespace percola::fit
