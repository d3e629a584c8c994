// The distinct arguments of the exp and log calls of one run (solver_runs.h
// numbers the runs), gathered by a counting copy of the solver built in its
// own namespace beside the one timed.
#pragma once

#include <vector>

struct FloorArguments {
  std::vector<double> exp, log;  // each distinct argument once (by its bits)
};

FloorArguments floorArgumentsOf(int run);
