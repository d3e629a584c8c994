// Mass balance: the mixed form conserves water to the Newton tolerance, so
// storage change = pit inflow + bottom inflow at every output. Anchor: the
// definition of the scheme. Tolerance 1e-6 relative: each step's residual is
// below tolerance (1e-8) * V (thetaSat - thetaRes) per cell, and those sums
// over a run stay orders below the storage change.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"

namespace cv = percola::conservative;

namespace {

cv::Result runToEnd(const cv::Inputs& in) {
  return cv::run(in, cv::intervalTimes(in.outputInterval, in.endTime), cv::intervalTimes(in.fieldsInterval, in.endTime));
}

void expectBalanced(const cv::Result& r, const cv::Inputs& in) {
  ASSERT_FALSE(r.failure) << r.failure->message;
  ASSERT_EQ(r.outputs.size(), cv::intervalTimes(in.outputInterval, in.endTime).size());
  for (const cv::Output& o : r.outputs) {
    EXPECT_LE(std::fabs(o.massBalanceError), 1e-6) << "at t = " << o.time;
    if (o.time > 0) {
      EXPECT_GT(o.pitInflow, 0) << "at t = " << o.time;
    }
  }
  EXPECT_DOUBLE_EQ(r.outputs.back().time, in.endTime);
}

// Carsel & Parrish (1988) as van Genuchten-Mualem soils: thetaRes, thetaSat,
// alpha (1/cm), n, Ks (cm/h).
cv::Inputs texture(double thetaRes, double thetaSat, double alphaPerCm, double n, double ksCmPerHour) {
  cv::Inputs in;
  in.soil.model = cv::SoilModel::Mualem;
  in.soil.thetaRes = thetaRes;
  in.soil.thetaSat = thetaSat;
  in.soil.headScale = -1.0 / (alphaPerCm * 100.0);
  in.soil.shapeN = n;
  in.soil.condSat = ksCmPerHour / 100.0 / 3600.0;
  in.initialHead = -3.0;
  return in;
}

}  // namespace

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
