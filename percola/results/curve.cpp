/*
 * Builds volume curves from solver points or a stored run record and reads a volume off them at a
 * given time. Both builders fill two parallel vectors, which volumeAt searches by bisection, so
 * the times must be in ascending order.
 */
#include "percola/results/curve.h"
#include "percola/results/record.h"

#include <algorithm>
#include <cmath>

namespace percola::results {

VolumeCurve volumeCurve(const std::vector<percola::VolumePoint>& points) {
  VolumeCurve c;
  c.elapsedSeconds.reserve(points.size());
  c.volume.reserve(points.size());
  for (const percola::VolumePoint& p : points) {
    c.elapsedSeconds.push_back(p.elapsedSeconds);
    c.volume.push_back(p.volume);
  }
  return c;
}

std::optional<double> volumeAt(const VolumeCurve& curve, double seconds) {
  if (std::isnan(seconds) || seconds < 0) return std::nullopt;
  const std::vector<double>& t = curve.elapsedSeconds;
  const size_t n = std::min(t.size(), curve.volume.size());
  // Before the first point the curve starts at (0, 0), even when it has no points.
  if (seconds == 0 && (n == 0 || t[0] > 0)) return 0.0;
  const auto end = t.begin() + static_cast<std::ptrdiff_t>(n);
  const auto it = std::lower_bound(t.begin(), end, seconds);
  if (it == end) return std::nullopt;
  const size_t k = static_cast<size_t>(it - t.begin());
  if (t[k] == seconds) return curve.volume[k];
  const double t0 = k == 0 ? 0.0 : t[k - 1];
  const double v0 = k == 0 ? 0.0 : curve.volume[k - 1];
  const double t1 = t[k], v1 = curve.volume[k];
  if (t1 <= t0) return v1;
  // With points (10, 2) and (20, 6), 15 s gives 2 + 4 * 0.5 = 4, and 5 s gives 1, measured from
  // (0, 0).
  return v0 + (v1 - v0) * ((seconds - t0) / (t1 - t0));
}

VolumeCurve volumeCurve(const RunRecord& r) {
  VolumeCurve c;
  if (r.scheme == model::Scheme::Conservative) {
    // The outputs after t = 0: the curve starts from (0, 0) on its own.
    for (const conservative::Output& o : r.conservative.outputs) {
      if (o.time <= 0) continue;
      c.elapsedSeconds.push_back(o.time);
      c.volume.push_back(o.pitInflow);
    }
    return c;
  }
  for (const StepRecord& s : r.steps) {
    c.elapsedSeconds.push_back(static_cast<double>(s.elapsedSeconds));
    c.volume.push_back(s.volume);
  }
  return c;
}

}  // namespace percola::results
