// Operand order. Reordering a formula changes its result only in the last
// bits, which the golden run's tolerance cannot see; these tests compare bit
// for bit with the formulas evaluated in the order the program uses, on
// inexact values, so that any regrouping shows.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "percola/solver/solver.h"
#include "test_hooks.h"

using namespace percola;
using solver_test::Recorder;

namespace {

// Deterministic values in [lo, hi).
struct Lcg {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  double next(double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1p-53;
  }
};

// Soil parameters that differ from the defaults, with inexact spacings.
void oddSoil(SolverInputs& in) {
  in.thetaInitial = 0.13;
  in.thetaSat = 0.43;
  in.thetaRes = 0.045;
  in.condSat = 0.0000123;
  in.headScale = -0.417;
  in.shapeN = 3.13;
  in.spacingX = 0.017;
  in.spacingZ = 0.009;
}

}  // namespace

TEST(OperandOrder, PowerRealThroughLnAndExp) {
  Solver s;
  Recorder rec;
  solver_test::attach(s, rec);
  Lcg r;
  int reciprocalMatters = 0;
  for (int k = 0; k < 200; ++k) {
    const double x = r.next(0.01, 30.0), y = r.next(0.05, 6.0);
    EXPECT_EQ(powerReal(s, x, y), std::exp(y * std::log(x))) << x << "^" << y;
    const double neg = 1.0 / std::exp(y * std::log(x));
    EXPECT_EQ(powerReal(s, x, -y), neg) << x << "^" << -y;
    reciprocalMatters += neg != std::exp(-y * std::log(x));
    // A negative base with a whole negative exponent: exp of the negative product.
    const double whole = -std::floor(y) - 1.0;
    const double odd = std::fmod(whole, 2.0) != 0.0 ? -1.0 : 1.0;
    EXPECT_EQ(powerReal(s, -x, whole), odd * std::exp(whole * std::log(x))) << -x << "^" << whole;
  }
  EXPECT_GT(reciprocalMatters, 0);  // the values tell the two forms apart
  EXPECT_EQ(rec.dataErrors, 0);
}

TEST(OperandOrder, HydraulicFunctionsAndDerivedParameters) {
  for (bool odd : {false, true}) {
    Solver s;
    Recorder rec;
    solver_test::attach(s, rec);
    if (odd) oddSoil(s.inputs);
    prepareSolver(s);
    const SolverInputs& in = s.inputs;
    const double n = in.shapeN, hg = in.headScale, ts = in.thetaSat, tr = in.thetaRes, ks = in.condSat;
    EXPECT_EQ(s.shapeM, 1.0 - 2.0 / n);
    EXPECT_EQ(s.condExponent, 1.0 / s.shapeM + 2.0);
    const double m = s.shapeM, eta = s.condExponent;
    auto P = [&](double x, double y) { return powerReal(s, x, y); };
    Lcg r;
    for (int k = 0; k < 200; ++k) {
      const double h = -r.next(0.001, 3.0);
      const double p = P(h / hg, n);
      EXPECT_EQ(waterContent(s, h), (ts - tr) / P(p + 1.0, m) + tr) << h;
      EXPECT_EQ(conductivity(s, h), ks / P(p + 1.0, eta * m)) << h;
      EXPECT_EQ(conductivitySlope(s, h),
                ((((n * m) * eta) * -ks) * P(1.0 / P(p + 1.0, m), eta - 1.0)) * P(h / hg, n - 1.0) /
                    (P(p + 1.0, m + 1.0) * hg))
          << h;
      EXPECT_EQ(moistureCapacity(s, h), (-((m * n) * (ts - tr)) * P(h / hg, n - 1.0)) / (P(p + 1.0, m + 1.0) * hg))
          << h;
      const double theta = r.next(tr + 0.001, ts);
      EXPECT_EQ(headAtContent(s, theta), hg * P(P((ts - tr) / (theta - tr), 1.0 / m) - 1.0, 1.0 / n)) << theta;
    }
    EXPECT_EQ(s.headInitial, headAtContent(s, in.thetaInitial));
    EXPECT_EQ(rec.dataErrors, 0);
  }
}

TEST(OperandOrder, CellUpdate) {
  Solver s;
  Recorder rec;
  solver_test::attach(s, rec);
  oddSoil(s.inputs);
  prepareSolver(s);
  const double dx = s.inputs.spacingX, dz = s.inputs.spacingZ;
  Lcg r;
  for (int k = 0; k < 300; ++k) {
    const int i = 10, j = 30;
    const double h = -r.next(0.2, 1.0), hu = -r.next(0.2, 1.0), hl = -r.next(0.2, 1.0);
    const double hw = -r.next(0.2, 1.0), he = -r.next(0.2, 1.0);
    s.head(i, j) = h, s.head(i, j - 1) = hu, s.head(i, j + 1) = hl, s.head(i - 1, j) = hw, s.head(i + 1, j) = he;
    s.timeStep = 37 + k;
    s.zoneWeight = r.next(0.05, 0.95);
    s.condZ = r.next(1e-9, 1e-6), s.condZSlope = r.next(1e-9, 1e-6);
    s.condX = r.next(1e-9, 1e-6), s.condXSlope = r.next(1e-9, 1e-6);
    s.capacity = r.next(0.05, 2.0);
    updateHead(s, i, j);
    const double t = s.timeStep, w = s.zoneWeight, c = s.capacity;
    const double fz2 = ((t * w) * s.condZ) / c, fz1 = ((t * w) * s.condZSlope) / c;
    const double fx2 = ((1.0 - w) * (t * s.condX)) / c, fx1 = ((1.0 - w) * (t * s.condXSlope)) / c;
    const double gz = (hl - h) / dz, gx = (he - h) / dx;
    const double expected = (((((hu - h * 2.0) + hl) * fz2 / (dz * dz) + (gz * gz) * fz1) - gz * fz1) +
                             ((hw - h * 2.0) + he) * fx2 / (dx * dx) + (gx * gx) * fx1) +
                            h;
    ASSERT_EQ(s.headNew(i, j), expected) << "case " << k;
  }
}

TEST(OperandOrder, ExcessWaterAndPondIncrements) {
  Solver s;
  Recorder rec;
  solver_test::attach(s, rec);
  oddSoil(s.inputs);
  prepareSolver(s);
  const SolverInputs& in = s.inputs;
  const double v = (in.spacingX * in.spacingZ) * 0.01;
  // The spacings tell the groupings apart.
  ASSERT_NE(v, in.spacingX * (in.spacingZ * 0.01));
  ASSERT_NE(v, (in.spacingX * 0.01) * in.spacingZ);
  // Pit bottom, saturated and not; an interior cell of case e.
  s.head(5, 0) = 0.1;
  computeVerticalCoefficients(s, 5, 0);
  EXPECT_EQ(s.cellExcess, (in.thetaSat - in.thetaInitial) * v);
  s.head(5, 0) = -0.3;
  computeVerticalCoefficients(s, 5, 0);
  EXPECT_EQ(s.cellExcess, (waterContent(s, -0.3) - in.thetaInitial) * v);
  s.head(30, 30) = -0.45;
  computeVerticalCoefficients(s, 30, 30);
  EXPECT_EQ(s.cellExcess, (waterContent(s, -0.45) - in.thetaInitial) * v);

  // The pond raises a head by the quotient of a whole number of centimetres by 100.
  for (int d = 0; d <= 40; ++d) {
    s.inputs.pondDepth = static_cast<uint8_t>(d);
    const double base = -0.7123456789;
    for (int j = -30; j <= 0; ++j) {
      s.head(20, j) = base;
      applyPondFirstStep(s, 20, j);
      EXPECT_EQ(s.head(20, j), j >= -d ? base + (d + j) / 100.0 : base) << d << " " << j;
    }
    s.head(7, 0) = base;
    applyPondFirstStep(s, 7, 0);
    EXPECT_EQ(s.head(7, 0), base + d / 100.0) << d;
    EXPECT_EQ(s.head(7, -1), (d - 1) / 100.0) << d;
  }
}
