/*
 * Reads a volume off a curve of step times: linear between points, starting from an implied zero
 * at time 0, and no value outside the range.
 */
#include "percola/results/curve.h"

#include <gtest/gtest.h>

#include <cmath>

using percola::results::VolumeCurve;
using percola::results::volumeAt;

TEST(VolumeCurve, InterpolatesBetweenStepsFromTheOrigin) {
  const VolumeCurve c{{60, 120, 300}, {1.0, 3.0, 6.0}};
  struct Case {
    double t;
    std::optional<double> v;
  };
  // Time 30 is halfway from the implied origin to 60, giving 0.5; 210 is halfway from 120 to 300,
  // giving 4.5.
  const Case cases[] = {
      {-1, std::nullopt}, {0, 0.0},   {30, 0.5},  {60, 1.0},  {90, 2.0},
      {120, 3.0},         {210, 4.5}, {300, 6.0}, {300.5, std::nullopt}, {NAN, std::nullopt},
  };
  for (const Case& k : cases) {
    const auto v = volumeAt(c, k.t);
    ASSERT_EQ(v.has_value(), k.v.has_value()) << k.t;
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *k.v) << k.t;
    }
  }
}

TEST(VolumeCurve, EmptyAndExactPoints) {
  // Even without steps the origin counts as a point.
  EXPECT_EQ(volumeAt(VolumeCurve{}, 0), 0.0);
  EXPECT_EQ(volumeAt(VolumeCurve{}, 1), std::nullopt);
  // A step's own time gives its volume exactly, not an interpolated value.
  const VolumeCurve c{{0.1 + 0.2, 1}, {0.7, 0.9}};
  EXPECT_EQ(volumeAt(c, 0.1 + 0.2), 0.7);
  EXPECT_EQ(volumeAt(c, 1), 0.9);
}
