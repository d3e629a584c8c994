/*
 * Checks that realText writes a double as its shortest decimal text which std::from_chars reads
 * back to the same value, down to the sign of zero.
 */
#include "percola/case/number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

TEST(RealText, ShortestFormReadsBackTheSameDouble) {
  const double values[] = {0.0, -0.0, 0.1, 0.1 + 0.2, 1.0 / 3.0, 2.777e-06, -0.3237, 1e300, 5e-324,
                           std::numeric_limits<double>::max(), 123456789012345678.0};
  for (double v : values) {
    const std::string t = percola::casefile::realText(v);
    double back = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), back);
    ASSERT_EQ(r.ptr, t.data() + t.size()) << t;
    EXPECT_EQ(back, v) << t;
    // -0.0 == 0.0 holds, so only the sign bit shows a lost minus.
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << t;
  }
  EXPECT_EQ(percola::casefile::realText(0.1), "0.1");
  EXPECT_EQ(percola::casefile::realText(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(percola::casefile::realText(2.777e-06), "2.777e-06");
}
