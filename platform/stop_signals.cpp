/*
 * Turns SIGINT and SIGTERM into flags for callers to read, kept at file level because a signal
 * handler is given no object.
 */
#include "platform/stop_signals.h"

#include <csignal>

namespace pc {

namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_abort{false};
volatile std::sig_atomic_t g_signal = 0;

extern "C" void onStopSignal(int sig) {
  // Tested before g_stop is set, so the first signal leaves g_abort clear.
  if (g_stop.load()) g_abort.store(true);
  g_stop.store(true);
  g_signal = sig;
}

}  // namespace

struct StopSignals::Saved {
  struct sigaction oldInt {}, oldTerm {};
};

StopSignals::StopSignals() : saved_(new Saved) {
  // Cleared before the handlers go in, so a signal arriving meanwhile is not wiped out.
  g_stop.store(false);
  g_abort.store(false);
  g_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &saved_->oldInt);
  sigaction(SIGTERM, &sa, &saved_->oldTerm);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &saved_->oldInt, nullptr);
  sigaction(SIGTERM, &saved_->oldTerm, nullptr);
  delete saved_;
}

std::atomic<bool>& StopSignals::stop() { return g_stop; }

std::atomic<bool>& StopSignals::abort() { return g_abort; }

int StopSignals::signal() { return g_signal; }

}  // namespace pc
