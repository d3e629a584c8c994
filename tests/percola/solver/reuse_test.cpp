// The solver with reuse on against the same solver with reuse off, bit for
// bit: every head of every step, the volumes, the working values, the
// notices (count, step and the state of both grids when each came), the
// console text and the run-time error with its step.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "percola/solver/solver.h"

namespace {

using percola::Solver;
using percola::SolverInputs;

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

uint64_t digest(const percola::HeadGrid& g) {
  uint64_t d = 1469598103934665603ull;
  for (double x : g.cells) d = (d ^ bitsOf(x)) * 1099511628211ull;
  return d;
}

struct Trace {
  Solver* solver = nullptr;
  std::vector<uint64_t> heads;     // after every step, every cell
  std::vector<uint64_t> perStep;   // volume, diffusion number, working values, elapsed
  std::vector<uint64_t> notices;   // step, head and headNew digests of each
  std::string screen;
  percola::RunResult result;
};

percola::SolverHooks tracing(Trace& t) {
  percola::SolverHooks h;
  h.reportStep = [&t](const Solver& s) {
    for (double x : s.head.cells) t.heads.push_back(bitsOf(x));
    for (double x : {s.volumeConsumed, s.maxDiffusionNumber, s.zoneWeight, s.condZ, s.condZSlope, s.cellExcess,
                     s.condX, s.condXSlope, s.capacity, s.headNearSat})
      t.perStep.push_back(bitsOf(x));
    t.perStep.push_back(static_cast<uint64_t>(s.elapsedSeconds));
  };
  h.showDataError = [&t] {
    t.notices.push_back(static_cast<uint64_t>(t.solver->stepNumber));
    t.notices.push_back(digest(t.solver->head));
    t.notices.push_back(digest(t.solver->headNew));
  };
  h.screenText = [&t](std::string_view text) { t.screen.append(text); };
  return h;
}

void runTraced(Solver& s, const SolverInputs& in, Trace& t) {
  t.solver = &s;
  t.result = percola::run(s, in, tracing(t));
}

// The index of the first element that differs, or -1.
long firstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return static_cast<long>(k);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

void expectSameRun(const Trace& ref, const Trace& got) {
  const long h = firstDifference(ref.heads, got.heads);
  EXPECT_EQ(h, -1) << "first differing head: step " << h / (percola::kColumns * percola::kRows) + 1 << ", cell "
                   << h % (percola::kColumns * percola::kRows);
  EXPECT_EQ(firstDifference(ref.perStep, got.perStep), -1) << "volumes or working values";
  EXPECT_EQ(ref.notices.size(), got.notices.size()) << "notice count";
  EXPECT_EQ(firstDifference(ref.notices, got.notices), -1) << "notice order";
  EXPECT_EQ(ref.screen, got.screen);
  EXPECT_EQ(ref.result.stepsRun, got.result.stepsRun);
  EXPECT_EQ(bitsOf(ref.result.finalVolume), bitsOf(got.result.finalVolume));
  ASSERT_EQ(ref.result.failure.has_value(), got.result.failure.has_value());
  if (ref.result.failure) {
    EXPECT_EQ(ref.result.failure->code, got.result.failure->code);
    EXPECT_EQ(ref.result.failure->message, got.result.failure->message);
    EXPECT_EQ(ref.result.failure->step, got.result.failure->step);
  }
}

struct Case {
  const char* name;
  SolverInputs in;
  int notices;      // expected with both paths; -1: any
  int failureCode;  // 0: runs to the end
  int32_t failureStep;
  const char* failureText;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"defaults", {}, 0, 0, 0, ""});
  {
    SolverInputs in;
    in.spacingX = 0.02;
    in.spacingZ = 0.015;
    c.push_back({"spacing 0.02 by 0.015", in, 0, 0, 0, ""});
  }
  {
    SolverInputs in;
    in.periodMinutes = {11, 0, 108, 195};  // the second period has no step
    c.push_back({"a period of zero steps", in, 0, 0, 0, ""});
  }
  for (uint8_t depth : {5, 10, 15}) {
    SolverInputs in;
    in.pondDepth = depth;  // the dry wall's overshot neighbour: 8 notices
    c.push_back({"shallow pond", in, 8, 0, 0, ""});
  }
  for (uint8_t depth : {0, 40}) {
    SolverInputs in;
    in.pondDepth = depth;  // no pond; a pond over the pit's rim, no pit air
    c.push_back({depth == 0 ? "no pond" : "pond deeper than the pit", in, -1, 0, 0, ""});
  }
  {
    SolverInputs in;
    in.spacingZ = 1e-9;  // the first step throws heads far out: (h/hg)^n overflows
    c.push_back({"exponential overflow", in, 0, percola::solver_rte::FloatOverflow, 2, "in exp"});
  }
  {
    SolverInputs in;
    in.condSat = 0.001;  // unstable: the heads grow until the update overflows
    c.push_back({"head overflow", in, 0, percola::solver_rte::FloatOverflow, 20, "in the head update"});
  }
  {
    SolverInputs in;
    in.headScale = 0.3237;
    c.push_back({"positive head scale", in, -1, 0, 0, ""});
  }
  {
    SolverInputs in;
    in.condSat = 2e-5;  // saturates early: the later steps repeat the same sweep
    c.push_back({"a soil that saturates early", in, 0, 0, 0, ""});
  }
  return c;
}

TEST(Reuse, SameRunBitForBitAsTheStraightforwardSolver) {
  uint64_t evaluated = 0, visits = 0, sweeps = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto off = std::make_unique<Solver>();
    off->reuse = false;
    Trace ref;
    runTraced(*off, c.in, ref);
    auto on = std::make_unique<Solver>();
    Trace got;
    runTraced(*on, c.in, got);
    expectSameRun(ref, got);

    // The case does what its name says.
    if (c.notices >= 0) {
      EXPECT_EQ(static_cast<int>(ref.notices.size() / 3), c.notices);
    }
    if (c.failureCode != 0) {
      ASSERT_TRUE(ref.result.failure);
      EXPECT_EQ(ref.result.failure->code, c.failureCode);
      EXPECT_EQ(ref.result.failure->step, c.failureStep);
      EXPECT_NE(ref.result.failure->message.find(c.failureText), std::string::npos);
    } else {
      EXPECT_FALSE(ref.result.failure) << ref.result.failure->message;
      EXPECT_EQ(ref.result.stepsRun, ref.result.totalSteps);
    }
    // The reference path leaves the memo alone; reuse fills it.
    EXPECT_TRUE(off->memo.heads.empty());
    EXPECT_TRUE(off->memo.visits.empty());
    EXPECT_FALSE(on->memo.heads.empty());
    EXPECT_FALSE(on->memo.inSweep);
    evaluated += on->memo.headsEvaluated;
    visits += on->memo.visitsReplayed;
    sweeps += on->memo.sweepsReplayed;
  }
  // The table reaches every kind of reuse.
  EXPECT_GT(evaluated, 0u);
  EXPECT_GT(visits, 0u);
  EXPECT_GT(sweeps, 0u);
}

// One Solver with reuse on runs case after case, beside one with reuse off
// that does the same: what the memo kept from the inputs before never
// reaches the next run.
TEST(Reuse, ASolverRunAgainWithOtherInputs) {
  auto off = std::make_unique<Solver>();
  off->reuse = false;
  auto on = std::make_unique<Solver>();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Trace ref, got;
    runTraced(*off, c.in, ref);
    runTraced(*on, c.in, got);
    expectSameRun(ref, got);
  }
}

// Sweeps from one state of a default run again and again, changing one
// operand of the sweep at a time: the time step, a new head that the edges
// copy, the volume and the weight it starts with (the weight is set anew
// before any cell uses it). Reuse on replays the
// repeated sweeps and still matches reuse off after every one.
TEST(Reuse, RepeatedSweepsFromOneState) {
  auto base = std::make_unique<Solver>();
  base->reuse = false;
  percola::prepareSolver(*base);
  percola::computeSchedule(*base);
  for (base->stepNumber = 1; base->stepNumber < 38; ++base->stepNumber) {
    percola::chooseTimeStep(*base);
    percola::sweep(*base);
    percola::acceptNewHeads(*base);
    base->volumeConsumed = 0;
  }
  percola::chooseTimeStep(*base);

  struct Variant {
    const char* name;
    void (*change)(Solver&);
  };
  const Variant same{"unchanged", [](Solver&) {}};
  const Variant variants[] = {
      {"time step", [](Solver& s) { s.timeStep = 115; }},
      {"new head copied to column 0", [](Solver& s) { s.headNew(1, 10) = -0.5; }},
      {"new head copied to column 19", [](Solver& s) { s.headNew(20, -28) = -0.5; }},
      {"volume", [](Solver& s) { s.volumeConsumed = 1e-3; }},
      {"weight", [](Solver& s) { s.zoneWeight = 0.25; }},
  };
  std::vector<Variant> plan;
  for (const Variant& v : variants) {
    plan.insert(plan.end(), {same, same, same, v});
  }
  plan.insert(plan.end(), {same, same, same});

  auto off = std::make_unique<Solver>(*base);
  auto on = std::make_unique<Solver>(*base);
  on->reuse = true;
  int k = 0;
  for (const Variant& v : plan) {
    SCOPED_TRACE(std::to_string(++k) + ": " + v.name);
    for (Solver* s : {off.get(), on.get()}) {
      s->head = base->head;
      s->headNew = base->headNew;
      s->timeStep = base->timeStep;
      s->volumeConsumed = 0;
      s->zoneWeight = base->zoneWeight;
      v.change(*s);
      percola::sweep(*s);
    }
    EXPECT_EQ(digest(off->head), digest(on->head));
    EXPECT_EQ(digest(off->headNew), digest(on->headNew));
    for (auto field : {&Solver::volumeConsumed, &Solver::maxDiffusionNumber, &Solver::zoneWeight, &Solver::condZ,
                       &Solver::condZSlope, &Solver::cellExcess, &Solver::condX, &Solver::condXSlope,
                       &Solver::capacity, &Solver::headNearSat})
      EXPECT_EQ(bitsOf(off.get()->*field), bitsOf(on.get()->*field));
  }
  // The third of each three unchanged sweeps; from the changed weight on,
  // which is no operand, every sweep.
  EXPECT_EQ(on->memo.sweepsReplayed, 9u);
  EXPECT_EQ(off->memo.sweepsReplayed, 0u);
}

// Reuse switched on and off between the steps of one run.
TEST(Reuse, SwitchedBetweenSteps) {
  SolverInputs in;
  in.pondDepth = 10;
  auto off = std::make_unique<Solver>();
  off->reuse = false;
  Trace ref, got;
  runTraced(*off, in, ref);

  auto s = std::make_unique<Solver>();
  percola::SolverHooks h = tracing(got);
  got.solver = s.get();
  // Between steps, after the step's report: reuse off for the steps that
  // follow every third one.
  h.progress = [&got](double, double) { got.solver->reuse = got.solver->stepNumber % 3 != 0; };
  got.result = percola::run(*s, in, h);
  expectSameRun(ref, got);
}

}  // namespace
