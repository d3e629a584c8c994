#include "percola/fit/uncertainty.h"

#include <algorithm>
#include <cmath>

#include <ceres/covariance.h>
#include <ceres/crs_matrix.h>

namespace percola::fit {

namespace {

// The Jacobian at the problem's current state, dense and row-major; false
// when it cannot be had.
bool denseJacobian(ceres::Problem& problem, std::size_t rows, std::size_t columns, std::vector<double>& dense) {
  ceres::CRSMatrix crs;
  double cost = 0;
  if (!problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, nullptr, nullptr, &crs)) return false;
  if (static_cast<std::size_t>(crs.num_rows) != rows || static_cast<std::size_t>(crs.num_cols) != columns)
    return false;
  dense.assign(rows * columns, 0.0);
  for (int r = 0; r < crs.num_rows; ++r)
    for (int at = crs.rows[r]; at < crs.rows[r + 1]; ++at) dense[r * columns + crs.cols[at]] = crs.values[at];
  return true;
}

bool covarianceOf(ceres::Problem& problem, double* point, std::size_t p, int nullSpaceRank,
                  std::vector<double>& covariance) {
  ceres::Covariance::Options options;
  options.algorithm_type = ceres::DENSE_SVD;
  options.min_reciprocal_condition_number = kMinReciprocalCondition;
  options.null_space_rank = nullSpaceRank;
  ceres::Covariance engine(options);
  const std::vector<std::pair<const double*, const double*>> blocks{{point, point}};
  if (!engine.Compute(blocks, &problem)) return false;
  covariance.assign(p * p, 0.0);
  return engine.GetCovarianceBlock(point, point, covariance.data());
}

// Which inputs the data determine at the point, with the covariance when
// it can be had (empty otherwise).
std::vector<bool> identifiableInputs(ceres::Problem& problem, double* point, const std::vector<double>& jacobian,
                                     std::size_t p, std::size_t m, std::vector<double>& covariance) {
  std::vector<bool> identifiable(p, true);
  const bool anyNonZero = std::any_of(jacobian.begin(), jacobian.end(), [](double d) { return d != 0; });
  // Nothing the data say depends on any estimate.
  if (!anyNonZero) return std::vector<bool>(p, false);
  if (covarianceOf(problem, point, p, 0, covariance)) return identifiable;
  // Rank-deficient: the pseudo-inverse drops the small eigenvalues; what it
  // does not reach of each input is that input's share of the null space.
  // The projector onto the row space is (J'J)^+ J'J.
  if (!covarianceOf(problem, point, p, -1, covariance)) return std::vector<bool>(p, false);
  for (std::size_t k = 0; k < p; ++k) {
    double projector = 0;
    for (std::size_t l = 0; l < p; ++l) {
      double gram = 0;  // (J'J)_lk
      for (std::size_t i = 0; i < m; ++i) gram += jacobian[i * p + l] * jacobian[i * p + k];
      projector += covariance[k * p + l] * gram;
    }
    identifiable[k] = 1.0 - projector < kNullSpaceShare;
  }
  return identifiable;
}

}  // namespace

Uncertainty uncertaintyAt(ceres::Problem& problem, double* point, const std::vector<Estimate>& estimates,
                          std::size_t residualCount, double cost) {
  const std::size_t p = estimates.size();
  const std::size_t m = residualCount;
  Uncertainty u;
  u.stdError.assign(p, std::nullopt);
  u.correlation.assign(p, std::vector<std::optional<double>>(p, std::nullopt));

  std::vector<double> jacobian;
  if (!denseJacobian(problem, m, p, jacobian)) return u;
  if (!std::all_of(jacobian.begin(), jacobian.end(), [](double d) { return std::isfinite(d); })) return u;
  std::vector<double> covariance;  // (J'J)^-1, or its pseudo-inverse
  const std::vector<bool> identifiable = identifiableInputs(problem, point, jacobian, p, m, covariance);
  for (std::size_t k = 0; k < p; ++k)
    if (!identifiable[k]) u.notIdentifiable.push_back(estimates[k].name);
  if (covariance.empty()) return u;

  const bool haveVariance = m > p;
  const double variance = haveVariance ? 2.0 * cost / static_cast<double>(m - p) : 0.0;
  for (std::size_t k = 0; k < p; ++k) {
    if (!identifiable[k] || !(covariance[k * p + k] > 0)) continue;
    if (haveVariance) {
      const double searchError = std::sqrt(variance * covariance[k * p + k]);
      // A log coordinate's error, carried to the value (first order).
      u.stdError[k] = estimates[k].log ? std::exp(point[k]) * searchError : searchError;
    }
    for (std::size_t l = 0; l < p; ++l) {
      if (!identifiable[l] || !(covariance[l * p + l] > 0)) continue;
      // From the upper triangle, so that the matrix is exactly symmetric.
      const std::size_t a = std::min(k, l), b = std::max(k, l);
      u.correlation[k][l] =
          k == l ? 1.0 : covariance[a * p + b] / std::sqrt(covariance[a * p + a] * covariance[b * p + b]);
    }
  }
  return u;
}

}  // namespace percola::fit
