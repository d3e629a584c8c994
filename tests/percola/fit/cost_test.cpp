// The cost function: failing points are refused evaluations, the
// difference quotients' sides and bounds, and the parallel runs.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/fit/cost.h"
#include "synthetic.h"

namespace percola::fit {
namespace {

using testing::measure;
using testing::shortRun;

// Checks the fit's cost function and Jacobian against curves computed by the same model, so the
// expected residuals and quotients can be worked out in the test itself. Each test calls prepare
// first, because it fills the estimates, data and bounds that the later calls read through the
// shared state. The Jacobian takes points in search coordinates, where a log estimate is its
// logarithm, while evaluateModel takes the plain values.
struct CostTest : ::testing::Test {
  FitSetup setup = shortRun(2);
  FitState state;

  // The data are measured from the base inputs, so the residuals vanish at that point. The bounds
  // go through toSearch because the state holds them in search coordinates, and clearing them
  // first keeps one entry per estimate if this is called again.
  void prepare(std::vector<Estimate> estimates) {
    setup.estimates = std::move(estimates);
    ASSERT_TRUE(measure(setup, setup.base, 0, 1));
    state.setup = &setup;
    state.lower.clear();
    state.upper.clear();
    for (const Estimate& e : setup.estimates) {
      state.lower.push_back(toSearch(e, e.min));
      state.upper.push_back(toSearch(e, e.max));
    }
  }
  std::vector<double> volumesAt(std::vector<double> values) {
    const ModelValues v = evaluateModel(setup, values);
    EXPECT_EQ(v.status, ModelStatus::ok) << v.problem;
    return v.volume;
  }
  // The smallest shapeN whose run succeeds (the runs below it overflow).
  double lowestRunningShape() {
    // Bisection with hi kept on a shape that runs and lo on one that fails, so it relies on 3
    // running and 2.0001 failing. Fifty halvings shrink the interval to about 1e-15, and returning
    // hi gives a value known to run. It passes a single value, so shapeN must be the only
    // estimate.
    double lo = 2.0001, hi = 3;
    for (int i = 0; i < 50; ++i) {
      const double mid = (lo + hi) / 2;
      (evaluateModel(setup, std::vector<double>{mid}).status == ModelStatus::ok ? hi : lo) = mid;
    }
    return hi;
  }
};

TEST_F(CostTest, APointWhoseRunFailsIsARefusedEvaluationNotACrash) {
  prepare({{"shapeN", 4, 1.5, 8, false}, {"headScale", -0.3, -2, 2, false}});
  CurveCost cost(state);
  std::vector<double> residuals(setup.data.seconds.size());
  // Row-major: one row per reading, one column per estimate.
  std::vector<double> jacobian(residuals.size() * 2);
  double* jacobians[] = {jacobian.data()};
  const double running[] = {setup.base.shapeN, setup.base.headScale}, division[] = {2, -0.3}, notices[] = {1.5, -0.3};
  const double* at[] = {running};
  EXPECT_TRUE(cost.Evaluate(at, residuals.data(), jacobians));
  for (const double r : residuals) EXPECT_EQ(r, 0);  // the data are this point's curve
  at[0] = division;  // m = 1 - 2/n = 0: refused as a case file refuses it, not run
  EXPECT_FALSE(cost.Evaluate(at, residuals.data(), nullptr));
  EXPECT_EQ(evaluateModel(setup, std::vector<double>{2, -0.3}).status, ModelStatus::refused);
  // shapeN stays at its running value, so headScale alone causes this failure. The value lies far
  // below the estimate's min of -2, which evaluateModel does not enforce.
  const double overflow[] = {setup.base.shapeN, -1e30};  // the head update overflows: a run-time error
  at[0] = overflow;
  EXPECT_FALSE(cost.Evaluate(at, residuals.data(), nullptr));
  EXPECT_EQ(evaluateModel(setup, std::vector<double>{setup.base.shapeN, -1e30}).status, ModelStatus::runtimeError);
  at[0] = notices;  // powers without a real value: data-error notices
  EXPECT_FALSE(cost.Evaluate(at, residuals.data(), jacobians));
  EXPECT_EQ(evaluateModel(setup, std::vector<double>{1.5, -0.3}).status, ModelStatus::dataErrors);
}

TEST_F(CostTest, CentralInsideOneSidedAtTheBounds) {
  prepare({{"condSat", 3e-6, 1e-6, 1e-5, true}, {"shapeN", 4, 3, 5, false}});
  const double r = setup.relativeStep;
  const std::size_t m = setup.data.seconds.size();
  struct Case {
    const char* what;
    double condSat, shapeN;
    int condSide, shapeSide;  // 0 central, +1 forward, -1 backward
  };
  const Case cases[] = {{"inside", 3e-6, 4, 0, 0}, {"at max", 1e-5, 5, -1, -1}, {"at min", 1e-6, 3, +1, +1}};
  for (const Case& c : cases) {
    const std::vector<double> point{std::log(c.condSat), c.shapeN};
    std::vector<double> jacobian;
    ASSERT_TRUE(jacobianAtPoint(state, point, jacobian)) << c.what << ": " << state.noDerivative;
    ASSERT_EQ(jacobian.size(), m * 2);
    const std::vector<double> centre = volumesAt({c.condSat, c.shapeN});
    // Steps are taken in search coordinates. condSat is searched as a logarithm, so adding r there
    // multiplies it by e^r, while shapeN moves by r times its own value: at 4 the step is 4r.
    const double hK = r, hN = r * c.shapeN;
    const auto plusK = volumesAt({std::exp(point[0] + hK), c.shapeN});
    const auto minusK = volumesAt({std::exp(point[0] - hK), c.shapeN});
    const auto plusN = volumesAt({c.condSat, c.shapeN + hN});
    const auto minusN = volumesAt({c.condSat, c.shapeN - hN});
    auto quotient = [&](int side, const std::vector<double>& plus, const std::vector<double>& minus, double h,
                        std::size_t i) {
      if (side > 0) return (plus[i] - centre[i]) / h;
      if (side < 0) return (centre[i] - minus[i]) / h;
      return (plus[i] - minus[i]) / (2 * h);
    };
    for (std::size_t i = 0; i < m; ++i) {
      const double k = quotient(c.condSide, plusK, minusK, hK, i);
      const double n = quotient(c.shapeSide, plusN, minusN, hN, i);
      EXPECT_NEAR(jacobian[i * 2], k, 1e-9 * std::fabs(k) + 1e-30) << c.what << " row " << i;
      EXPECT_NEAR(jacobian[i * 2 + 1], n, 1e-9 * std::fabs(n) + 1e-30) << c.what << " row " << i;
    }
  }
}

TEST_F(CostTest, AFailingSideIsReplacedByTheOtherAndNoSideGivesNoDerivative) {
  prepare({{"shapeN", 4, 1.5, 8, false}});
  const double r = setup.relativeStep;
  // With n = edge * (1 + r/2), the backward point n * (1 - r) is about edge * (1 - r/2), just
  // below the edge, while n and the forward point still run.
  const double edge = lowestRunningShape();
  // Just above the lowest shape that runs: the backward side fails.
  const double n = edge * (1 + r / 2);
  std::vector<double> jacobian;
  ASSERT_TRUE(jacobianAtPoint(state, {n}, jacobian)) << state.noDerivative;
  const auto centre = volumesAt({n});
  const auto plus = volumesAt({n + r * n});
  for (std::size_t i = 0; i < centre.size(); ++i)
    EXPECT_NEAR(jacobian[i], (plus[i] - centre[i]) / (r * n), 1e-9 * std::fabs(jacobian[i]) + 1e-30);

  // The same point as the upper bound: the only side inside fails.
  FitState bounded;
  bounded.setup = &setup;
  bounded.lower = {1.5};
  // With n as the upper bound no forward step is allowed, and the backward one still fails, so the
  // message must name the input and the cause.
  bounded.upper = {n};
  EXPECT_FALSE(jacobianAtPoint(bounded, {n}, jacobian));
  EXPECT_NE(bounded.noDerivative.find("no derivative with respect to shapeN"), std::string::npos)
      << bounded.noDerivative;
  EXPECT_NE(bounded.noDerivative.find("run-time error"), std::string::npos) << bounded.noDerivative;
}

TEST_F(CostTest, TheParallelRunsGiveTheSerialJacobianAndAreCounted) {
  prepare({{"condSat", 3e-6, 1e-6, 1e-5, true}, {"headScale", -0.4, -2, -0.05, false}, {"shapeN", 4, 3, 5, false}});
  const std::vector<double> point{std::log(3.3e-6), -0.35, 4.2};
  tbb::task_arena one(1), four(4);
  std::vector<double> serial, parallel;
  state.arena = &one;
  ASSERT_TRUE(jacobianAtPoint(state, point, serial));
  EXPECT_EQ(state.solverRuns.load(), 7);  // the centre and two sides of three inputs

  FitState again;
  again.setup = &setup;
  again.lower = state.lower;
  again.upper = state.upper;
  again.arena = &four;
  // This makes the centre run; the Jacobian must reuse it, or the count below would be 8 instead
  // of 7.
  modelAtPoint(again, point);  // a point just tried: its run is kept
  ASSERT_TRUE(jacobianAtPoint(again, point, parallel));
  EXPECT_EQ(again.solverRuns.load(), 7);
  // Compared exactly, since the number of threads must not change a single bit.
  EXPECT_EQ(serial, parallel);
}

}  // namespace
}  // namespace percola::fit
