// Early-time infiltration into a 1-D column (slow): the pit as wide as the
// domain, pitDepth = 0, pondDepth = 0 (head 0 on the whole top), 1 mm
// cells. Anchor: Philip's early-time infiltration I = S sqrt(t) with
// Parlange's (1975) sorptivity S^2 = integral from h_i to 0 of
// (thetaSat + theta - 2 theta_i) K dh. Tolerance 10 %: Parlange's formula
// is an approximation good to a few per cent, the 1 mm cells resolve the
// front (15 mm deep at 50 s) to about 3 %. The window, 10 s to 50 s, is
// where gravity adds under 2 %: Philip's second term A t with A <= 2/3 Ks
// against S sqrt(t), checked below.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"

namespace cv = percola::conservative;

TEST(ConservativeSorptivity, EarlyInfiltrationFollowsSqrtTime) {
  cv::Inputs in;
  const double d = 0.001;
  in.cellSize = d;
  in.domainWidth = d;
  in.pitWidth = d;
  in.domainDepth = 0.05;
  in.pitDepth = 0;
  in.pondDepth = 0;
  in.maxTimeStep = 0.1;  // backward Euler's error well below the tolerance
  in.minTimeStep = 1e-6;
  const std::vector<double> times{0, 10, 20, 30, 40, 50};
  const cv::Result r = cv::run(in, times, {});
  ASSERT_FALSE(r.failure) << r.failure->message;
  ASSERT_EQ(r.outputs.size(), times.size());

  const cv::Soil& s = in.soil;
  const double hi = cv::headAtWaterContent(s, in.thetaInitial);
  const int n = 100000;  // midpoint rule; the integrand is smooth on [h_i, 0]
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    const double h = hi * (1 - (k + 0.5) / n);
    sum += (s.thetaSat + cv::waterContent(s, h) - 2 * in.thetaInitial) * cv::conductivity(s, h);
  }
  const double sorptivity = std::sqrt(sum * (-hi) / n);
  const double area = d * in.thickness;
  for (const cv::Output& o : r.outputs) {
    if (o.time == 0) continue;
    const double philip = sorptivity * std::sqrt(o.time);
    const double gravity = 2.0 / 3.0 * s.condSat * o.time / philip;
    ASSERT_LT(gravity, 0.02) << "the window must stay where gravity adds under 2 %";
    const double ratio = o.pitInflow / area / philip;
    std::printf("t = %g s: I = %.5g m, S sqrt(t) = %.5g m, ratio %.4f\n", o.time, o.pitInflow / area, philip, ratio);
    EXPECT_NEAR(ratio, 1.0, 0.10) << "at t = " << o.time;
  }
}
