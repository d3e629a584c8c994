// The mass-balance tests' shared pieces: a run to endTime at its own output
// and fields times, the balance check of every output, and Carsel & Parrish
// (1988) soils.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"

namespace balance {

namespace cv = percola::conservative;

inline cv::Result runToEnd(const cv::Inputs& in) {
  return cv::run(in, cv::intervalTimes(in.outputInterval, in.endTime), cv::intervalTimes(in.fieldsInterval, in.endTime));
}

inline void expectBalanced(const cv::Result& r, const cv::Inputs& in) {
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
inline cv::Inputs texture(double thetaRes, double thetaSat, double alphaPerCm, double n, double ksCmPerHour) {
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

}  // namespace balance
