// Wooding (1968): steady infiltration from a shallow round pond of radius a
// on a Gardner soil, Q = Ks (pi a^2 + 4 a / alpha) (slow). The case:
// axisymmetric, pitDepth = 0 and pondDepth = 0 (head 0 on the disc r < a,
// the rest of the surface closed), alpha a = 1, initial head -5 / alpha, a
// domain ten radii wide and deep (1 m, 1 cm cells), free drainage at the
// bottom, run until the inflow rate changes by under 0.1 % over the last
// tenth of the run. Tolerance 7 %: Wooding's formula is itself an
// approximation of his series solution (a few per cent at alpha a near 1),
// the closed outer side and the bottom at ten radii bend the far field, and
// the flux's singularity at the disc's rim converges slowly with the cells
// (the computed rate is 0.7 % above the formula at 1 cm, 3 % at 5 mm).
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"

namespace cv = percola::conservative;

TEST(ConservativeWooding, SteadyPondInflow) {
  const double a = 0.1, alpha = 1 / a, ks = 1e-5, pi = 3.14159265358979323846;
  cv::Inputs in;
  in.geometry = cv::Geometry::Axisymmetric;
  in.soil.model = cv::SoilModel::Gardner;
  in.soil.gardnerAlpha = alpha;
  in.soil.condSat = ks;
  in.soil.thetaSat = 0.40;
  in.soil.thetaRes = 0.05;
  in.initialHead = -5 / alpha;
  in.domainWidth = in.domainDepth = 10 * a;
  in.cellSize = 0.01;
  in.pitWidth = a;
  in.pitDepth = 0;
  in.pondDepth = 0;
  const double end = 200000;
  in.maxTimeStep = end / 50;
  const cv::Result r = cv::run(in, cv::intervalTimes(end / 10, end), {});
  ASSERT_FALSE(r.failure) << r.failure->message;
  ASSERT_GE(r.outputs.size(), 3u);
  const double last = r.outputs.back().inflowRate, before = r.outputs[r.outputs.size() - 2].inflowRate;
  EXPECT_LT(std::fabs(last - before), 0.001 * last) << "not steady over the last tenth";
  const double wooding = ks * (pi * a * a + 4 * a / alpha);
  std::printf("steady inflow %.5g m3/s, Wooding %.5g m3/s: %+.2f %%\n", last, wooding, 100 * (last / wooding - 1));
  EXPECT_NEAR(last / wooding, 1.0, 0.07);
  EXPECT_LE(r.statistics.maxMassBalanceError, 1e-6);
}
