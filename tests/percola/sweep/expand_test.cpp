/*
 * Checks how ranges and lists of values become the points of a sweep: evenly or logarithmically
 * spaced values, the full product of several axes, and seeded Latin hypercube samples. A range is
 * written as its two ends, a count and whether it is logarithmic. The sampling tests leave that
 * count at 0, because the number of samples is passed to lhsPoints. To test coverage, sampled
 * values are mapped back to the slice they came from and the distinct slices are counted.
 */
#include "percola/sweep/expand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace percola::sweeps {
namespace {

TEST(RangeValues, EndsExactAndSpacing) {
  const auto linear = rangeValues({0.1, 0.4, 4, false});
  ASSERT_EQ(linear.size(), 4u);
  // The ends must be the very numbers given, while inner values are computed and may be off by
  // rounding.
  EXPECT_EQ(linear.front(), 0.1);
  EXPECT_EQ(linear.back(), 0.4);
  EXPECT_NEAR(linear[1], 0.2, 1e-15);
  EXPECT_NEAR(linear[2], 0.3, 1e-15);

  const auto log = rangeValues({1e-6, 1e-3, 4, true});
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log.front(), 1e-6);
  EXPECT_EQ(log.back(), 1e-3);
  // Equal ratios between neighbours: one decade each.
  for (size_t k = 1; k < log.size(); ++k) EXPECT_NEAR(log[k] / log[k - 1], 10.0, 1e-12);

  // A count of 1 gives the start alone, with no step to divide by, and 0 gives nothing.
  EXPECT_EQ(rangeValues({5, 9, 1, false}), std::vector<double>{5});
  EXPECT_TRUE(rangeValues({5, 9, 0, false}).empty());
}

TEST(GridPoints, CartesianProductLastAxisFastest) {
  const std::vector<std::vector<double>> axes{{1, 2}, {10, 20, 30}, {100, 200}};
  const auto points = gridPoints(axes);
  ASSERT_EQ(points.size(), 12u);
  EXPECT_EQ(gridSize(axes, 1000), 12);
  EXPECT_EQ(points[0], (std::vector<double>{1, 10, 100}));
  EXPECT_EQ(points[1], (std::vector<double>{1, 10, 200}));
  EXPECT_EQ(points[2], (std::vector<double>{1, 20, 100}));
  // Each value of the first axis covers 3 x 2 = 6 points, so its second value starts at index 6.
  EXPECT_EQ(points[6], (std::vector<double>{2, 10, 100}));
  EXPECT_EQ(points[11], (std::vector<double>{2, 30, 200}));
  std::set<std::vector<double>> distinct(points.begin(), points.end());
  EXPECT_EQ(distinct.size(), 12u);
}

TEST(GridPoints, SizeLimitAndEmptyAxis) {
  const std::vector<std::vector<double>> big(7, std::vector<double>(10, 1.0));
  // 10^7 points exceed the limit and give -1; the 10^6 below equal it and are still allowed.
  EXPECT_EQ(gridSize(big, 1000000), -1);
  EXPECT_EQ(gridSize(std::vector<std::vector<double>>(6, std::vector<double>(10, 1.0)), 1000000), 1000000);
  // An empty axis makes the product 0, which is distinct from the -1 for too many.
  EXPECT_EQ(gridSize({{1, 2}, {}}, 100), 0);
  EXPECT_TRUE(gridPoints({{1, 2}, {}}).empty());
}

// Which of n strata of [from, to] (of its logarithm with log) v falls in.
int stratum(const Range& r, double v, int n) {
  const double lo = r.log ? std::log(r.from) : r.from, hi = r.log ? std::log(r.to) : r.to;
  const double x = r.log ? std::log(v) : v;
  // A value at the upper end would land in stratum n, so it is counted in the last one: 0.5 in
  // [0.3, 0.5] with n = 7 gives 7, cut to 6.
  return std::min(n - 1, static_cast<int>((x - lo) / (hi - lo) * n));
}

TEST(LhsPoints, EveryStratumOnceWithinBounds) {
  const std::vector<Range> ranges{{1e-6, 1e-4, 0, true}, {0.3, 0.5, 0, false}, {0, 255, 0, false}};
  for (int n : {1, 7, 200}) {
    const auto points = lhsPoints(ranges, n, 42);
    ASSERT_EQ(points.size(), static_cast<size_t>(n));
    for (size_t a = 0; a < ranges.size(); ++a) {
      std::set<int> hit;
      for (const auto& p : points) {
        EXPECT_GE(p[a], std::fmin(ranges[a].from, ranges[a].to));
        EXPECT_LE(p[a], std::fmax(ranges[a].from, ranges[a].to));
        hit.insert(stratum(ranges[a], p[a], n));
      }
      // n points that hit n different strata leave none empty and none used twice.
      EXPECT_EQ(hit.size(), static_cast<size_t>(n)) << "axis " << a << " with " << n << " samples";
    }
  }
}

TEST(LhsPoints, SeedReproduces) {
  const std::vector<Range> ranges{{1, 2, 0, false}, {1e-3, 1, 0, true}};
  const auto a = lhsPoints(ranges, 50, 7);
  EXPECT_EQ(a, lhsPoints(ranges, 50, 7));
  EXPECT_NE(a, lhsPoints(ranges, 50, 8));
  // The strata are shuffled, not in order along the first axis.
  bool ordered = true;
  for (size_t k = 1; k < a.size(); ++k) ordered = ordered && a[k][0] > a[k - 1][0];
  EXPECT_FALSE(ordered);
  // The same on every machine and library: seed 1, pinned.
  const auto pinned = lhsPoints({{0, 1, 0, false}, {1e-6, 1e-4, 0, true}}, 3, 1);
  // Compared exactly, so a change to the generator or to the order of its draws shows here. On the
  // first axis the values fall in thirds 1, 0 and 2.
  const std::vector<std::vector<double>> expected{{0.4837383012815127, 5.203353841509219e-06},
                                                  {0.007008076138909007, 5.166916372527065e-05},
                                                  {0.7836327045943065, 2.6514746473639578e-06}};
  EXPECT_EQ(pinned, expected);
}

}  // namespace
}  // namespace percola::sweeps
