// Initial grids, pond heads, the saturation rule and the edges of the grid.
#include <gtest/gtest.h>

#include "percola/solver/solver.h"
#include "test_hooks.h"

using namespace percola;
using solver_test::Recorder;

namespace {

struct Prepared {
  Solver s;
  Recorder rec;
  explicit Prepared(int pond = 25) {
    s.inputs.pondDepth = static_cast<uint8_t>(pond);
    solver_test::prepareDefault(s, rec);
  }
};

}  // namespace

TEST(InitialGrid, RegionsForSeveralPondDepths) {
  for (int d : {25, 0, 1, 30, 40}) {
    Prepared p(d);
    const Solver& s = p.s;
    for (int i = 0; i <= 40; ++i) {
      for (int j = -30; j <= 70; ++j) {
        const double h = s.head(i, j);
        if (i <= 19 && j <= -1) {
          // Water columns start at 0 at their surface (row -30 for a full pit).
          const int surface = d >= 30 ? -30 : -d;
          const double expected = j < surface ? 0.0 : (j - surface) * 0.01;
          EXPECT_NEAR(h, expected, 1e-12) << "d " << d << " i " << i << " j " << j;
        } else {
          EXPECT_EQ(h, s.headInitial) << "d " << d << " i " << i << " j " << j;
        }
        EXPECT_EQ(s.headNew(i, j), h);
      }
    }
  }
  Prepared p;
  EXPECT_NEAR(p.s.head(7, -25), 0.0, 0.0);
  EXPECT_NEAR(p.s.head(7, -1), 0.24, 1e-12);
  EXPECT_NEAR(p.s.head(19, -13), 0.12, 1e-12);
}

TEST(PondFirstStep, RaisesPitBottomAndWetWall) {
  Prepared p;
  Solver& s = p.s;
  const double hi = s.headInitial;
  for (int i = 0; i <= 40; ++i)
    for (int j = -30; j <= 70; ++j) applyPondFirstStep(s, i, j);
  for (int i = 1; i <= 19; ++i) {
    EXPECT_DOUBLE_EQ(s.head(i, 0), hi + 0.25) << i;
    EXPECT_DOUBLE_EQ(s.head(i, -1), 0.24) << i;
  }
  for (int j = -25; j <= 0; ++j) EXPECT_DOUBLE_EQ(s.head(20, j), hi + (25 + j) / 100.0) << j;
  EXPECT_EQ(s.head(20, -26), hi);
  EXPECT_EQ(s.head(0, 0), hi);
  EXPECT_EQ(s.head(21, 0), hi);
  EXPECT_EQ(s.head(20, 1), hi);
}

TEST(PondFirstStep, HeldDuringTheWholeSweepOfStepOne) {
  Prepared p;
  Solver& s = p.s;
  computeSchedule(s);
  s.stepNumber = 1;
  chooseTimeStep(s);
  sweep(s);  // before acceptNewHeads
  for (int i = 1; i <= 19; ++i) EXPECT_DOUBLE_EQ(s.head(i, 0), s.headInitial + 0.25) << i;
  for (int j = -25; j <= 0; ++j) EXPECT_DOUBLE_EQ(s.head(20, j), s.headInitial + (25 + j) / 100.0) << j;
  EXPECT_EQ(p.rec.dataErrors, 0);
}

TEST(PondFirstStep, EmptyPit) {
  Prepared p(0);
  Solver& s = p.s;
  computeSchedule(s);
  s.stepNumber = 1;
  chooseTimeStep(s);
  sweep(s);
  for (int i = 1; i <= 18; ++i) {
    EXPECT_DOUBLE_EQ(s.head(i, -1), -0.01) << i;
    EXPECT_EQ(s.head(i, 0), s.headInitial) << i;
  }
  // Column 19 above the pit bottom is pit air beside the wall: it mirrors the wall.
  EXPECT_EQ(s.head(19, -1), s.head(20, -1));
  acceptNewHeads(s);
  for (int i = 0; i <= 18; ++i) EXPECT_EQ(s.head(i, -1), 0.0) << i;
  EXPECT_EQ(s.head(19, -1), s.headInitial);
}

TEST(Saturation, RuleFromStepTwoOn) {
  // (cell, head before the visit) -> head after applyPondAndSaturation.
  struct Case {
    int i, j;
    double before, after;
  };
  const Case cases[] = {
      {5, 10, -0.2, 0.25},     // below the pit-bottom level, near saturation
      {30, 60, -0.2, 0.25},    // deep, beside: any depth
      {30, 10, -0.5, -0.5},    // drier than the near-saturation head
      {30, 10, 0.0, 0.25},     // saturated
      {0, 10, -0.2, 0.25},     // centre-line column is tested too
      {30, 70, -0.2, -0.2},    // row 70 is not
      {30, -28, -0.2, 0.0},    // beside the dry part of the pit
      {30, -28, 0.3, 0.0},
      {30, -28, -0.5, -0.5},
      {30, -10, -0.2, 0.25},   // beside the water
      {20, -26, -0.2, 0.0},    // wall column above the water
      {5, -10, 0.1, 0.1},      // pit water is left alone
  };
  for (const Case& c : cases) {
    Prepared p;
    Solver& s = p.s;
    s.stepNumber = 2;
    s.head(c.i, c.j) = c.before;
    applyPondAndSaturation(s, c.i, c.j);
    EXPECT_DOUBLE_EQ(s.head(c.i, c.j), c.after) << c.i << "," << c.j << " from " << c.before;
    EXPECT_NEAR(s.headNearSat, -0.2339, 5e-5);
  }
}

TEST(Saturation, PitBottomAndWallRaisedBeforeTheTest) {
  Prepared p;
  Solver& s = p.s;
  const double hi = s.headInitial;
  // A pit-bottom cell at -0.4 becomes -0.15 and is then saturated.
  s.head(3, 0) = -0.4;
  s.head(3, -1) = 99.0;
  applyPondAndSaturation(s, 3, 0);
  EXPECT_DOUBLE_EQ(s.head(3, 0), 0.25);
  EXPECT_DOUBLE_EQ(s.head(3, -1), 0.24);
  // The initial head raised by 0.25 stays below the near-saturation head.
  applyPondAndSaturation(s, 4, 0);
  EXPECT_DOUBLE_EQ(s.head(4, 0), hi + 0.25);
  // Wall cell j = -5 is raised by 0.20; -0.4 + 0.20 is near saturation.
  s.head(20, -5) = -0.4;
  applyPondAndSaturation(s, 20, -5);
  EXPECT_DOUBLE_EQ(s.head(20, -5), 0.25);
  applyPondAndSaturation(s, 20, -6);
  EXPECT_DOUBLE_EQ(s.head(20, -6), hi + 0.19);
}

TEST(Saturation, NotInStepOne) {
  Prepared p;
  Solver& s = p.s;
  s.head(5, 10) = -0.2;
  s.stepNumber = 1;
  visitCell(s, 5, 10);
  EXPECT_EQ(s.head(5, 10), -0.2);
  s.stepNumber = 2;
  visitCell(s, 5, 10);
  EXPECT_EQ(s.head(5, 10), 0.25);
  EXPECT_EQ(s.headNew(5, 10), 0.0);  // updated as a saturated cell
}

TEST(Edges, MirrorHeadAndMirrorHeadNew) {
  // (visited cell, written cell, source cell or none for the fixed 0)
  struct Case {
    int vi, vj, wi, wj, si, sj;
    bool forHeadNew;
  };
  constexpr int none = 99;
  const Case cases[] = {
      {20, -28, 19, -28, 20, -28, false},  // dry pit wall
      {19, -28, 19, -28, 20, -28, true},
      {25, -30, 25, -30, 25, -29, false},  // ground surface
      {25, -30, 25, -30, 25, -29, true},
      {40, 10, 40, 10, 39, 10, false},     // outer boundary
      {40, 10, 40, 10, 39, 10, true},
      {40, -30, 40, -30, 39, -30, false},  // corner: the outer boundary wins
      {40, -30, 40, -30, 39, -30, true},
      {12, 70, 12, 70, none, 0, false},    // lower boundary at 0
      {12, 70, 12, 70, none, 0, true},
      {40, 70, 40, 70, none, 0, false},
      {0, 70, 0, 70, 1, 70, false},        // the centre line rule comes last
      {0, 5, 0, 5, 1, 5, false},           // centre line
      {0, 5, 0, 5, 1, 5, true},
  };
  for (const Case& c : cases) {
    Prepared p;
    Solver& s = p.s;
    HeadGrid& g = c.forHeadNew ? s.headNew : s.head;
    for (int i = 0; i <= 40; ++i)
      for (int j = -30; j <= 70; ++j) g(i, j) = -(i * 1000 + j + 31);  // every cell distinct
    const HeadGrid before = g;
    if (c.forHeadNew)
      mirrorHeadNew(s, c.vi, c.vj);
    else
      mirrorHead(s, c.vi, c.vj);
    const double expected = c.si == none ? 0.0 : before(c.si, c.sj);
    EXPECT_EQ(g(c.wi, c.wj), expected) << c.vi << "," << c.vj << (c.forHeadNew ? " new" : "");
    int changed = 0;
    for (int k = 0; k < kColumns * kRows; ++k) changed += g.cells[k] != before.cells[k];
    EXPECT_EQ(changed, 1) << c.vi << "," << c.vj;
  }
  // Cells with no edge rule are left alone; the wet pit wall is not mirrored.
  for (auto [i, j] : {std::pair{20, -10}, {19, -10}, {10, 10}, {19, -28}}) {
    Prepared p;
    const HeadGrid before = p.s.head;
    mirrorHead(p.s, i, j);
    EXPECT_EQ(p.s.head.cells, before.cells) << i << "," << j;
  }
}

TEST(Edges, AcceptNewHeadsZeroesRow70) {
  Prepared p;
  Solver& s = p.s;
  for (int i = 0; i <= 40; ++i)
    for (int j = -30; j <= 70; ++j) s.headNew(i, j) = -(i + 1) * 0.001 - (j + 31) * 1e-6;
  const HeadGrid fresh = s.headNew;
  acceptNewHeads(s);
  for (int i = 0; i <= 40; ++i) {
    for (int j = -30; j <= 70; ++j) {
      const double expected = j == 70 ? 0.0 : fresh(i, j);
      EXPECT_EQ(s.head(i, j), expected);
      EXPECT_EQ(s.headNew(i, j), expected);
    }
  }
}
