// Standard errors, correlations and the inputs a fit cannot determine, from
// Ceres' covariance of the problem at its optimum.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <ceres/problem.h>

#include "percola/fit/model.h"

namespace percola::fit {

// The covariance is rank-deficient when its smallest eigenvalue over its
// largest (of J'J, by Ceres' dense SVD) is below this: a singular value of
// the Jacobian below 1e-5 of its largest.
constexpr double kMinReciprocalCondition = 1e-10;
// An input carries the null space when at least this share of it lies there
// (1 − the diagonal of the projector onto J's row space).
constexpr double kNullSpaceShare = 0.1;

struct Uncertainty {
  std::vector<std::optional<double>> stdError;                  // input units; none where it cannot be had
  std::vector<std::vector<std::optional<double>>> correlation;  // in the order of the estimates
  std::vector<std::string> notIdentifiable;                     // names, in the order of the estimates
};

// For the problem's one parameter block `point` (search coordinates, one per
// estimate) with `residualCount` residuals and cost ½Σr² at the point. The
// residuals' variance is taken from the cost (2·cost / (m − p)); with no
// degree of freedom left the standard errors cannot be had, the
// correlations still can.
Uncertainty uncertaintyAt(ceres::Problem& problem, double* point, const std::vector<Estimate>& estimates,
                          std::size_t residualCount, double cost);

}  // namespace percola::fit
