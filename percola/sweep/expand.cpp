/*
 * Turns ranges and axes of values into lists of points, where a point holds one double per axis.
 * rangeValues makes the values of one axis, gridSize multiplies the axis lengths and gridPoints
 * steps through the combinations, while lhsPoints goes straight from ranges to random points. The
 * functions share no state: the random generator lives inside a single lhsPoints call.
 */
#include "percola/sweep/expand.h"

#include <cmath>
#include <random>

namespace percola::sweeps {

std::vector<double> rangeValues(const Range& range) {
  std::vector<double> values;
  if (range.count <= 0) return values;
  values.reserve(static_cast<size_t>(range.count));
  if (range.count == 1) {
    values.push_back(range.from);
    return values;
  }
  const double last = range.count - 1;
  // Equal steps in the logarithm need both ends above 0: 1 to 100 in 3 points gives 1, 10, 100.
  if (range.log) {
    const double a = std::log(range.from), b = std::log(range.to);
    for (int k = 0; k < range.count; ++k) values.push_back(std::exp(a + (b - a) * (k / last)));
  } else {
    for (int k = 0; k < range.count; ++k) values.push_back(range.from + (range.to - range.from) * (k / last));
  }
  // The ends as written, whatever the rounding of the steps.
  values.front() = range.from;
  values.back() = range.to;
  return values;
}

int64_t gridSize(const std::vector<std::vector<double>>& axes, int64_t limit) {
  int64_t size = 1;
  for (const auto& axis : axes) {
    const auto n = static_cast<int64_t>(axis.size());
    if (n == 0) return 0;
    // Dividing first keeps the product from overflowing: with limit 100 and size 30, an axis of 4
    // values is refused (30 > 25) and one of 3 passes (30 <= 33).
    if (size > limit / n) return -1;
    size *= n;
  }
  return size;
}

std::vector<std::vector<double>> gridPoints(const std::vector<std::vector<double>>& axes) {
  std::vector<std::vector<double>> points;
  const int64_t size = gridSize(axes, INT64_MAX);
  // Without axes gridSize gives 1, the empty product, so that case is caught here.
  if (axes.empty() || size <= 0) return points;
  points.reserve(static_cast<size_t>(size));
  std::vector<size_t> at(axes.size(), 0);
  for (int64_t p = 0; p < size; ++p) {
    std::vector<double> point(axes.size());
    for (size_t a = 0; a < axes.size(); ++a) point[a] = axes[a][at[a]];
    points.push_back(std::move(point));
    // Odometer: the last axis turns fastest.
    for (size_t a = axes.size(); a-- > 0;) {
      if (++at[a] < axes[a].size()) break;
      at[a] = 0;
    }
  }
  return points;
}

namespace {

// A double in [0, 1) from the top 53 bits.
double unitReal(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1p-53; }

// A uniform integer in [0, n), without modulo bias.
uint64_t below(std::mt19937_64& rng, uint64_t n) {
  // limit is a multiple of n, so the draws kept below it hit each remainder equally often. n must
  // not be 0.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t x;
  do x = rng();
  while (x >= limit);
  return x % n;
}

}  // namespace

std::vector<std::vector<double>> lhsPoints(const std::vector<Range>& ranges, int samples, uint64_t seed) {
  std::vector<std::vector<double>> points;
  if (samples <= 0) return points;
  points.assign(static_cast<size_t>(samples), std::vector<double>(ranges.size()));
  std::mt19937_64 rng(seed);
  const auto n = static_cast<size_t>(samples);
  std::vector<size_t> strata(n);
  for (size_t a = 0; a < ranges.size(); ++a) {
    const Range& range = ranges[a];
    for (size_t k = 0; k < n; ++k) strata[k] = k;
    // Fisher-Yates: point k falls in stratum strata[k].
    for (size_t k = n - 1; k > 0; --k) std::swap(strata[k], strata[below(rng, k + 1)]);
    const double lo = range.log ? std::log(range.from) : range.from;
    const double hi = range.log ? std::log(range.to) : range.to;
    for (size_t k = 0; k < n; ++k) {
      // With 4 samples, stratum 2 gives u from 0.5 up to 0.75.
      const double u = (static_cast<double>(strata[k]) + unitReal(rng)) / static_cast<double>(n);
      double v = lo + (hi - lo) * u;
      if (range.log) v = std::exp(v);
      // Never outside the range, whatever the last bit of exp does.
      const double low = std::fmin(range.from, range.to), high = std::fmax(range.from, range.to);
      // The bounds are ordered first because from may be larger than to.
      points[k][a] = std::fmin(std::fmax(v, low), high);
    }
  }
  return points;
}

}  // namespace percola::sweeps
