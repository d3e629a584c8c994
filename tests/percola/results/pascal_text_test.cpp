// The fixed-point texts of the grid tables against the C library's "%*.*f",
// which they must match byte for byte.
#include "percola/results/pascal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds fixedText and appendFixedText to the text that snprintf gives for the same value, width
// and decimals. One test crosses a large table of doubles (hand-picked, close to rounding ties,
// random) with several formats and takes its expected text from the C library. The other pins a
// few texts as literals, so the rules for signs and ties can be read here. Zero is the one
// departure from plain printf: the expected text drops the sign of -0.0, while a negative value
// that rounds to zero keeps its minus.
std::string printfText(double r, int width, int decimals) {
  if (r == 0.0) r = 0.0;
  const int n = std::snprintf(nullptr, 0, "%*.*f", width, decimals, r);
  std::string s(static_cast<size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, "%*.*f", width, decimals, r);
  return s;
}

std::vector<double> tableOfValues() {
  std::vector<double> v = {0.0,
                           -0.0,
                           0.5,
                           -0.5,
                           1.5,
                           2.5,
                           -2.5,
                           0.125,
                           -0.125,
                           0.375,
                           0.005,
                           -0.005,
                           1.005,
                           -1.005,
                           0.015,
                           0.045,
                           -0.001,
                           -0.004,
                           -0.0049999999,
                           -0.00000001,
                           1e-320,
                           -1e-320,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           999.995,
                           -999.995,
                           99.995,
                           9.995,
                           1e15,
                           1e16 + 2,
                           123456789012345678.0,
                           1e20,
                           -1e22,
                           1e100,
                           -1e300,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  // Exact halves and near-halves at every scale the tables meet.
  for (int k = -8000; k <= 8000; ++k) {
    // The eighths and 1024ths are exact in binary, so some are true ties: 1/8 at two decimals lies
    // midway between 0.12 and 0.13. Most thousandths are not exact. The nextafter lines take the
    // doubles just above and just below multiples of 0.005, where a digit routine that rounds
    // twice would go wrong.
    v.push_back(k / 1000.0);
    v.push_back(k / 8.0);
    v.push_back(k / 1024.0);
    v.push_back(std::nextafter(k / 200.0, 1e9));
    v.push_back(std::nextafter(k / 200.0, -1e9));
  }
  // Heads as a run gives them, and any bit pattern.
  std::mt19937_64 gen(20261224);
  std::uniform_real_distribution<double> head(-60.0, 3.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int k = 0; k < 30000; ++k) {
    v.push_back(head(gen));
    v.push_back(head(gen) * std::pow(10.0, exponent(gen)));
    const uint64_t bits = gen();
    double d;
    static_assert(sizeof d == sizeof bits);
    // Copying the bytes gives the double with exactly these bits, so NaNs, infinities and
    // subnormals can turn up as well.
    std::memcpy(&d, &bits, sizeof d);
    v.push_back(d);
  }
  return v;
}

}  // namespace

TEST(FixedText, MatchesPrintfOverALargeTableOfValues) {
  const std::vector<double> values = tableOfValues();
  struct Format {
    int width, decimals;
  };
  // The tables' formats first (6:2 printer, 7:3 console), then others.
  const Format formats[] = {{6, 2}, {7, 3}, {0, 0}, {1, 1}, {12, 4}, {0, 6}, {25, 15}, {3, 20}};
  size_t compared = 0;
  for (const Format& f : formats) {
    for (double r : values) {
      const std::string want = printfText(r, f.width, f.decimals);
      const std::string got = percola::results::fixedText(r, f.width, f.decimals);
      // ASSERT stops at the first mismatch instead of printing up to a million; hexfloat shows the
      // exact double to reproduce it.
      ASSERT_EQ(got, want) << "value " << std::hexfloat << r << " width " << f.width << " decimals " << f.decimals;
      // Starting from a non-empty string shows that the old text is kept and not counted towards
      // the width.
      std::string appended = "x";
      percola::results::appendFixedText(appended, r, f.width, f.decimals);
      ASSERT_EQ(appended, "x" + want);
      ++compared;
    }
  }
  // The table has 40 + 16001 * 5 + 30000 * 3 = 170045 values, times 8 formats 1360360 comparisons;
  // the floor notices a table that has lost most of its values.
  EXPECT_GT(compared, 500000u);
}

TEST(FixedText, NegativeZeroAndRoundedNegatives) {
  struct Case {
    double r;
    int width, decimals;
    const char* text;
  };
  // Exact ties go to the even digit: 0.125 gives 0.12, 0.375 gives 0.38 and 2.5 gives 2. A text
  // longer than its width is never cut, as 1e20 shows.
  const Case cases[] = {{-0.0, 6, 2, "  0.00"},   {0.0, 0, 0, "0"},         {-0.001, 6, 2, " -0.00"},
                        {-0.004, 7, 3, " -0.004"}, {-0.0004, 7, 3, " -0.000"}, {0.125, 0, 2, "0.12"},
                        {0.375, 0, 2, "0.38"},     {2.5, 0, 0, "2"},           {-3.5, 0, 0, "-4"},
                        {1e20, 6, 2, "100000000000000000000.00"}};
  for (const Case& c : cases) EXPECT_EQ(percola::results::fixedText(c.r, c.width, c.decimals), c.text) << c.r;
}
