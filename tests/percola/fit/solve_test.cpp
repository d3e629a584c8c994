// Whole fits of synthetic curves with known inputs: with noise each
// estimate lies within three standard errors of the truth, without noise
// the truth comes back, and an input the data do not depend on is named.
#include <gtest/gtest.h>

#include <cmath>

#include "percola/fit/solve.h"
#include "synthetic.h"

namespace percola::fit {
namespace {

using testing::measure;
using testing::shortRun;

// Known soil; the fit starts at condSat x 2, headScale x 2, shapeN x 1.25.
FitSetup threeInputs(double noise) {
  FitSetup setup = shortRun(5);
  EXPECT_TRUE(measure(setup, setup.base, noise, 20261224));
  const SolverInputs& t = setup.base;
  setup.estimates = {{"condSat", t.condSat * 2, 1e-7, 1e-4, true},
                     {"headScale", t.headScale * 2, -3, -0.01, false},
                     {"shapeN", t.shapeN * 1.25, 2.2, 10, false}};
  return setup;
}

std::vector<double> truthOf(const FitSetup& setup) {
  return {setup.base.condSat, setup.base.headScale, setup.base.shapeN};
}

TEST(Fit, NoisyCurveEachEstimateWithinThreeStandardErrors) {
  const FitSetup setup = threeInputs(0.01);
  FitControl control;
  control.jobs = 2;
  int reports = 0;
  control.progress = [&](const IterationReport& r) {
    EXPECT_EQ(r.iteration, reports++);
    EXPECT_EQ(r.values.size(), 3u);
  };
  const FitOutcome o = fitCurve(setup, control);
  ASSERT_EQ(o.end, FitEnd::finished) << o.message << " / " << o.termination;
  EXPECT_EQ(reports, o.iterations + 1);
  EXPECT_TRUE(o.uncertainty.notIdentifiable.empty());
  const auto truth = truthOf(setup);
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_TRUE(o.uncertainty.stdError[k].has_value()) << setup.estimates[k].name;
    const double se = *o.uncertainty.stdError[k];
    EXPECT_GT(se, 0) << setup.estimates[k].name;
    EXPECT_LT(std::fabs(o.estimate[k] - truth[k]), 3 * se)
        << setup.estimates[k].name << " = " << o.estimate[k] << " +- " << se << ", truth " << truth[k];
    EXPECT_EQ(o.uncertainty.correlation[k][k], 1.0);
    for (std::size_t l = 0; l < 3; ++l) {
      ASSERT_TRUE(o.uncertainty.correlation[k][l].has_value());
      EXPECT_EQ(*o.uncertainty.correlation[k][l], *o.uncertainty.correlation[l][k]);
      EXPECT_LE(std::fabs(*o.uncertainty.correlation[k][l]), 1.0);
    }
  }
  // The residuals are the noise: about 1 % of the volumes.
  EXPECT_GT(o.rmse, 0.002 * setup.data.volume.back());
  EXPECT_LT(o.rmse, 0.03 * setup.data.volume.back());
  EXPECT_GE(o.evaluations, 1 + 7);  // the start and one Jacobian at least
}

TEST(Fit, NoiseFreeCurveGivesTheTruthBack) {
  const FitSetup setup = threeInputs(0);
  FitControl control;
  control.jobs = 2;
  const FitOutcome o = fitCurve(setup, control);
  ASSERT_EQ(o.end, FitEnd::finished) << o.message << " / " << o.termination;
  const auto truth = truthOf(setup);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(o.estimate[k], truth[k], 1e-3 * std::fabs(truth[k])) << setup.estimates[k].name;
  ASSERT_EQ(o.fittedVolume.size(), setup.data.volume.size());
  ASSERT_EQ(o.initialVolume.size(), setup.data.volume.size());
  EXPECT_GT(std::fabs(o.initialVolume.back() - setup.data.volume.back()), 0.1 * setup.data.volume.back());
}

// Trial points that take their Jacobian's runs along change the number of
// runs, never the fit. This fit has rejected trial points (thetaInitial at
// or below thetaRes does not run), whose speculative runs are extra.
TEST(Fit, SpeculativeJacobiansGiveTheSameFit) {
  FitSetup setup = shortRun(3);
  setup.base.thetaInitial = 0.06;
  setup.base.thetaRes = 0.05;
  ASSERT_TRUE(measure(setup, setup.base, 0, 1));
  setup.estimates = {{"thetaInitial", 0.15, 0.001, 0.3, false}, {"thetaRes", 0.01, 0.0, 0.3, false}};
  FitControl plain, speculative;
  plain.jobs = speculative.jobs = 5;  // a slot for each of the 2p + 1 runs
  plain.speculate = false;
  const FitOutcome a = fitCurve(setup, plain);
  const FitOutcome b = fitCurve(setup, speculative);
  EXPECT_EQ(a.estimate, b.estimate);
  EXPECT_EQ(a.iterations, b.iterations);
  EXPECT_EQ(a.rmse, b.rmse);
  EXPECT_EQ(a.refusedPoints, b.refusedPoints);
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(a.uncertainty.stdError[k], b.uncertainty.stdError[k]);
  // The Jacobians made in advance ran, yet the count of runs the fit
  // needed is the same, so fit.json does not depend on the cores.
  EXPECT_EQ(a.advanceRuns, 0);
  EXPECT_GT(b.advanceRuns, 0);
  EXPECT_EQ(b.evaluations, a.evaluations);
}

// In step 1 the volume is the pond operation's excess water, which the
// conductivity does not touch; thetaSat does change it.
TEST(Fit, ConductivityFromTheFirstStepAloneIsNotIdentifiable) {
  FitSetup setup = shortRun(1);
  setup.data.seconds = {10, 20, 30};
  setup.data.line = {0, 0, 0};
  setup.data.volume.assign(3, 0);
  ASSERT_TRUE(measure(setup, setup.base, 0.01, 7));
  struct Case {
    std::vector<Estimate> estimates;
    std::vector<bool> haveError;
  };
  const Case cases[] = {
      {{{"condSat", 5e-6, 1e-7, 1e-4, true}}, {false}},
      {{{"thetaSat", 0.42, 0.3, 0.6, false}, {"condSat", 5e-6, 1e-7, 1e-4, true}}, {true, false}},
  };
  for (const Case& c : cases) {
    setup.estimates = c.estimates;
    const FitOutcome o = fitCurve(setup, FitControl{});
    ASSERT_EQ(o.end, FitEnd::finished) << o.message;
    EXPECT_EQ(o.uncertainty.notIdentifiable, std::vector<std::string>{"condSat"});
    for (std::size_t k = 0; k < c.estimates.size(); ++k)
      EXPECT_EQ(o.uncertainty.stdError[k].has_value(), c.haveError[k]) << c.estimates[k].name;
  }
}

// thetaInitial at or below thetaRes gives powers without a real value: the
// trial points there are rejected steps, and the fit goes on to the truth.
TEST(Fit, TrialPointsThatDoNotRunAreRejectedStepsAndTheFitGoesOn) {
  FitSetup setup = shortRun(3);
  setup.base.thetaInitial = 0.06;
  setup.base.thetaRes = 0.05;
  ASSERT_TRUE(measure(setup, setup.base, 0, 1));
  setup.estimates = {{"thetaInitial", 0.15, 0.001, 0.3, false}, {"thetaRes", 0.01, 0.0, 0.3, false}};
  const FitOutcome o = fitCurve(setup, FitControl{});
  ASSERT_EQ(o.end, FitEnd::finished) << o.message;
  EXPECT_GT(o.refusedPoints, 0);
  EXPECT_NEAR(o.estimate[0], 0.06, 0.06e-3);
  EXPECT_NEAR(o.estimate[1], 0.05, 0.05e-3);
}

TEST(Fit, AStartThatDoesNotRunOrEndsBeforeTheDataIsRefused) {
  FitSetup setup = shortRun(2);
  ASSERT_TRUE(measure(setup, setup.base, 0, 1));
  setup.estimates = {{"shapeN", 2, 1.5, 8, false}};
  FitOutcome o = fitCurve(setup, FitControl{});
  EXPECT_EQ(o.end, FitEnd::startRefused);
  // shapeN = 2 is refused before it runs, as a case file refuses it.
  EXPECT_NE(o.message.find("shapeN: must not be 2"), std::string::npos) << o.message;

  setup.estimates = {{"shapeN", 4, 2.5, 8, false}};
  setup.data.seconds.push_back(150);
  setup.data.volume.push_back(setup.data.volume.back());
  setup.data.line.push_back(9);
  o = fitCurve(setup, FitControl{});
  EXPECT_EQ(o.end, FitEnd::startRefused);
  EXPECT_EQ(o.dataLine, 9);
  EXPECT_NE(o.message.find("the reading at 150 s lies after the run's end at 120 s"), std::string::npos) << o.message;
}

TEST(Fit, NoDerivativeEndsTheFitWithTheBestPointSoFar) {
  FitSetup setup = shortRun(2);
  ASSERT_TRUE(measure(setup, setup.base, 0, 1));
  // The lowest shapeN that runs, as the start and upper bound: the only
  // side inside the bounds overflows.
  setup.estimates = {{"shapeN", 4, 1.5, 8, false}};
  double lo = 2.0001, hi = 3;
  for (int i = 0; i < 50; ++i) {
    const double mid = (lo + hi) / 2;
    (evaluateModel(setup, std::vector<double>{mid}).status == ModelStatus::ok ? hi : lo) = mid;
  }
  setup.estimates = {{"shapeN", hi, 1.5, hi, false}};
  const FitOutcome o = fitCurve(setup, FitControl{});
  EXPECT_EQ(o.end, FitEnd::noDerivative);
  EXPECT_NE(o.message.find("no derivative with respect to shapeN"), std::string::npos) << o.message;
  ASSERT_EQ(o.estimate.size(), 1u);
  EXPECT_EQ(o.estimate[0], hi);
  EXPECT_EQ(o.fittedVolume.size(), setup.data.volume.size());
}

TEST(Fit, StopAskedEndsAsInterruptedWithTheBestPoint) {
  const FitSetup setup = threeInputs(0);
  std::atomic<bool> stop{false};
  FitControl control;
  control.stop = &stop;
  control.progress = [&](const IterationReport& r) {
    if (r.iteration == 1) stop = true;
  };
  const FitOutcome o = fitCurve(setup, control);
  EXPECT_EQ(o.end, FitEnd::interrupted);
  EXPECT_EQ(o.fittedVolume.size(), setup.data.volume.size());
  EXPECT_LE(o.iterations, 2);
}

}  // namespace
}  // namespace percola::fit
