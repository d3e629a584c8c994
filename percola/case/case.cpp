#include "percola/case/case.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "percola/case/number.h"
#include "platform/platform.h"

namespace percola::casefile {

namespace {

enum class Kind { Real, SignedReal, Byte, Periods };

struct InputInfo {
  std::string_view name;
  Kind kind;
  double SolverInputs::*real;
  std::array<int16_t, 4> SolverInputs::*periods;
  std::string_view comment;
};

constexpr double SolverInputs::*kNoReal = nullptr;
constexpr std::array<int16_t, 4> SolverInputs::*kNoPeriods = nullptr;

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
  if (name.size() < 2) return nullptr;
  const char last = name.back();
  if (last < '1' || last > '4') return nullptr;
  const InputInfo* info = findInput(name.substr(0, name.size() - 1));
  if (!info || info->kind != Kind::Periods) return nullptr;
  index = last - '1';
  return info;
}

constexpr int64_t kByteMax = 255;
constexpr int64_t kPeriodMax = 32767;

std::string realRefusal(const InputInfo& info, double v) {
  if (!std::isfinite(v)) return "must be a finite number";
  if (info.kind == Kind::Real && std::signbit(v)) return "must not be negative (the form takes no minus sign)";
  return {};
}

std::string integerRefusal(const InputInfo& info, int64_t v) {
  const int64_t max = info.kind == Kind::Byte ? kByteMax : kPeriodMax;
  if (v < 0 || v > max) return "must be an integer from 0 to " + std::to_string(max) + ", not " + std::to_string(v);
  return {};
}

std::string typeName(const toml::node& node) {
  std::ostringstream os;
  os << node.type();
  return os.str();
}

CaseError errorAt(const std::string& file, const toml::source_region& where, std::string_view key,
                  std::string message) {
  return CaseError{file, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column), std::string(key),
                   std::move(message)};
}

std::string plainReal(double v) {
  std::string t = casefile::realText(v);
  if (std::isfinite(v) && t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string errorText(const CaseError& e) {
  std::string t = e.file;
  if (e.line > 0) {
    t += ':' + std::to_string(e.line);
    if (e.column > 0) t += ':' + std::to_string(e.column);
  }
  if (!t.empty()) t += ": ";
  if (!e.key.empty()) t += "key '" + e.key + "': ";
  t += e.message;
  return t;
}

const std::vector<std::string>& inputNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const InputInfo& info : inputTable()) v.emplace_back(info.name);
    return v;
  }();
  return names;
}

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

bool isIntegerInput(std::string_view name) {
  int index = 0;
  if (findPeriodElement(name, index)) return true;
  const InputInfo* info = findInput(name);
  return info && info->kind == Kind::Byte;
}

std::string setInput(SolverInputs& in, std::string_view name, double value) {
  int index = 0;
  const InputInfo* element = findPeriodElement(name, index);
  const InputInfo* info = element ? element : findInput(name);
  if (!info || (!element && info->kind == Kind::Periods)) {
    std::string msg = "unknown input '" + std::string(name) + "'";
    const std::string near = closestKey(name, scalarInputNames());
    if (!near.empty()) msg += "; did you mean '" + near + "'?";
    return msg;
  }
  if (info->kind == Kind::Real || info->kind == Kind::SignedReal) {
    std::string why = realRefusal(*info, value);
    if (why.empty()) in.*(info->real) = value;
    return why;
  }
  if (!std::isfinite(value)) return "must be a finite number";
  const double r = std::round(value);
  if (r < -1e18 || r > 1e18) return "must be an integer from 0 to " + std::to_string(element ? kPeriodMax : kByteMax);
  const int64_t v = static_cast<int64_t>(r);
  std::string why = integerRefusal(*info, v);
  if (!why.empty()) return why;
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
  if (!info || info->kind == Kind::Periods) return std::numeric_limits<double>::quiet_NaN();
  if (info->kind == Kind::Byte) return in.pondDepth;
  return in.*(info->real);
}

std::vector<std::string> physicalWarnings(const SolverInputs& in) {
  std::vector<std::string> w;
  if (in.thetaRes >= in.thetaSat)
    w.push_back("thetaRes (" + casefile::realText(in.thetaRes) + ") is not below thetaSat (" +
                casefile::realText(in.thetaSat) + "): the soil holds no water that can move");
  if (in.spacingX == 0) w.push_back("spacingX is 0: the grid has no width");
  if (in.spacingZ == 0) w.push_back("spacingZ is 0: the grid has no height");
  if (in.shapeN <= 2)
    w.push_back("shapeN (" + casefile::realText(in.shapeN) +
                ") is not above 2: the retention curve's exponent m = 1 - 2/n is not positive");
  return w;
}

model::Inputs modelInputs(const Case& c) {
  if (c.scheme == model::Scheme::Conservative) return c.conservative;
  return c.inputs;
}

std::variant<Case, CaseError> readCaseTable(const toml::table& table, const std::string& file) {
  if (const toml::node* scheme = table.get("scheme")) {
    const auto* text = scheme->as_string();
    if (!text)
      return errorAt(file, scheme->source(), "scheme",
                     "must be \"faithful\" or \"conservative\", not " + typeName(*scheme));
    const auto named = model::schemeNamed(text->get());
    if (!named)
      return errorAt(file, scheme->source(), "scheme",
                     "must be \"faithful\" or \"conservative\", not \"" + text->get() + "\"");
    if (*named == model::Scheme::Conservative) return readConservativeTable(table, file);
  }
  Case c;
  SolverInputs& in = c.inputs;
  // In the file's order, so that the first fault in it is the one reported.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (auto&& [key, node] : table) entries.emplace_back(&key, &node);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position pa = a.first->source().begin, pb = b.first->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  for (const auto& [keyPtr, nodePtr] : entries) {
    const toml::key& key = *keyPtr;
    const toml::node& node = *nodePtr;
    const std::string_view name = key.str();
    if (name == "scheme") continue;
    const InputInfo* info = findInput(name);
    if (!info) {
      const auto& other = conservativeOnlyKeys();
      if (std::find(other.begin(), other.end(), name) != other.end())
        return errorAt(file, key.source(), name,
                       "belongs to the conservative scheme, not to this case's faithful one "
                       "(scheme = \"conservative\" selects it)");
      std::string msg = "unknown key";
      const std::string near = closestKey(name, inputNames());
      if (!near.empty()) msg += "; did you mean '" + near + "'?";
      return errorAt(file, key.source(), name, msg);
    }
    const toml::source_region& where = node.source();
    switch (info->kind) {
      case Kind::Real:
      case Kind::SignedReal: {
        double v = 0;
        if (const auto* i = node.as_integer())
          v = static_cast<double>(i->get());
        else if (const auto* f = node.as_floating_point())
          v = f->get();
        else
          return errorAt(file, where, name, "must be a number (a float or an integer), not " + typeName(node));
        std::string why = realRefusal(*info, v);
        if (!why.empty()) return errorAt(file, where, name, why);
        in.*(info->real) = v;
        break;
      }
      case Kind::Byte: {
        const auto* i = node.as_integer();
        if (!i) return errorAt(file, where, name, "must be an integer, not " + typeName(node));
        std::string why = integerRefusal(*info, i->get());
        if (!why.empty()) return errorAt(file, where, name, why);
        in.pondDepth = static_cast<uint8_t>(i->get());
        break;
      }
      case Kind::Periods: {
        const auto* a = node.as_array();
        if (!a) return errorAt(file, where, name, "must be an array of 4 integers, not " + typeName(node));
        if (a->size() != 4)
          return errorAt(file, where, name,
                         "must be an array of 4 integers; this one has " + std::to_string(a->size()) +
                             (a->size() == 1 ? " element" : " elements"));
        for (size_t k = 0; k < 4; ++k) {
          const toml::node& e = *a->get(k);
          const std::string element = "element " + std::to_string(k + 1) + " ";
          const auto* i = e.as_integer();
          if (!i) return errorAt(file, e.source(), name, element + "must be an integer, not " + typeName(e));
          std::string why = integerRefusal(*info, i->get());
          if (!why.empty()) return errorAt(file, e.source(), name, element + why);
          (in.*(info->periods))[k] = static_cast<int16_t>(i->get());
        }
        break;
      }
    }
  }
  c.warnings = physicalWarnings(in);
  return c;
}

std::variant<std::string, CaseError> readInputText(const std::string& path, size_t limitMiB, const std::string& what) {
  std::string text;
  if (const int err = pc::readFileUpTo(path, limitMiB << 20, text))
    return CaseError{path, 0, 0, "",
                     err == EFBIG ? "cannot read: larger than " + std::to_string(limitMiB) + " MiB, not " + what
                                  : std::string("cannot read: ") + std::strerror(err)};
  return text;
}

std::variant<Case, CaseError> readCaseFile(const std::string& path) {
  auto read = readInputText(path, 1, "a case file");
  if (auto* e = std::get_if<CaseError>(&read)) return *e;
  const std::string& text = std::get<std::string>(read);
  try {
    const toml::table table = toml::parse(text, path);
    return readCaseTable(table, path);
  } catch (const toml::parse_error& err) {
    return CaseError{path, static_cast<int>(err.source().begin.line), static_cast<int>(err.source().begin.column), "",
                     "not a valid TOML file: " + std::string(err.description())};
  }
}

std::string caseFileText(const SolverInputs& in, std::string_view heading) {
  std::string t;
  while (!heading.empty()) {
    const size_t nl = heading.find('\n');
    const std::string_view line = heading.substr(0, nl);
    t += line.empty() ? "#\n" : "# " + std::string(line) + "\n";
    heading = nl == std::string_view::npos ? std::string_view{} : heading.substr(nl + 1);
  }
  if (!t.empty()) t += "\n";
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
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  const size_t limit = std::max<size_t>(2, w.size() / 3);
  return bestDistance <= limit ? best : std::string();
}

}  // namespace percola::casefile
