// Hooks for the solver tests: record the schedule line and the notices. A
// run-time error comes out of the step functions as a RunFailure.
#pragma once

#include <string>
#include <string_view>

#include "percola/solver/solver.h"

namespace solver_test {

using Stop = percola::RunFailure;

struct Recorder {
  int dataErrors = 0;
  std::string screen;
  percola::SolverHooks hooks;  // the solver reports here; a test may add to them
};

inline void attach(percola::Solver& s, Recorder& r) {
  r.hooks.screenText = [&r](std::string_view t) { r.screen.append(t); };
  r.hooks.showDataError = [&r] { ++r.dataErrors; };
  s.hooks = &r.hooks;
}

// A solver with the default inputs, prepared, hooks attached.
inline void prepareDefault(percola::Solver& s, Recorder& r) {
  attach(s, r);
  percola::prepareSolver(s);
}

}  // namespace solver_test
