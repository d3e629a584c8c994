// The points of a sweep: a grid over lists of values, or a Latin hypercube
// over ranges. Knows nothing of the inputs' meaning; values are plain doubles.
#pragma once

#include <cstdint>
#include <vector>

namespace percola::sweeps {

// from..to in count points, evenly spaced, or evenly in log(value) with log.
struct Range {
  double from = 0;
  double to = 0;
  int count = 0;
  bool log = false;
};

// The count values of a range; the first is from and the last is to exactly.
// A count of 1 gives from alone.
std::vector<double> rangeValues(const Range& range);

// The number of points of a grid over these axes' value counts; 0 when any
// axis is empty, -1 when the product passes limit.
int64_t gridSize(const std::vector<std::vector<double>>& axes, int64_t limit);

// Every combination of one value per axis, the last axis changing fastest.
// Point p holds axes.size() values, axis a's value at index a.
std::vector<std::vector<double>> gridPoints(const std::vector<std::vector<double>>& axes);

// samples points of a Latin hypercube over the ranges (count unused): each
// range's interval (its logarithm's with log) is cut into samples equal
// strata, and every stratum of every range holds exactly one point, at a
// uniformly drawn place inside it. The same seed gives the same points on
// every machine (a 64-bit Mersenne twister and our own conversions).
std::vector<std::vector<double>> lhsPoints(const std::vector<Range>& ranges, int samples, uint64_t seed);

}  // namespace percola::sweeps
