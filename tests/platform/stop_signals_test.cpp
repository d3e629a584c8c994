/*
 * Raises real signals in the test process and checks how the guard's flags follow them. The flags
 * are read through static calls, so they are shared by successive guards and a new guard must
 * clear them. The test's own handler is installed before the first guard, so that its return can
 * be seen afterwards.
 */
#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The type the language lets a signal handler write.
volatile std::sig_atomic_t g_before = 0;
void beforeHandler(int sig) { g_before = sig; }

// The guard's flags over a sequence of signals, and the handler that was
// there before back once it ends.
TEST(StopSignals, FirstStopsSecondAbortsAndTheOldHandlerComesBack) {
  struct sigaction mine {}, oldInt {}, oldTerm {};
  mine.sa_handler = beforeHandler;
  sigemptyset(&mine.sa_mask);
  // The previous actions are kept and put back at the end, so later tests in this process are
  // unaffected.
  sigaction(SIGINT, &mine, &oldInt);
  sigaction(SIGTERM, &mine, &oldTerm);
  {
    pc::StopSignals guard;
    EXPECT_FALSE(pc::StopSignals::stop().load());
    EXPECT_EQ(pc::StopSignals::signal(), 0);
    // raise returns after the handler has run, so the flags can be checked at once.
    std::raise(SIGTERM);
    EXPECT_TRUE(pc::StopSignals::stop().load());
    EXPECT_FALSE(pc::StopSignals::abort().load());
    EXPECT_EQ(pc::StopSignals::signal(), SIGTERM);
    std::raise(SIGINT);
    EXPECT_TRUE(pc::StopSignals::abort().load());
    EXPECT_EQ(pc::StopSignals::signal(), SIGINT);
    EXPECT_EQ(g_before, 0) << "the guard's handler, not the old one";
  }
  {
    pc::StopSignals again;  // a new guard starts clear
    EXPECT_FALSE(pc::StopSignals::stop().load());
    EXPECT_FALSE(pc::StopSignals::abort().load());
    EXPECT_EQ(pc::StopSignals::signal(), 0);
  }
  std::raise(SIGINT);
  EXPECT_EQ(g_before, SIGINT);
  std::raise(SIGTERM);
  EXPECT_EQ(g_before, SIGTERM);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

}  // namespace
