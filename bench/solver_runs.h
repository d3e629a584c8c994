// The runs the solver benchmarks time, by number. Internal to each file that
// includes it: the floor's counting copy of the solver sees its own
// SolverInputs under this name.
#pragma once

#include <cstdint>

#include "percola/solver/solver.h"

namespace {

// Runs 178, 600 and 1800: the default soil over that many steps, the
// defaults themselves for 178, else four equal periods of 60 s steps.
// kClayRun: a clay-like soil that never reaches a fixed point, 1800 steps of
// 60 s.
constexpr int kClayRun = -1800;

[[maybe_unused]] percola::SolverInputs inputsOfRun(int run) {
  percola::SolverInputs in;
  if (run == kClayRun) {
    in.thetaInitial = 0.25;
    in.thetaSat = 0.50;
    in.thetaRes = 0.10;
    in.condSat = 1e-7;
    in.headScale = -1.0;
    in.shapeN = 2.2;
    in.periodStep = {60, 60, 60, 60};
    in.periodMinutes = {450, 450, 450, 450};
  } else if (run != 178) {
    const auto minutes = static_cast<int16_t>(run / 4);
    in.periodStep = {60, 60, 60, 60};
    in.periodMinutes = {minutes, minutes, minutes, minutes};
  }
  return in;
}

[[maybe_unused]] int stepsOfRun(int run) { return run < 0 ? -run : run; }

}  // namespace
