// The conservative scheme as a fit's model: its curve at the measured
// times, and a smooth function of the estimates at fixed steps (the same
// steps whatever the inputs), so that its difference quotients hold no
// jumps; with adaptive steps the number of steps follows the inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "percola/fit/cost.h"
#include "percola/fit/starts.h"

namespace percola::fit {
namespace {

// A coarse 10-minute pond, read every minute.
FitSetup pond(bool fixedSteps) {
  FitSetup s;
  s.scheme = model::Scheme::Conservative;
  conservative::Inputs in;
  in.cellSize = 0.05;
  in.pondDepth = 20;
  in.endTime = 600;
  s.conservativeBase = fixedSteps ? fixedStepInputs(in, 30) : in;
  for (int t = 60; t <= 600; t += 60) {
    s.data.seconds.push_back(t);
    s.data.line.push_back(0);
  }
  s.data.volume.assign(s.data.seconds.size(), 0);
  s.estimates = {{"condSat", 4e-6, 1e-7, 1e-4, true}, {"headScale", -0.25, -2, -0.05, false},
                 {"shapeN", 3.6, 2.2, 8, false}};
  return s;
}

TEST(ConservativeModel, TheCurveIsTheWaterThatLeftThePitAtTheMeasuredTimes) {
  FitSetup s = pond(true);
  s.volumeScale = 1000;
  const ModelValues v = evaluateModel(s, std::vector<double>{4e-6, -0.25, 3.6});
  ASSERT_EQ(v.status, ModelStatus::ok) << v.problem;
  ASSERT_EQ(v.volume.size(), 10u);
  EXPECT_EQ(v.steps, 20);
  conservative::Inputs in = s.conservativeBase;
  in.soil.condSat = 4e-6;
  in.soil.headScale = -0.25;
  in.soil.shapeN = 3.6;
  const model::Result r = model::run(model::Inputs(in), s.data.seconds);
  ASSERT_EQ(r.conservative.outputs.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(v.volume[i], r.conservative.outputs[i].pitInflow * 1000) << i;
  for (std::size_t i = 1; i < 10; ++i) EXPECT_GT(v.volume[i], v.volume[i - 1]);

  // A reading after the end, and a value the scheme refuses.
  s.data.seconds.back() = 660;
  EXPECT_EQ(evaluateModel(s, std::vector<double>{4e-6, -0.25, 3.6}).status, ModelStatus::tooShort);
  s.data.seconds.back() = 600;
  const ModelValues refused = evaluateModel(s, std::vector<double>{4e-6, -0.25, 1.5});
  EXPECT_EQ(refused.status, ModelStatus::refused);
  EXPECT_NE(refused.problem.find("shapeN"), std::string::npos) << refused.problem;
}

TEST(ConservativeModel, AtFixedStepsTheCurveIsSmoothInEveryEstimate) {
  const FitSetup fixed = pond(true), adaptive = pond(false);
  const std::vector<double> at{4e-6, -0.25, 3.6};
  // Fixed: the same steps for every value; adaptive: the steps follow them.
  std::set<int64_t> fixedSteps, adaptiveSteps;
  for (const double ks : {1e-6, 4e-6, 3e-5}) {
    const std::vector<double> v{ks, -0.25, 3.6};
    fixedSteps.insert(evaluateModel(fixed, v).steps);
    adaptiveSteps.insert(evaluateModel(adaptive, v).steps);
  }
  EXPECT_EQ(fixedSteps.size(), 1u);
  EXPECT_GT(adaptiveSteps.size(), 1u);

  // Central quotients of relative steps 1e-4 and 1e-3 agree: no jump within
  // either, the curvature alone between them.
  const ModelValues centre = evaluateModel(fixed, at);
  ASSERT_EQ(centre.status, ModelStatus::ok);
  for (std::size_t k = 0; k < 3; ++k) {
    auto quotient = [&](double relative) {
      std::vector<double> up = at, down = at;
      up[k] *= 1 + relative;
      down[k] *= 1 - relative;
      const ModelValues a = evaluateModel(fixed, up), b = evaluateModel(fixed, down);
      EXPECT_EQ(a.status, ModelStatus::ok);
      EXPECT_EQ(b.status, ModelStatus::ok);
      std::vector<double> d;
      for (std::size_t i = 0; i < a.volume.size(); ++i) d.push_back((a.volume[i] - b.volume[i]) / (up[k] - down[k]));
      return d;
    };
    const auto fine = quotient(1e-4), coarse = quotient(1e-3);
    for (std::size_t i = 0; i < fine.size(); ++i)
      EXPECT_NEAR(fine[i], coarse[i], 1e-3 * std::fabs(coarse[i]) + 1e-12 * centre.volume.back() / std::fabs(at[k]))
          << fixed.estimates[k].name << " at " << fixed.data.seconds[i] << " s";
  }

  // And the fit's own Jacobian finds no jump there.
  FitSetup s = fixed;
  s.data.volume = centre.volume;
  FitState state;
  state.setup = &s;
  for (const Estimate& e : s.estimates) {
    state.lower.push_back(toSearch(e, e.min));
    state.upper.push_back(toSearch(e, e.max));
  }
  std::vector<double> point, jacobian;
  for (std::size_t k = 0; k < 3; ++k) point.push_back(toSearch(s.estimates[k], at[k]));
  ASSERT_TRUE(jacobianAtPoint(state, point, jacobian)) << state.noDerivative;
  EXPECT_EQ(state.jacobianJumps, 0);
  EXPECT_EQ(state.jacobianTwoSided, 30);
}

}  // namespace
}  // namespace percola::fit
