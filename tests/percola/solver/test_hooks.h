// Hooks for the solver tests: record what the solver writes and shows. A
// run-time error comes out of the step functions as a RunFailure.
#pragma once

#include <string>
#include <string_view>

#include "percola/solver/solver.h"

namespace solver_test {

using Stop = percola::RunFailure;

struct Recorder {
  int dataErrors = 0;
  int16_t printOption = 0;
  std::string screen;
  std::string printer;
};

inline void attach(percola::Solver& s, Recorder& r) {
  s.hooks.screenText = [&r](std::string_view t) { r.screen.append(t); };
  s.hooks.printerText = [&r](std::string_view t) { r.printer.append(t); };
  s.hooks.printOption = [&r] { return r.printOption; };
  s.hooks.showDataError = [&r] { ++r.dataErrors; };
}

// A solver with the default inputs, prepared, hooks attached.
inline void prepareDefault(percola::Solver& s, Recorder& r) {
  attach(s, r);
  percola::prepareSolver(s);
}

}  // namespace solver_test
