// Hooks for the solver tests: record what the solver writes and shows, and
// turn a run-time error into an exception the test can catch.
#pragma once

#include <string>
#include <string_view>

#include "percola/solver/solver.h"

namespace solver_test {

struct Stop {
  int code;
  std::string what;
};

struct Recorder {
  int dataErrors = 0;
  int16_t printOption = 0;
  std::string screen;
  std::string printer;
};

inline void attach(percola::Solver& s, Recorder& r) {
  s.hooks.context = &r;
  s.hooks.screenText = [](void* c, std::string_view t) { static_cast<Recorder*>(c)->screen.append(t); };
  s.hooks.printerText = [](void* c, std::string_view t) { static_cast<Recorder*>(c)->printer.append(t); };
  s.hooks.printOption = [](void* c) { return static_cast<Recorder*>(c)->printOption; };
  s.hooks.showDataError = [](void* c) { ++static_cast<Recorder*>(c)->dataErrors; };
  s.hooks.runtimeError = [](void*, int code, std::string_view what) { throw Stop{code, std::string(what)}; };
}

// A solver with the default inputs, prepared, hooks attached.
inline void prepareDefault(percola::Solver& s, Recorder& r) {
  attach(s, r);
  percola::prepareSolver(s);
}

}  // namespace solver_test
