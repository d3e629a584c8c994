// Coefficients and explicit update of one cell.
#include <cmath>

#include <gtest/gtest.h>

#include "percola/solver/solver.h"
#include "test_hooks.h"

using namespace percola;
using solver_test::Recorder;

namespace {

// Gives each test a prepared solver with the default inputs and a recorder that counts data
// notices. K, Kp and excess call the solver's own soil functions, so the tests check which of them
// a cell uses, not the soil curves.
class CellTest : public ::testing::Test {
 protected:
  void SetUp() override { solver_test::prepareDefault(s, rec); }
  double K(double h) { return conductivity(s, h); }
  double Kp(double h) { return conductivitySlope(s, h); }
  double excess(double h) { return (waterContent(s, h) - 0.1) * 1e-6; }
  Solver s;
  Recorder rec;
  const double ks = 0.000002777;
  // The water above 0.1 in a full cell of 0.01 on each side, 0.35e-6.
  const double satExcess = (0.45 - 0.1) * ((0.01 * 0.01) * 0.01);
};

}  // namespace

TEST_F(CellTest, ZoneWeights) {
  // Four different weights, so that a cell put in the wrong zone cannot pass by chance.
  s.inputs.weightBelowPit = 0.11;
  s.inputs.weightBelowSide = 0.22;
  s.inputs.weightBesideWater = 0.33;
  s.inputs.weightBesideDry = 0.44;
  struct Case {
    int i, j;
    double w;
  };
  const Case cases[] = {{10, 30, 0.11}, {19, 0, 0.11}, {0, 70, 0.11}, {20, 0, 0.22}, {40, 70, 0.22},
                        {25, -10, 0.33}, {20, -25, 0.33}, {20, -26, 0.44}, {40, -30, 0.44},
                        {5, -10, 0.44},  // pit: keeps the previous cell's weight
                        {25, -1, 0.33}, {19, -1, 0.33}};
  // The order of the table matters: a pit cell sets no weight. (5, -10) expects the 0.44 left by
  // (40, -30), and (19, -1) the 0.33 left by (25, -1).
  for (const Case& c : cases) {
    setZoneWeight(s, c.i, c.j);
    EXPECT_EQ(s.zoneWeight, c.w) << c.i << "," << c.j;
  }
}

TEST_F(CellTest, VerticalCoefficientsEveryCase) {
  // A has only the upper neighbour saturated, B only the lower, C has the cell and both neighbours
  // saturated, D has only the neighbours so, and E has none. A head of 0 counts as saturated. At
  // the pit bottom the head above is ignored and ks stands in for it.
  enum Expect { A, B, C, D, E, SatUnsat, PitSat, PitUnsat, Outside };
  struct Case {
    int i, j;
    double h, hu, hl;
    Expect e;
  };
  const Case cases[] = {
      {10, 30, -0.5, 0.1, -0.6, A},   {10, 30, -0.5, -0.4, 0.0, B},  {10, 30, 0.0, 0.2, 0.0, C},
      {10, 30, -0.5, 0.0, 0.3, D},    {10, 30, -0.5, -0.4, -0.6, E}, {10, 30, 0.0, -0.4, 0.0, SatUnsat},
      {10, 30, 0.1, 0.0, -0.6, SatUnsat},
      {25, -10, -0.5, -0.4, -0.6, E}, {20, 0, -0.5, 0.0, -0.6, A},   {39, 69, -0.5, -0.4, 0.0, B},
      {5, 0, 0.0, 0.24, -0.6, PitSat},   // pit bottom: saturated always adds the full excess
      {5, 0, -0.5, 0.24, -0.6, PitUnsat},
      {5, 0, -0.5, 0.24, 0.0, PitUnsat},
      {0, 10, -0.5, -0.4, -0.6, Outside}, {10, 70, -0.5, -0.4, -0.6, Outside},
      {20, -30, -0.5, -0.4, -0.6, Outside}, {40, 10, -0.5, -0.4, -0.6, Outside},
  };
  for (const Case& c : cases) {
    s.head(c.i, c.j) = c.h;
    // Rows -30 and 70 are the edges of the grid, so there is no neighbour to write beyond them.
    if (c.j > -30) s.head(c.i, c.j - 1) = c.hu;
    if (c.j < 70) s.head(c.i, c.j + 1) = c.hl;
    computeVerticalCoefficients(s, c.i, c.j);
    // These are the values for a cell on the edge and for a saturated cell with a dry neighbour.
    // Of the vertical cases, only E has a slope other than 0.
    double z = ks, zs = 0, ex = 0;
    switch (c.e) {
      case A: z = std::sqrt(K(c.hl) * ks), ex = excess(c.h); break;
      case B: z = std::sqrt(K(c.hu) * ks), ex = excess(c.h); break;
      case C: ex = satExcess; break;
      case D: ex = excess(c.h); break;
      case E: z = std::sqrt(K(c.hl) * K(c.hu)), zs = std::sqrt(Kp(c.hl) * Kp(c.hu)), ex = excess(c.h); break;
      case SatUnsat: break;
      case PitSat: ex = satExcess; break;
      case PitUnsat: z = std::sqrt(K(c.hl) * ks), ex = excess(c.h); break;
      case Outside: break;
    }
    EXPECT_DOUBLE_EQ(s.condZ, z) << c.i << "," << c.j << " case " << c.e;
    EXPECT_DOUBLE_EQ(s.condZSlope, zs) << c.i << "," << c.j << " case " << c.e;
    EXPECT_DOUBLE_EQ(s.cellExcess, ex) << c.i << "," << c.j << " case " << c.e;
  }
  EXPECT_NEAR(satExcess, 0.35e-6, 1e-20);
  EXPECT_EQ(rec.dataErrors, 0);
}

TEST_F(CellTest, HorizontalCoefficientsEveryCase) {
  // WetWall and DryWall belong to column 20 above row 0, which borders the pit. Beside water, down
  // from row -25, ks stands for the pit side. Above the water the outer neighbour alone counts,
  // with its slope. A saturated wall cell falls back to plain ks, and from row 0 down the column
  // follows the ordinary cases.
  enum Expect { A, B, E, Plain, WetWall, DryWall };
  struct Case {
    int i, j;
    double h, hw, he;
    Expect e;
  };
  const Case cases[] = {
      {10, 30, -0.5, 0.1, -0.6, A},  {10, 30, -0.5, -0.4, 0.0, B},  {10, 30, -0.5, -0.4, -0.6, E},
      {10, 30, -0.5, 0.0, 0.0, Plain}, {10, 30, 0.0, -0.4, -0.6, Plain}, {10, 30, 0.0, 0.0, 0.0, Plain},
      {25, -30, -0.5, -0.4, -0.6, E},  // the ground-surface row is included
      {21, -10, -0.5, 0.2, -0.6, A},   {20, 5, -0.5, -0.4, -0.6, E},  // the corner row below the wall
      {1, 0, -0.5, -0.4, -0.6, E},
      {20, -10, -0.5, 0.2, -0.6, WetWall}, {20, -1, -0.5, 0.0, -0.3, WetWall},
      {20, -10, 0.0, 0.2, -0.6, Plain},
      {20, -28, -0.5, 0.0, -0.6, DryWall}, {20, -30, -0.5, 0.0, -0.6, DryWall},
      {20, -28, 0.0, 0.0, -0.6, Plain},
      {10, 70, -0.5, -0.4, -0.6, Plain}, {0, 10, -0.5, -0.4, -0.6, Plain}, {40, 10, -0.5, -0.4, -0.6, Plain},
      {5, -10, -0.5, -0.4, -0.6, Plain},
  };
  for (const Case& c : cases) {
    s.head(c.i, c.j) = c.h;
    if (c.i > 0) s.head(c.i - 1, c.j) = c.hw;
    if (c.i < 40) s.head(c.i + 1, c.j) = c.he;
    computeHorizontalCoefficients(s, c.i, c.j);
    double x = ks, xs = 0;
    switch (c.e) {
      case A: x = std::sqrt(K(c.he) * ks); break;
      case B: x = std::sqrt(K(c.hw) * ks); break;
      case E: x = std::sqrt(K(c.he) * K(c.hw)), xs = std::sqrt(Kp(c.he) * Kp(c.hw)); break;
      case Plain: break;
      case WetWall: x = std::sqrt(K(c.he) * ks); break;
      case DryWall: x = K(c.he), xs = Kp(c.he); break;
    }
    EXPECT_DOUBLE_EQ(s.condX, x) << c.i << "," << c.j << " case " << c.e;
    EXPECT_DOUBLE_EQ(s.condXSlope, xs) << c.i << "," << c.j << " case " << c.e;
  }
  EXPECT_EQ(rec.dataErrors, 0);
}

TEST_F(CellTest, WallTakesTheOuterNeighbourWhateverItsSign) {
  s.head(20, -28) = -0.5;
  s.head(21, -28) = 0.05;  // positive: h / hg < 0 has no real power
  computeHorizontalCoefficients(s, 20, -28);
  EXPECT_DOUBLE_EQ(s.condX, ks);  // K of a positive head after the notice is Ks
  EXPECT_EQ(s.condXSlope, 0.0);
  // A conductivity of a positive head gives one notice and a slope gives three, so two of each
  // make 2 + 6 = 8.
  EXPECT_EQ(rec.dataErrors, 2 + 2 * 3);  // K twice, K' twice
}

TEST_F(CellTest, Capacity) {
  struct Case {
    int i, j;
    double h;
    bool own;
  };
  const Case cases[] = {{10, 30, -0.5, true}, {25, -10, -0.7, true}, {10, 30, 0.0, false},
                        {10, 30, 0.2, false}, {0, 30, -0.5, false},  {25, -30, -0.5, false},
                        {10, 70, -0.5, false}};
  for (const Case& c : cases) {
    s.head(c.i, c.j) = c.h;
    computeCapacity(s, c.i, c.j);
    // An unsaturated inner cell takes its own capacity. Saturated cells and the edge cells tried
    // here get 1, which leaves the division in updateHead without effect.
    EXPECT_DOUBLE_EQ(s.capacity, c.own ? moistureCapacity(s, c.h) : 1.0) << c.i << "," << c.j;
  }
}

TEST_F(CellTest, UpdateFormula) {
  // Binary-exact values, worked out by hand:
  // fz2 = 2, fz1 = 0.5, fx2 = 1, fx1 = 0.25, gz = -2, gx = 1;
  // -4 + 2 + 1 - 4 + 0.25 + h = -5.75.
  s.inputs.spacingX = 0.25;
  s.inputs.spacingZ = 0.5;
  s.timeStep = 2;
  s.zoneWeight = 0.5;
  s.capacity = 0.5;
  s.condZ = 1, s.condZSlope = 0.25, s.condX = 0.5, s.condXSlope = 0.125;
  s.head(10, 30) = -1, s.head(10, 29) = -0.5, s.head(10, 31) = -2;
  s.head(9, 30) = -1.5, s.head(11, 30) = -0.75;
  // The first -4 is fz2 * (hu + hl - 2h) / dz^2 = 2 * -0.5 / 0.25. Then fz1 * gz^2 gives 2 and
  // -fz1 * gz, the gravity term, gives 1. Sideways, 1 * -0.25 / 0.0625 = -4 and fx1 * gx^2 = 0.25.
  // The gradients run from the cell to its next neighbour: gz = (-2 + 1) / 0.5.
  updateHead(s, 10, 30);
  EXPECT_EQ(s.headNew(10, 30), -5.75);
}

TEST_F(CellTest, UpdateSpecialCases) {
  // Runs one cell through the whole chain. The heads must be written first, and updateHead must
  // come last, because it reads the weight, coefficients and capacity that the other calls leave
  // in the solver.
  auto visit = [&](int i, int j, double h, double hu, double hl, double hw, double he) {
    s.head(i, j) = h, s.head(i, j - 1) = hu, s.head(i, j + 1) = hl;
    s.head(i - 1, j) = hw, s.head(i + 1, j) = he;
    setZoneWeight(s, i, j);
    computeVerticalCoefficients(s, i, j);
    computeHorizontalCoefficients(s, i, j);
    computeCapacity(s, i, j);
    updateHead(s, i, j);
    return s.headNew(i, j);
  };
  s.timeStep = 120;
  // A saturated cell gets 0 whatever its neighbours.
  EXPECT_EQ(visit(10, 30, 0.0, -0.8, -0.2, -0.6, -0.7), 0.0);
  EXPECT_EQ(visit(10, 30, 0.3, 0.5, -0.2, 0.0, -0.7), 0.0);
  // Equal neighbours: nothing changes.
  EXPECT_EQ(visit(10, 30, -0.5, -0.5, -0.5, -0.5, -0.5), -0.5);
  // With equal heads the gradient is 0, and gravity enters only multiplied by it, so the result is
  // exact.
  EXPECT_EQ(visit(30, -10, -0.5, -0.5, -0.5, -0.5, -0.5), -0.5);
  // Water flows in from a wetter neighbour and gravity pulls it down.
  EXPECT_GT(visit(30, 30, -0.5, -0.5, -0.5, -0.4, -0.5), -0.5);
  EXPECT_GT(visit(30, 30, -0.5, -0.4, -0.5, -0.5, -0.5), -0.5);
  // w = 1 (zone 1 by default): the horizontal neighbours play no part.
  EXPECT_EQ(visit(10, 30, -0.5, -0.45, -0.6, -0.4, -0.7), visit(10, 30, -0.5, -0.45, -0.6, -0.3, -0.2));
  // w = 0: the vertical ones, gravity included, play none.
  s.inputs.weightBelowPit = 0.0;
  EXPECT_EQ(visit(10, 30, -0.5, -0.45, -0.6, -0.4, -0.7), visit(10, 30, -0.5, -0.3, -0.2, -0.4, -0.7));
  EXPECT_EQ(visit(10, 30, -0.5, -0.5, -0.5, -0.5, -0.5), -0.5);
  // One saturated vertical neighbour: no gravity term.
  s.inputs.weightBelowPit = 1.0;
  const double withSat = visit(10, 30, -0.5, 0.0, -0.6, -0.5, -0.5);
  EXPECT_EQ(s.condZSlope, 0.0);
  // condZ and capacity still hold the values of the last visit. What is left of the formula is (hu
  // + hl - 2h) * fz2 / dz^2 + h, with 0.0 - 0.6 + 1.0 = 0.4 and dz^2 = 0.0001.
  const double fz2 = (120.0 * 1.0) * s.condZ / s.capacity;
  EXPECT_NEAR(withSat, ((0.0 + 1.0) - 0.6) * fz2 / 0.0001 - 0.5, 1e-12);
  EXPECT_EQ(rec.dataErrors, 0);
}

TEST_F(CellTest, UpdateFailures) {
  s.timeStep = 60;
  s.zoneWeight = 1.0;
  s.condZ = ks;
  // The head has to be negative, since a saturated cell would just get 0.
  s.head(10, 30) = -0.5;
  s.capacity = 0.0;
  try {
    updateHead(s, 10, 30);
    ADD_FAILURE() << "no stop on a zero capacity";
  } catch (const solver_test::Stop& stop) {
    EXPECT_EQ(stop.code, 200);
  }
  s.capacity = 1e-300;  // the new head is far beyond the real range
  // A neighbour with another head gives the huge factor something to multiply. That factor, 60 *
  // ks / 1e-300, is about 1.7e296 and still fits a double, yet the update must stop with 205.
  s.head(10, 31) = -0.4;
  try {
    updateHead(s, 10, 30);
    ADD_FAILURE() << "no stop on an overflowing head";
  } catch (const solver_test::Stop& stop) {
    EXPECT_EQ(stop.code, 205);
  }
}
