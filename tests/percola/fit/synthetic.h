// Synthetic measured curves made by the solver, for the fit's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "percola/fit/model.h"

namespace percola::fit::testing {

// A short steady run: 30-s steps for `minutes`, read every 30 s.
inline FitSetup shortRun(int minutes = 5) {
  FitSetup setup;
  setup.base.periodStep = {30, 30, 30, 30};
  setup.base.periodMinutes = {static_cast<int16_t>(minutes), 0, 0, 0};
  for (int t = 30; t <= minutes * 60; t += 30) {
    setup.data.seconds.push_back(t);
    setup.data.line.push_back(0);
  }
  setup.data.volume.assign(setup.data.seconds.size(), 0.0);
  return setup;
}

// Fills the measured volumes with the solver's curve for `truth`, times
// (1 + noise · z), z standard normal from a fixed seed (Box–Muller over
// mt19937_64, whose sequence the standard fixes).
inline bool measure(FitSetup& setup, const SolverInputs& truth, double noise, uint64_t seed) {
  const ModelValues v = evaluateModel(setup, truth);
  if (v.status != ModelStatus::ok) return false;
  std::mt19937_64 random(seed);
  auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
  for (std::size_t i = 0; i < v.volume.size(); ++i) {
    const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
    setup.data.volume[i] = v.volume[i] * (1 + noise * z);
  }
  return true;
}

}  // namespace percola::fit::testing
