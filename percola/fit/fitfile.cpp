/*
 * Turns a TOML fit file into the setup a fit runs from, or into the first error found, placed
 * where possible at its line, column and key. readFitFile calls the readers in a fixed order
 * because each builds on the ones before: the time step depends on the base case's scheme, the
 * data step fixes a conservative base case's end and steps, and the estimates are tried against
 * that finished base case. Errors travel up as pc::Result values, so a half-filled FitFile is not
 * handed out. Options that are absent keep the defaults already in FitSetup.
 */
#include "percola/fit/fitfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

#include <toml++/toml.h>

#include "percola/case/case.h"
#include "percola/case/number.h"
#include "platform/platform.h"

namespace percola::fit {

// The order comes from casefile::inputNames(), not from the list chosen here, and a chosen name
// unknown there drops out. The list is built once, on the first call, and the reference stays
// valid for the rest of the program.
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

// checkTopKeys refuses a key that is not listed here, so a new option needs its name added as well
// as the code that reads it.
const std::vector<std::string> kTopKeys{"base",  "data", "volumeScale",     "maxIterations", "relativeStep",
                                        "starts", "seed", "maxRelativeRmse", "timeStep", "estimate"};
const std::vector<std::string> kEstimateKeys{"initial", "min", "max", "log"};

// Takes the start of the region. Callers pass the key's region when the name itself is wrong and
// the value's region when the value is, so the reported column points at the part to change.
pc::Error at(const std::string& file, const toml::source_region& where, std::string key, std::string message) {
  return pc::inputError({file, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column),
                         std::move(key), std::move(message)});
}

// The list searched for a near match is the one the key was checked against, so a hint names a key
// that is accepted in that table. An empty match leaves the hint out.
std::string unknownKey(std::string_view name, const std::vector<std::string>& known) {
  std::string msg = "unknown key";
  const std::string near = casefile::closestKey(name, known);
  if (!near.empty()) msg += "; did you mean '" + near + "'?";
  return msg;
}

// The article is part of the text because callers append it to "must be ..., not ". Dates, times
// and date-times share the default.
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
  // An integer is widened, so max = 2 and max = 2.0 mean the same. TOML also allows inf and nan,
  // which pass through here and are left to the callers' checks.
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  return std::nullopt;
}

// A name in the fit file: from the fit file's folder unless absolute.
std::string besideFile(const std::string& fitPath, const std::string& relative) {
  // The test for empty has to come first, as front() of an empty string is undefined. For the fit
  // file fits/a.toml, the name data/m.csv becomes fits/data/m.csv, whatever the working directory.
  if (!relative.empty() && relative.front() == '/') return relative;
  return pc::normalPath(pc::joinPath(pc::parentFolder(fitPath), relative));
}


pc::Result<void> checkTopKeys(const std::string& path, const toml::table& table) {
  // The TOML table iterates in sorted key order, so of several unknown keys the first by name is
  // reported, not the first in the file.
  for (auto&& [key, node] : table)
    if (std::find(kTopKeys.begin(), kTopKeys.end(), key.str()) == kTopKeys.end())
      return at(path, key.source(), std::string(key.str()), unknownKey(key.str(), kTopKeys));
  return {};
}

// The base case: a case file's name or an inline table of its keys.
pc::Result<void> readBase(const std::string& path, const toml::table& table, FitFile& fit) {
  const toml::node* base = table.get("base");
  // The base case is optional: without it the setup keeps its default scheme and inputs.
  if (!base) return {};
  const auto* file = base->as_string();
  const auto* inline_ = base->as_table();
  if (!file && !inline_)
    return at(path, base->source(), "base", std::string("must be a case file's name or a table, not ") + typeName(*base));
  // Past the check above exactly one of the two pointers is set. An inline table is read under the
  // fit file's own path, since that is where its keys stand.
  const pc::Result<casefile::Case> read =
      file ? casefile::readCaseFile(besideFile(path, file->get())) : casefile::readCaseTable(*inline_, path);
  if (!read) return read.error();
  const casefile::Case& c = read.value();
  // Both sets of inputs are copied whichever scheme the case uses; the later steps look at scheme
  // to choose between them.
  fit.setup.scheme = c.scheme;
  fit.setup.base = c.inputs;
  fit.setup.conservativeBase = c.conservative;
  fit.warnings = c.warnings;
  return {};
}

// Why a number is refused; nullopt when it is taken.
using NumberCheck = std::function<std::optional<std::string>(double)>;

// An optional number key, refused for the reason check gives. target is
// left alone when the key is absent.
pc::Result<void> numberKey(const std::string& path, const toml::table& table, const char* key, const NumberCheck& check,
                  double& target) {
  const toml::node* node = table.get(key);
  if (!node) return {};
  const auto v = numberOf(*node);
  if (!v) return at(path, node->source(), key, std::string("must be a number, not ") + typeName(*node));
  // The target is written last, after both the type and the value are accepted, so a refused key
  // leaves the default as it was.
  if (auto why = check(*v)) return at(path, node->source(), key, *why);
  target = *v;
  return {};
}

// An optional integer key from low to high, refused with range otherwise.
pc::Result<void> integerKey(const std::string& path, const toml::table& table, const char* key, int64_t low,
                            int64_t high, const std::string& range, int64_t& target) {
  const toml::node* node = table.get(key);
  if (!node) return {};
  // A float is refused even when it is whole: starts = 5.0 is an error, starts = 5 is not.
  const auto* i = node->as_integer();
  if (!i) return at(path, node->source(), key, std::string("must be an integer, not ") + typeName(*node));
  // Both ends are allowed. The range argument is the whole message, so its wording has to be kept
  // in step with low and high.
  if (i->get() < low || i->get() > high) return at(path, node->source(), key, range);
  target = i->get();
  return {};
}

// The fit's options, each optional, in the order they are checked.
pc::Result<void> readOptions(const std::string& path, const toml::table& table, FitSetup& setup) {
  using Why = std::optional<std::string>;
  // A NaN compares false with 0 and infinity is not finite, so both are refused along with 0 and
  // negative numbers.
  const auto above0 = [](double v) { return std::isfinite(v) && v > 0; };
  const NumberCheck volumeScale = [&](double v) -> Why {
    if (above0(v)) return std::nullopt;
    return "must be above 0";
  };
  const NumberCheck relativeStep = [](double v) -> Why {
    // Written as the condition for accepting, so that a NaN, which fails both comparisons, is
    // refused.
    if (v >= kMinRelativeStep && v <= 0.1) return std::nullopt;
    return "must be from " + casefile::realText(kMinRelativeStep) + " to 0.1, not " + casefile::realText(v);
  };
  const NumberCheck maxRelativeRmse = [&](double v) -> Why {
    if (above0(v)) return std::nullopt;
    return "must be above 0, not " + casefile::realText(v);
  };
  // integerKey writes 64-bit integers, so the options pass through copies that start at the
  // defaults and are narrowed once they have been checked.
  int64_t maxIterations = setup.maxIterations, starts = setup.starts, seed = static_cast<int64_t>(setup.seed);
  const int64_t anySeed = std::numeric_limits<int64_t>::max();
  if (auto r = numberKey(path, table, "volumeScale", volumeScale, setup.volumeScale); !r) return r;
  if (auto r = integerKey(path, table, "maxIterations", 1, 10000, "must be from 1 to 10000", maxIterations); !r)
    return r;
  if (auto r = numberKey(path, table, "relativeStep", relativeStep, setup.relativeStep); !r) return r;
  if (auto r = integerKey(path, table, "starts", 1, kMaxStarts, "must be from 1 to " + std::to_string(kMaxStarts),
                          starts);
      !r)
    return r;
  if (auto r = integerKey(path, table, "seed", 0, anySeed, "must not be negative", seed); !r) return r;
  if (auto r = numberKey(path, table, "maxRelativeRmse", maxRelativeRmse, setup.maxRelativeRmse); !r) return r;
  setup.maxIterations = static_cast<int>(maxIterations);
  setup.starts = static_cast<int>(starts);
  // The seed was checked not to be negative, so the change to an unsigned type keeps its value.
  setup.seed = static_cast<uint64_t>(seed);
  return {};
}

// The conservative scheme's fixed step (a faithful base case has none).
pc::Result<void> readTimeStep(const std::string& path, const toml::table& table, const FitSetup& setup,
                              double& timeStep) {
  // The default step is cut to the base case's longest step. It is worked out for either scheme,
  // but readData uses it just for a conservative base case; a timeStep key replaces it.
  timeStep = std::min(kDefaultConservativeStep, setup.conservativeBase.maxTimeStep);
  const toml::node* node = table.get("timeStep");
  // Refused rather than ignored, so that nobody believes the key had an effect on a faithful base
  // case.
  if (node && setup.scheme != model::Scheme::Conservative)
    return at(path, node->source(), "timeStep",
              "the conservative scheme's fixed step; the faithful base case's periods set its steps");
  return numberKey(path, table, "timeStep",
                   [](double v) -> std::optional<std::string> {
                     if (std::isfinite(v) && v > 0) return std::nullopt;
                     return "must be above 0 (seconds)";
                   },
                   timeStep);
}

// The measured data; a conservative base case then runs at fixed steps to
// the last reading.
pc::Result<void> readData(const std::string& path, const toml::table& table, double timeStep, FitFile& fit) {
  FitSetup& setup = fit.setup;
  const toml::node* data = table.get("data");
  // A missing key has no place in the file, hence line and column 0.
  if (!data) return pc::inputError({path, 0, 0, "data", "missing: the measured data file (data = \"measured.csv\")"});
  const auto* dataName = data->as_string();
  if (!dataName) return at(path, data->source(), "data", std::string("must be a file name, not ") + typeName(*data));
  // The resolved path is kept in the result because later messages about the data, such as a
  // refused start, name this file.
  fit.dataPath = besideFile(path, dataName->get());
  auto measured = readMeasuredData(fit.dataPath);
  if (!measured) return measured.error();
  setup.data = std::move(measured.value());
  // back() needs at least one reading and takes the last row as the latest time. With an end time
  // of 7200 and a last reading at 3600 the run ends at 3600; an earlier end time stays. The end is
  // set before fixedStepInputs, which gets the shortened case.
  if (setup.scheme == model::Scheme::Conservative) {
    // The run ends at the last reading (a later end only costs time).
    setup.conservativeBase.endTime = std::min(setup.conservativeBase.endTime, setup.data.seconds.back());
    setup.conservativeBase = fixedStepInputs(setup.conservativeBase, timeStep);
  }
  return {};
}

// The message lists the accepted names from estimableNames, so it follows that list when it
// changes.
pc::Result<void> checkEstimableName(const std::string& path, const toml::key& key) {
  const std::string name(key.str());
  const std::vector<std::string>& names = estimableNames();
  if (std::find(names.begin(), names.end(), name) != names.end()) return {};
  std::string msg = "not an input a fit can estimate (";
  for (std::size_t k = 0; k < names.size(); ++k) msg += (k ? ", " : "") + names[k];
  msg += ")";
  const std::string near = casefile::closestKey(name, names);
  if (!near.empty() && near != name) msg += "; did you mean '" + near + "'?";
  return at(path, key.source(), name, msg);
}

// Whether the base case can run with input name at v: refused by the
// conservative scheme's checks, or a faithful value refused whatever the
// other inputs (shapeN = 2), as a case file refuses it.
pc::Result<void> checkValue(const std::string& path, const FitSetup& setup, const toml::key& key,
                            const toml::node& value, const std::string& field, double v) {
  const std::string name(key.str());
  const std::string where = name + "." + field;
  if (setup.scheme == model::Scheme::Conservative) {
    // These two refusals come before the trial because they concern the input itself, whatever its
    // value: the base case has no use for it. They are therefore placed at the key and not at the
    // value.
    const conservative::Inputs& in = setup.conservativeBase;
    if (in.soil.model == conservative::SoilModel::Gardner && (name == "headScale" || name == "shapeN"))
      return at(path, key.source(), name, "not used by the base case's soil model (soilModel = \"gardner\")");
    if (in.initialHead && name == "thetaInitial")
      return at(path, key.source(), name, "the base case starts from initialHead, not thetaInitial");
    // The value is tried on a copy, so the base case stays as read and each value is judged with
    // the base case's other inputs, not with the other estimates.
    conservative::Inputs scratch = in;
    setConservativeInput(scratch, name, v);
    if (const pc::Result<void> checked = conservative::checkInputs(scratch); !checked)
      return at(path, value.source(), where, pc::keyedText(checked.error()));
    return {};
  }
  SolverInputs scratch = setup.base;
  if (const pc::Result<void> set = casefile::setInput(scratch, name, v); !set)
    return at(path, value.source(), where, set.error().message);
  const pc::Result<void> runnable = casefile::checkRunnable(scratch);
  // A refusal that depends on the other inputs is let through here, since their estimates may
  // change them too. readEstimates checks the combined start later.
  if (runnable || !casefile::refusedAlone(runnable.error())) return {};
  const pc::Place& refusal = *runnable.error().place;
  // Reports the refusal just when it concerns this input, either by the same key or as one element
  // of a list key. For the name shapeN and a refusal keyed shape, the rest of the name is N, so
  // the reason would have to begin with "element N ". A refusal about another input passes.
  if ((name == refusal.key || name.starts_with(refusal.key)) &&
      (name == refusal.key || refusal.reason.starts_with("element " + name.substr(refusal.key.size()) + " ")))
    return at(path, value.source(), where, refusal.reason);
  return {};
}

// One entry of [estimate]: name = { initial, min, max, log }.
pc::Result<Estimate> readEstimate(const std::string& path, const FitSetup& setup, const toml::key& key,
                                  const toml::node& node) {
  // The name is checked before the entry's contents, so a misspelt input is reported as such and
  // not by a fault inside its table.
  if (auto r = checkEstimableName(path, key); !r) return r.error();
  const std::string name(key.str());
  const auto* entry = node.as_table();
  if (!entry)
    return at(path, node.source(), name,
              std::string("must be a table { initial = ..., min = ..., max = ... }, not ") + typeName(node));
  for (auto&& [field, value] : *entry)
    if (std::find(kEstimateKeys.begin(), kEstimateKeys.end(), field.str()) == kEstimateKeys.end())
      return at(path, field.source(), name + "." + std::string(field.str()), unknownKey(field.str(), kEstimateKeys));
  Estimate e;
  e.name = name;
  // targets and fields run in parallel: the same index has to mean the same member in both.
  double* targets[] = {&e.initial, &e.min, &e.max};
  const char* fields[] = {"initial", "min", "max"};
  for (int f = 0; f < 3; ++f) {
    const toml::node* value = entry->get(fields[f]);
    if (!value) return at(path, node.source(), name, std::string("missing '") + fields[f] + "'");
    const auto v = numberOf(*value);
    if (!v)
      return at(path, value->source(), name + "." + fields[f],
                std::string("must be a number, not ") + typeName(*value));
    // The bounds are tried as well as the initial value, so a range whose ends the model refuses
    // is caught before the fit runs.
    if (auto r = checkValue(path, setup, key, *value, fields[f], *v); !r) return r.error();
    *targets[f] = *v;
  }
  if (const toml::node* log = entry->get("log")) {
    const auto* b = log->as_boolean();
    if (!b) return at(path, log->source(), name + ".log", std::string("must be true or false, not ") + typeName(*log));
    e.log = b->get();
  }
  const toml::source_region& where = node.source();
  // The negated form also refuses a NaN bound and equal bounds, which would leave no room to
  // search.
  if (!(e.min < e.max))
    return at(path, where, name,
              "min (" + casefile::realText(e.min) + ") must be below max (" + casefile::realText(e.max) + ")");
  // Starting exactly on a bound is allowed.
  if (e.initial < e.min || e.initial > e.max)
    return at(path, where, name,
              "initial (" + casefile::realText(e.initial) + ") lies outside min .. max (" + casefile::realText(e.min) +
                  " .. " + casefile::realText(e.max) + ")");
  // The search then runs in ln x. Testing min is enough, because max and the initial value have
  // been shown to lie no lower.
  if (e.log && !(e.min > 0))
    return at(path, where, name, "log = true needs a positive min, not " + casefile::realText(e.min));
  return e;
}

// The [estimate] table, its entries in the case file's order. The fit
// starts from the base case with every initial value: a start that cannot
// run is refused before anything runs.
pc::Result<void> readEstimates(const std::string& path, const toml::table& table, FitSetup& setup) {
  const toml::node* estimate = table.get("estimate");
  if (!estimate) return pc::inputError({path, 0, 0, "estimate", "missing: the [estimate] table of inputs to estimate"});
  const auto* entries = estimate->as_table();
  if (!entries)
    return at(path, estimate->source(), "estimate", std::string("must be a table, not ") + typeName(*estimate));
  // An empty table would give a fit with nothing to vary.
  if (entries->empty()) return at(path, estimate->source(), "estimate", "names no input to estimate");
  for (auto&& [key, node] : *entries) {
    auto read = readEstimate(path, setup, key, node);
    if (!read) return read.error();
    setup.estimates.push_back(read.value());
  }
  // The table yields its entries by name, so they are put into the order of estimableNames here.
  // From now on an estimate is known by its index, and points, bounds and results follow this
  // order.
  std::sort(setup.estimates.begin(), setup.estimates.end(), [](const Estimate& a, const Estimate& b) {
    const auto& names = estimableNames();
    return std::find(names.begin(), names.end(), a.name) < std::find(names.begin(), names.end(), b.name);
  });
  // checkValue tried the values one at a time; here the initial values go in together, as values
  // accepted singly can still be refused in combination. The error is placed at the whole table
  // since no single entry is to blame.
  SolverInputs start = setup.base;
  for (const Estimate& e : setup.estimates) casefile::setInput(start, e.name, e.initial);
  if (const pc::Result<void> runnable = casefile::checkRunnable(start); !runnable)
    return at(path, estimate->source(), "estimate",
              "the fit would start from inputs that are refused: " + pc::keyedText(runnable.error()));
  return {};
}

}  // namespace

pc::Result<FitFile> readFitFile(const std::string& path) {
  auto read = casefile::readInputText(path, 1, "a fit file");
  if (!read) return read.error();
  const std::string text = std::move(read.value());
  auto parsed = casefile::parseToml(text, path);
  if (!parsed) return parsed.error();
  // The readers below work with pointers to nodes of this table, so it has to outlive them.
  const toml::table table = std::move(parsed.value());

  FitFile fit;
  // Carries the step from readTimeStep to readData; it is not stored in the FitFile itself.
  double timeStep = 0;
  // Unknown keys come first, so a misspelt data is reported as unknown, with its hint, before
  // readData could call the key missing.
  if (auto r = checkTopKeys(path, table); !r) return r.error();
  if (auto r = readBase(path, table, fit); !r) return r.error();
  if (auto r = readOptions(path, table, fit.setup); !r) return r.error();
  if (auto r = readTimeStep(path, table, fit.setup, timeStep); !r) return r.error();
  if (auto r = readData(path, table, timeStep, fit); !r) return r.error();
  if (auto r = readEstimates(path, table, fit.setup); !r) return r.error();
  const FitSetup& setup = fit.setup;
  // Needs both the data and the estimates, so it comes last. Three rows for four estimates are
  // refused, four rows for four are accepted. The error names the data file, as that is where rows
  // are lacking.
  if (setup.data.seconds.size() < setup.estimates.size())
    return pc::inputError({fit.dataPath, 0, 0, "",
                           std::to_string(setup.data.seconds.size()) + " data row" +
                               (setup.data.seconds.size() == 1 ? "" : "s") + " cannot determine " +
                               std::to_string(setup.estimates.size()) + " estimated inputs"});
  return fit;
}

}  // namespace percola::fit
