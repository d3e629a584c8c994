/*
 * Reads a sweep file into a SweepFile and expands it into the inputs of each run. Mode, times,
 * base and vary are read in that order, since the axes depend on both the mode and the base's
 * scheme. The first thing refused is thrown as a Refusal from wherever it is found, and
 * readSweepFile hands it back as an ordinary error. Afterwards the axes yield one point per run,
 * which runInputs applies to a faithful base and conservativeRunInputs to a conservative one.
 * identityOf reduces the same SweepFile to the hashes and run count by which shards are matched.
 */
#include "percola/sweep/sweepfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "percola/case/number.h"
#include "percola/case/toml_reading.h"
#include "platform/platform.h"

namespace percola::sweeps {

using casefile::typeName;

namespace {

// The refusal that ends the reading of a sweep file, thrown from deep in
// its tables and returned by readSweepFile.
struct Refusal {
  pc::Error error;
};

// Being noreturn, a call ends its branch: the readers below use a pointer straight after its null
// test, and number needs no return after its last line.
[[noreturn]] void refuse(const std::string& file, const toml::source_region& where, std::string key,
                         std::string message) {
  throw Refusal{pc::inputError({file, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column),
                                std::move(key), std::move(message)})};
}

std::string unknownKey(std::string_view key, const std::vector<std::string>& known) {
  std::string msg = "unknown key";
  const std::string near = casefile::closestKey(key, known);
  if (!near.empty()) msg += "; did you mean '" + near + "'?";
  return msg;
}

pc::Result<std::string> readBytes(const std::string& path) {
  return casefile::readInputText(path, 1, "a sweep or case file");
}

// Turns the returned error into a thrown Refusal, so that bad TOML leaves by the same way as the
// other refusals.
toml::table parseToml(const std::string& text, const std::string& path) {
  auto parsed = casefile::parseToml(text, path);
  if (!parsed) throw Refusal{parsed.error()};
  return std::move(parsed.value());
}

// The text of a value as written in the file (its source region), or
// nothing when the region does not lie on one line.
std::string writtenText(const std::string& text, const toml::source_region& where) {
  if (where.begin.line == 0 || where.begin.line != where.end.line || where.end.column <= where.begin.column) return {};
  size_t pos = 0;
  // Steps over one newline for each line before the wanted one, leaving pos at the first character
  // of that line.
  for (uint32_t line = 1; line < where.begin.line; ++line) {
    pos = text.find('\n', pos);
    if (pos == std::string::npos) return {};
    ++pos;
  }
  // Columns count from 1 and the end column is one past the value. A 60 at columns 10 to 12 begins
  // 9 characters after the line's start and is 2 long.
  const size_t begin = pos + where.begin.column - 1, length = where.end.column - where.begin.column;
  if (begin + length > text.size()) return {};
  return text.substr(begin, length);
}

// A number (float or integer), else refused.
double number(const std::string& file, const toml::node& node, const std::string& key) {
  // The as_ functions give null for a node of another type, so the two tests together pick out the
  // numbers. TOML also allows inf and nan as floats, hence the finite test on that branch only.
  if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
  if (const auto* f = node.as_floating_point()) {
    if (!std::isfinite(f->get())) refuse(file, node.source(), key, "must be a finite number");
    return f->get();
  }
  refuse(file, node.source(), key, "must be a number (a float or an integer), not " + typeName(node));
}

// [vary.texture] values = ["loam", "sand", ...]: classes over a base whose
// soil model is mualem (a texture gives mualem parameters).
Axis readTextureAxis(const std::string& file, const toml::node& node, bool lhs,
                     const percola::conservative::Inputs& base) {
  const std::string key = "vary.texture";
  const toml::table* t = node.as_table();
  if (!t) refuse(file, node.source(), key, "must be a table with 'values', not " + typeName(node));
  if (lhs) refuse(file, node.source(), key, "a texture is a category: a grid's 'values', not a Latin hypercube");
  if (base.soil.model != percola::conservative::SoilModel::Mualem)
    refuse(file, node.source(), key, "a texture gives mualem parameters: the base case needs soilModel = \"mualem\"");
  // Line and column are kept in the axis because a value may be refused only when the runs are
  // made, long after the TOML tables are gone.
  Axis axis;
  axis.name = "texture";
  axis.line = static_cast<int>(node.source().begin.line);
  axis.column = static_cast<int>(node.source().begin.column);
  const toml::node* values = nullptr;
  for (auto&& [k, v] : *t) {
    if (k.str() == "values") values = &v;
    else refuse(file, k.source(), key + "." + std::string(k.str()), unknownKey(k.str(), {"values"}));
  }
  if (!values) refuse(file, node.source(), key, "needs 'values', the names of texture classes");
  const toml::array* a = values->as_array();
  if (!a || a->empty()) refuse(file, values->source(), key + ".values", "must be an array of texture names");
  for (const toml::node& e : *a) {
    const auto* name = e.as_string();
    if (!name) refuse(file, e.source(), key + ".values", "must be the name of a texture class, not " + typeName(e));
    const auto& all = casefile::textures();
    const auto it = std::find_if(all.begin(), all.end(), [&](const casefile::Texture& x) { return x.name == name->get(); });
    if (it == all.end()) refuse(file, e.source(), key + ".values", "unknown texture \"" + name->get() + "\"");
    // A repeated class would only make the same runs again. Texts holds the names accepted so far,
    // so searching it is enough.
    if (std::find(axis.texts.begin(), axis.texts.end(), name->get()) != axis.texts.end())
      refuse(file, e.source(), key + ".values", "texture \"" + name->get() + "\" is given twice");
    axis.texts.push_back(name->get());
    // A class is stored as its position in casefile::textures(), the third one as 2, so that a
    // texture passes through the grid as a number like the other axes. setConservativeInput turns
    // the position back into soil values; texts keeps the names in the same order.
    axis.values.push_back(static_cast<double>(it - all.begin()));
  }
  return axis;
}

// An axis's 'values': numbers, for a grid only.
void readValues(const std::string& file, const std::string& key, const toml::node& values, bool lhs, Axis& axis) {
  const std::string vkey = key + ".values";
  if (lhs) refuse(file, values.source(), vkey, "a Latin-hypercube sweep draws from ranges; 'values' is for grids");
  const toml::array* a = values.as_array();
  if (!a) refuse(file, values.source(), vkey, "must be an array of numbers, not " + typeName(values));
  if (a->empty()) refuse(file, values.source(), vkey, "must hold at least one value");
  // An empty array was refused above because an axis without values would leave a grid without
  // runs.
  for (const toml::node& e : *a) axis.values.push_back(number(file, e, vkey));
}

// An axis's 'range' { from, to, count, scale }: a Latin hypercube draws
// from it, a grid takes count values over it.
void readRange(const std::string& file, const std::string& key, const toml::node& range, bool lhs, Axis& axis) {
  const std::string rkey = key + ".range";
  const toml::table* r = range.as_table();
  if (!r) refuse(file, range.source(), rkey, "must be a table { from, to, count, scale }, not " + typeName(range));
  axis.isRange = true;
  const toml::node *from = nullptr, *to = nullptr, *count = nullptr, *scale = nullptr;
  // The keys are gathered first and checked afterwards, so the order in which they are written
  // does not matter, and a misspelt key is reported before a missing one.
  for (auto&& [k, v] : *r) {
    const std::string_view s = k.str();
    if (s == "from") from = &v;
    else if (s == "to") to = &v;
    else if (s == "count") count = &v;
    else if (s == "scale") scale = &v;
    else refuse(file, k.source(), rkey + "." + std::string(s), unknownKey(s, {"from", "to", "count", "scale"}));
  }
  if (!from) refuse(file, range.source(), rkey, "needs 'from'");
  if (!to) refuse(file, range.source(), rkey, "needs 'to'");
  axis.range.from = number(file, *from, rkey + ".from");
  axis.range.to = number(file, *to, rkey + ".to");
  if (scale) {
    const auto* s = scale->as_string();
    if (!s || (s->get() != "linear" && s->get() != "log"))
      refuse(file, scale->source(), rkey + ".scale", "must be \"linear\" or \"log\"");
    axis.range.log = s->get() == "log";
  }
  // Zero and negative numbers have no logarithm. The test stands before the split between the two
  // modes, so it covers the ranges of both.
  if (axis.range.log && !(axis.range.from > 0 && axis.range.to > 0))
    refuse(file, range.source(), rkey, "a log scale needs 'from' and 'to' above 0");
  // For a Latin hypercube axis.values is left unfilled: sweepPoints hands the range itself to the
  // sampling. A count is refused and not ignored, since the number of runs comes from 'samples'.
  if (lhs) {
    if (count) refuse(file, count->source(), rkey + ".count", "a Latin-hypercube sweep takes 'samples', not 'count'");
    return;
  }
  if (!count) refuse(file, range.source(), rkey, "needs 'count' (the number of values from 'from' to 'to')");
  const auto* c = count->as_integer();
  if (!c) refuse(file, count->source(), rkey + ".count", "must be an integer, not " + typeName(*count));
  // Tested on the 64-bit integer, before it is narrowed to int and before rangeValues builds a
  // list of that length.
  if (c->get() < 1 || c->get() > kMaxRuns)
    refuse(file, count->source(), rkey + ".count", "must be from 1 to " + std::to_string(kMaxRuns));
  axis.range.count = static_cast<int>(c->get());
  axis.values = rangeValues(axis.range);
}

Axis readAxis(const std::string& file, const std::string& name, const toml::node& node, bool lhs) {
  const std::string key = "vary." + name;
  const toml::table* t = node.as_table();
  if (!t) refuse(file, node.source(), key, "must be a table with 'range' or 'values', not " + typeName(node));
  Axis axis;
  axis.name = name;
  axis.integer = casefile::isIntegerInput(name);
  axis.line = static_cast<int>(node.source().begin.line);
  axis.column = static_cast<int>(node.source().begin.column);
  const toml::node* range = nullptr;
  const toml::node* values = nullptr;
  for (auto&& [k, v] : *t) {
    if (k.str() == "range") range = &v;
    else if (k.str() == "values") values = &v;
    else refuse(file, k.source(), key + "." + std::string(k.str()), unknownKey(k.str(), {"range", "values"}));
  }
  // After these two tests exactly one of the pointers is set, which is what allows the else branch
  // below to dereference range without a test.
  if (range && values) refuse(file, values->source(), key, "give either 'range' or 'values', not both");
  if (!range && !values) refuse(file, node.source(), key, "needs 'range' or 'values'");
  if (values) readValues(file, key, *values, lhs, axis);
  else readRange(file, key, *range, lhs, axis);
  return axis;
}

// The top-level keys of a sweep file, each null when not written.
struct TopKeys {
  const toml::node *mode = nullptr, *samples = nullptr, *seed = nullptr, *times = nullptr, *base = nullptr,
                   *vary = nullptr;
};

// An unknown key is refused, because a misspelt optional key such as 'times' would otherwise count
// as not written and the sweep would run without it.
TopKeys topKeys(const std::string& path, const toml::table& top) {
  TopKeys keys;
  for (auto&& [k, v] : top) {
    const std::string_view s = k.str();
    if (s == "mode") keys.mode = &v;
    else if (s == "samples") keys.samples = &v;
    else if (s == "seed") keys.seed = &v;
    else if (s == "times") keys.times = &v;
    else if (s == "base") keys.base = &v;
    else if (s == "vary") keys.vary = &v;
    else refuse(path, k.source(), std::string(s), unknownKey(s, {"mode", "samples", "seed", "times", "base", "vary"}));
  }
  return keys;
}

// mode, and the samples and seed of a Latin hypercube.
void readMode(const std::string& path, const toml::table& top, const TopKeys& keys, SweepFile& sweep) {
  if (keys.mode) {
    const auto* m = keys.mode->as_string();
    if (!m || (m->get() != "grid" && m->get() != "lhs")) refuse(path, keys.mode->source(), "mode", "must be \"grid\" or \"lhs\"");
    sweep.lhs = m->get() == "lhs";
  }
  // A grid refuses 'samples' and 'seed' even though it could do without them, so that a forgotten
  // mode = "lhs" is noticed.
  if (!sweep.lhs) {
    if (keys.samples) refuse(path, keys.samples->source(), "samples", "only a Latin-hypercube sweep (mode = \"lhs\") takes 'samples'");
    if (keys.seed) refuse(path, keys.seed->source(), "seed", "only a Latin-hypercube sweep (mode = \"lhs\") takes 'seed'");
    return;
  }
  // There is no key to point at here, so the refusal is placed at the top table.
  if (!keys.samples) refuse(path, top.source(), "samples", "a Latin-hypercube sweep needs 'samples'");
  const auto* n = keys.samples->as_integer();
  if (!n) refuse(path, keys.samples->source(), "samples", "must be an integer, not " + typeName(*keys.samples));
  if (n->get() < 1 || n->get() > kMaxRuns)
    refuse(path, keys.samples->source(), "samples", "must be from 1 to " + std::to_string(kMaxRuns));
  sweep.samples = n->get();
  if (keys.seed) {
    // TOML integers are signed. A negative one is refused before the cast, which would turn -1
    // into the largest uint64_t.
    const auto* s = keys.seed->as_integer();
    if (!s || s->get() < 0) refuse(path, keys.seed->source(), "seed", "must be an integer from 0 up");
    sweep.seed = static_cast<uint64_t>(s->get());
  }
}

// times: elapsed seconds, each once, with their text as written.
void readTimes(const std::string& path, const toml::node& times, SweepFile& sweep) {
  const toml::array* a = times.as_array();
  if (!a) refuse(path, times.source(), "times", "must be an array of elapsed seconds, not " + typeName(times));
  for (const toml::node& e : *a) {
    const double t = number(path, e, "times");
    if (t < 0) refuse(path, e.source(), "times", "an elapsed time cannot be negative");
    std::string written = writtenText(sweep.text, e.source());
    if (written.empty()) written = casefile::realText(t);
    // Times are compared as numbers, not as text: after 60, a 60.0 is refused, and the message
    // quotes it as 60.0.
    if (std::find(sweep.times.begin(), sweep.times.end(), t) != sweep.times.end())
      refuse(path, e.source(), "times", "time " + written + " is given twice");
    // Both lists grow together, so timeTexts[i] is always the text of times[i].
    sweep.times.push_back(t);
    sweep.timeTexts.push_back(written);
  }
}

// The base case read from a table (of its own file or of the sweep file).
void takeBase(const toml::table& table, const std::string& file, SweepFile& sweep) {
  // Copies the inputs of both schemes; sweep.scheme tells which of the two the runs are to be made
  // from. The file name passed in is the one that errors in the table are reported against.
  auto c = casefile::readCaseTable(table, file);
  if (!c) throw Refusal{c.error()};
  sweep.scheme = c.value().scheme;
  sweep.conservativeBase = c.value().conservative;
  sweep.base = c.value().inputs;
  sweep.baseWarnings = c.value().warnings;
}

// base: a case file beside the sweep file, a table of inputs, or (not
// written) the faithful defaults.
void readBase(const std::string& path, const toml::node* base, SweepFile& sweep) {
  if (!base) {
    sweep.base = percola::SolverInputs{};
    return;
  }
  // The place of the base key is kept because runInputs may still have to refuse a value of the
  // base case itself.
  sweep.baseLine = static_cast<int>(base->source().begin.line);
  sweep.baseColumn = static_cast<int>(base->source().begin.column);
  // A table has no file or bytes of its own, so baseFile and baseText are not set on this path.
  // identityOf relies on that.
  if (const auto* table = base->as_table()) return takeBase(*table, path, sweep);
  const auto* file = base->as_string();
  if (!file) refuse(path, base->source(), "base", "must be a case file's name or a table of inputs, not " + typeName(*base));
  // The name is taken relative to the sweep file's folder, not the working directory, so a sweep
  // finds its base from wherever it is started.
  sweep.baseFile = pc::normalPath(pc::joinPath(pc::parentFolder(sweep.absolutePath), file->get()));
  auto baseBytes = readBytes(sweep.baseFile);
  if (!baseBytes) {
    // Reported at the sweep file's base key, naming the case file.
    const pc::Error& e = baseBytes.error();
    throw Refusal{pc::placedAt(e, {path, sweep.baseLine, sweep.baseColumn, "base",
                                   "base case " + e.place->file + ": " + e.place->reason})};
  }
  // The text is kept as read, since identityOf hashes it; an edit to the base case then makes
  // another sweep.
  sweep.baseText = std::move(baseBytes.value());
  takeBase(parseToml(sweep.baseText, sweep.baseFile), sweep.baseFile, sweep);
}

// One [vary.NAME] table: an input of the base's scheme that can vary.
void readVaried(const std::string& path, const toml::key& k, const toml::node& v, const std::vector<std::string>& names,
                SweepFile& sweep) {
  const bool conservativeBase = sweep.scheme == model::Scheme::Conservative;
  const std::string name(k.str());
  // Handled before the search in names, since its axis holds class names and not numbers. Over a
  // faithful base the name goes on to that search like any other.
  if (conservativeBase && name == "texture") {
    sweep.axes.push_back(readTextureAxis(path, v, sweep.lhs, sweep.conservativeBase));
    return;
  }
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    std::string msg = conservativeBase ? "not an input of the conservative scheme that can vary" : "not an input that can vary";
    const std::string near = casefile::closestKey(name, names);
    if (!near.empty()) msg += "; did you mean '" + near + "'?";
    refuse(path, k.source(), "vary." + name, msg);
  }
  // The axis is added in the order of the table here; readVary sorts the axes once they are all
  // in.
  sweep.axes.push_back(readAxis(path, name, v, sweep.lhs));
  if (conservativeBase) sweep.axes.back().integer = false;  // pondDepth is not rounded
}

// vary: the axes in the case file's order, whatever the sweep file's; a
// grid of at most kMaxRuns runs.
void readVary(const std::string& path, const toml::table& top, const toml::node* vary, SweepFile& sweep) {
  if (!vary) refuse(path, top.source(), "vary", "nothing varies: add a [vary.NAME] table for an input");
  const toml::table* varied = vary->as_table();
  if (!varied) refuse(path, vary->source(), "vary", "must be a table of inputs, not " + typeName(*vary));
  if (varied->empty()) refuse(path, vary->source(), "vary", "nothing varies: add a [vary.NAME] table for an input");
  const auto& names =
      sweep.scheme == model::Scheme::Conservative ? conservativeVariedNames() : casefile::scalarInputNames();
  for (auto&& [k, v] : *varied) readVaried(path, k, v, names, sweep);
  // A texture stands for five soil keys: not varied beside it.
  for (const Axis& a : sweep.axes)
    if (a.name == "texture")
      for (const Axis& b : sweep.axes)
        if (b.name == "thetaRes" || b.name == "thetaSat" || b.name == "headScale" || b.name == "shapeN" ||
            b.name == "condSat")
          refuse(path, varied->get(b.name)->source(), "vary." + b.name,
                 "a varied texture gives " + b.name + ": vary one or the other");
  // An axis ranks by its position in names. TOML does not allow a key twice, so no two axes share
  // a rank and the sorted order is fully determined.
  auto rank = [&](const Axis& a) { return std::find(names.begin(), names.end(), a.name) - names.begin(); };
  std::sort(sweep.axes.begin(), sweep.axes.end(), [&](const Axis& a, const Axis& b) { return rank(a) < rank(b); });
  // A negative count from runCount stands for a grid past the limit. It is refused here, before
  // any points are built; a Latin hypercube had its limit checked with 'samples'.
  if (!sweep.lhs && runCount(sweep) < 0)
    refuse(path, vary->source(), "vary", "the grid has more than " + std::to_string(kMaxRuns) + " runs");
}

// The steps build on one another: readTimes looks into sweep.text, readBase needs absolutePath to
// find the case file, and readVary needs both the mode and the scheme that the base has set.
SweepFile readSweep(const std::string& path) {
  SweepFile sweep;
  sweep.path = path;
  auto bytes = readBytes(path);
  if (!bytes) throw Refusal{bytes.error()};
  sweep.text = std::move(bytes.value());
  sweep.absolutePath = pc::canonicalPath(path);
  sweep.name = pc::pathStem(path);
  const toml::table top = parseToml(sweep.text, path);
  const TopKeys keys = topKeys(path, top);
  readMode(path, top, keys, sweep);
  if (keys.times) readTimes(path, *keys.times, sweep);
  readBase(path, keys.base, sweep);
  readVary(path, top, keys.vary, sweep);
  return sweep;
}

}  // namespace

pc::Result<SweepFile> readSweepFile(const std::string& path) {
  // Only a Refusal is turned into a result. Other exceptions, such as running out of memory, pass
  // through to the caller.
  try {
    return readSweep(path);
  } catch (const Refusal& r) {
    return r.error;
  }
}

// Gives the samples of a Latin hypercube, or else the size of the grid: axes of 3 and 4 values
// make 12 runs. A grid of more than kMaxRuns gives a negative number, which readVary depends on.
int64_t runCount(const SweepFile& sweep) {
  if (sweep.lhs) return sweep.samples;
  std::vector<std::vector<double>> values;
  for (const Axis& a : sweep.axes) values.push_back(a.values);
  return gridSize(values, kMaxRuns);
}

namespace {

// Every run's values of the axes: the Latin hypercube's samples, or the
// grid's points.
std::vector<std::vector<double>> sweepPoints(const SweepFile& sweep) {
  // In either mode the result is indexed first by run and then by axis: points[r][a] is the value
  // that run r + 1 takes for sweep.axes[a]. The lists are therefore filled in the order of the
  // axes.
  if (sweep.lhs) {
    std::vector<Range> ranges;
    for (const Axis& a : sweep.axes) ranges.push_back(a.range);
    return lhsPoints(ranges, static_cast<int>(sweep.samples), sweep.seed);
  }
  std::vector<std::vector<double>> values;
  for (const Axis& a : sweep.axes) values.push_back(a.values);
  return gridPoints(values);
}

}  // namespace

pc::Result<std::vector<percola::SolverInputs>> runInputs(const SweepFile& sweep) {
  // The faithful inputs of a conservative base would be the faithful
  // defaults: such a sweep takes conservativeRunInputs.
  if (sweep.scheme != model::Scheme::Faithful)
    return pc::inputError({sweep.path, sweep.baseLine, sweep.baseColumn, "base",
                           "the base case is of the conservative scheme, not the faithful one"});
  const std::vector<std::vector<double>> points = sweepPoints(sweep);
  // Each run starts as a full copy of the base case, and the loop below overwrites only what
  // varies.
  std::vector<percola::SolverInputs> inputs(points.size(), sweep.base);
  for (size_t r = 0; r < points.size(); ++r) {
    for (size_t a = 0; a < sweep.axes.size(); ++a) {
      const Axis& axis = sweep.axes[a];
      // Values are set one at a time, so a refusal here belongs to a single axis and is reported
      // at its table in the sweep file. Runs are numbered from 1 in the message.
      const pc::Result<void> set = casefile::setInput(inputs[r], axis.name, points[r][a]);
      if (!set)
        return pc::inputError({sweep.path, axis.line, axis.column, "vary." + axis.name,
                               "run " + std::to_string(r + 1) + " would take " + casefile::realText(points[r][a]) +
                                   ", which is refused: " + set.error().message});
    }
    // A value that a case file refuses whatever the other inputs are stops
    // the sweep before it starts; values refused only together make that
    // run's row (see the command).
    const pc::Result<void> runnable = casefile::checkRunnable(inputs[r]);
    // Passes over a run that is in order and also one refused only for its combination of inputs;
    // that run stays in the list as it is. What is left is a value refused on its own, and the
    // code below looks for who supplied it.
    if (runnable || !casefile::refusedAlone(runnable.error())) continue;
    const pc::Place& refusal = *runnable.error().place;
    for (const Axis& axis : sweep.axes) {
      // A refusal may name an array while the axis names one element of it, the array's name plus
      // one character. For a key abc and an axis abc2, the reason has to start with "element 2 "
      // for this axis to be the cause; otherwise the search goes on.
      const bool element = axis.name.size() == refusal.key.size() + 1 && axis.name.starts_with(refusal.key);
      if (axis.name != refusal.key && !element) continue;
      if (element && refusal.reason.find("element " + axis.name.substr(refusal.key.size()) + " ") != 0) continue;
      return pc::inputError({sweep.path, axis.line, axis.column, "vary." + axis.name,
                             "run " + std::to_string(r + 1) + " would take " +
                                 casefile::realText(casefile::getInput(inputs[r], axis.name)) +
                                 ", which is refused: " + refusal.reason});
    }
    // Not varied: the base case's own value (the defaults are never refused).
    return pc::inputError({sweep.path, sweep.baseLine, sweep.baseColumn, "base",
                           "the base case's " + refusal.key + " is refused: " + refusal.reason});
  }
  return inputs;
}

const std::vector<std::string>& conservativeVariedNames() {
  // The order of this list is the order of the axes, as readVary ranks them by it. Each name other
  // than texture and initialHead needs its line in conservativeField, or setting it is refused.
  static const std::vector<std::string> names = {
      "texture",        "thetaSat",       "thetaRes",        "condSat",           "headScale",      "shapeN",
      "gardnerAlpha",   "airEntryHead",    "initialHead",       "pondDepth",      "pitWidth",
      "pitDepth",       "thickness",       "weightBelowPit",    "weightBelowSide", "weightBesideWater",
      "weightBesideDry"};
  return names;
}

namespace {

// Maps a name to the double it stands for, so that reading and writing share one list. The pointer
// leads into in and is valid only while that object lives. Texture and initialHead give null: the
// first is five values at once, the second an optional.
double* conservativeField(conservative::Inputs& in, std::string_view name) {
  conservative::Soil& s = in.soil;
  if (name == "thetaSat") return &s.thetaSat;
  if (name == "thetaRes") return &s.thetaRes;
  if (name == "condSat") return &s.condSat;
  if (name == "headScale") return &s.headScale;
  if (name == "shapeN") return &s.shapeN;
  if (name == "gardnerAlpha") return &s.gardnerAlpha;
  if (name == "airEntryHead") return &s.airEntryHead;
  if (name == "pondDepth") return &in.pondDepth;
  if (name == "pitWidth") return &in.pitWidth;
  if (name == "pitDepth") return &in.pitDepth;
  if (name == "thickness") return &in.thickness;
  if (name == "weightBelowPit") return &in.weightBelowPit;
  if (name == "weightBelowSide") return &in.weightBelowSide;
  if (name == "weightBesideWater") return &in.weightBesideWater;
  if (name == "weightBesideDry") return &in.weightBesideDry;
  return nullptr;
}

}  // namespace

pc::Result<void> setConservativeInput(conservative::Inputs& in, std::string_view name, double value) {
  // Stops nan and infinity for each name alike, so the comparisons further down need not allow for
  // them.
  if (!std::isfinite(value)) return pc::Error{"must be a finite number"};
  if (name == "texture") {
    const auto& all = casefile::textures();
    // The value has to be a whole number within the table before it is cast to an index; 1.5 or
    // the table's own size gives "no such texture".
    if (!(value >= 0 && value < static_cast<double>(all.size()) && value == std::floor(value))) return pc::Error{"no such texture"};
    const casefile::Texture& t = all[static_cast<size_t>(value)];
    in.soil.thetaRes = t.thetaRes;
    in.soil.thetaSat = t.thetaSat;
    in.soil.headScale = t.headScale;
    in.soil.shapeN = t.shapeN;
    in.soil.condSat = t.condSat;
    return {};
  }
  if (name == "initialHead") {
    if (!(value < 0)) return pc::Error{"must be negative (m)"};
    in.initialHead = value;  // replaces the base's start state
    return {};
  }
  // Stores the value without a range test of its own; beyond being finite, nothing is asked of it
  // here.
  double* field = conservativeField(in, name);
  if (!field) return pc::Error{"not an input of the conservative scheme that can vary"};
  *field = value;
  return {};
}

// Answers nan for a name it cannot read, which includes texture and an initialHead that is not
// set. The const_cast serves only to share conservativeField; the pointer is read and never
// written through.
double getConservativeInput(const conservative::Inputs& in, std::string_view name) {
  if (name == "initialHead") return in.initialHead ? *in.initialHead : std::nan("");
  double* field = conservativeField(const_cast<conservative::Inputs&>(in), name);
  return field ? *field : std::nan("");
}

// Finds the class by comparing the five values exactly. This works because setConservativeInput
// copies them from the same table without any arithmetic. Soil set by hand to other values gives
// an empty string, and of two equal classes the first would be named.
std::string textureOf(const conservative::Soil& soil) {
  for (const casefile::Texture& t : casefile::textures())
    if (soil.thetaRes == t.thetaRes && soil.thetaSat == t.thetaSat && soil.headScale == t.headScale &&
        soil.shapeN == t.shapeN && soil.condSat == t.condSat)
      return std::string(t.name);
  return {};
}

// The counterpart of runInputs for a conservative base. It stops at the first value that
// setConservativeInput refuses but does not check whether a run's inputs go together.
pc::Result<std::vector<conservative::Inputs>> conservativeRunInputs(const SweepFile& sweep) {
  const std::vector<std::vector<double>> points = sweepPoints(sweep);
  std::vector<conservative::Inputs> inputs(points.size(), sweep.conservativeBase);
  for (size_t r = 0; r < points.size(); ++r)
    for (size_t a = 0; a < sweep.axes.size(); ++a) {
      const Axis& axis = sweep.axes[a];
      const pc::Result<void> set = setConservativeInput(inputs[r], axis.name, points[r][a]);
      if (!set)
        return pc::inputError({sweep.path, axis.line, axis.column, "vary." + axis.name,
                               "run " + std::to_string(r + 1) + " would take " + casefile::realText(points[r][a]) +
                                   ", which is refused: " + set.error().message});
    }
  return inputs;
}

// Keeps the sorted order of the axes, so name a belongs to value a of each point.
std::vector<std::string> variedNames(const SweepFile& sweep) {
  std::vector<std::string> names;
  for (const Axis& a : sweep.axes) names.push_back(a.name);
  return names;
}

Identity identityOf(const SweepFile& sweep) {
  Identity id;
  id.sweepFile = sweep.absolutePath;
  // Hashes the text as written, so even a changed comment or blank in the sweep file makes it
  // another sweep.
  id.sweepHash = contentHash(sweep.text);
  // "[base]" also stands for a base that is not written at all. In both cases baseText was never
  // filled, and a change to the base shows in the sweep file's own hash instead.
  id.baseFile = sweep.baseFile.empty() ? "[base]" : sweep.baseFile;
  id.baseHash = contentHash(sweep.baseText);
  id.runs = runCount(sweep);
  return id;
}

}  // namespace percola::sweeps
