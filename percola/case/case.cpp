/*
 * Moves the inputs of a run between TOML text and a Case, and gives access to the faithful
 * scheme's inputs by name. One table of names, kinds and member pointers drives the reading, the
 * writing, the name lists and setInput/getInput, so these agree on what an input is. A file passes
 * through a size-limited read, a scan for overlong keys, the parser, a check of each value by
 * itself and last a check of the values as a whole, whose refusal is then given a place in the
 * file. Callers without a file use setInput and then checkRunnable, which knows no place. The
 * tables are constant and built on first use, so no call depends on an earlier one.
 */
#include "percola/case/case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "percola/case/number.h"
#include "percola/case/toml_reading.h"
#include "platform/platform.h"

namespace percola::casefile {

namespace {

// The kind fixes both the range check and which member pointer of an entry may be followed: real
// for the two real kinds, periods for Periods, neither for Byte. Real refuses a minus sign,
// SignedReal takes either sign.
enum class Kind { Real, SignedReal, Byte, Periods };

// The member pointers let one routine read or write any input of its kind. A Byte entry has none:
// the code reaches pondDepth directly wherever it meets that kind, so a second Byte input would
// need a pointer of its own.
struct InputInfo {
  std::string_view name;
  Kind kind;
  double SolverInputs::*real;
  std::array<int16_t, 4> SolverInputs::*periods;
  std::string_view comment;
};

constexpr double SolverInputs::*kNoReal = nullptr;
constexpr std::array<int16_t, 4> SolverInputs::*kNoPeriods = nullptr;

// The order here is the order of the written case file and of inputNames, and it settles ties in
// closestKey. The pointers that findInput hands out point into this vector, which is never changed
// once built.
const std::vector<InputInfo>& inputTable() {
  static const std::vector<InputInfo> table = {
      {"thetaInitial", Kind::Real, &SolverInputs::thetaInitial, kNoPeriods, "Water content of the soil at the start (m3/m3)."},
      {"thetaSat", Kind::Real, &SolverInputs::thetaSat, kNoPeriods, "Water content at saturation (m3/m3)."},
      {"thetaRes", Kind::Real, &SolverInputs::thetaRes, kNoPeriods, "Residual water content (m3/m3)."},
      {"condSat", Kind::Real, &SolverInputs::condSat, kNoPeriods, "Saturated hydraulic conductivity Ks (m/s)."},
      {"headScale", Kind::SignedReal, &SolverInputs::headScale, kNoPeriods,
       "Scale head hg of the retention curve (m); negative."},
      {"shapeN", Kind::Real, &SolverInputs::shapeN, kNoPeriods, "Shape exponent n of the retention curve."},
      {"spacingX", Kind::Real, &SolverInputs::spacingX, kNoPeriods, "Horizontal grid spacing (m)."},
      {"spacingZ", Kind::Real, &SolverInputs::spacingZ, kNoPeriods, "Vertical grid spacing (m)."},
      {"weightBelowPit", Kind::Real, &SolverInputs::weightBelowPit, kNoPeriods,
       "Vertical weight below the pit (zone 1)."},
      {"weightBelowSide", Kind::Real, &SolverInputs::weightBelowSide, kNoPeriods,
       "Vertical weight below the ground beside the pit (zone 2)."},
      {"weightBesideWater", Kind::Real, &SolverInputs::weightBesideWater, kNoPeriods,
       "Vertical weight beside the water in the pit (zone 3)."},
      {"weightBesideDry", Kind::Real, &SolverInputs::weightBesideDry, kNoPeriods,
       "Vertical weight beside the pit above the water (zone 4)."},
      {"pondDepth", Kind::Byte, kNoReal, kNoPeriods, "Depth of the water in the pit, in rows of the grid (cm); 0 to 255."},
      {"periodStep", Kind::Periods, kNoReal, &SolverInputs::periodStep,
       "Time step of each of the four periods (s); integers 0 to 32767."},
      {"periodMinutes", Kind::Periods, kNoReal, &SolverInputs::periodMinutes,
       "Length of each of the four periods (min); integers 0 to 32767."},
  };
  return table;
}

const InputInfo* findInput(std::string_view name) {
  for (const InputInfo& info : inputTable())
    if (info.name == name) return &info;
  return nullptr;
}

// "periodStep3" -> the periodStep entry and index 2.
const InputInfo* findPeriodElement(std::string_view name, int& index) {
  // Keeps back() off an empty name and leaves at least one character once the digit is cut.
  if (name.size() < 2) return nullptr;
  const char last = name.back();
  if (last < '1' || last > '4') return nullptr;
  const InputInfo* info = findInput(name.substr(0, name.size() - 1));
  // A digit after any other input is no element: "shapeN1" finds shapeN, which is not a Periods
  // entry, and gives null. index is written only on success.
  if (!info || info->kind != Kind::Periods) return nullptr;
  index = last - '1';
  return info;
}

// The largest values of uint8_t and int16_t, so a value that has passed integerRefusal is narrowed
// without loss.
constexpr int64_t kByteMax = 255;
constexpr int64_t kPeriodMax = 32767;

// Why a real value is refused; nullopt when it is taken.
std::optional<std::string> realRefusal(const InputInfo& info, double v) {
  if (!std::isfinite(v)) return "must be a finite number";
  // signbit rather than v < 0, so that -0.0 is refused as well. headScale, being SignedReal,
  // passes with either sign.
  if (info.kind == Kind::Real && std::signbit(v)) return "must not be negative (the form takes no minus sign)";
  return std::nullopt;
}

// Why an integer value is refused; nullopt when it is taken.
std::optional<std::string> integerRefusal(const InputInfo& info, int64_t v) {
  // Every kind other than Byte gets the period limit, so only the integer kinds may be passed
  // here.
  const int64_t max = info.kind == Kind::Byte ? kByteMax : kPeriodMax;
  if (v < 0 || v > max) return "must be an integer from 0 to " + std::to_string(max) + ", not " + std::to_string(v);
  return std::nullopt;
}

pc::Error errorAt(const std::string& file, const toml::source_region& where, std::string_view key,
                  std::string message) {
  return pc::inputError({file, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column),
                         std::string(key), std::move(message)});
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Levenshtein distance in a single row: before round i, row[j] is the cost of turning the first i
// - 1 characters of a into the first j of b. "condsta" against "condsat" gives 2, since a swap of
// neighbours counts as two changes.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diag keeps the previous round's value one column to the left, which the single row has
    // already overwritten when the next column needs it.
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      // The cheapest of dropping a character of a, inserting one of b, or matching the two. row[j]
      // is still the previous round's value here, row[j - 1] already this round's.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

const std::vector<std::string>& inputNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const InputInfo& info : inputTable()) v.emplace_back(info.name);
    return v;
  }();
  return names;
}

// Two passes put the plain scalars first wherever the arrays stand in the table. An array appears
// only as its elements, periodStep1 to periodStep4, never under its bare name, because setInput
// takes one number at a time.
const std::vector<std::string>& scalarInputNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const InputInfo& info : inputTable())
      if (info.kind != Kind::Periods) v.emplace_back(info.name);
    for (const InputInfo& info : inputTable())
      if (info.kind == Kind::Periods)
        for (int k = 1; k <= 4; ++k) v.push_back(std::string(info.name) + std::to_string(k));
    return v;
  }();
  return names;
}

// The bare array names give false: they name no single value.
bool isIntegerInput(std::string_view name) {
  int index = 0;
  if (findPeriodElement(name, index)) return true;
  const InputInfo* info = findInput(name);
  return info && info->kind == Kind::Byte;
}

std::string_view inputUnit(std::string_view name) {
  int index = 0;
  const InputInfo* element = findPeriodElement(name, index);
  // An element has the unit of its array: periodStep3 leads to the periodStep entry and so to "s".
  const InputInfo* info = element ? element : findInput(name);
  if (!info) return {};
  // Kept apart from inputTable, so an input with a unit needs a line here too; one without a line
  // counts as a pure number.
  static const std::pair<std::string_view, std::string_view> units[] = {
      {"thetaInitial", "m3/m3"}, {"thetaSat", "m3/m3"},   {"thetaRes", "m3/m3"}, {"condSat", "m/s"},
      {"headScale", "m"},        {"spacingX", "m"},       {"spacingZ", "m"},     {"pondDepth", "cm"},
      {"periodStep", "s"},       {"periodMinutes", "min"},
  };
  for (const auto& [input, unit] : units)
    if (input == info->name) return unit;
  return {};
}

pc::Result<void> setInput(SolverInputs& in, std::string_view name, double value) {
  int index = 0;
  const InputInfo* element = findPeriodElement(name, index);
  const InputInfo* info = element ? element : findInput(name);
  // The bare name of an array is as unknown as a misspelt one, since one number cannot stand for
  // four elements.
  if (!info || (!element && info->kind == Kind::Periods)) {
    std::string msg = "unknown input '" + std::string(name) + "'";
    const std::string near = closestKey(name, scalarInputNames());
    if (!near.empty()) msg += "; did you mean '" + near + "'?";
    return pc::Error{msg};
  }
  if (info->kind == Kind::Real || info->kind == Kind::SignedReal) {
    if (auto why = realRefusal(*info, value)) return pc::Error{*why};
    in.*(info->real) = value;
    return {};
  }
  if (!std::isfinite(value)) return pc::Error{"must be a finite number"};
  // Halves go away from 0, so for pondDepth 255.4 becomes 255 and is taken, while 255.5 becomes
  // 256 and is refused. -0.4 becomes 0 and is taken.
  const double r = std::round(value);
  // Must come before the cast: converting a double outside the range of int64_t is undefined. 1e18
  // lies well within that range, and everything beyond it is refused anyway.
  if (r < -1e18 || r > 1e18)
    return pc::Error{"must be an integer from 0 to " + std::to_string(element ? kPeriodMax : kByteMax)};
  const int64_t v = static_cast<int64_t>(r);
  if (auto why = integerRefusal(*info, v)) return pc::Error{*why};
  if (element)
    (in.*(info->periods))[static_cast<size_t>(index)] = static_cast<int16_t>(v);
  else
    in.pondDepth = static_cast<uint8_t>(v);
  return {};
}

double getInput(const SolverInputs& in, std::string_view name) {
  int index = 0;
  if (const InputInfo* element = findPeriodElement(name, index))
    return (in.*(element->periods))[static_cast<size_t>(index)];
  const InputInfo* info = findInput(name);
  // A bare array name gets NaN like an unknown one, and this test also keeps the null real pointer
  // of a Periods entry from being followed below.
  if (!info || info->kind == Kind::Periods) return std::numeric_limits<double>::quiet_NaN();
  if (info->kind == Kind::Byte) return in.pondDepth;
  return in.*(info->real);
}

namespace {

// A refusal's detail: wrong alone, or (0) only together with another value.
constexpr int kAlone = 1;

// Builds an error with a key and a reason but no file or line; checkRunIn copies both into an
// error that has a place. The scope travels in detail, where refusedAlone reads it.
pc::Error refusal(const char* key, std::string message, int scope) {
  pc::Error e = pc::inputError({"", 0, 0, key, std::move(message)});
  e.detail = scope;
  return e;
}

// The values wrong whatever the others are.
pc::Result<void> aloneRefusal(const SolverInputs& in) {
  auto alone = [](const char* key, std::string message) { return refusal(key, std::move(message), kAlone); };
  // The tests for exactly 0 here rely on realRefusal having turned away negative and non-finite
  // values before.
  if (in.condSat == 0)
    return alone("condSat", "must be above 0: soil that conducts no water cannot take any up (the scheme would "
                            "report a volume all the same)");
  if (in.headScale == 0)
    return alone("headScale", "must not be 0: every head of the soil would be 0, saturated from the start");
  if (in.shapeN == 0) return alone("shapeN", "must not be 0: m = 1 - 2/n is a division by zero");
  if (in.shapeN == 2) return alone("shapeN", "must not be 2: m = 1 - 2/n is 0 and the run divides by it");
  // The square is tested, not the spacing: 1e-170 is above 0, but its square is too small for a
  // double and becomes 0. The message tells the two cases apart.
  for (const auto& [key, spacing] : {std::pair{"spacingX", in.spacingX}, std::pair{"spacingZ", in.spacingZ}})
    if (spacing * spacing == 0)
      return alone(key, spacing == 0 ? std::string("must be above 0: the run divides by the spacing")
                                     : "is too small (" + realText(spacing) + "): its square is 0 and the run divides by it");
  // The key is the array's name, as a case file writes it, and the element's number goes into the
  // text. With a key such as periodStep2, checkRunIn would not find the node in the table.
  for (int k = 0; k < 4; ++k)
    if (in.periodStep[static_cast<size_t>(k)] == 0)
      return alone("periodStep", "element " + std::to_string(k + 1) +
                                     " must be above 0: the steps of period " + std::to_string(k + 1) +
                                     " are counted by dividing by it, even when the period lasts 0 minutes");
  return {};
}

// The values wrong together with another.
pc::Result<void> togetherRefusal(const SolverInputs& in) {
  auto together = [](const char* key, std::string message) { return refusal(key, std::move(message), 0); };
  // The initial head is found from thetaInitial through (thetaSat -
  // thetaRes) / (thetaInitial - thetaRes).
  if (in.thetaInitial <= in.thetaRes)
    return together("thetaInitial", "must be above thetaRes (" + realText(in.thetaRes) + "), not " +
                                        realText(in.thetaInitial) +
                                        ": the soil's initial head has no value (at thetaRes itself the run "
                                        "ends in a division by zero)");
  if (in.thetaInitial > in.thetaSat)
    return together("thetaInitial", "must not be above thetaSat (" + realText(in.thetaSat) + "), not " +
                                        realText(in.thetaInitial) + ": the soil cannot start wetter than saturated");
  // The step counts as the schedule makes them: rounded, halves away from 0.
  int64_t total = 0;
  for (int k = 0; k < 4; ++k) {
    const double minutes = in.periodMinutes[static_cast<size_t>(k)], step = in.periodStep[static_cast<size_t>(k)];
    // 10 minutes in steps of 7 s give 85.71 and so 86 steps. The division needs a step other than
    // 0, which aloneRefusal has made sure of.
    const double steps = std::round(minutes / step * 60.0);
    // Checked for each period before it is added, so the sum stays small and the message can name
    // the period at fault.
    if (steps > 32767)
      return together("periodMinutes", "period " + std::to_string(k + 1) + " of " + realText(minutes) +
                                           " min in steps of " + realText(step) + " s would have " +
                                           realText(steps) + " steps, more than 32767");
    total += static_cast<int64_t>(steps);
  }
  // Periods that pass one by one can still be too long together: four of 10000 steps each make
  // 40000.
  if (total > 32767)
    return together("periodMinutes",
                    "the four periods would have " + std::to_string(total) + " steps in all, more than 32767");
  return {};
}

}  // namespace

pc::Result<void> checkRunnable(const SolverInputs& in) {
  // First the values wrong whatever the others are, so that a sweep finds
  // them in any run; then those wrong together with another.
  if (pc::Result<void> alone = aloneRefusal(in); !alone) return alone;
  // Has to stay second: togetherRefusal divides by every periodStep and counts on none being 0.
  return togetherRefusal(in);
}

// Means something only for an error from checkRunnable, which sets detail in this sense.
bool refusedAlone(const pc::Error& refused) { return refused.detail == kAlone; }

pc::Result<void> checkRunIn(const Case& c, const toml::table& table, const std::string& file) {
  const pc::Result<void> runnable = checkRunnable(c.inputs);
  if (runnable) return {};
  // The place can be followed without a test because refusal makes each of checkRunnable's errors,
  // always with one. The pointer looks into runnable, which therefore has to outlive its use here.
  const pc::Place* refusal = &*runnable.error().place;
  // Line and column stay 0 unless a node is found below, which tells the reader that nothing in
  // the file can be pointed at.
  pc::Place e{file, 0, 0, refusal->key, refusal->reason};
  auto placeAt = [&](const toml::node& node) {
    e.line = static_cast<int>(node.source().begin.line);
    e.column = static_cast<int>(node.source().begin.column);
  };
  if (const toml::node* node = table.get(refusal->key)) {
    placeAt(*node);
    return pc::inputError(std::move(e));
  }
  // The key takes its default, which the file's value of another makes
  // wrong: the error is placed at that one.
  const std::vector<std::string> others = refusal->key == "thetaInitial" ? std::vector<std::string>{"thetaRes", "thetaSat"}
                                          : refusal->key == "periodMinutes" ? std::vector<std::string>{"periodStep"}
                                                                            : std::vector<std::string>{};
  // The first of the others that the file holds gives the place. In a file that sets only
  // thetaRes, to a value above the default thetaInitial, the error stands at the line of thetaRes
  // but still names thetaInitial as its key.
  for (const std::string& other : others)
    if (const toml::node* node = table.get(other)) {
      placeAt(*node);
      break;
    }
  e.reason += " (" + refusal->key + " takes its default; give it a value)";
  return pc::inputError(std::move(e));
}

// These only go into Case::warnings and stop nothing. Some of the values are also refused by
// checkRunnable, such as a shapeN of exactly 2, but a table read through readCaseTable alone gets
// just the warning.
std::vector<std::string> physicalWarnings(const SolverInputs& in) {
  std::vector<std::string> w;
  if (in.thetaRes >= in.thetaSat)
    w.push_back("thetaRes (" + casefile::realText(in.thetaRes) + ") is not below thetaSat (" +
                casefile::realText(in.thetaSat) + "): the soil holds no water that can move");
  if (in.pondDepth > 30)
    w.push_back("pondDepth (" + std::to_string(in.pondDepth) +
                ") is above the pit's depth of 30 rows: the grid holds no water above the pit's rim, so the "
                "pond is not the one asked for");
  // A shapeN of 1.5 gives m = 1 - 2/1.5, about -0.33.
  if (in.shapeN <= 2)
    w.push_back("shapeN (" + casefile::realText(in.shapeN) +
                ") is not above 2: the retention curve's exponent m = 1 - 2/n is not positive");
  return w;
}

model::Inputs modelInputs(const Case& c) {
  if (c.scheme == model::Scheme::Conservative) return c.conservative;
  return c.inputs;
}

namespace {

// A key that is no faithful input: one of the conservative scheme's, or
// unknown (with the nearest input's name).
pc::Error notAFaithfulKey(const std::string& file, const toml::key& key) {
  const std::string_view name = key.str();
  const auto& other = conservativeOnlyKeys();
  if (std::find(other.begin(), other.end(), name) != other.end())
    return errorAt(file, key.source(), name,
                   "belongs to the conservative scheme, not to this case's faithful one "
                   "(scheme = \"conservative\" selects it)");
  // The suggestion comes from inputNames, not scalarInputNames, because a file writes the arrays
  // whole: for "periodStep3" it offers periodStep, one character away.
  std::string msg = "unknown key";
  const std::string near = closestKey(name, inputNames());
  if (!near.empty()) msg += "; did you mean '" + near + "'?";
  return errorAt(file, key.source(), name, msg);
}

// The four integers of a periods input.
pc::Result<void> readPeriods(const std::string& file, std::string_view name, const toml::node& node,
                             const InputInfo& info, SolverInputs& in) {
  // Elements are stored as they are read, so a refusal at the third leaves the first two changed.
  // The caller must then drop the inputs, as readCaseTable does by returning the error alone.
  const auto* a = node.as_array();
  if (!a) return errorAt(file, node.source(), name, "must be an array of 4 integers, not " + typeName(node));
  if (a->size() != 4)
    return errorAt(file, node.source(), name,
                   "must be an array of 4 integers; this one has " + std::to_string(a->size()) +
                       (a->size() == 1 ? " element" : " elements"));
  for (size_t k = 0; k < 4; ++k) {
    // get cannot give null here, since the size has been found to be 4.
    const toml::node& e = *a->get(k);
    const std::string element = "element " + std::to_string(k + 1) + " ";
    // Only a TOML integer is taken: 60.0 is a float and is refused, whereas setInput would round
    // it.
    const auto* i = e.as_integer();
    if (!i) return errorAt(file, e.source(), name, element + "must be an integer, not " + typeName(e));
    if (auto why = integerRefusal(info, i->get())) return errorAt(file, e.source(), name, element + *why);
    (in.*(info.periods))[k] = static_cast<int16_t>(i->get());
  }
  return {};
}

// One faithful input's value, checked against its kind's range.
pc::Result<void> readFaithfulValue(const std::string& file, std::string_view name, const toml::node& node,
                                   const InputInfo& info, SolverInputs& in) {
  // The place handed to the errors is that of the value, not of the key, so the column points at
  // what has to be changed.
  const toml::source_region& where = node.source();
  if (info.kind == Kind::Periods) return readPeriods(file, name, node, info, in);
  if (info.kind == Kind::Byte) {
    const auto* i = node.as_integer();
    if (!i) return errorAt(file, where, name, "must be an integer, not " + typeName(node));
    if (auto why = integerRefusal(info, i->get())) return errorAt(file, where, name, *why);
    in.pondDepth = static_cast<uint8_t>(i->get());
    return {};
  }
  double v = 0;
  if (!numberIn(node, v)) return errorAt(file, where, name, notANumber(node));
  if (auto why = realRefusal(info, v)) return errorAt(file, where, name, *why);
  in.*(info.real) = v;
  return {};
}

// The scheme key, when written: a conservative case, or else a faithful one.
pc::Result<model::Scheme> schemeOf(const toml::table& table, const std::string& file) {
  const toml::node* scheme = table.get("scheme");
  // A file without the key is a faithful case.
  if (!scheme) return model::Scheme::Faithful;
  const auto* text = scheme->as_string();
  if (!text)
    return errorAt(file, scheme->source(), "scheme", "must be \"faithful\" or \"conservative\", not " + typeName(*scheme));
  const auto named = model::schemeNamed(text->get());
  if (!named)
    return errorAt(file, scheme->source(), "scheme", "must be \"faithful\" or \"conservative\", not \"" + text->get() + "\"");
  return *named;
}

}  // namespace

// The scheme is settled first because it decides which keys are allowed at all. Values are checked
// one at a time here; whether they can run together is left to checkRunIn, which the caller of
// this function has to call itself if it needs that answer.
pc::Result<Case> readCaseTable(const toml::table& table, const std::string& file) {
  const auto scheme = schemeOf(table, file);
  if (!scheme) return scheme.error();
  if (scheme.value() == model::Scheme::Conservative) return readConservativeTable(table, file);
  Case c;
  // toml++ keeps a table sorted by key, so a plain loop would report the alphabetically first
  // mistake rather than the first one in the file.
  for (const auto& [keyPtr, nodePtr] : inFileOrder(table)) {
    const std::string_view name = keyPtr->str();
    // Already read by schemeOf; without this it would be refused as an unknown key.
    if (name == "scheme") continue;
    const InputInfo* info = findInput(name);
    if (!info) return notAFaithfulKey(file, *keyPtr);
    if (auto read = readFaithfulValue(file, name, *nodePtr, *info, c.inputs); !read) return read.error();
  }
  // Only after the loop, since a warning may compare two inputs and either can come last in the
  // file or be left at its default.
  c.warnings = physicalWarnings(c.inputs);
  return c;
}

pc::Result<std::string> readInputText(const std::string& path, size_t limitMiB, const std::string& what) {
  std::string text;
  // A file over the limit is a file too large for the platform (DiskFull);
  // a read gives that kind for nothing else.
  if (const int err = pc::readFileUpTo(path, limitMiB << 20, text))
    return pc::inputError({path, 0, 0, "",
                           pc::errorKind(err) == pc::ErrorKind::DiskFull
                               ? "cannot read: larger than " + std::to_string(limitMiB) + " MiB, not " + what
                               : "cannot read: " + pc::errorText(err)},
                          pc::errorKind(err));
  return text;
}

namespace {

// The plus sign is not allowed in a bare TOML key, but taking it keeps a number such as 1e+5
// together as one word.
bool isBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '+';
}

}  // namespace

namespace {

// A lexical pass: bare words and quoted strings joined by dots form a
// chain (a dotted key, a header's name; a number or date has at most one
// dot). Strings and comments are skipped, so that dots inside them do not
// count. Whatever else the text holds is left to the parser.
struct KeyChains {
  // What stood last, blanks aside. A chain grows only through Part, Dot, Part; any other sequence
  // starts a new one.
  enum class After { Nothing, Part, Dot };
  std::string_view text;
  After after = After::Nothing;
  int parts = 0, line = 1, chainLine = 1, chainColumn = 1;
  // k is the offset of the next unread character. A malformed end can leave it one past the end of
  // the text, so every test has to be k < n, not k != n.
  size_t lineStart = 0, k = 0;

  // at is the offset of the line break itself, so the next line starts one further on and its
  // first character gets column 1.
  void newLine(size_t at) {
    ++line;
    lineStart = at + 1;
  }
  // A part of a chain begins at `at`; true once the chain has too many.
  bool part(size_t at) {
    // Without a dot before it a part opens a new chain and its position is remembered, so that a
    // refusal points at the start of the long key and not at the part that went over the limit.
    if (after == After::Dot) {
      ++parts;
    } else {
      parts = 1;
      chainLine = line;
      chainColumn = static_cast<int>(at - lineStart + 1);
    }
    after = After::Part;
    // A chain of 64 parts passes; the 65th gives true.
    return parts > kMaxKeyParts;
  }
  // Past the string whose quote c stands at k, counting its lines.
  void skipString(char c) {
    const size_t n = text.size();
    const std::string_view three = c == '"' ? "\"\"\"" : "'''";
    // An empty string "" is not mistaken for an opening triple quote: the third character has to
    // be a quote as well. It is then read as a plain string that ends at once.
    const bool triple = text.substr(k, 3) == three;
    k += triple ? 3 : 1;
    while (k < n) {
      const char d = text[k];
      // A backslash escapes only within double quotes; in a single-quoted string it is an ordinary
      // character, and skipping the one after it could miss the closing quote.
      if (d == '\\' && c == '"') {
        ++k;  // the escaped character, whatever it is
        if (k < n && text[k] == '\n') newLine(k);
        ++k;
      } else if (d == '\n') {
        // k stays on the line break, so that step counts the line and ends the chain there.
        if (!triple) break;  // a string cut short: the parser says so
        newLine(k++);
      } else if (d == c && (!triple || text.substr(k, 3) == three)) {
        k += triple ? 3 : 1;
        while (triple && k < n && text[k] == c) ++k;  // up to two quotes end the string's text
        break;
      } else {
        ++k;
      }
    }
  }
  // Past the next character or token; true when a chain grows too long.
  bool step() {
    // The start is kept because skipString moves k past the string, while part needs the place
    // where it began. Each branch below moves k by at least one, so the loop in checkKeyDepth
    // ends.
    const size_t n = text.size(), at = k;
    const char c = text[k];
    if (c == '\n') {
      newLine(k++);
      after = After::Nothing;
    } else if (c == ' ' || c == '\t') {
      // Blanks leave after as it is, because TOML allows them around the dots: a . b is one chain
      // of two parts.
      ++k;
    } else if (c == '#') {
      while (k < n && text[k] != '\n') ++k;
      after = After::Nothing;
    } else if (c == '.') {
      // A dot counts only right after a part; a leading or doubled one breaks the chain.
      after = after == After::Part ? After::Dot : After::Nothing;
      ++k;
    } else if (c == '"' || c == '\'') {
      skipString(c);
      return part(at);
    } else if (isBareKeyChar(c)) {
      while (k < n && isBareKeyChar(text[k])) ++k;
      return part(at);
    } else {
      // Signs such as = [ ] and , end a chain, so in a.b = 1.5 the key and the number are counted
      // apart, with two parts each.
      after = After::Nothing;
      ++k;
    }
    return false;
  }
};

}  // namespace

pc::Result<void> checkKeyDepth(std::string_view text, const std::string& file) {
  KeyChains scan;
  scan.text = text;
  while (scan.k < text.size())
    if (scan.step())
      return pc::inputError({file, scan.chainLine, scan.chainColumn, "",
                             "a dotted key or table header of more than " + std::to_string(kMaxKeyParts) +
                                 " parts; no key of this file has more than a few"});
  return {};
}

pc::Result<toml::table> parseToml(std::string_view text, const std::string& file) {
  // Has to come before the parser: running out of stack is no exception, and the catch below could
  // not turn it into an error.
  if (auto deep = checkKeyDepth(text, file); !deep) return deep.error();
  try {
    return toml::parse(text, file);
  } catch (const toml::parse_error& err) {
    return pc::inputError({file, static_cast<int>(err.source().begin.line),
                           static_cast<int>(err.source().begin.column), "",
                           "not a valid TOML file: " + std::string(err.description())});
  }
}

pc::Result<Case> readCaseFile(const std::string& path) {
  auto read = readInputText(path, 1, "a case file");
  if (!read) return read.error();
  auto parsed = parseToml(read.value(), path);
  if (!parsed) return parsed.error();
  const toml::table& table = parsed.value();
  auto c = readCaseTable(table, path);
  // The whole is judged only once every value has passed by itself, as checkRunnable relies on
  // that. The table is still needed here to find the line of the refused key.
  if (c)
    if (auto run = checkRunIn(c.value(), table, path); !run) return run.error();
  return c;
}

// Writes every input, defaults included, so the file does not depend on what a missing key would
// mean. The table gives order, comment and name; only the form of the value depends on the kind.
std::string caseFileText(const SolverInputs& in, std::string_view heading) {
  std::string t = headingComment(heading);
  t += "# A percola case: the inputs of one infiltration run (percola run FILE).\n"
       "# A key left out takes its default. Reals keep every digit written here.\n";
  for (const InputInfo& info : inputTable()) {
    t += "\n# ";
    t += info.comment;
    t += "\n";
    t += info.name;
    t += " = ";
    switch (info.kind) {
      case Kind::Real:
      case Kind::SignedReal: t += plainReal(in.*(info.real)); break;
      // to_string takes the byte as an int, so a depth of 45 is written as 45 and not as a
      // character.
      case Kind::Byte: t += std::to_string(in.pondDepth); break;
      case Kind::Periods: {
        const std::array<int16_t, 4>& a = in.*(info.periods);
        t += "[" + std::to_string(a[0]) + ", " + std::to_string(a[1]) + ", " + std::to_string(a[2]) + ", " +
             std::to_string(a[3]) + "]";
        break;
      }
    }
    t += "\n";
  }
  return t;
}

std::string closestKey(std::string_view wrong, const std::vector<std::string>& known) {
  const std::string w = lower(wrong);
  std::string best;
  size_t bestDistance = std::numeric_limits<size_t>::max();
  for (const std::string& k : known) {
    const size_t d = editDistance(w, lower(k));
    // Strictly less, so the earlier of two equally near names wins. With an empty list best stays
    // empty.
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  // A third of the length, but at least 2 so that short names can be matched. "thetaInit" has 9
  // letters and a limit of 3; thetaInitial and thetaSat are both 3 away, and thetaInitial is
  // offered because it comes first.
  const size_t limit = std::max<size_t>(2, w.size() / 3);
  return bestDistance <= limit ? best : std::string();
}

}  // namespace percola::casefile
