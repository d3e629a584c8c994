// What the memo is keyed on: every input, one at a time, on a Solver that
// keeps its memo from run to run; and a value whose evaluation shows the
// data-error notice, taken from the memo, shows it again at every use.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "percola/solver/solver.h"
#include "test_hooks.h"

namespace {

using percola::Solver;
using percola::SolverInputs;

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

// Every input changed on its own. A new field of SolverInputs changes its
// size: add its row here, then the size below.
struct Change {
  const char* name;
  void (*apply)(SolverInputs&);
};
const Change kChanges[] = {
    {"thetaInitial", [](SolverInputs& in) { in.thetaInitial = 0.12; }},
    {"thetaSat", [](SolverInputs& in) { in.thetaSat = 0.46; }},
    {"thetaRes", [](SolverInputs& in) { in.thetaRes = 0.04; }},
    {"condSat", [](SolverInputs& in) { in.condSat = 3e-6; }},
    {"headScale", [](SolverInputs& in) { in.headScale = -0.33; }},
    {"shapeN", [](SolverInputs& in) { in.shapeN = 4.0; }},
    {"spacingX", [](SolverInputs& in) { in.spacingX = 0.011; }},
    {"spacingZ", [](SolverInputs& in) { in.spacingZ = 0.011; }},
    {"weightBelowPit", [](SolverInputs& in) { in.weightBelowPit = 0.9; }},
    {"weightBelowSide", [](SolverInputs& in) { in.weightBelowSide = 0.5; }},
    {"weightBesideWater", [](SolverInputs& in) { in.weightBesideWater = 0.4; }},
    {"weightBesideDry", [](SolverInputs& in) { in.weightBesideDry = 0.4; }},
    {"pondDepth", [](SolverInputs& in) { in.pondDepth = 20; }},
    {"periodStep", [](SolverInputs& in) { in.periodStep[1] = 100; }},
    {"periodMinutes", [](SolverInputs& in) { in.periodMinutes[1] = 8; }},
};
static_assert(sizeof(SolverInputs) == 12 * sizeof(double) + 24, "a new input: add its row to kChanges");

// A short run: 13 steps over the four periods.
SolverInputs shortRun() {
  SolverInputs in;
  in.periodMinutes = {5, 5, 5, 5};
  return in;
}

struct Outcome {
  std::vector<uint64_t> perStep;  // every head and the volume after every step
  std::string screen;
  int notices = 0;
  percola::RunResult result;
};

Outcome runOn(Solver& s, const SolverInputs& in) {
  Outcome o;
  percola::SolverHooks h;
  h.reportStep = [&o](const Solver& s) {
    for (double x : s.head.cells) o.perStep.push_back(bitsOf(x));
    o.perStep.push_back(bitsOf(s.volumeConsumed));
  };
  h.screenText = [&o](std::string_view t) { o.screen.append(t); };
  h.showDataError = [&o] { ++o.notices; };
  o.result = percola::run(s, in, h);
  return o;
}

// The memo filled by a run of the short run's inputs, then one input
// changed: the reused Solver gives what a new one gives, and the change
// matters (the run differs from the unchanged one's).
TEST(MemoKey, OneInputChangedOnAReusedSolverGivesAFreshSolversRun) {
  auto fresh = std::make_unique<Solver>();
  fresh->reuse = false;
  const Outcome base = runOn(*fresh, shortRun());
  ASSERT_FALSE(base.result.failure);
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    auto reused = std::make_unique<Solver>();
    runOn(*reused, shortRun());
    ASSERT_GT(reused->memo.headsHeld, 0u);
    SolverInputs in = shortRun();
    c.apply(in);
    auto ref = std::make_unique<Solver>();
    ref->reuse = false;
    const Outcome want = runOn(*ref, in);
    const Outcome got = runOn(*reused, in);
    EXPECT_NE(want.perStep, base.perStep) << "the change does not alter the run";
    EXPECT_TRUE(got.perStep == want.perStep) << "heads or volumes differ from a new Solver's";
    EXPECT_EQ(got.screen, want.screen);
    EXPECT_EQ(got.notices, want.notices);
    EXPECT_EQ(got.result.failure.has_value(), want.result.failure.has_value());
  }
}

// Any input changed in any bit, with every other left alone, makes the memo
// forget what it holds when the next sweep opens it; the same inputs again
// keep it.
TEST(MemoKey, EveryInputIsPartOfTheKey) {
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<Solver>();
    solver_test::Recorder rec;
    solver_test::prepareDefault(*s, rec);
    percola::beginMemoSweep(*s);
    ASSERT_NE(percola::memoHeadEntry(*s, s->memo, -0.5), nullptr);
    percola::endMemoSweep(*s);
    percola::beginMemoSweep(*s);
    EXPECT_EQ(s->memo.headsHeld, 1u) << "the same inputs emptied the memo";
    percola::endMemoSweep(*s);
    c.apply(s->inputs);
    percola::beginMemoSweep(*s);
    EXPECT_EQ(s->memo.headsHeld, 0u) << "a changed input left the memo as it was";
    percola::endMemoSweep(*s);
  }
}

// The dry wall cell (20, j) with a saturated outer neighbour (21, j): its
// horizontal coefficients take K twice and K' twice of that positive head,
// each showing notices. With reuse on the head is evaluated once, and every
// visit still shows every notice, with the same values.
TEST(MemoKey, ANoticeOfAKeptValueIsShownAtEveryUse) {
  struct Count {
    int notices = 0;
    uint64_t condX = 0, condXSlope = 0;
  };
  auto once = [](Solver& s, solver_test::Recorder& rec) {
    const int before = rec.dataErrors;
    percola::computeHorizontalCoefficients(s, 20, -28);
    return Count{rec.dataErrors - before, bitsOf(s.condX), bitsOf(s.condXSlope)};
  };
  auto setUp = [](Solver& s, solver_test::Recorder& rec, bool reuse) {
    solver_test::prepareDefault(s, rec);
    s.reuse = reuse;
    s.head(20, -28) = -0.4;
    s.head(21, -28) = 0.05;
  };
  auto off = std::make_unique<Solver>();
  solver_test::Recorder recOff;
  setUp(*off, recOff, false);
  const Count want = once(*off, recOff);
  ASSERT_GT(want.notices, 0) << "the case shows no notice";

  auto on = std::make_unique<Solver>();
  solver_test::Recorder recOn;
  setUp(*on, recOn, true);
  percola::beginMemoSweep(*on);
  const uint64_t evaluated = on->memo.headsEvaluated;
  for (int visit = 1; visit <= 3; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    const Count got = once(*on, recOn);
    EXPECT_EQ(got.notices, want.notices);
    EXPECT_EQ(got.condX, want.condX);
    EXPECT_EQ(got.condXSlope, want.condXSlope);
  }
  EXPECT_EQ(on->memo.headsEvaluated, evaluated + 1) << "the head was not taken from the memo";
  percola::endMemoSweep(*on);
}

}  // namespace

namespace {

// A cell whose coefficients take K and K' of two neighbours (case e, both
// unsaturated) and of the wall's outer neighbour: with reuse on, both
// neighbours clean, the pair comes from one look-up each; one neighbour's
// evaluation would stop the run (its head so far out that (h/hg)^n
// overflows): then they are taken one by one and the run stops as without
// reuse, at the same value with the same report.
struct PairOutcome {
  uint64_t condZ = 0, condZSlope = 0, condX = 0, condXSlope = 0;
  int code = 0;
  std::string what;
  int notices = 0;
};

PairOutcome coefficientsOf(bool reuse, int i, int j, int ni, int nj, double near, int fi, int fj, double far) {
  auto s = std::make_unique<Solver>();
  solver_test::Recorder rec;
  solver_test::prepareDefault(*s, rec);
  s->reuse = reuse;
  s->head(i, j) = -0.5;
  s->head(ni, nj) = near;
  s->head(fi, fj) = far;
  if (reuse) percola::beginMemoSweep(*s);
  PairOutcome o;
  try {
    percola::computeVerticalCoefficients(*s, i, j);
    percola::computeHorizontalCoefficients(*s, i, j);
    o.condZ = bitsOf(s->condZ), o.condZSlope = bitsOf(s->condZSlope);
    o.condX = bitsOf(s->condX), o.condXSlope = bitsOf(s->condXSlope);
  } catch (const solver_test::Stop& stop) {
    o.code = stop.code;
    o.what = stop.message;
  }
  if (reuse) percola::endMemoSweep(*s);
  o.notices = rec.dataErrors;
  return o;
}

TEST(MemoKey, BothConductivitiesOfANeighbourFromOneLookUpOrOneByOne) {
  struct Place {
    const char* name;
    int i, j, ni, nj, fi, fj;
  };
  const Place places[] = {
      {"vertical, the upper neighbour", 25, 10, 25, 11, 25, 9},
      {"vertical, the lower neighbour", 25, 10, 25, 9, 25, 11},
      {"horizontal, the inner neighbour", 25, 10, 26, 10, 24, 10},
      {"horizontal, the outer neighbour", 25, 10, 24, 10, 26, 10},
      {"the wall's outer neighbour", 20, -28, 20, -27, 21, -28},
  };
  for (const Place& p : places) {
    for (double far : {-0.3, -1e30}) {
      SCOPED_TRACE(std::string(p.name) + (far < -1.0 ? ", would stop" : ", clean"));
      const PairOutcome off = coefficientsOf(false, p.i, p.j, p.ni, p.nj, -0.4, p.fi, p.fj, far);
      const PairOutcome on = coefficientsOf(true, p.i, p.j, p.ni, p.nj, -0.4, p.fi, p.fj, far);
      if (far < -1.0) {
        EXPECT_EQ(off.code, percola::solver_rte::FloatOverflow) << "the case does not stop";
      } else {
        EXPECT_EQ(off.code, 0) << off.what;
      }
      EXPECT_EQ(on.code, off.code);
      EXPECT_EQ(on.what, off.what);
      EXPECT_EQ(on.notices, off.notices);
      EXPECT_EQ(on.condZ, off.condZ);
      EXPECT_EQ(on.condZSlope, off.condZSlope);
      EXPECT_EQ(on.condX, off.condX);
      EXPECT_EQ(on.condXSlope, off.condXSlope);
    }
  }
}

}  // namespace
