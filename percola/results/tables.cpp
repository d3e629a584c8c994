/*
 * Turns a finished RunRecord into the volumes CSV, the JSON summary and the warning sentences,
 * without changing the record. Each of these three branches on the scheme first, because the two
 * schemes fill different members. firstUnstableStep and stability judge the faithful steps for
 * both the warnings and the summary, so the two agree. The summary copies the record's own
 * warnings and does not call resultWarnings, so those sentences appear in it only if the caller
 * has stored them there beforehand.
 */
#include "percola/results/tables.h"

#include <nlohmann/json.hpp>

#include "percola/case/case.h"
#include "percola/results/fields.h"
#include "percola/case/number.h"

namespace percola::results {

using casefile::realText;

// Gives the first such step in recorded order. The comparison is strict, so a step exactly at the
// limit counts as stable, and a NaN is not counted either.
std::optional<int32_t> firstUnstableStep(const RunRecord& r) {
  for (const StepRecord& s : r.steps)
    if (s.maxDiffusionNumber > kStableDiffusionNumber) return s.step;
  return std::nullopt;
}

Stability stability(const RunRecord& r) {
  Stability s;
  for (const StepRecord& step : r.steps) {
    if (step.maxDiffusionNumber > kStableDiffusionNumber) ++s.unstableSteps;
    // Strict, so the earliest step keeps a tie: with a limit of 0.5, the numbers 0.4, 0.7, 0.7
    // give two unstable steps and the second step as maxStep.
    if (step.maxDiffusionNumber > s.maxDiffusionNumber) {
      s.maxDiffusionNumber = step.maxDiffusionNumber;
      s.maxStep = step.step;
    }
  }
  return s;
}

namespace {

std::string conservativeVolumesCsv(const RunRecord& r) {
  std::string t =
      "elapsed_s,volume_m3,pit_inflow_m3,bottom_inflow_m3,storage_change_m3,mass_balance_error,inflow_rate_m3_s\n";
  for (const conservative::Output& o : r.conservative.outputs) {
    // The order must follow the heading above. pitInflow stands twice because it fills both
    // volume_m3 and pit_inflow_m3; the seventh value is added after the loop so that no comma ends
    // the row.
    for (double v : {o.time, o.pitInflow, o.pitInflow, o.bottomInflow, o.storageChange, o.massBalanceError}) {
      t += realText(v);
      t += ',';
    }
    t += realText(o.inflowRate);
    t += '\n';
  }
  return t;
}

nlohmann::ordered_json conservativeFronts(const RunRecord& r) {
  nlohmann::ordered_json front = nlohmann::ordered_json::array();
  const auto& fields = r.conservative.fields;
  for (const conservative::State& state : fields) {
    // Each state is compared with the first kept field, taken as the starting state. front() is
    // reached only inside the loop, so an empty list gives an empty array.
    const Front f = wettingFront(r.conservative.grid, r.conservativeInputs, fields.front(), state);
    front.push_back({{"time_s", state.time}, {"depth_m", f.depth}, {"width_m", f.width}, {"atEdge", f.atEdge}});
  }
  return front;
}

std::string conservativeSummaryJson(const RunRecord& r) {
  using nlohmann::ordered_json;
  const conservative::Result& c = r.conservative;
  ordered_json inputs = ordered_json::object();
  // The visit stores each value under its own type, so numbers and texts keep their JSON kind.
  for (const casefile::KeyValue& kv : casefile::conservativeKeyValues(r.conservativeInputs))
    std::visit([&](const auto& v) { inputs[kv.name] = v; }, kv.value);
  // Replaces the value where it stands, as ordered_json keeps a key's position; a key that is
  // absent is not added.
  if (inputs.contains("maxIterations")) inputs["maxIterations"] = r.conservativeInputs.maxIterations;
  ordered_json j = ordered_json::object();
  j["scheme"] = "conservative";
  j["inputs"] = inputs;
  // The keys of the faithful summary are kept here too, null where this scheme has no such value,
  // so a reader finds the same names in both.
  j["periodSteps"] = nullptr;
  j["totalSteps"] = nullptr;
  j["stepsRun"] = c.statistics.timeSteps;
  // The cumulative pit inflow of the last output, the same quantity as the CSV's volume_m3; 0 when
  // the run gave no output.
  j["finalVolume"] = c.outputs.empty() ? 0.0 : c.outputs.back().pitInflow;
  j["timeReached"] = c.last.time;  // s: the last good state's (endTime when the run finished)
  j["timeSteps"] = c.statistics.timeSteps;
  j["iterations"] = c.statistics.iterations;
  j["failedSteps"] = c.statistics.failedSteps;
  j["maxMassBalanceError"] = c.statistics.maxMassBalanceError;
  j["dataErrors"] = ordered_json::array();
  if (c.failure) {
    // Stays null unless both indices are at least 0, so a failure tied to no cell is not given a
    // false position.
    ordered_json cell = nullptr;
    if (c.failure->cellColumn >= 0 && c.failure->cellRow >= 0)
      cell = {{"column", c.failure->cellColumn}, {"row", c.failure->cellRow}};
    j["runtimeError"] = {{"code", nullptr}, {"message", c.failure->message}, {"time", c.failure->time}, {"cell", cell}};
  } else {
    j["runtimeError"] = nullptr;
  }
  j["interrupted"] = r.interrupted;
  j["warnings"] = r.warnings;
  j["front"] = conservativeFronts(r);
  j["firstUnstableStep"] = nullptr;
  j["unstableSteps"] = nullptr;
  j["maxDiffusionNumber"] = nullptr;
  j["wallSeconds"] = r.wallSeconds;
  // The library writes a non-finite number as null and throws on text that is not valid UTF-8, so
  // messages and warnings must be UTF-8.
  return j.dump(2) + "\n";
}

}  // namespace

std::vector<std::string> resultWarnings(const RunRecord& r) {
  std::vector<std::string> w;
  if (r.scheme == model::Scheme::Conservative) {
    const auto& fields = r.conservative.fields;
    for (const conservative::State& state : fields) {
      if (!wettingFront(r.conservative.grid, r.conservativeInputs, fields.front(), state).atEdge) continue;
      w.push_back("the wetted soil reached the edge of the domain at " + realText(state.time) +
                  " s: the closed or fixed outer faces bound the results from there on");
      // One warning is enough: the first state at the edge marks the time from which the results
      // are bounded.
      break;
    }
    // Returns before the diffusion check, which reads r.steps, a list that only the faithful
    // scheme fills.
    return w;
  }
  for (const FieldState& state : r.states) {
    const Front f = wettingFront(r, state);
    if (!f.atEdge) continue;
    w.push_back("the wetted soil reached the edge of the grid at step " + std::to_string(f.step) +
                ": the fixed grid bounds the results from there on");
    break;
  }
  // Without an unstable step there is no sentence, so the step numbers quoted below always refer
  // to a real step.
  if (const auto first = firstUnstableStep(r)) {
    const Stability s = stability(r);
    // The limit is written out as text here, so this sentence has to change together with
    // kStableDiffusionNumber.
    w.push_back(std::to_string(s.unstableSteps) + " of " + std::to_string(r.steps.size()) + " steps have a " +
                "diffusion number above 0.5 (the first at step " + std::to_string(*first) + ", the largest " +
                realText(s.maxDiffusionNumber) + " at step " + std::to_string(s.maxStep) +
                "): the explicit scheme is not stable there and the results are not converged");
  }
  return w;
}

std::string volumesCsv(const RunRecord& r) {
  // The two schemes have different columns, so a reader must go by the heading line and not by
  // column position.
  if (r.scheme == model::Scheme::Conservative) return conservativeVolumesCsv(r);
  std::string t = "step,time_step_s,elapsed_s,volume_m3,max_diffusion_number\n";
  for (const StepRecord& s : r.steps) {
    t += std::to_string(s.step);
    t += ',';
    t += std::to_string(s.timeStep);
    t += ',';
    t += std::to_string(s.elapsedSeconds);
    t += ',';
    t += realText(s.volume);
    t += ',';
    t += realText(s.maxDiffusionNumber);
    t += '\n';
  }
  return t;
}

namespace {

// The faithful inputs by name, the periods as arrays of four.
nlohmann::ordered_json faithfulInputsJson(const percola::SolverInputs& in) {
  using nlohmann::ordered_json;
  ordered_json inputs = ordered_json::object();
  // The key order in the JSON is that of inputNames. The two period inputs are arrays and are
  // picked out before the single-valued lookup.
  for (const std::string& name : casefile::inputNames()) {
    if (name == "periodStep" || name == "periodMinutes") {
      const auto& a = name == "periodStep" ? in.periodStep : in.periodMinutes;
      inputs[name] = ordered_json::array({a[0], a[1], a[2], a[3]});
    } else if (casefile::isIntegerInput(name)) {
      // The cast makes the library write 3, where a double would appear as 3.0.
      inputs[name] = static_cast<int>(casefile::getInput(in, name));
    } else {
      inputs[name] = casefile::getInput(in, name);
    }
  }
  return inputs;
}

// The wetting front at each state kept, and the run's stability.
void frontAndStability(const RunRecord& r, nlohmann::ordered_json& j) {
  using nlohmann::ordered_json;
  ordered_json front = ordered_json::array();
  for (const FieldState& state : r.states) {
    const Front f = wettingFront(r, state);
    // Entries are keyed by step here, while the conservative summary keys them by time_s.
    front.push_back({{"step", f.step}, {"depth_m", f.depth}, {"width_m", f.width}, {"atEdge", f.atEdge}});
  }
  j["front"] = front;
  if (const auto step = firstUnstableStep(r)) {
    j["firstUnstableStep"] = *step;
  } else {
    j["firstUnstableStep"] = nullptr;
  }
  const Stability s = stability(r);
  j["unstableSteps"] = s.unstableSteps;
  // With no steps there is no largest number to report, so null is written in place of a figure
  // that would look measured.
  if (r.steps.empty())
    j["maxDiffusionNumber"] = nullptr;
  else
    j["maxDiffusionNumber"] = s.maxDiffusionNumber;
}

}  // namespace

std::string summaryJson(const RunRecord& r) {
  if (r.scheme == model::Scheme::Conservative) return conservativeSummaryJson(r);
  using nlohmann::ordered_json;
  ordered_json j = ordered_json::object();
  j["scheme"] = "faithful";
  j["inputs"] = faithfulInputsJson(r.inputs);
  j["periodSteps"] = ordered_json::array({r.periodSteps[0], r.periodSteps[1], r.periodSteps[2], r.periodSteps[3]});
  j["totalSteps"] = r.totalSteps;
  // The last record's own step number, not the length of the list; 0 when no step finished.
  j["stepsRun"] = r.steps.empty() ? 0 : r.steps.back().step;
  j["finalVolume"] = r.steps.empty() ? 0.0 : r.steps.back().volume;
  j["dataErrors"] = r.dataErrors;
  if (r.failure) {
    // This failure is placed by its step and has a code, whereas the conservative one gives a time
    // and a cell and leaves the code null.
    j["runtimeError"] = {{"code", r.failure->code}, {"message", r.failure->message}, {"step", r.failure->step}};
  } else {
    j["runtimeError"] = nullptr;
  }
  j["interrupted"] = r.interrupted;
  j["warnings"] = r.warnings;
  // Appends its keys to j directly, so the place of this call sets where they stand in the file.
  frontAndStability(r, j);
  j["wallSeconds"] = r.wallSeconds;
  // Non-finite inputs cannot be read in; any other number keeps its digits.
  return j.dump(2) + "\n";
}

}  // namespace percola::results
