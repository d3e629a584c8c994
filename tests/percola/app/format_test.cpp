// Integer and real texts as write(x:w) and write(r:w:d) give them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "percola/app/app.h"

namespace {

struct IntCase {
  int64_t v;
  int width;
  const char* text;
};

TEST(IntText, RightAlignedAndWidenedWhenNeeded) {
  const IntCase cases[] = {
      {1, 0, "1"},        {60, 5, "   60"},     {178, 12, "         178"}, {-30, 3, "-30"},
      {-5, 3, " -5"},     {0, 2, " 0"},         {40, 2, "40"},             {123456, 3, "123456"},
      {-32768, 0, "-32768"}, {70, 3, " 70"},
  };
  for (const auto& c : cases) EXPECT_EQ(percola::app::intText(c.v, c.width), c.text) << c.v << ":" << c.width;
}

struct RealCase {
  double v;
  int width, decimals;
  const char* text;
};

TEST(RealText, FixedPointWithSignWidthAndRounding) {
  const RealCase cases[] = {
      {0.0, 7, 3, "  0.000"},
      {-0.0, 7, 3, "  0.000"},       // a zero never shows a minus sign
      {-0.0, 6, 2, "  0.00"},
      {-0.0001, 7, 3, " -0.000"},    // a small negative keeps it
      {-0.004, 6, 2, " -0.00"},
      {-0.3237, 7, 3, " -0.324"},
      {-1.25, 6, 2, " -1.25"},
      {1.5, 7, 3, "  1.500"},
      {-12.3456, 7, 3, "-12.346"},   // exactly the width
      {-123.4567, 7, 3, "-123.457"},  // wider than the field, never cut
      {999.9996, 7, 3, "1000.000"},  // rounding carries into a new digit
      {-99.999, 6, 2, "-100.00"},
      {0.000002777, 25, 15, "        0.000002777000000"},
      {42.0, 0, 0, "42"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(percola::app::realText(c.v, c.width, c.decimals), c.text)
        << c.v << ":" << c.width << ":" << c.decimals;
}

}  // namespace
