// The cumulative volume of a run against elapsed time.
#pragma once

#include <optional>
#include <vector>

#include "percola/solver/solver.h"

namespace percola::results {

// One point per finished step: the elapsed seconds at its end and the
// volume taken up by then.
struct VolumeCurve {
  std::vector<double> elapsedSeconds;
  std::vector<double> volume;
};

// The faithful run's volume after every finished step, as a curve.
VolumeCurve volumeCurve(const std::vector<percola::VolumePoint>& points);

// Linearly interpolated between step times, from (0, 0) before the first
// step; nullopt before 0 and after the run's end (the last step's time is
// inside).
std::optional<double> volumeAt(const VolumeCurve& curve, double seconds);

}  // namespace percola::results
