// Soil hydraulic functions and the real power operation.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "percola/solver/solver.h"
#include "test_hooks.h"

using namespace percola;
using solver_test::Recorder;
using solver_test::Stop;

namespace {

// The hooks in s keep a pointer to rec, so the two must live equally long. Each test gets a fresh
// fixture, so notice counts start at 0.
class HydraulicTest : public ::testing::Test {
 protected:
  void SetUp() override { solver_test::prepareDefault(s, rec); }
  Solver s;
  Recorder rec;
};

// Relies on the attached runtimeError hook throwing Stop, which abandons the calculation inside f.
// The value f returns is dropped, and 0 stands for a call that ran to its end.
int stopCode(Solver& s, double (*f)(const Solver&, double, double), double x, double y) {
  try {
    f(s, x, y);
  } catch (const Stop& stop) {
    return stop.code;
  }
  return 0;
}

}  // namespace

TEST_F(HydraulicTest, DerivedParametersWithDefaults) {
  EXPECT_NEAR(s.shapeM, 0.5208, 5e-5);
  EXPECT_NEAR(s.condExponent, 3.9200, 5e-5);
  EXPECT_DOUBLE_EQ(s.shapeM, 1.0 - 2.0 / 4.1738);
  EXPECT_DOUBLE_EQ(s.condExponent, 1.0 / s.shapeM + 2.0);
  EXPECT_NEAR(s.headInitial, -0.8388, 5e-5);
  // 0.9 of the saturated content, 0.405, is the content at which the saturation rule takes its
  // near-saturation head.
  EXPECT_NEAR(headAtContent(s, 0.45 * 0.9), -0.2339, 5e-5);
  EXPECT_EQ(rec.dataErrors, 0);
}

TEST_F(HydraulicTest, PowerRealTable) {
  struct Case {
    double x, y, result;
    bool notice;
  };
  const Case cases[] = {
      {4, 0.5, 2, false},   {4, -0.5, 0.5, false}, {3, 0, 1, false},    {0, 2, 0, false},
      {0, 0, 0, true},      {0, -1, 0, true},      {-2, 3, -8, false},  {-2, 2, 4, false},
      {-2, -1, -0.5, false}, {-2, -2, 0.25, false}, {-2, 0, 1, false},  {-2, 0.5, 0, true},
      {-0.5, 2.5, 0, true}, {2, 10, 1024, false},
  };
  for (const Case& c : cases) {
    // The recorder keeps counting across cases, so each case is judged by the increase alone.
    const int before = rec.dataErrors;
    const double r = powerReal(s, c.x, c.y);
    // The tolerance scales with the result: about 1e-9 for 1024. For an expected 0 only 1e-300 is
    // left, which in effect demands zero.
    EXPECT_NEAR(r, c.result, 1e-12 * std::fabs(c.result) + 1e-300) << c.x << "^" << c.y;
    EXPECT_EQ(rec.dataErrors - before, c.notice ? 1 : 0) << c.x << "^" << c.y;
  }
}

TEST_F(HydraulicTest, PowerRealStopsOutsideTheRealRange) {
  struct Case {
    double x, y;
    int code;
  };
  const Case cases[] = {
      {10, 38, 0},       // 1e38 fits
      {10, 38.5, 205},   // 3.2e38 is beyond the largest real
      {10, -38, 0},      // 1 / exp(87.5)
      {10, -39, 205},    // 1 / exp(89.8): the exponential itself overflows
      {0.5, 127, 0},     // 2^-127 fits
      {0.5, 128, 205},   // 2^-128 reaches the bottom of the range: no flush to zero
      {-10, -38, 0},     // exp(-87.5)
      {-10, -39, 205},   // exp(-89.8)
      {0.5, -126.5, 0},   // 2^126.5 fits
      {0.5, -127.9, 205}, // 1 / exp(-88.65) is beyond the largest real
      {-2, 3e9, 207},    // exponent too large to truncate
  };
  // The last case expects 207 although its exponential would overflow too, so the exponent must be
  // truncated before the exponential is taken.
  for (const Case& c : cases) EXPECT_EQ(stopCode(s, powerReal, c.x, c.y), c.code) << c.x << "^" << c.y;
}

TEST_F(HydraulicTest, ValuesAtSaturationAndSigns) {
  // At head 0 the power of h / hg is 0, so the divisor is 1 to some power and the saturated values
  // come out. The slopes carry 0 to the n - 1 as a factor and vanish exactly.
  EXPECT_DOUBLE_EQ(waterContent(s, 0.0), 0.45);
  EXPECT_DOUBLE_EQ(conductivity(s, 0.0), 0.000002777);
  EXPECT_EQ(conductivitySlope(s, 0.0), 0.0);
  EXPECT_EQ(moistureCapacity(s, 0.0), 0.0);
  EXPECT_EQ(headAtContent(s, 0.45), 0.0);
  // Multiplying by 1.5 moves the head away from zero: 16 heads from -0.01 to about -4.38.
  for (double h = -0.01; h > -5.0; h *= 1.5) {
    EXPECT_GT(moistureCapacity(s, h), 0.0) << h;
    EXPECT_GT(conductivitySlope(s, h), 0.0) << h;
    EXPECT_LT(conductivity(s, h), 0.000002777) << h;
    EXPECT_LT(waterContent(s, h), 0.45) << h;
    EXPECT_GT(waterContent(s, h), 0.05) << h;
  }
  // Wetter soil conducts more.
  EXPECT_GT(conductivity(s, -0.3), conductivity(s, -0.8));
  EXPECT_EQ(rec.dataErrors, 0);
}

TEST_F(HydraulicTest, HeadAtContentInvertsWaterContent) {
  // The inverse divides by theta minus the residual 0.05, so the contents start just above it. The
  // last one, saturation, gives head 0, hence LE below.
  for (double theta : {0.051, 0.06, 0.1, 0.2, 0.3, 0.405, 0.44, 0.4499, 0.45}) {
    const double h = headAtContent(s, theta);
    EXPECT_LE(h, 0.0);
    EXPECT_NEAR(waterContent(s, h), theta, 1e-13) << theta;
  }
  EXPECT_NEAR(waterContent(s, s.headInitial), 0.1, 1e-15);
}

TEST_F(HydraulicTest, SlopeAndCapacityAreDerivatives) {
  // Central differences of K and theta agree with the closed forms.
  for (double h : {-0.1, -0.3, -0.6, -1.2}) {
    const double dh = 1e-6;
    const double dk = (conductivity(s, h + dh) - conductivity(s, h - dh)) / (2 * dh);
    const double dt = (waterContent(s, h + dh) - waterContent(s, h - dh)) / (2 * dh);
    // Compared as a ratio because K is at most 2.777e-6, so its slopes are too small for a fixed
    // absolute tolerance to mean much.
    EXPECT_NEAR(conductivitySlope(s, h) / dk, 1.0, 1e-6) << h;
    EXPECT_NEAR(moistureCapacity(s, h) / dt, 1.0, 1e-6) << h;
  }
}

TEST_F(HydraulicTest, PositiveHeadGivesTheSaturatedValuesAfterTheNotice) {
  // h / hg < 0 with a fractional n: the power has no real value.
  EXPECT_DOUBLE_EQ(waterContent(s, 0.1), 0.45);
  EXPECT_EQ(rec.dataErrors, 1);
  EXPECT_DOUBLE_EQ(conductivity(s, 0.1), 0.000002777);
  EXPECT_EQ(rec.dataErrors, 2);
  EXPECT_EQ(conductivitySlope(s, 0.1), 0.0);
  EXPECT_EQ(rec.dataErrors, 5);  // three powers of h / hg
  // One notice comes from the power n and one from n - 1; the latter yields 0 and makes the whole
  // product 0.
  EXPECT_EQ(moistureCapacity(s, 0.1), 0.0);
  EXPECT_EQ(rec.dataErrors, 7);
}

TEST(HydraulicFailures, UnusableInputs) {
  struct Case {
    const char* name;
    void (*change)(SolverInputs&);
    int prepareCode;  // 0: prepareSolver succeeds
    int laterCode;    // then waterContent(-0.5)
    // Total over preparation and the later call. Initial content 0.04 gives 0.40 / -0.01 = -40,
    // whose fractional power notes an error and yields 0; subtracting 1 leaves -1, whose root
    // notes the second.
    int notices;
  };
  const Case cases[] = {
      {"n = 0", [](SolverInputs& in) { in.shapeN = 0; }, 200, 0, 0},
      {"n = 2", [](SolverInputs& in) { in.shapeN = 2; }, 200, 0, 0},
      {"theta initial = residual", [](SolverInputs& in) { in.thetaInitial = in.thetaRes; }, 200, 0, 0},
      {"0.9 theta sat = residual", [](SolverInputs& in) { in.thetaSat = 0.5, in.thetaRes = 0.45, in.thetaInitial = 0.46; }, 0, 0, 0},
      {"scale head 0", [](SolverInputs& in) { in.headScale = 0; }, 0, 200, 0},
      {"positive scale head", [](SolverInputs& in) { in.headScale = 0.3237; }, 0, 0, 1},
      {"theta initial below residual", [](SolverInputs& in) { in.thetaInitial = 0.04; }, 0, 0, 2},
  };
  for (const Case& c : cases) {
    Solver s;
    Recorder rec;
    // Only attached here, since the inputs must change before prepareSolver derives values from
    // them.
    solver_test::attach(s, rec);
    c.change(s.inputs);
    int code = 0;
    try {
      prepareSolver(s);
    } catch (const Stop& stop) {
      code = stop.code;
    }
    EXPECT_EQ(code, c.prepareCode) << c.name;
    // After a stop in preparation, the row's laterCode and notices go unchecked.
    if (code != 0) continue;
    code = 0;
    try {
      waterContent(s, -0.5);
    } catch (const Stop& stop) {
      code = stop.code;
    }
    EXPECT_EQ(code, c.laterCode) << c.name;
    EXPECT_EQ(rec.dataErrors, c.notices) << c.name;
  }
  // 0.9 theta sat equal to the residual content fails where the near-saturation head is needed.
  Solver s;
  Recorder rec;
  solver_test::attach(s, rec);
  s.inputs.thetaSat = 0.5;
  s.inputs.thetaRes = 0.45;
  s.inputs.thetaInitial = 0.46;
  prepareSolver(s);
  // The near-saturation head is worked out from step 2 on, so step 1 would not reach the division
  // by zero.
  s.stepNumber = 2;
  try {
    applyPondAndSaturation(s, 5, 5);
    // Without this, a call that returned normally would skip the catch block and the test would
    // pass.
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.code, 200);
  }
}

// A run-time error leaves the step functions as an exception to their
// caller, whatever the hooks: the solver neither prints the report nor ends
// the process, and the caller may go on with the solver.
TEST(HydraulicFailures, ARunTimeErrorIsThrownToTheCaller) {
  Solver s;  // no hooks at all
  prepareSolver(s);
  s.stepNumber = 7;
  try {
    powerReal(s, 10, 100);
    ADD_FAILURE() << "no stop";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.code, solver_rte::FloatOverflow);
    EXPECT_EQ(failure.message, "Floating point overflow in exp");
    EXPECT_EQ(failure.step, 7);
  }
  EXPECT_NEAR(powerReal(s, 2, 3), 8.0, 1e-12);
}
