#include "percola/results/tables.h"

#include <nlohmann/json.hpp>

#include "percola/case/case.h"
#include "percola/results/fields.h"
#include "percola/case/number.h"

namespace percola::results {

using casefile::realText;

std::optional<int32_t> firstUnstableStep(const RunRecord& r) {
  for (const StepRecord& s : r.steps)
    if (s.maxDiffusionNumber > kStableDiffusionNumber) return s.step;
  return std::nullopt;
}

Stability stability(const RunRecord& r) {
  Stability s;
  for (const StepRecord& step : r.steps) {
    if (step.maxDiffusionNumber > kStableDiffusionNumber) ++s.unstableSteps;
    if (step.maxDiffusionNumber > s.maxDiffusionNumber) {
      s.maxDiffusionNumber = step.maxDiffusionNumber;
      s.maxStep = step.step;
    }
  }
  return s;
}

std::vector<std::string> resultWarnings(const RunRecord& r) {
  std::vector<std::string> w;
  for (const FieldState& state : r.states) {
    const Front f = wettingFront(r, state);
    if (!f.atEdge) continue;
    w.push_back("the wetted soil reached the edge of the grid at step " + std::to_string(f.step) +
                ": the fixed grid bounds the results from there on");
    break;
  }
  if (const auto first = firstUnstableStep(r)) {
    const Stability s = stability(r);
    w.push_back(std::to_string(s.unstableSteps) + " of " + std::to_string(r.steps.size()) + " steps have a " +
                "diffusion number above 0.5 (the first at step " + std::to_string(*first) + ", the largest " +
                realText(s.maxDiffusionNumber) + " at step " + std::to_string(s.maxStep) +
                "): the explicit scheme is not stable there and the results are not converged");
  }
  return w;
}

std::string volumesCsv(const RunRecord& r) {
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

std::string summaryJson(const RunRecord& r) {
  using nlohmann::ordered_json;
  ordered_json inputs = ordered_json::object();
  const std::vector<std::string>& names = casefile::inputNames();
  for (const std::string& name : names) {
    if (name == "periodStep" || name == "periodMinutes") {
      const auto& a = name == "periodStep" ? r.inputs.periodStep : r.inputs.periodMinutes;
      inputs[name] = ordered_json::array({a[0], a[1], a[2], a[3]});
    } else if (casefile::isIntegerInput(name)) {
      inputs[name] = static_cast<int>(casefile::getInput(r.inputs, name));
    } else {
      inputs[name] = casefile::getInput(r.inputs, name);
    }
  }
  ordered_json j = ordered_json::object();
  j["inputs"] = inputs;
  j["periodSteps"] = ordered_json::array({r.periodSteps[0], r.periodSteps[1], r.periodSteps[2], r.periodSteps[3]});
  j["totalSteps"] = r.totalSteps;
  j["stepsRun"] = r.steps.empty() ? 0 : r.steps.back().step;
  j["finalVolume"] = r.steps.empty() ? 0.0 : r.steps.back().volume;
  j["dataErrors"] = r.dataErrors;
  if (r.failure) {
    j["runtimeError"] = {{"code", r.failure->code}, {"message", r.failure->message}, {"step", r.failure->step}};
  } else {
    j["runtimeError"] = nullptr;
  }
  j["interrupted"] = r.interrupted;
  j["warnings"] = r.warnings;
  ordered_json front = ordered_json::array();
  for (const FieldState& state : r.states) {
    const Front f = wettingFront(r, state);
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
  if (r.steps.empty())
    j["maxDiffusionNumber"] = nullptr;
  else
    j["maxDiffusionNumber"] = s.maxDiffusionNumber;
  j["wallSeconds"] = r.wallSeconds;
  // Non-finite inputs cannot be read in; any other number keeps its digits.
  return j.dump(2) + "\n";
}

}  // namespace percola::results
