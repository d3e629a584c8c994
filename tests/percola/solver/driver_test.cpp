// The time schedule, the driver's lines and whole runs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "percola/solver/solver.h"
#include "test_hooks.h"

using namespace percola;
using solver_test::Recorder;
using solver_test::Stop;

namespace {

// Runs computeSchedule on a fresh solver and turns the outcome into a number: the code of the Stop
// it throws, or 0 when it returns. The screen text is copied out either way, so a caller can check
// that a failed schedule wrote no line.
int scheduleStop(std::array<int16_t, 4> steps, std::array<int16_t, 4> minutes, std::string* screen) {
  Solver s;
  Recorder rec;
  solver_test::attach(s, rec);
  s.inputs.periodStep = steps;
  s.inputs.periodMinutes = minutes;
  int code = 0;
  try {
    computeSchedule(s);
  } catch (const Stop& stop) {
    code = stop.code;
  }
  *screen = rec.screen;
  return code;
}

}  // namespace

// A count is minutes / step * 60, rounded to a whole number: 49 minutes at 115 s give 25.57, so
// 26. A negative count is kept and lowers the total: 8 + 7 + 10 - 8 = 17. The line sets the four
// counts in fields of 5 characters and the total in one of 12.
TEST(Schedule, StepCountsAndLine) {
  struct Case {
    std::array<int16_t, 4> steps, minutes, counts;
    int total;
    const char* line;
  };
  const Case cases[] = {
      {{60, 115, 120, 135}, {11, 49, 108, 195}, {11, 26, 54, 87}, 178, "   11   26   54   87         178\r\n"},
      {{64, 100, 80, 64}, {8, 12, 13, -8}, {8, 7, 10, -8}, 17, "    8    7   10   -8          17\r\n"},
      {{60, 60, 60, 60}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, "    0    0    0    0           0\r\n"},
      {{1, 1, 2, 3}, {500, 0, 1, 0}, {30000, 0, 30, 0}, 30030, "30000    0   30    0       30030\r\n"},
      {{-60, 60, 60, 60}, {11, 1, 0, 0}, {-11, 1, 0, 0}, -10, "  -11    1    0    0         -10\r\n"},
      // Divided first, then times 60: (49 / 24) * 60 falls just below 122.5.
      {{24, 60, 60, 60}, {49, 0, 0, 0}, {122, 0, 0, 0}, 122, "  122    0    0    0         122\r\n"},
  };
  for (const Case& c : cases) {
    Solver s;
    Recorder rec;
    solver_test::attach(s, rec);
    s.inputs.periodStep = c.steps;
    s.inputs.periodMinutes = c.minutes;
    computeSchedule(s);
    EXPECT_EQ(s.periodSteps, c.counts);
    EXPECT_EQ(s.totalSteps, c.total);
    EXPECT_EQ(rec.screen, c.line);
  }
}

// The count of a period and the total must both fit a signed 16-bit number, at most 32767. In the
// fourth case 1000 minutes at 6 s are 10000 steps, which fit, but the four periods together do
// not.
TEST(Schedule, FailuresBeforeAnythingIsWritten) {
  struct Case {
    std::array<int16_t, 4> steps, minutes;
    int code;
  };
  const Case cases[] = {
      {{60, 0, 120, 135}, {11, 49, 108, 195}, 200},    // a period step of 0
      {{1, 60, 60, 60}, {600, 1, 1, 1}, 201},          // 36000 steps in one period
      {{-1, 60, 60, 60}, {600, 1, 1, 1}, 201},         // -36000
      {{6, 6, 6, 6}, {1000, 1000, 1000, 1000}, 201},   // 40000 in all
      {{1, 60, 60, 60}, {546, 1, 1, 1}, 0},            // 32760 + 3 fits
  };
  for (const Case& c : cases) {
    std::string screen;
    EXPECT_EQ(scheduleStop(c.steps, c.minutes, &screen), c.code);
    if (c.code != 0) {
      EXPECT_EQ(screen, "");
    }
  }
}

// A period covers the steps after the running sum of the counts before it, up to its own sum.
// Counts 11, 26, 54, 87 end at 11, 37, 91 and 178, so step 37 takes 115 s and step 38 takes 120.
// With 3, -2, 4, 1 the sums are 3, 1, 5, 6: step 2 lies in the first and the third period.
TEST(Schedule, TimeStepOfEachStep) {
  struct Case {
    std::array<int16_t, 4> counts;
    int step;
    int32_t before, expected;
  };
  const Case cases[] = {
      {{11, 26, 54, 87}, 1, 0, 60},     {{11, 26, 54, 87}, 11, 0, 60},   {{11, 26, 54, 87}, 12, 0, 115},
      {{11, 26, 54, 87}, 37, 0, 115},   {{11, 26, 54, 87}, 38, 0, 120},  {{11, 26, 54, 87}, 91, 0, 120},
      {{11, 26, 54, 87}, 92, 0, 135},   {{11, 26, 54, 87}, 178, 0, 135},
      {{0, 3, 0, 2}, 1, 0, 115},        {{0, 3, 0, 2}, 4, 0, 135},       // periods of 0 steps are passed over
      {{3, -2, 4, 1}, 2, 7, 120},       {{3, -2, 4, 1}, 6, 7, 135},      // P2 = 1: tests overlap, the last wins
      {{-3, -2, 0, 9}, 1, 7, 135},      {{-3, -2, -4, -1}, 1, 7, 7},     // none holds: the old value stays
  };
  for (const Case& c : cases) {
    Solver s;
    s.periodSteps = c.counts;
    s.totalSteps = c.counts[0] + c.counts[1] + c.counts[2] + c.counts[3];
    s.stepNumber = static_cast<int16_t>(c.step);
    s.timeStep = c.before;
    chooseTimeStep(s);
    EXPECT_EQ(s.timeStep, c.expected) << "step " << c.step;
  }
}

TEST(Run, NoStepsLeavesTheGridAlone) {
  Solver s;
  Recorder rec;
  solver_test::prepareDefault(s, rec);
  // The minutes can still be changed after prepareDefault because runInfiltration computes the
  // schedule itself.
  s.inputs.periodMinutes = {0, 0, 0, 0};
  const HeadGrid initial = s.head;
  int reports = 0;
  rec.hooks.reportStep = [&reports](const Solver&) { ++reports; };
  runInfiltration(s);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(rec.screen, "    0    0    0    0           0\r\n");
  EXPECT_EQ(s.head.cells, initial.cells);
  EXPECT_EQ(s.stepNumber, 0);
  EXPECT_EQ(s.timeStep, 0);
}

// The solver shows its schedule line and nothing else: the step reports and
// volume lines are the front end's.
TEST(Run, OnlyTheScheduleLineIsShown) {
  Solver s;
  Recorder rec;
  solver_test::prepareDefault(s, rec);
  s.inputs.periodMinutes = {2, 0, 0, 0};  // two steps of 60 s
  int reports = 0;
  rec.hooks.reportStep = [&reports](const Solver&) { ++reports; };
  runInfiltration(s);
  ASSERT_EQ(s.stepNumber, 2);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(rec.screen, "    2    0    0    0           2\r\n");
}

// ---------------------------------------------------------------- default run

namespace {

struct StepRecord {
  int step;
  int32_t timeStep;
  double volume;
};

// One run with the default inputs and what was seen of it. The solver reaches its hooks through a
// pointer and the report hook points back at this record, so it must stay where it is once the run
// is set up.
struct DefaultRun {
  Solver s;
  Recorder rec;
  HeadGrid initial;
  std::vector<StepRecord> steps;
  std::vector<std::string> invariantFaults;
  std::vector<std::pair<int, HeadGrid>> periodEnds;
};

// Called from the report hook in the middle of the run, so it notes faults as text, which
// InvariantsAfterEveryStep raises later. The list stops at 20 entries, since one broken rule can
// fail in many cells at step after step.
void checkInvariants(DefaultRun& run, const Solver& s) {
  auto fault = [&](const char* what, int i, int j) {
    if (run.invariantFaults.size() < 20)
      run.invariantFaults.push_back("step " + std::to_string(s.stepNumber) + " " + what + " " + std::to_string(i) +
                                    "," + std::to_string(j));
  };
  for (int i = 0; i <= 19; ++i) {
    for (int j = -30; j <= -1; ++j) {
      // The default pond is 25 rows deep. Its cells must keep the head they had before the first
      // step, and the pit cells above it must stay at 0; column 19 is left out of that second
      // check.
      const bool water = j >= -25;
      if (water && s.head(i, j) != run.initial(i, j)) fault("pit water", i, j);
      if (!water && i <= 18 && s.head(i, j) != 0.0) fault("pit air", i, j);
    }
  }
  for (int i = 0; i <= 40; ++i) {
    if (s.head(i, 70) != 0.0) fault("head row 70", i, 70);
    if (s.headNew(i, 70) != 0.0) fault("headNew row 70", i, 70);
  }
  // By the time of the report the new heads have been taken over into head, so the two grids must
  // agree cell for cell. The fault text here gives the flat cell index followed by 0, not a column
  // and a row.
  for (int k = 0; k < kColumns * kRows; ++k)
    if (!std::isfinite(s.head.cells[k]) || s.head.cells[k] != s.headNew.cells[k]) fault("grids differ", k, 0);
  if (s.volumeConsumed == 0.0) fault("no volume", 0, 0);
}

// The run is made on the first call and kept for the life of the process, so the tests share it
// and must not change it. If the run throws, the static stays uninitialised and the next call
// starts over.
DefaultRun& defaultRun() {
  static DefaultRun* run = [] {
    auto* r = new DefaultRun;
    solver_test::prepareDefault(r->s, r->rec);
    r->initial = r->s.head;
    r->rec.hooks.reportStep = [r](const Solver& s) {
      auto& run = *r;  // the report sees the whole record
      run.steps.push_back({s.stepNumber, s.timeStep, s.volumeConsumed});
      checkInvariants(run, s);
      // end is the running sum of the period counts, 11, 37, 91 and 178, and the grid is copied
      // when the step number meets one of them. Leaving at the first match keeps a period of 0
      // steps from storing the same grid twice.
      int end = 0;
      for (int k = 0; k < 4; ++k) {
        end += s.periodSteps[k];
        if (s.stepNumber == end) {
          run.periodEnds.emplace_back(end, s.head);
          break;
        }
      }
    };
    runInfiltration(r->s);
    return r;
  }();
  return *run;
}

// Sample cells written to the golden file at every period end.
constexpr std::pair<int, int> kSampleCells[] = {
    {1, 0},  {10, 0},  {19, 0},  {0, 3},   {10, 1},  {10, 5},   {10, 10}, {10, 20}, {10, 40},
    {20, -25}, {20, -10}, {20, 0}, {21, -30}, {22, -20}, {25, -1}, {25, 5}, {30, 0},  {30, 30},
    {39, 69}, {40, 3}, {36, -20}, {38, 0}, {34, 10}, {26, 18}, {0, 26}, {10, 38}, {38, 42},
};

// Gives 293 lines for the default run: 3 of heading, 178 volumes, and 27 heads plus a sum at each
// of the 4 period ends. %.17g has enough digits to give back the same double when read.
std::string goldenText(const DefaultRun& run) {
  std::ostringstream out;
  char buf[160];
  out << "# percola solver: a whole run with the default inputs\n";
  out << "# volume <step> <time step> <volume consumed>\n";
  for (const StepRecord& r : run.steps) {
    std::snprintf(buf, sizeof buf, "volume %d %d %.17g\n", r.step, r.timeStep, r.volume);
    out << buf;
  }
  out << "# head <step> <i> <j> <head>, and sum <step> <sum of all heads> at every period end\n";
  for (const auto& [step, grid] : run.periodEnds) {
    for (auto [i, j] : kSampleCells) {
      std::snprintf(buf, sizeof buf, "head %d %d %d %.17g\n", step, i, j, grid(i, j));
      out << buf;
    }
    double sum = 0;
    for (double h : grid.cells) sum += h;
    std::snprintf(buf, sizeof buf, "sum %d %.17g\n", step, sum);
    out << buf;
  }
  return out.str();
}

const std::string kGoldenPath = std::string(PERCOLA_SOLVER_TESTDATA) + "/default_run.golden";

}  // namespace

TEST(DefaultRun, ScheduleAndTimeSteps) {
  const DefaultRun& run = defaultRun();
  EXPECT_EQ(run.s.totalSteps, 178);
  EXPECT_EQ(run.s.stepNumber, 178);
  ASSERT_EQ(run.steps.size(), 178u);
  for (const StepRecord& r : run.steps) {
    const int32_t expected = r.step <= 11 ? 60 : r.step <= 37 ? 115 : r.step <= 91 ? 120 : 135;
    EXPECT_EQ(r.timeStep, expected) << r.step;
  }
  EXPECT_EQ(run.rec.dataErrors, 0);
}

TEST(DefaultRun, InvariantsAfterEveryStep) {
  const DefaultRun& run = defaultRun();
  for (const std::string& f : run.invariantFaults) ADD_FAILURE() << f;
  EXPECT_TRUE(run.invariantFaults.empty());
}

TEST(DefaultRun, ScreenLines) {
  const DefaultRun& run = defaultRun();
  EXPECT_EQ(run.rec.screen, "   11   26   54   87         178\r\n");
}

TEST(DefaultRun, FirstVolumeIsThePondedCells) {
  Solver s;
  Recorder rec;
  solver_test::prepareDefault(s, rec);
  const double hi = s.headInitial, v = (0.01 * 0.01) * 0.01;
  double expected = 0;
  for (int i = 1; i <= 19; ++i) expected += (waterContent(s, hi + 0.25) - 0.1) * v;
  for (int j = -25; j <= 0; ++j) expected += (waterContent(s, hi + (25 + j) / 100.0) - 0.1) * v;
  const DefaultRun& run = defaultRun();
  EXPECT_NEAR(run.steps[0].volume, expected, 1e-18);
  EXPECT_GT(expected, 1e-6);
}

TEST(DefaultRun, WaterSpreadsFromThePit) {
  const DefaultRun& run = defaultRun();
  ASSERT_EQ(run.periodEnds.size(), 4u);
  const HeadGrid& end = run.periodEnds.back().second;
  const double hi = run.s.headInitial;
  // Wet near the pit, still dry far from it; the lower boundary, held at
  // head 0, wets the soil above it as a water table does.
  EXPECT_GT(end(10, 5), -0.3);
  EXPECT_GT(end(25, -5), hi + 0.1);
  EXPECT_NEAR(end(39, 15), hi, 1e-3);
  EXPECT_NEAR(end(10, 30), hi, 1e-3);
  EXPECT_EQ(end(10, 60), 0.0);
  // The front moves down column 10 from one period end to the next.
  for (size_t k = 1; k < run.periodEnds.size(); ++k)
    EXPECT_GT(run.periodEnds[k].second(10, 15), run.periodEnds[k - 1].second(10, 15) - 1e-12) << k;
  EXPECT_GT(run.steps.back().volume, 200 * run.steps.front().volume);
}

// A non-empty PERCOLA_SOLVER_WRITE_GOLDEN writes the file anew and skips the comparison, so such a
// run checks nothing against the earlier values.
TEST(DefaultRun, MatchesTheGoldenFile) {
  const DefaultRun& run = defaultRun();
  const std::string text = goldenText(run);
  if (const char* w = std::getenv("PERCOLA_SOLVER_WRITE_GOLDEN"); w && *w) {
    std::ofstream(kGoldenPath, std::ios::binary) << text;
    GTEST_SKIP() << "golden file written to " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << kGoldenPath;
  std::istringstream want(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  std::istringstream got(text);
  std::string wl, gl;
  int line = 0, mismatches = 0;
  while (true) {
    const bool wok = static_cast<bool>(std::getline(want, wl));
    const bool gok = static_cast<bool>(std::getline(got, gl));
    ++line;
    ASSERT_EQ(wok, gok) << "line count differs at line " << line;
    if (!wok) break;
    // Heading lines can pass only here: no number follows their #, so a changed one ends up with
    // an empty list of values below and counts as a mismatch.
    if (wl == gl) continue;
    // Same fields; the numbers may differ in their last bits only.
    std::istringstream ws(wl), gs(gl);
    std::string wk, gk;
    ws >> wk;
    gs >> gk;
    std::vector<double> wv, gv;
    for (double x; ws >> x;) wv.push_back(x);
    for (double x; gs >> x;) gv.push_back(x);
    bool same = wk == gk && wv.size() == gv.size() && !wv.empty();
    // The tolerance is relative, about 8e-13 for a head of -0.84, with 1e-20 added so that values
    // next to 0 can match. Steps and cell indices go through the same test, where a difference of
    // 1 still fails.
    for (size_t k = 0; same && k < wv.size(); ++k)
      same = std::fabs(wv[k] - gv[k]) <= 1e-12 * std::fabs(wv[k]) + 1e-20;
    if (!same && ++mismatches <= 10) ADD_FAILURE() << "line " << line << "\n want: " << wl << "\n  got: " << gl;
  }
  EXPECT_EQ(mismatches, 0);
}

// With a shallow pond the dry-wall cell (20, j) meets an outer neighbour
// (21, j) that the explicit update of the previous step carried past 0: K and
// K' of the wall are taken of that neighbour whatever its sign, so h / hg < 0
// meets the fractional n. Two conductivities and two slopes (three such
// powers each) give 8 notices in that one step; the neighbour is then set to 0
// by the saturation rule and the run goes on without more.
TEST(ShallowPond, NoticesComeFromTheDryWallsOvershotNeighbour) {
  struct Case {
    uint8_t depth;
    int16_t step;
    int j;
  };
  // The rows lie above the water: for depth 5, row -18 against a water top at row -5. The steps
  // fall in the last period, 92 to 178, whose time step is 135 s.
  const Case cases[] = {{5, 143, -18}, {10, 137, -22}, {15, 139, -28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.depth));
    struct Seen {
      Recorder rec;
      Solver* s = nullptr;
      std::vector<int16_t> steps;
      double neighbourAtStart = 0;  // head(21, j) when the step's notices came
      int j = 0;
    } seen;
    Solver s;
    solver_test::attach(s, seen.rec);
    seen.s = &s;
    seen.j = c.j;
    // The head is read at the first notice, while it still has the value that caused it; a later
    // read could find the 0 set by the saturation rule.
    seen.rec.hooks.showDataError = [&seen] {
      Seen& v = seen;
      if (v.steps.empty()) v.neighbourAtStart = v.s->head(21, v.j);
      v.steps.push_back(v.s->stepNumber);
    };
    seen.rec.hooks.screenText = nullptr;
    s.inputs.pondDepth = c.depth;
    prepareSolver(s);
    runInfiltration(s);
    EXPECT_EQ(seen.steps, std::vector<int16_t>(8, c.step));
    EXPECT_GT(seen.neighbourAtStart, 0.0);
    EXPECT_LE(c.j, -c.depth - 1);  // beside the dry part of the pit
    EXPECT_EQ(s.stepNumber, 178);
  }
}
