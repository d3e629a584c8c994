// Convergence of the conservative scheme on the default case (slow).
//
// Space: cell sizes 0.02, 0.01 and 0.005 m give volumes at 1 h whose
// differences shrink at least 1.5x per halving (a first-order scheme would
// give 2x, the anchor being the scheme's own limit; 1.5 leaves room for the
// pre-asymptotic range at 2 cm, where the pit's 30 cm are 15 cells).
// Time and iteration: maxTimeStep and tolerance four times smaller change
// the volumes by less than 0.5 % (the time error of backward Euler, bounded
// by the steps the adaptive control takes).
#include <gtest/gtest.h>

#include <cmath>

#include "percola/conservative/conservative.h"

namespace cv = percola::conservative;

namespace {

double volumeAtOneHour(const cv::Inputs& in) {
  const cv::Result r = cv::run(in, cv::intervalTimes(300, 3600), {});
  EXPECT_FALSE(r.failure) << r.failure->message;
  EXPECT_FALSE(r.outputs.empty());
  return r.outputs.empty() ? 0 : r.outputs.back().pitInflow;
}

}  // namespace

TEST(ConservativeConvergence, CellSizes) {
  double v[3];
  const double sizes[] = {0.02, 0.01, 0.005};
  for (int k = 0; k < 3; ++k) {
    cv::Inputs in;
    in.cellSize = sizes[k];
    v[k] = volumeAtOneHour(in);
  }
  const double coarse = std::fabs(v[1] - v[0]), fine = std::fabs(v[2] - v[1]);
  RecordProperty("volume_0_02", std::to_string(v[0]));
  RecordProperty("volume_0_01", std::to_string(v[1]));
  RecordProperty("volume_0_005", std::to_string(v[2]));
  RecordProperty("ratio", std::to_string(coarse / fine));
  std::printf("volumes at 1 h: %.8g %.8g %.8g m3; differences %.3g %.3g; ratio %.3g\n", v[0], v[1], v[2], coarse,
              fine, coarse / fine);
  EXPECT_GE(coarse, 1.5 * fine);
}

TEST(ConservativeConvergence, StepsAndTolerance) {
  cv::Inputs in;
  const double base = volumeAtOneHour(in);
  in.maxTimeStep /= 4;
  in.tolerance /= 4;
  const double refined = volumeAtOneHour(in);
  const double change = std::fabs(refined - base) / refined;
  std::printf("volume at 1 h %.8g, with maxTimeStep and tolerance / 4 %.8g: %.3f %%\n", base, refined, 100 * change);
  EXPECT_LT(change, 0.005);
  // And at the end of the default run.
  cv::Inputs a, b;
  b.maxTimeStep /= 4;
  b.tolerance /= 4;
  const auto ra = cv::run(a, cv::intervalTimes(a.outputInterval, a.endTime), {});
  const auto rb = cv::run(b, cv::intervalTimes(b.outputInterval, b.endTime), {});
  ASSERT_EQ(ra.outputs.size(), rb.outputs.size());
  for (size_t k = 1; k < ra.outputs.size(); ++k)
    EXPECT_LT(std::fabs(ra.outputs[k].pitInflow - rb.outputs[k].pitInflow) / rb.outputs[k].pitInflow, 0.005)
        << "at t = " << ra.outputs[k].time;
}
