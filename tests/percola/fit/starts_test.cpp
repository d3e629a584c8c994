// The starts of a fit and the verdict on it: the start points (the initial
// one, then a Latin hypercube inside the bounds), what lies at a bound, the
// reasons a fit has not converged, one start being today's single fit, and
// the same starts whatever the cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "percola/fit/outputs.h"
#include "percola/fit/starts.h"
#include "synthetic.h"

namespace percola::fit {
namespace {

using testing::measure;
using testing::shortRun;

// The readings are computed from setup.base itself, so base holds the truth that a fit should
// find, and the initial values are set off from it by factors of 2, 2 and 1.25.
FitSetup threeInputs(double noise, int starts) {
  FitSetup setup = shortRun(5);
  // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
  // function that returns a setup.
  EXPECT_TRUE(measure(setup, setup.base, noise, 20261224));
  const SolverInputs& t = setup.base;
  // condSat is searched by its logarithm, as its bounds span a factor of 1000; the other two are
  // searched on their own scale.
  setup.estimates = {{"condSat", t.condSat * 2, 1e-7, 1e-4, true},
                     {"headScale", t.headScale * 2, -3, -0.01, false},
                     {"shapeN", t.shapeN * 1.25, 2.2, 10, false}};
  setup.starts = starts;
  return setup;
}

// Nine starts are the initial point and eight hypercube points, so each range is cut into eight
// strata and each stratum must be hit exactly once.
TEST(Starts, TheInitialPointThenOnePointInEveryStratumOfEveryRange) {
  FitSetup setup = threeInputs(0, 9);
  const auto points = startPoints(setup);
  ASSERT_EQ(points.size(), 9u);
  EXPECT_EQ(points[0], (std::vector<double>{setup.estimates[0].initial, setup.estimates[1].initial,
                                            setup.estimates[2].initial}));
  for (std::size_t k = 0; k < 3; ++k) {
    const Estimate& e = setup.estimates[k];
    std::set<int> strata;
    // Point 0 is the given start, not part of the hypercube, and would upset the count of strata.
    for (std::size_t s = 1; s < points.size(); ++s) {
      const double v = points[s][k];
      ASSERT_GE(v, e.min);
      ASSERT_LE(v, e.max);
      // Strata of equal width in the search coordinate (ln for condSat).
      const double u = (toSearch(e, v) - toSearch(e, e.min)) / (toSearch(e, e.max) - toSearch(e, e.min));
      // For condSat 1e-6 between 1e-7 and 1e-4, u is 1/3 and u * 8 is 2.67, hence stratum 2. A
      // value on the upper bound gives 8, which min puts back into the last stratum, 7.
      strata.insert(std::min(7, static_cast<int>(u * 8)));
    }
    // Eight points can fill a set of eight only if no two of them share a stratum.
    EXPECT_EQ(strata.size(), 8u) << e.name;
  }
  // The sweeps' generator: the same seed the same points, another seed others.
  EXPECT_EQ(startPoints(setup), points);
  setup.seed = 2;
  EXPECT_NE(startPoints(setup), points);
  setup.starts = 1;
  // With one start only the initial point is left, and the changed seed has no effect on it.
  EXPECT_EQ(startPoints(setup), std::vector<std::vector<double>>{points[0]});
}

TEST(Starts, AtABoundIsWithinAMillionthOfTheRangeInTheSearchCoordinate) {
  FitSetup setup = threeInputs(0, 1);
  // The tolerance scales with each range: 2.99e-6 for headScale, so 2e-6 from the bound counts as
  // at it and 5e-6 does not; 7.8e-6 for shapeN, so 1e-5 away is clear. The names come in the order
  // of the estimates.
  struct Case {
    std::vector<double> values;
    std::vector<std::string> atBound;
  } cases[] = {
      {{3e-6, -0.5, 4}, {}},
      {{1e-7, -0.5, 4}, {"condSat"}},
      {{1e-4, -3, 10}, {"condSat", "headScale", "shapeN"}},
      // ln range of condSat is ln 1000: a millionth of it is a factor 1 + 6.9e-6.
      {{1e-7 * (1 + 5e-6), -0.5, 4}, {"condSat"}},
      {{1e-7 * (1 + 1e-5), -0.5, 4}, {}},
      {{3e-6, -0.01 - 2e-6, 4}, {"headScale"}},
      {{3e-6, -0.01 - 5e-6, 10 - 1e-5}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(estimatesAtBound(setup, c.values), c.atBound) << c.values[0];
}

// The range is the largest less the smallest volume. Equal readings give 0, so their magnitude is
// taken instead (5 for 5, 5 and 3 for a lone -3), and 1 if that is 0 too, which keeps the range
// usable as a divisor.
TEST(Starts, TheDataRange) {
  MeasuredData d;
  struct Case {
    std::vector<double> volume;
    double range;
  } cases[] = {{{1, 4, 2}, 3}, {{-2, 2}, 4}, {{5, 5}, 5}, {{-3}, 3}, {{0, 0}, 1}};
  for (const Case& c : cases) {
    d.volume = c.volume;
    EXPECT_EQ(dataRange(d), c.range) << c.volume.size();
  }
}

TEST(Starts, TheVerdictGivesEveryReasonAFitHasNotConverged) {
  FitSetup setup = threeInputs(0, 1);
  const double range = dataRange(setup.data);
  // Builds an outcome that passes the checks apart from the rmse it is given; the cases below then
  // spoil one thing at a time, so a reason can be traced to its cause.
  auto outcome = [&](double relativeRmse) {
    FitOutcome o;
    o.end = FitEnd::finished;
    o.converged = true;
    o.estimate = {3e-6, -0.5, 4};
    o.fittedVolume = setup.data.volume;
    // Scaled by the range so that the verdict gets relativeRmse back: 0.01 is under the 5 % limit,
    // 0.2 is reported as 20 %.
    o.rmse = relativeRmse * range;
    o.jumpShare = 0;
    o.termination = "Function tolerance reached.";
    return o;
  };
  struct Case {
    std::string what;
    FitOutcome o;
    bool converged;
    std::string reason;
  };
  std::vector<Case> cases;
  cases.push_back({"good", outcome(0.01), true, ""});
  cases.push_back({"off the data", outcome(0.2), false, "rmse is 20 % of the data's range, above maxRelativeRmse (5 %)"});
  cases.push_back({"at a bound", outcome(0.01), false, "shapeN lies at a bound"});
  // Changes the case just pushed, so it must come directly after its push_back. 10 is the upper
  // bound of shapeN.
  cases.back().o.estimate[2] = 10;
  cases.push_back({"out of iterations", outcome(0.01), false, "did not end by a tolerance (No convergence.)"});
  cases.back().o.converged = false;
  cases.back().o.termination = "No convergence.";
  cases.push_back({"at a jump", outcome(0.01), false, "ended at a jump of the scheme"});
  cases.back().o.jumpShare = 0.4;
  cases.push_back({"a few jumps", outcome(0.01), true, ""});
  // A small share of jumps is tolerated: 0.05 passes where 0.4 above is refused.
  cases.back().o.jumpShare = 0.05;
  cases.push_back({"stopped", outcome(0.01), false, "the best start stopped: no derivative"});
  cases.back().o.end = FitEnd::noDerivative;
  cases.back().o.message = "no derivative with respect to shapeN";
  cases.push_back({"nothing fitted", outcome(0.01), false, "the start point does not run"});
  // The end and converged fields still claim success here; the empty curve alone must be enough
  // for a refusal.
  cases.back().o.fittedVolume.clear();
  cases.back().o.message = "the start point does not run: run-time error";
  for (const Case& c : cases) {
    const Verdict v = judge(setup, c.o);
    EXPECT_EQ(v.converged, c.converged) << c.what << ": " << v.reason;
    if (c.converged) {
      EXPECT_EQ(v.reason, "") << c.what;
      EXPECT_EQ(v.advice, "") << c.what;
    } else {
      EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.what << ": " << v.reason;
      EXPECT_FALSE(v.advice.empty()) << c.what;
    }
  }
  // The same outcome that failed at 5 % passes once the setup allows 30 %.
  setup.maxRelativeRmse = 0.3;
  EXPECT_TRUE(judge(setup, outcome(0.2)).converged);
}

TEST(Starts, OneStartIsTodaysSingleFit) {
  const FitSetup setup = threeInputs(0.01, 1);
  FitControl control;
  control.jobs = 2;
  // The results are compared for exact equality below, so both paths must do the same arithmetic
  // in the same order, not merely reach nearby values.
  const FitOutcome single = fitCurve(setup, control);
  const StartsOutcome starts = fitFromStarts(setup, control);
  ASSERT_EQ(starts.starts.size(), 1u);
  // best is an index from 0, while the reports and the output number the starts from 1.
  EXPECT_EQ(starts.best, 0);
  EXPECT_EQ(starts.fit.estimate, single.estimate);
  EXPECT_EQ(starts.fit.rmse, single.rmse);
  EXPECT_EQ(starts.fit.iterations, single.iterations);
  EXPECT_EQ(starts.fit.evaluations, single.evaluations);
  EXPECT_EQ(starts.fit.termination, single.termination);
  EXPECT_EQ(starts.fit.initialVolume, single.initialVolume);
  EXPECT_EQ(starts.fit.uncertainty.stdError, single.uncertainty.stdError);
  EXPECT_TRUE(starts.verdict.converged) << starts.verdict.reason;
}

TEST(Starts, TheStartsAreTheSameFitsOnAnyNumberOfCoresAndTheLowestCostWins) {
  const FitSetup setup = threeInputs(0.01, 4);
  std::string first;
  long firstRuns = 0;
  // 14 cores: once two starts are left, each has a core for every run of
  // its Jacobian (7) and speculates; before that none does.
  for (const int jobs : {1, 5, 14}) {
    FitControl control;
    control.jobs = jobs;
    // Begins at -1 so that the first report of each start has to be iteration 0.
    std::vector<int> lastIteration(4, -1);
    control.progress = [&](const IterationReport& r) {
      // Called from several threads; each start's reports in order.
      static std::mutex m;
      // The lock guards lastIteration, which the starts share.
      std::lock_guard lock(m);
      // A failed ASSERT leaves only this callback, not the test, and keeps the index below within
      // the four elements.
      ASSERT_GE(r.start, 1);
      ASSERT_LE(r.start, 4);
      EXPECT_EQ(r.iteration, lastIteration[r.start - 1] + 1) << "start " << r.start;
      lastIteration[r.start - 1] = r.iteration;
    };
    const StartsOutcome o = fitFromStarts(setup, control);
    ASSERT_EQ(o.starts.size(), 4u);
    ASSERT_GE(o.best, 0);
    // A start without a fitted curve has no cost worth comparing and is passed over.
    for (const StartResult& s : o.starts)
      if (!s.outcome.fittedVolume.empty()) {
        EXPECT_LE(o.fit.cost, s.outcome.cost) << "start " << s.number;
      }
    // The last report must carry the final iteration count, so none was lost at the end.
    for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(lastIteration[s], o.starts[s].outcome.iterations) << s + 1;
    const std::string csv = fitStartsCsvText(setup, o);
    // The pass with one job sets the reference; the passes with 5 and 14 must give the same text,
    // down to the last digit written.
    if (first.empty()) {
      first = csv;
      firstRuns = o.fit.evaluations;
    } else {
      EXPECT_EQ(csv, first) << "--jobs " << jobs;
      // Runs made in advance by speculation are counted apart, so this number holds even where 14
      // jobs speculate.
      EXPECT_EQ(o.fit.evaluations, firstRuns) << "--jobs " << jobs;  // fit.json's count of runs
    }
  }
  // One header line and four starts, each closed by a line end.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 5);
  EXPECT_EQ(first.substr(0, first.find('\n')),
            "start,initial_condSat,initial_headScale,initial_shapeN,final_condSat,final_headScale,final_shapeN,cost,rmse,"
            "iterations,termination");
}

// The plot's volume axis holds the readings and the fitted curve; a start
// far off (here ten times the data) is drawn where it falls inside.
TEST(Starts, ThePlotIsScaledToTheDataAndTheFittedCurve) {
  FitSetup setup = threeInputs(0, 1);
  FitOutcome o;
  o.fittedVolume = setup.data.volume;
  for (double& v : o.fittedVolume) v *= 1.01;
  o.initialVolume = setup.data.volume;
  for (double& v : o.initialVolume) v *= 10;
  const auto [low, high] = fitPlotVolumeRange(setup, o);
  // The fitted curve lies 1 % above the readings, so its last value is taken as the highest point
  // that must fit; the axis may exceed it by less than a tenth.
  const double top = setup.data.volume.back() * 1.01;
  EXPECT_LT(low, 0);
  EXPECT_GT(high, top);
  EXPECT_LT(high, 1.1 * top);
  // A start curve of zeros must leave the axis as unchanged as one ten times too high.
  o.initialVolume.assign(o.initialVolume.size(), 0);
  EXPECT_EQ(fitPlotVolumeRange(setup, o), std::make_pair(low, high));
}

// A standard error of an estimate held by its bound is no standard error.
TEST(Starts, AnEstimateAtABoundHasNoStandardErrorAndTheFitHasNotConverged) {
  FitSetup setup = threeInputs(0, 3);
  setup.estimates[2].max = setup.base.shapeN * 0.9;  // the truth outside
  // The initial value has to move as well: at 1.25 times the truth it would lie above the new
  // upper bound of 0.9 times.
  setup.estimates[2].initial = setup.base.shapeN * 0.8;
  FitControl control;
  control.jobs = 4;
  const StartsOutcome o = fitFromStarts(setup, control);
  ASSERT_GE(o.best, 0);
  EXPECT_EQ(o.verdict.atBound, std::vector<std::string>{"shapeN"});
  EXPECT_FALSE(o.verdict.converged);
  EXPECT_NE(o.verdict.reason.find("shapeN lies at a bound"), std::string::npos) << o.verdict.reason;
  EXPECT_NE(o.verdict.advice.find("wider bounds for shapeN"), std::string::npos) << o.verdict.advice;
  // Index 2 is shapeN, the estimate pressed against its bound.
  EXPECT_FALSE(o.fit.uncertainty.stdError[2].has_value());
  // The missing error must be written as an explicit null, so a reader of the JSON still finds the
  // key.
  const std::string json = fitJsonText(setup, o);
  EXPECT_NE(json.find("\"stdError\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"converged\": false"), std::string::npos) << json;
}

}  // namespace
}  // namespace percola::fit
