// The text outputs of one run: volumes.csv and summary.json.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "percola/results/record.h"

namespace percola::results {

// Above this the explicit scheme is no longer stable.
constexpr double kStableDiffusionNumber = 0.5;

// The first step whose diffusion number exceeds kStableDiffusionNumber.
std::optional<int32_t> firstUnstableStep(const RunRecord& r);

// How far the run's steps were from the explicit scheme's stability: the
// steps whose diffusion number exceeds kStableDiffusionNumber, and the
// largest number of any step with its step (0 and 0 with no step run).
struct Stability {
  int unstableSteps = 0;
  double maxDiffusionNumber = 0;
  int32_t maxStep = 0;
};
Stability stability(const RunRecord& r);

// Warnings about the results themselves: a front that reached the edge of
// the grid, unstable steps (how many, and the largest diffusion number).
std::vector<std::string> resultWarnings(const RunRecord& r);

// Header step,time_step_s,elapsed_s,volume_m3,max_diffusion_number; a row a step.
std::string volumesCsv(const RunRecord& r);

// The summary of the run (inputs, schedule, volume, notices, error,
// warnings, front, stability, wall time) as JSON.
std::string summaryJson(const RunRecord& r);

}  // namespace percola::results
