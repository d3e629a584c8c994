// The library entry run(): the same run as runInfiltration, failures
// returned instead of ending the process, a stop between steps, and runs in
// threads side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "percola/solver/solver.h"

namespace {

using percola::RunResult;
using percola::Solver;
using percola::SolverHooks;
using percola::SolverInputs;

// Gathers what the hooks of one run report. It must outlive the run, because the hooks write into
// it by reference and the solver gets the stop flag as a pointer.
struct Observed {
  int prepared = 0;
  int dataErrors = 0;
  int stopAfter = -1;  // steps; -1 never
  std::atomic<bool> stop{false};
  std::vector<double> volumes;
  std::vector<double> diffusion;
  std::vector<int64_t> elapsed;
  std::vector<std::pair<double, double>> progress;
  std::string screen;
};

SolverHooks observerOf(Observed& o) {
  SolverHooks h;
  h.stop = &o.stop;
  h.prepared = [&o](const Solver&) { ++o.prepared; };
  h.reportStep = [&o](const Solver& s) {
    o.volumes.push_back(s.volumeConsumed);
    o.diffusion.push_back(s.maxDiffusionNumber);
    o.elapsed.push_back(s.elapsedSeconds);
    // The request is made from within the report of step stopAfter, and the run ends once that
    // step is done. A value of 0 acts as 1, since the first report comes with the first step.
    if (o.stopAfter >= 0 && static_cast<int>(o.volumes.size()) >= o.stopAfter) o.stop = true;
  };
  h.progress = [&o](double done, double total) { o.progress.emplace_back(done, total); };
  h.screenText = [&o](std::string_view t) { o.screen.append(t); };
  h.showDataError = [&o] { ++o.dataErrors; };
  return h;
}

// 2 minutes at 60 s are 2 steps, so the four periods make 8 steps and 480 s.
SolverInputs shortRun() {
  SolverInputs in;
  in.periodStep = {60, 60, 60, 60};
  in.periodMinutes = {2, 2, 2, 2};  // 2 steps a period
  return in;
}

// Both ways must do the same arithmetic, so volumes and heads are compared for exact equality, not
// within a tolerance. The reference has to call prepareSolver before runInfiltration; run() does
// the preparing itself.
TEST(Entry, SameRunAsTheStepFunctions) {
  const SolverInputs in = shortRun();
  auto reference = std::make_unique<Solver>();
  reference->inputs = in;
  std::vector<double> refVolumes;
  SolverHooks refHooks;
  refHooks.reportStep = [&refVolumes](const Solver& s) { refVolumes.push_back(s.volumeConsumed); };
  reference->hooks = &refHooks;
  percola::prepareSolver(*reference);
  percola::runInfiltration(*reference);

  auto s = std::make_unique<Solver>();
  Observed o;
  const RunResult r = percola::run(*s, in, observerOf(o));
  EXPECT_FALSE(r.failure);
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(o.prepared, 1);
  EXPECT_EQ(r.totalSteps, 8);
  EXPECT_EQ(r.stepsRun, 8);
  EXPECT_EQ(r.elapsedSeconds, 8 * 60);
  ASSERT_EQ(o.volumes.size(), refVolumes.size());
  for (size_t k = 0; k < refVolumes.size(); ++k) EXPECT_EQ(o.volumes[k], refVolumes[k]) << "step " << k + 1;
  EXPECT_EQ(r.finalVolume, refVolumes.back());
  // The result keeps every step's volume line with its time; the progress
  // counts the steps of the schedule.
  ASSERT_EQ(r.volumes.size(), refVolumes.size());
  ASSERT_EQ(o.progress.size(), refVolumes.size());
  for (size_t k = 0; k < refVolumes.size(); ++k) {
    EXPECT_EQ(r.volumes[k].volume, refVolumes[k]) << "step " << k + 1;
    EXPECT_EQ(r.volumes[k].elapsedSeconds, static_cast<double>(o.elapsed[k])) << "step " << k + 1;
    EXPECT_EQ(o.progress[k], (std::pair<double, double>(static_cast<double>(k + 1), 8.0))) << "step " << k + 1;
  }
  // The clock has already moved on when a step is reported: the first report shows 60 s, not 0.
  EXPECT_EQ(o.elapsed.front(), 60);
  for (double d : o.diffusion) {
    EXPECT_GT(d, 0.0);
    EXPECT_TRUE(std::isfinite(d));
  }
  for (int k = 0; k < 64; ++k) EXPECT_EQ(s->head.cells[k], reference->head.cells[k]);
}

// Both inputs fail before the first step, one in the preparation and one in the schedule, so the
// failure carries step 0 and no step counts as run.
TEST(Entry, FailuresAreReturnedWithTheirStep) {
  struct Case {
    const char* name;
    SolverInputs in;
    int code;
    int32_t step;
  };
  std::vector<Case> cases;
  {
    SolverInputs in = shortRun();
    in.shapeN = 0;  // 1 - 2/n: a division by zero while preparing
    cases.push_back({"shapeN 0", in, percola::solver_rte::DivisionByZero, 0});
  }
  {
    SolverInputs in = shortRun();
    in.periodStep[2] = 0;  // minutes / 0 in the schedule
    cases.push_back({"period step 0", in, percola::solver_rte::DivisionByZero, 0});
  }
  for (const Case& c : cases) {
    auto s = std::make_unique<Solver>();
    Observed o;
    const RunResult r = percola::run(*s, c.in, observerOf(o));
    ASSERT_TRUE(r.failure) << c.name;
    EXPECT_EQ(r.failure->code, c.code) << c.name;
    EXPECT_EQ(r.failure->step, c.step) << c.name;
    EXPECT_FALSE(r.failure->message.empty()) << c.name;
    EXPECT_EQ(r.stepsRun, 0) << c.name;
  }
}

// The third of the 8 steps is finished and its volume kept, and a requested stop is told apart
// from a failure.
TEST(Entry, StopRequestedEndsAfterTheStep) {
  auto s = std::make_unique<Solver>();
  Observed o;
  o.stopAfter = 3;
  const RunResult r = percola::run(*s, shortRun(), observerOf(o));
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.failure);
  EXPECT_EQ(r.stepsRun, 3);
  EXPECT_EQ(o.volumes.size(), 3u);
  EXPECT_EQ(r.volumes.size(), 3u);
}

// Each run has its own Solver and Observed, so state shared between solvers could show as a
// thread's volumes differing from those of the same inputs run alone.
TEST(Entry, RunsInThreadsGiveTheSameVolumes) {
  auto once = [](const SolverInputs& in) {
    auto s = std::make_unique<Solver>();
    Observed o;
    percola::run(*s, in, observerOf(o));
    return o.volumes;
  };
  SolverInputs other = shortRun();
  other.condSat = 5e-6;
  const auto a = once(shortRun()), b = once(other);
  std::vector<double> ta, tb;
  std::thread t1([&] { ta = once(shortRun()); });
  std::thread t2([&] { tb = once(other); });
  // Both joins must come before ta and tb are read, since the threads write them.
  t1.join();
  t2.join();
  EXPECT_EQ(ta, a);
  EXPECT_EQ(tb, b);
  // If the two inputs gave equal volumes, results swapped between the threads would go unnoticed.
  EXPECT_NE(a, b);
}

}  // namespace
