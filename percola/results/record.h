// Everything the outputs of one run are made from, gathered while it runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "percola/conservative/conservative.h"
#include "percola/model/model.h"
#include "percola/results/curve.h"
#include "percola/solver/solver.h"

namespace percola::results {

struct StepRecord {
  int32_t step = 0;
  int32_t timeStep = 0;           // s
  int64_t elapsedSeconds = 0;     // at the end of the step
  double volume = 0;              // the volume line's value (m3)
  double maxDiffusionNumber = 0;  // of the step's sweep
};

// A state whose grid table the interactive program prints: the initial one
// (step 0), step 1 and the last step of each period, each once.
struct FieldState {
  int32_t step = 0;
  int64_t elapsedSeconds = 0;
  percola::HeadGrid head;
};

struct RunRecord {
  // The scheme that made the record. The faithful one fills the members up
  // to wallSeconds below; the conservative one its inputs and result (with
  // warnings, interrupted and wallSeconds).
  model::Scheme scheme = model::Scheme::Faithful;
  percola::SolverInputs inputs;
  double headInitial = 0;  // the head of the soil at the start
  std::array<int16_t, 4> periodSteps{};
  int32_t totalSteps = 0;
  std::vector<StepRecord> steps;
  std::vector<FieldState> states;
  percola::HeadGrid lastHead;  // at the end of the last finished step (the initial state before one)
  std::string printer;         // what the interactive run prints with print option 2
  std::vector<int32_t> dataErrors;  // the step of each data-error notice (0: before the first)
  std::optional<percola::RunFailure> failure;
  bool interrupted = false;  // stopped from outside (Ctrl-C)
  std::vector<std::string> warnings;
  double wallSeconds = 0;

  conservative::Inputs conservativeInputs;
  conservative::Result conservative;
};

// The volume curve of the record's finished steps.
VolumeCurve volumeCurve(const RunRecord& r);

}  // namespace percola::results
