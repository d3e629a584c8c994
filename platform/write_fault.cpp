// The full-disk seam: a byte budget shared by every writer of the project.
#include "platform/write_fault.h"

#include <atomic>

namespace pc {

namespace {
std::atomic<int64_t> g_budget{-1};  // -1: no failure set
std::atomic<int> g_error{ENOSPC};
std::atomic<int> g_failures{-1};  // failing calls still to come; -1: no end
std::atomic<int> g_killStep{-1};   // -1: no kill set
std::atomic<int> g_stepsTaken{0};
}  // namespace

void failWritesAfter(int64_t bytes, int err, int failures) {
  g_error = err;
  g_failures = failures;
  g_budget = bytes < 0 ? 0 : bytes;
}

void stopFailingWrites() { g_budget = -1; }

void killAtCommitStep(int step) {
  g_stepsTaken = 0;
  g_killStep = step;
}

bool commitStepReached() {
  const int at = g_killStep.load();
  return at >= 0 && g_stepsTaken++ == at;
}

size_t writeAllowance(size_t n, int& err) {
  const int64_t left = g_budget.load();
  if (left < 0) return n;
  if (left == 0) {
    err = g_error.load();
    if (g_failures > 0 && --g_failures == 0) g_budget = -1;
    return 0;
  }
  return static_cast<uint64_t>(left) < n ? static_cast<size_t>(left) : n;
}

void wroteBytes(size_t n) {
  int64_t left = g_budget.load();
  while (left > 0) {
    const int64_t next = static_cast<int64_t>(n) >= left ? 0 : left - static_cast<int64_t>(n);
    if (g_budget.compare_exchange_weak(left, next)) break;
  }
}

}  // namespace pc
