/*
 * Puts a set of estimated values into a copy of the base inputs, runs the solver and returns the
 * scaled volumes at the measured times. The evaluateModel overload that takes values picks the
 * scheme, calls the matching applyEstimates and passes the inputs on to that scheme's own
 * overload. Trouble comes back as a ModelStatus with a problem text, and volume is filled only
 * while the status stays ok. Each call works on its own inputs and observer; the setup is only
 * read.
 */
#include "percola/fit/model.h"

#include <cmath>
#include <memory>

#include "percola/case/case.h"
#include "percola/results/curve.h"
#include "percola/case/number.h"

namespace percola::fit {

// With log, equal steps of the coordinate are equal factors of the value: 1e-5 becomes about
// -11.5, and adding 0.69 roughly doubles it. fromSearch undoes this up to rounding.
double toSearch(const Estimate& e, double value) { return e.log ? std::log(value) : value; }
double fromSearch(const Estimate& e, double coordinate) { return e.log ? std::exp(coordinate) : coordinate; }

// Starts from a whole copy of the base, so nothing of an earlier point stays in inputs. After an
// error inputs may be partly set and must not be run.
pc::Result<void> applyEstimates(const FitSetup& setup, std::span<const double> values, SolverInputs& inputs) {
  inputs = setup.base;
  // Ends at the shorter of the two lists; an estimate without a value keeps its base value.
  for (std::size_t k = 0; k < setup.estimates.size() && k < values.size(); ++k) {
    const pc::Result<void> set = casefile::setInput(inputs, setup.estimates[k].name, values[k]);
    if (!set) return pc::Error{setup.estimates[k].name + ": " + set.error().message};
  }
  // Values a case file refuses (thetaInitial not above thetaRes, ...): the
  // point is refused, not run.
  if (const pc::Result<void> runnable = casefile::checkRunnable(inputs); !runnable)
    return pc::Error{pc::keyedText(runnable.error())};
  return {};
}

// Call it once endTime is final: fieldsInterval copies it here and does not follow a later change.
conservative::Inputs fixedStepInputs(conservative::Inputs in, double step) {
  in.minTimeStep = in.maxTimeStep = step;
  in.fieldsInterval = in.endTime;
  return in;
}

// False for a name not listed here, with the inputs left as they were. The comparison is exact, so
// a new estimable input needs its own branch.
bool setConservativeInput(conservative::Inputs& in, const std::string& name, double value) {
  if (name == "condSat") in.soil.condSat = value;
  else if (name == "headScale") in.soil.headScale = value;
  else if (name == "shapeN") in.soil.shapeN = value;
  else if (name == "thetaSat") in.soil.thetaSat = value;
  else if (name == "thetaRes") in.soil.thetaRes = value;
  else if (name == "thetaInitial") in.thetaInitial = value;
  else return false;
  return true;
}

pc::Result<void> applyEstimates(const FitSetup& setup, std::span<const double> values,
                                conservative::Inputs& inputs) {
  inputs = setup.conservativeBase;
  for (std::size_t k = 0; k < setup.estimates.size() && k < values.size(); ++k)
    if (!setConservativeInput(inputs, setup.estimates[k].name, values[k]))
      return pc::Error{setup.estimates[k].name + ": not an input of the conservative scheme a fit can estimate"};
  // Checked after all the values are in, since a rule that compares two inputs could fail on a mix
  // of new and base values.
  if (const pc::Result<void> checked = conservative::checkInputs(inputs); !checked)
    return pc::Error{pc::keyedText(checked.error())};
  return {};
}

ModelValues evaluateModel(const FitSetup& setup, const SolverInputs& inputs, const std::atomic<bool>* stop) {
  int dataErrors = 0;
  model::Observer observer;
  observer.stop = stop;
  // Counts the notices by reference; the counter outlives the run that calls this.
  observer.showDataError = [&dataErrors] { ++dataErrors; };
  const model::Result run = model::run(model::Inputs(inputs), {}, observer);
  const RunResult& result = run.faithful;

  ModelValues values;
  values.endSeconds = static_cast<double>(result.elapsedSeconds);
  values.steps = result.stepsRun;
  if (result.failure) {
    values.status = ModelStatus::runtimeError;
    values.problem = "run-time error " + std::to_string(result.failure->code) + " in step " +
                     std::to_string(result.failure->step) + ": " + result.failure->message;
    return values;
  }
  // A stop that arrives as the last step finishes leaves a complete run, which is used as if no
  // stop had been asked.
  if (result.stopped && result.stepsRun < result.totalSteps) {
    values.status = ModelStatus::stopped;
    values.problem = "stopped";
    return values;
  }
  if (dataErrors > 0) {
    values.status = ModelStatus::dataErrors;
    values.problem = std::to_string(dataErrors) + " data-error notice" + (dataErrors == 1 ? "" : "s") +
                     " (a power without a real value)";
    return values;
  }
  // Reached when the run went to its end without failure or notices, so the curve can be trusted
  // for interpolation.
  const results::VolumeCurve curve = results::volumeCurve(run.volumes);
  values.volume.reserve(setup.data.seconds.size());
  for (const double t : setup.data.seconds) {
    const auto v = results::volumeAt(curve, t);
    if (!v) {
      values.status = ModelStatus::tooShort;
      values.problem = "the run ends at " + casefile::realText(values.endSeconds) + " s, before the measured time " +
                       casefile::realText(t) + " s";
      // Drops the volumes already read, so that a caller cannot take a partial curve for a result.
      values.volume.clear();
      return values;
    }
    values.volume.push_back(*v * setup.volumeScale);
  }
  return values;
}

ModelValues evaluateModel(const FitSetup& setup, const conservative::Inputs& inputs, const std::atomic<bool>* stop) {
  // Times increase, so comparing the last one is enough, and no run is spent on a hopeless case.
  // The loop then finds the first time past the end for the message: with endTime 3600 and times
  // 1800, 4000 and 5000 it names 4000.
  if (!setup.data.seconds.empty() && setup.data.seconds.back() > inputs.endTime) {
    ModelValues values;
    values.status = ModelStatus::tooShort;
    values.endSeconds = inputs.endTime;
    for (const double t : setup.data.seconds)
      if (t > inputs.endTime) {
        values.problem = "the run ends at " + casefile::realText(inputs.endTime) + " s, before the measured time " +
                         casefile::realText(t) + " s";
        break;
      }
    return values;
  }
  model::Observer observer;
  observer.stop = stop;
  const model::Result result = model::run(model::Inputs(inputs), setup.data.seconds, observer);
  const conservative::Result& run = result.conservative;
  ModelValues values;
  values.endSeconds = run.last.time;
  values.steps = run.statistics.timeSteps;
  // Tested before the error, so an interrupted run is not reported as one that did not converge.
  if (result.stopped) {
    values.status = ModelStatus::stopped;
    values.problem = "stopped";
    return values;
  }
  if (result.error) {
    values.status = ModelStatus::runtimeError;
    values.problem = "the run did not converge: " + result.error->message;
    return values;
  }
  // The outputs come at the measured times that lie inside the run, in order.
  values.volume.reserve(setup.data.seconds.size());
  // Walks readings and outputs together; at does not move back because both ascend. Times must
  // match exactly, without interpolation. With outputs at 600 and 1200 and a reading at 1800, at
  // reaches 2, the end of the outputs, and the result is tooShort.
  std::size_t at = 0;
  for (const double t : setup.data.seconds) {
    while (at < run.outputs.size() && run.outputs[at].time < t) ++at;
    if (at == run.outputs.size() || run.outputs[at].time != t) {
      values.status = ModelStatus::tooShort;
      values.endSeconds = inputs.endTime;
      values.problem = "the run ends at " + casefile::realText(inputs.endTime) + " s, before the measured time " +
                       casefile::realText(t) + " s";
      values.volume.clear();
      return values;
    }
    values.volume.push_back(run.outputs[at].pitInflow * setup.volumeScale);
  }
  return values;
}

ModelValues evaluateModel(const FitSetup& setup, std::span<const double> values, const std::atomic<bool>* stop) {
  // The base case's scheme's inputs with the values in, run; refused values
  // are a refused point.
  auto runWith = [&](auto inputs) {
    const pc::Result<void> applied = applyEstimates(setup, values, inputs);
    if (applied) return evaluateModel(setup, inputs, stop);
    ModelValues result;
    result.status = ModelStatus::refused;
    result.problem = applied.error().message;
    return result;
  };
  if (setup.scheme == model::Scheme::Conservative) return runWith(conservative::Inputs{});
  return runWith(SolverInputs{});
}

}  // namespace percola::fit
