#include "percola/fit/starts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "percola/case/number.h"
#include "percola/sweep/expand.h"

namespace percola::fit {

std::vector<std::vector<double>> startPoints(const FitSetup& setup) {
  std::vector<std::vector<double>> points;
  std::vector<double> first;
  for (const Estimate& e : setup.estimates) first.push_back(e.initial);
  points.push_back(first);
  if (setup.starts <= 1) return points;
  std::vector<sweeps::Range> ranges;
  for (const Estimate& e : setup.estimates) ranges.push_back({e.min, e.max, 0, e.log});
  for (auto& p : sweeps::lhsPoints(ranges, setup.starts - 1, setup.seed)) points.push_back(std::move(p));
  return points;
}

std::vector<std::string> estimatesAtBound(const FitSetup& setup, const std::vector<double>& values) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < setup.estimates.size() && k < values.size(); ++k) {
    const Estimate& e = setup.estimates[k];
    const double lo = toSearch(e, e.min), hi = toSearch(e, e.max), x = toSearch(e, values[k]);
    const double room = kAtBoundShare * (hi - lo);
    if (x - lo <= room || hi - x <= room) names.push_back(e.name);
  }
  return names;
}

double dataRange(const MeasuredData& data) {
  if (data.volume.empty()) return 1;
  const auto [low, high] = std::minmax_element(data.volume.begin(), data.volume.end());
  if (*high > *low) return *high - *low;
  const double largest = std::max(std::fabs(*low), std::fabs(*high));
  return largest > 0 ? largest : 1;
}

namespace {

std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g %%", share * 100);
  return text;
}

std::string namesText(const std::vector<std::string>& names, const char* last = " and ") {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) text += (k == 0 ? "" : k + 1 == names.size() ? last : ", ") + names[k];
  return text;
}

}  // namespace

Verdict judge(const FitSetup& setup, const FitOutcome& outcome) {
  Verdict v;
  if (outcome.fittedVolume.empty()) {
    v.reason = outcome.message.empty() ? "nothing was fitted" : outcome.message;
    v.advice = "check the base case and the data";
    return v;
  }
  v.relativeRmse = outcome.rmse / dataRange(setup.data);
  v.atBound = estimatesAtBound(setup, outcome.estimate);
  std::vector<std::string> reasons, advice;
  if (!(v.relativeRmse <= setup.maxRelativeRmse)) {
    reasons.push_back("the fitted curve is off the data: its rmse is " + percent(v.relativeRmse) +
                      " of the data's range, above maxRelativeRmse (" + percent(setup.maxRelativeRmse) + ")");
    advice.push_back("more starts (starts)");
    advice.push_back("other inputs to estimate");
    advice.push_back("a check of the data and volumeScale");
  }
  if (!v.atBound.empty()) {
    reasons.push_back(namesText(v.atBound) + (v.atBound.size() == 1 ? " lies" : " lie") + " at a bound");
    advice.push_back("wider bounds for " + namesText(v.atBound));
  }
  if (outcome.end == FitEnd::noDerivative || outcome.end == FitEnd::failed) {
    reasons.push_back("the best start stopped: " + outcome.message);
    advice.push_back("more starts (starts)");
  } else if (outcome.end == FitEnd::interrupted) {
    reasons.push_back("interrupted");
  } else if (!outcome.converged) {
    reasons.push_back("the best start did not end by a tolerance (" + outcome.termination + ")");
    advice.push_back("more iterations (maxIterations)");
    advice.push_back("more starts (starts)");
  } else if (outcome.jumpShare > kMaxJumpShare) {
    // Ceres' step tolerance holds at a kink as at a minimum: there every
    // step crosses a jump that raises the cost. The curve's slopes at a
    // smooth minimum have no jumps within the Jacobian's step.
    reasons.push_back("the best start ended at a jump of the scheme, not at a smooth minimum (" +
                      percent(outcome.jumpShare) + " of its Jacobian's entries jump within the step)");
    advice.push_back("more starts (starts)");
    advice.push_back("fewer inputs to estimate");
    if (setup.scheme == model::Scheme::Faithful)
      advice.push_back("the smooth conservative scheme (scheme = \"conservative\" in the base case)");
  }
  std::vector<std::string> unique;
  for (const std::string& a : advice)
    if (std::find(unique.begin(), unique.end(), a) == unique.end()) unique.push_back(a);
  for (std::size_t k = 0; k < reasons.size(); ++k) v.reason += (k ? "; " : "") + reasons[k];
  v.advice = unique.empty() ? "" : "try " + namesText(unique, " or ");
  v.converged = reasons.empty();
  return v;
}

namespace {

// Fits every start, side by side on the control's arena (or one of its
// own); each start's setup differs from setup only in its initial values.
void runStarts(const FitSetup& setup, const std::vector<std::vector<double>>& points, const FitControl& control,
               StartsOutcome& result) {
  const std::size_t n = points.size();
  result.starts.resize(n);
  std::vector<FitSetup> setups(n, setup);
  for (std::size_t s = 0; s < n; ++s) {
    result.starts[s].number = static_cast<int>(s) + 1;
    result.starts[s].initial = points[s];
    for (std::size_t k = 0; k < setup.estimates.size(); ++k) setups[s].estimates[k].initial = points[s][k];
  }
  std::optional<tbb::task_arena> own;
  if (!control.arena) own.emplace(control.jobs > 0 ? control.jobs : tbb::info::default_concurrency());
  tbb::task_arena& arena = control.arena ? *control.arena : *own;
  // Trial points take their Jacobian's runs along only when there is a core
  // for every run of every start still going; else those runs would take
  // cores from the other starts' needed ones. As starts end, the last ones
  // speculate and so finish sooner.
  std::atomic<int> running{static_cast<int>(n)};
  auto fitOne = [&](std::size_t s) {
    FitControl c = control;
    c.arena = &arena;
    c.start = static_cast<int>(s) + 1;
    c.fitsRunning = &running;
    result.starts[s].outcome = fitCurve(setups[s], c);
    running.fetch_sub(1);
  };
  arena.execute([&] {
    tbb::task_group group;
    for (std::size_t s = 0; s < n; ++s) group.run([&fitOne, s] { fitOne(s); });
    group.wait();
  });
}

// The start with the lowest finite cost; on a tie the earlier start; -1
// when none fitted.
int bestStart(const std::vector<StartResult>& starts) {
  int best = -1;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const FitOutcome& o = starts[s].outcome;
    if (o.fittedVolume.empty() || !std::isfinite(o.cost)) continue;
    if (best < 0 || o.cost < starts[static_cast<std::size_t>(best)].outcome.cost) best = static_cast<int>(s);
  }
  return best;
}

// The best start's outcome, with the curve at the given start and the runs
// of every start.
FitOutcome bestFit(const StartsOutcome& result) {
  FitOutcome fit = result.starts[static_cast<std::size_t>(result.best)].outcome;
  fit.initialVolume = result.starts.front().outcome.initialVolume;
  fit.evaluations = 0;
  fit.advanceRuns = 0;
  fit.refusedPoints = 0;
  for (const StartResult& s : result.starts) {
    fit.evaluations += s.outcome.evaluations;
    fit.advanceRuns += s.outcome.advanceRuns;
    fit.refusedPoints += s.outcome.refusedPoints;
  }
  return fit;
}

}  // namespace

StartsOutcome fitFromStarts(const FitSetup& setup, const FitControl& control) {
  StartsOutcome result;
  runStarts(setup, startPoints(setup), control, result);
  const auto stopped = [&control] { return control.stop && control.stop->load(); };
  if (result.starts.front().outcome.end == FitEnd::startRefused) {
    result.fit = result.starts.front().outcome;
    result.verdict = judge(setup, result.fit);
    return result;
  }
  result.best = bestStart(result.starts);
  if (result.best < 0) {
    // Nothing fitted: interrupted before any start ran, or no start ran.
    result.fit = result.starts.front().outcome;
    if (stopped()) result.fit.end = FitEnd::interrupted;
    result.verdict = judge(setup, result.fit);
    return result;
  }
  result.fit = bestFit(result);
  if (stopped() && result.fit.end == FitEnd::finished) {
    result.fit.end = FitEnd::interrupted;
    result.fit.message = "interrupted";
  }
  result.verdict = judge(setup, result.fit);
  // A standard error at a bound is not one: the bound, not the data, holds
  // the estimate there.
  for (std::size_t k = 0; k < setup.estimates.size(); ++k)
    if (std::find(result.verdict.atBound.begin(), result.verdict.atBound.end(), setup.estimates[k].name) !=
            result.verdict.atBound.end() &&
        k < result.fit.uncertainty.stdError.size())
      result.fit.uncertainty.stdError[k] = std::nullopt;
  return result;
}

}  // namespace percola::fit
