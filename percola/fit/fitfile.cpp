#include "percola/fit/fitfile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include <toml++/toml.h>

#include "percola/case/case.h"
#include "percola/case/number.h"
#include "platform/platform.h"

namespace percola::fit {

const std::vector<std::string>& estimableNames() {
  static const std::vector<std::string> names = [] {
    const std::vector<std::string> chosen{"condSat", "headScale", "shapeN", "thetaSat", "thetaRes", "thetaInitial"};
    std::vector<std::string> ordered;
    for (const std::string& name : casefile::inputNames())
      if (std::find(chosen.begin(), chosen.end(), name) != chosen.end()) ordered.push_back(name);
    return ordered;
  }();
  return names;
}

namespace {

const std::vector<std::string> kTopKeys{"base",  "data", "volumeScale",     "maxIterations", "relativeStep",
                                        "starts", "seed", "maxRelativeRmse", "timeStep", "estimate"};
const std::vector<std::string> kEstimateKeys{"initial", "min", "max", "log"};

InputError at(const std::string& file, const toml::source_region& where, std::string key, std::string message) {
  return InputError{file, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column), std::move(key),
                    std::move(message)};
}

std::string unknownKey(std::string_view name, const std::vector<std::string>& known) {
  std::string msg = "unknown key";
  const std::string near = casefile::closestKey(name, known);
  if (!near.empty()) msg += "; did you mean '" + near + "'?";
  return msg;
}

const char* typeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    default: return "a date or time";
  }
}

// A TOML float or integer.
std::optional<double> numberOf(const toml::node& node) {
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  return std::nullopt;
}

// A name in the fit file: from the fit file's folder unless absolute.
std::string besideFile(const std::string& fitPath, const std::string& relative) {
  if (!relative.empty() && relative.front() == '/') return relative;
  return pc::normalPath(pc::joinPath(pc::parentFolder(fitPath), relative));
}

}  // namespace

std::variant<FitFile, InputError> readFitFile(const std::string& path) {
  auto read = casefile::readInputText(path, 1, "a fit file");
  if (auto* e = std::get_if<InputError>(&read)) return *e;
  const std::string text = std::move(std::get<std::string>(read));
  auto parsed = casefile::parseToml(text, path);
  if (auto* e = std::get_if<InputError>(&parsed)) return *e;
  const toml::table table = std::move(std::get<toml::table>(parsed));

  FitFile fit;
  FitSetup& setup = fit.setup;
  for (auto&& [key, node] : table)
    if (std::find(kTopKeys.begin(), kTopKeys.end(), key.str()) == kTopKeys.end())
      return at(path, key.source(), std::string(key.str()), unknownKey(key.str(), kTopKeys));

  // The base case.
  if (const toml::node* base = table.get("base")) {
    std::variant<casefile::Case, casefile::CaseError> read;
    if (const auto* file = base->as_string())
      read = casefile::readCaseFile(besideFile(path, file->get()));
    else if (const auto* inline_ = base->as_table())
      read = casefile::readCaseTable(*inline_, path);
    else
      return at(path, base->source(), "base", std::string("must be a case file's name or a table, not ") + typeName(*base));
    if (const auto* error = std::get_if<casefile::CaseError>(&read)) return *error;
    setup.scheme = std::get<casefile::Case>(read).scheme;
    setup.base = std::get<casefile::Case>(read).inputs;
    setup.conservativeBase = std::get<casefile::Case>(read).conservative;
    fit.warnings = std::get<casefile::Case>(read).warnings;
  }

  // Options.
  if (const toml::node* node = table.get("volumeScale")) {
    const auto v = numberOf(*node);
    if (!v) return at(path, node->source(), "volumeScale", std::string("must be a number, not ") + typeName(*node));
    if (!(std::isfinite(*v) && *v > 0)) return at(path, node->source(), "volumeScale", "must be above 0");
    setup.volumeScale = *v;
  }
  if (const toml::node* node = table.get("maxIterations")) {
    const auto* i = node->as_integer();
    if (!i) return at(path, node->source(), "maxIterations", std::string("must be an integer, not ") + typeName(*node));
    if (i->get() < 1 || i->get() > 10000) return at(path, node->source(), "maxIterations", "must be from 1 to 10000");
    setup.maxIterations = static_cast<int>(i->get());
  }
  if (const toml::node* node = table.get("relativeStep")) {
    const auto v = numberOf(*node);
    if (!v) return at(path, node->source(), "relativeStep", std::string("must be a number, not ") + typeName(*node));
    if (!(*v >= kMinRelativeStep && *v <= 0.1))
      return at(path, node->source(), "relativeStep",
                "must be from " + casefile::realText(kMinRelativeStep) + " to 0.1, not " + casefile::realText(*v));
    setup.relativeStep = *v;
  }
  if (const toml::node* node = table.get("starts")) {
    const auto* i = node->as_integer();
    if (!i) return at(path, node->source(), "starts", std::string("must be an integer, not ") + typeName(*node));
    if (i->get() < 1 || i->get() > kMaxStarts)
      return at(path, node->source(), "starts", "must be from 1 to " + std::to_string(kMaxStarts));
    setup.starts = static_cast<int>(i->get());
  }
  if (const toml::node* node = table.get("seed")) {
    const auto* i = node->as_integer();
    if (!i) return at(path, node->source(), "seed", std::string("must be an integer, not ") + typeName(*node));
    if (i->get() < 0) return at(path, node->source(), "seed", "must not be negative");
    setup.seed = static_cast<uint64_t>(i->get());
  }
  if (const toml::node* node = table.get("maxRelativeRmse")) {
    const auto v = numberOf(*node);
    if (!v) return at(path, node->source(), "maxRelativeRmse", std::string("must be a number, not ") + typeName(*node));
    if (!(std::isfinite(*v) && *v > 0))
      return at(path, node->source(), "maxRelativeRmse", "must be above 0, not " + casefile::realText(*v));
    setup.maxRelativeRmse = *v;
  }

  // The conservative scheme's fixed step.
  const bool conservativeBase = setup.scheme == model::Scheme::Conservative;
  double timeStep = std::min(kDefaultConservativeStep, setup.conservativeBase.maxTimeStep);
  if (const toml::node* node = table.get("timeStep")) {
    if (!conservativeBase)
      return at(path, node->source(), "timeStep",
                "the conservative scheme's fixed step; the faithful base case's periods set its steps");
    const auto v = numberOf(*node);
    if (!v) return at(path, node->source(), "timeStep", std::string("must be a number, not ") + typeName(*node));
    if (!(std::isfinite(*v) && *v > 0)) return at(path, node->source(), "timeStep", "must be above 0 (seconds)");
    timeStep = *v;
  }

  // The data.
  const toml::node* data = table.get("data");
  if (!data) return InputError{path, 0, 0, "data", "missing: the measured data file (data = \"measured.csv\")"};
  const auto* dataName = data->as_string();
  if (!dataName) return at(path, data->source(), "data", std::string("must be a file name, not ") + typeName(*data));
  fit.dataPath = besideFile(path, dataName->get());
  auto measured = readMeasuredData(fit.dataPath);
  if (const auto* error = std::get_if<InputError>(&measured)) return *error;
  setup.data = std::move(std::get<MeasuredData>(measured));
  if (conservativeBase) {
    // The run ends at the last reading (a later end only costs time).
    setup.conservativeBase.endTime = std::min(setup.conservativeBase.endTime, setup.data.seconds.back());
    setup.conservativeBase = fixedStepInputs(setup.conservativeBase, timeStep);
  }

  // The inputs to estimate.
  const toml::node* estimate = table.get("estimate");
  if (!estimate) return InputError{path, 0, 0, "estimate", "missing: the [estimate] table of inputs to estimate"};
  const auto* entries = estimate->as_table();
  if (!entries) return at(path, estimate->source(), "estimate", std::string("must be a table, not ") + typeName(*estimate));
  if (entries->empty()) return at(path, estimate->source(), "estimate", "names no input to estimate");
  for (auto&& [key, node] : *entries) {
    const std::string name(key.str());
    if (std::find(estimableNames().begin(), estimableNames().end(), name) == estimableNames().end()) {
      std::string msg = "not an input a fit can estimate (";
      for (std::size_t k = 0; k < estimableNames().size(); ++k) msg += (k ? ", " : "") + estimableNames()[k];
      msg += ")";
      const std::string near = casefile::closestKey(name, estimableNames());
      if (!near.empty() && near != name) msg += "; did you mean '" + near + "'?";
      return at(path, key.source(), name, msg);
    }
    const auto* entry = node.as_table();
    if (!entry)
      return at(path, node.source(), name,
                std::string("must be a table { initial = ..., min = ..., max = ... }, not ") + typeName(node));
    for (auto&& [field, value] : *entry)
      if (std::find(kEstimateKeys.begin(), kEstimateKeys.end(), field.str()) == kEstimateKeys.end())
        return at(path, field.source(), name + "." + std::string(field.str()), unknownKey(field.str(), kEstimateKeys));
    Estimate e;
    e.name = name;
    double* targets[] = {&e.initial, &e.min, &e.max};
    const char* fields[] = {"initial", "min", "max"};
    for (int f = 0; f < 3; ++f) {
      const toml::node* value = entry->get(fields[f]);
      if (!value) return at(path, node.source(), name, std::string("missing '") + fields[f] + "'");
      const auto v = numberOf(*value);
      if (!v)
        return at(path, value->source(), name + "." + fields[f],
                  std::string("must be a number, not ") + typeName(*value));
      if (conservativeBase) {
        const conservative::Inputs& in = setup.conservativeBase;
        if (in.soil.model == conservative::SoilModel::Gardner && (name == "headScale" || name == "shapeN"))
          return at(path, key.source(), name, "not used by the base case's soil model (soilModel = \"gardner\")");
        if (in.initialHead && name == "thetaInitial")
          return at(path, key.source(), name, "the base case starts from initialHead, not thetaInitial");
        conservative::Inputs scratch = in;
        setConservativeInput(scratch, name, *v);
        if (const auto refused = conservative::checkInputs(scratch))
          return at(path, value->source(), name + "." + fields[f], refused->key + ": " + refused->message);
      } else {
        SolverInputs scratch = setup.base;
        if (std::string why = casefile::setInput(scratch, name, *v); !why.empty())
          return at(path, value->source(), name + "." + fields[f], why);
        // A value refused whatever the other inputs (shapeN = 2) is refused
        // here, as a case file refuses it.
        if (const auto refusal = casefile::runRefusal(scratch);
            refusal && refusal->alone && (name == refusal->key || name.starts_with(refusal->key)) &&
            (name == refusal->key || refusal->message.starts_with("element " + name.substr(refusal->key.size()) + " ")))
          return at(path, value->source(), name + "." + fields[f], refusal->message);
      }
      *targets[f] = *v;
    }
    if (const toml::node* log = entry->get("log")) {
      const auto* b = log->as_boolean();
      if (!b) return at(path, log->source(), name + ".log", std::string("must be true or false, not ") + typeName(*log));
      e.log = b->get();
    }
    const toml::source_region& where = node.source();
    if (!(e.min < e.max))
      return at(path, where, name,
                "min (" + casefile::realText(e.min) + ") must be below max (" + casefile::realText(e.max) + ")");
    if (e.initial < e.min || e.initial > e.max)
      return at(path, where, name,
                "initial (" + casefile::realText(e.initial) + ") lies outside min .. max (" + casefile::realText(e.min) +
                    " .. " + casefile::realText(e.max) + ")");
    if (e.log && !(e.min > 0))
      return at(path, where, name, "log = true needs a positive min, not " + casefile::realText(e.min));
    setup.estimates.push_back(e);
  }
  std::sort(setup.estimates.begin(), setup.estimates.end(), [](const Estimate& a, const Estimate& b) {
    const auto& names = estimableNames();
    return std::find(names.begin(), names.end(), a.name) < std::find(names.begin(), names.end(), b.name);
  });
  // The fit starts from the base case with every initial value: a start
  // that cannot run is refused before anything runs.
  {
    SolverInputs start = setup.base;
    for (const Estimate& e : setup.estimates) casefile::setInput(start, e.name, e.initial);
    if (const auto refusal = casefile::runRefusal(start))
      return at(path, estimate->source(), "estimate",
                "the fit would start from inputs that are refused: " + refusal->key + ": " + refusal->message);
  }
  if (setup.data.seconds.size() < setup.estimates.size())
    return InputError{fit.dataPath, 0, 0, "",
                      std::to_string(setup.data.seconds.size()) + " data row" +
                          (setup.data.seconds.size() == 1 ? "" : "s") + " cannot determine " +
                          std::to_string(setup.estimates.size()) + " estimated inputs"};
  return fit;
}

}  // namespace percola::fit
