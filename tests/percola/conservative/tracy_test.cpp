// Tracy (2006, Water Resources Research 42, W08503): the transient
// two-dimensional solution of Richards' equation for a Gardner soil
// (K = Ks e^(alpha h), theta - thetaRes proportional to K, Ss = 0) on a
// square of side a = L, head h_r on three sides and, on the top,
// e^(alpha h) = e^(alpha h_r) + (1 - e^(alpha h_r)) sin(pi x / a), from h_r
// everywhere at t = 0 (slow). With u = e^(alpha h), z up from the bottom,
// c = alpha (thetaSat - thetaRes) / Ks, beta^2 = alpha^2 / 4 + (pi / a)^2,
// lambda_k = k pi / L, gamma_k = (beta^2 + lambda_k^2) / c:
//   u = u_r + (1 - u_r) sin(pi x / a) e^(alpha (L - z) / 2)
//       [sinh(beta z) / sinh(beta L)
//        + 2 / (L c) sum_k (-1)^k (lambda_k / gamma_k) sin(lambda_k z) e^(-gamma_k t)].
// The check: at t = 5000 s (gamma_1 t = 1.5, the transient a fifth of the
// first mode) the largest head error over the cells falls with an observed
// order of at least 1.8 between cells of 0.1, 0.05 and 0.025 m (the scheme
// is second order in space: cell-centred fluxes, arithmetic face K); the
// time error is suppressed: halving maxTimeStep (4 s) changes the finest
// grid's error by under 1 %. h_r = -0.5 m and alpha = 2 /m keep the
// boundary's log-steep corners resolved at 0.1 m.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"

namespace cv = percola::conservative;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Tracy {
  double side = 1.0, alpha = 2.0, hr = -0.5, thetaSat = 0.40, thetaRes = 0.06, ks = 1e-5;

  double u(double x, double zUp, double t) const {
    const double c = alpha * (thetaSat - thetaRes) / ks;
    const double beta = std::sqrt(alpha * alpha / 4 + kPi * kPi / (side * side));
    const double ur = std::exp(alpha * hr);
    double series = 0;
    for (int k = 1; k < 100000; ++k) {
      const double lambda = k * kPi / side, gamma = (beta * beta + lambda * lambda) / c;
      series += ((k % 2) ? -1.0 : 1.0) * lambda / gamma * std::sin(lambda * zUp) * std::exp(-gamma * t);
      if (gamma * t > 60) break;
    }
    const double steady = std::exp(beta * (zUp - side)) * (1 - std::exp(-2 * beta * zUp)) / (1 - std::exp(-2 * beta * side));
    const double shape = t > 0 ? steady + 2 / (side * c) * series : 0.0;
    return ur + (1 - ur) * std::sin(kPi * x / side) * std::exp(alpha * (side - zUp) / 2) * shape;
  }
  double head(double x, double zUp, double t) const { return std::log(u(x, zUp, t)) / alpha; }
};

double largestError(double cellSize, double maxTimeStep, double time) {
  const Tracy tracy;
  cv::Inputs in;
  in.soil.model = cv::SoilModel::Gardner;
  in.soil.gardnerAlpha = tracy.alpha;
  in.soil.thetaSat = tracy.thetaSat;
  in.soil.thetaRes = tracy.thetaRes;
  in.soil.condSat = tracy.ks;
  in.specificStorage = 0;
  in.initialHead = tracy.hr;
  in.domainWidth = in.domainDepth = tracy.side;
  in.cellSize = cellSize;
  in.pitWidth = cellSize;  // no pit: the top's heads replace it
  in.pitDepth = 0;
  in.pondDepth = 0;
  in.maxTimeStep = maxTimeStep;
  in.minTimeStep = 1e-6;
  in.tolerance = 1e-10;
  cv::FaceHeads heads;
  const auto dry = [&](double, double, double) { return tracy.hr; };
  heads.top = [&](double x, double, double t) { return tracy.head(x, tracy.side, t); };
  heads.bottom = heads.outer = heads.centre = dry;
  const cv::Result r = cv::run(in, {0, time}, {time}, {}, heads);
  EXPECT_FALSE(r.failure) << r.failure->message;
  EXPECT_EQ(r.fields.size(), 1u);
  if (r.fields.empty()) return NAN;
  EXPECT_LE(r.statistics.maxMassBalanceError, 1e-6);
  const cv::Grid& g = r.grid;
  double worst = 0;
  for (int j = 0; j < g.rows; ++j)
    for (int i = 0; i < g.columns; ++i)
      worst = std::max(worst, std::fabs(r.fields[0].head[j * g.columns + i] - tracy.head(g.x[i], tracy.side - g.z[j], time)));
  return worst;
}

}  // namespace

TEST(ConservativeTracy, SecondOrderInCellSize) {
  const double time = 5000, step = 4;
  const double e1 = largestError(0.1, step, time);
  const double e2 = largestError(0.05, step, time);
  const double e3 = largestError(0.025, step, time);
  const double halfStep = largestError(0.025, step / 2, time);
  const double order1 = std::log2(e1 / e2), order2 = std::log2(e2 / e3);
  std::printf("largest head errors %.4g %.4g %.4g m; orders %.3f %.3f; half the step: %.4g m (%.2f %%)\n", e1, e2, e3,
              order1, order2, halfStep, 100 * std::fabs(halfStep - e3) / e3);
  EXPECT_LT(std::fabs(halfStep - e3), 0.01 * e3) << "the time error is not suppressed";
  EXPECT_GE(order1, 1.8);
  EXPECT_GE(order2, 1.8);
}
