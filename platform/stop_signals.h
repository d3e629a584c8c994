// The one guard of the project's commands against SIGINT (Ctrl-C) and
// SIGTERM: while one is alive, the first signal asks the work to stop (start
// nothing new, finish what is under way), a second one asks it to abort what
// is in flight too. The handlers that were there before come back when the
// guard ends. Each new guard starts with every flag clear; one at a time.
#pragma once

#include <atomic>

namespace pc {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set by the first signal: start no further work.
  static std::atomic<bool>& stop();
  // Set by the second: end the work in flight too.
  static std::atomic<bool>& abort();
  // The last signal received (SIGINT, SIGTERM), 0 for none: a command's exit
  // status is 128 + it.
  static int signal();

 private:
  struct Saved;
  Saved* saved_;
};

}  // namespace pc
