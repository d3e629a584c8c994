// Mass balance: the mixed form conserves water to the Newton tolerance, so
// storage change = pit inflow + bottom inflow at every output. Anchor: the
// definition of the scheme. Tolerance 1e-6 relative: each step's residual is
// below tolerance (1e-8) * V (thetaSat - thetaRes) per cell, and those sums
// over a run stay orders below the storage change.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"
#include "tests/percola/conservative/balance.h"

namespace cv = percola::conservative;

using balance::expectBalanced;
using balance::runToEnd;
using balance::texture;

TEST(ConservativeMassBalance, DefaultCase) {
  const cv::Inputs in;
  const cv::Result r = runToEnd(in);
  expectBalanced(r, in);
  EXPECT_EQ(r.fields.size(), cv::intervalTimes(in.fieldsInterval, in.endTime).size());
  EXPECT_GT(r.statistics.timeSteps, 0);
  EXPECT_LE(r.statistics.maxMassBalanceError, 1e-6);
}

TEST(ConservativeMassBalance, Sand) {
  const cv::Inputs in = texture(0.045, 0.43, 0.145, 2.68, 29.70);
  expectBalanced(runToEnd(in), in);
}

TEST(ConservativeMassBalance, Loam) {
  const cv::Inputs in = texture(0.078, 0.43, 0.036, 1.56, 1.04);
  expectBalanced(runToEnd(in), in);
}

TEST(ConservativeMassBalance, Axisymmetric) {
  cv::Inputs in;
  in.geometry = cv::Geometry::Axisymmetric;
  expectBalanced(runToEnd(in), in);
}

TEST(ConservativeMassBalance, WaterTableWithZoneWeights) {
  cv::Inputs in;
  in.bottom = cv::Bottom::WaterTable;
  in.zoneWeights = true;
  const cv::Result r = runToEnd(in);
  expectBalanced(r, in);
  EXPECT_GT(r.outputs.back().bottomInflow, 0);  // the water table 0.7 m below the pit feeds the soil
}

TEST(ConservativeMassBalance, BackwardEulerUpstream) {
  cv::Inputs in;
  in.timeScheme = cv::TimeScheme::BackwardEuler;
  in.faceConductivity = cv::FaceConductivity::Upstream;
  expectBalanced(runToEnd(in), in);
}
