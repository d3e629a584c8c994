// The conservative scheme's case keys: a table of every key with its unit and
// range, the texture classes, the rules between keys, and the commented file.
#include <algorithm>
#include <cmath>
#include <map>

#include "percola/case/case.h"
#include "percola/case/number.h"
#include "percola/case/toml_reading.h"

namespace percola::casefile {

namespace cons = percola::conservative;

namespace {

// The type picks the branch in readValue, conservativeKeyValues and writtenValue, so a new
// enumerator needs a case in all three switches. HeadOrNone stands apart from Real because its
// field is optional and no double& to it can be handed out while it is unset.
enum class Type { Real, Count, Choice, Flag, TextureName, SchemeName, HeadOrNone };
// Ranges are applied by readNumber, which serves the Real and HeadOrNone keys. Choices, flags,
// counts and names are checked in their own branches of readValue, so changing the range in such a
// row does not change what is accepted.
enum class Range { Positive, NonNegative, Fraction, Negative, NonPositive, Weight, Tolerance, AboveOne, AtLeastOne };

using RealRef = double& (*)(cons::Inputs&);

// One row drives reading, listing and writing of a key. The name must be spelled exactly as in the
// case file, since lookups compare it whole and case-sensitively.
struct Key {
  std::string_view name;
  Type type;
  // Returns a reference to the field, so one accessor serves both to store a value and to fetch
  // it. It is null in rows of other types and may be called only under Type::Real.
  RealRef real;  // Real keys
  Range range;
  // Written by conservativeCaseFileText behind a single "# ", so the text must hold no line break:
  // a second line would land in the case file uncommented.
  std::string_view comment;
};

// The lambda captures nothing, which is what lets it convert to the plain function pointer
// RealRef. The argument may be a nested member such as soil.thetaSat.
#define REAL(member) [](cons::Inputs& in) -> double& { return in.member; }

// Row order is the order of the written case file and of conservativeKeyValues. The table is built
// on first use and lives until the program ends, so pointers from findKey and views of the names
// stay valid.
const std::vector<Key>& keyTable() {
  static const std::vector<Key> table = {
      {"scheme", Type::SchemeName, nullptr, Range::Positive,
       "The numerical scheme: \"conservative\" (finite volumes, implicit steps, water conserved) or \"faithful\"."},
      {"geometry", Type::Choice, nullptr, Range::Positive,
       "\"plane\": a vertical half-section across a long trench; \"axisymmetric\": a round pit."},
      {"thickness", Type::Real, REAL(thickness), Range::Positive,
       "Thickness of the half-section the volumes are of (m); plane only."},
      {"domainWidth", Type::Real, REAL(domainWidth), Range::Positive,
       "Width of the soil from the centre line or axis outward (m)."},
      {"domainDepth", Type::Real, REAL(domainDepth), Range::Positive, "Depth of the soil below the ground surface (m)."},
      {"cellSize", Type::Real, REAL(cellSize), Range::Positive,
       "Side of the square cells (m); must divide the domain and the pit into whole cells."},
      {"pitWidth", Type::Real, REAL(pitWidth), Range::Positive,
       "From the centre line or axis to the pit wall (m): half-width in a plane, radius when axisymmetric."},
      {"pitDepth", Type::Real, REAL(pitDepth), Range::NonNegative,
       "Depth of the pit (m); 0: a pond on the surface over pitWidth."},
      {"pondDepth", Type::Real, REAL(pondDepth), Range::NonNegative,
       "Depth of the water above the pit bottom (cm); 0: the water surface at the bottom."},
      {"texture", Type::TextureName, nullptr, Range::Positive,
       "A USDA texture class filling thetaRes, thetaSat, headScale, shapeN and condSat (mualem); keys written "
       "beside it override the table; needs a written start state."},
      {"soilModel", Type::Choice, nullptr, Range::Positive,
       "Soil hydraulic functions: \"burdine\" (the faithful program's), \"mualem\" (van Genuchten-Mualem) or "
       "\"gardner\" (exponential)."},
      {"thetaSat", Type::Real, REAL(soil.thetaSat), Range::Fraction, "Water content at saturation (m3/m3)."},
      {"thetaRes", Type::Real, REAL(soil.thetaRes), Range::Fraction, "Residual water content (m3/m3)."},
      {"condSat", Type::Real, REAL(soil.condSat), Range::Positive, "Saturated hydraulic conductivity Ks (m/s)."},
      {"headScale", Type::Real, REAL(soil.headScale), Range::Negative,
       "Scale head of the retention curve, -1/alpha (m); negative; burdine and mualem."},
      {"shapeN", Type::Real, REAL(soil.shapeN), Range::AboveOne,
       "Shape exponent n of the retention curve; above 2 for burdine, above 1 for mualem."},
      {"gardnerAlpha", Type::Real, REAL(soil.gardnerAlpha), Range::Positive,
       "Exponent alpha of K = Ks exp(alpha h) (1/m); gardner only."},
      {"airEntryHead", Type::Real, REAL(soil.airEntryHead), Range::NonPositive,
       "Air-entry head of the retention curve (m), 0 or negative; 0: no air-entry correction."},
      {"thetaInitial", Type::Real, REAL(thetaInitial), Range::Fraction,
       "Water content of the soil at the start (m3/m3), uniform."},
      {"initialHead", Type::HeadOrNone, nullptr, Range::Negative,
       "Pressure head of the soil at the start (m), negative, instead of thetaInitial."},
      {"specificStorage", Type::Real, REAL(specificStorage), Range::NonNegative, "Specific storage Ss (1/m)."},
      {"bottom", Type::Choice, nullptr, Range::Positive,
       "The bottom face: \"free-drainage\" (unit gradient), \"water-table\" (head 0) or \"closed\"."},
      {"zoneWeights", Type::Flag, nullptr, Range::Positive,
       "true: the four weights below split the conductivity by zone (vertical w K, horizontal (1 - w) K)."},
      {"weightBelowPit", Type::Real, REAL(weightBelowPit), Range::Weight, "Vertical weight below the pit (zone 1)."},
      {"weightBelowSide", Type::Real, REAL(weightBelowSide), Range::Weight,
       "Vertical weight beside and below the pit bottom (zone 2)."},
      {"weightBesideWater", Type::Real, REAL(weightBesideWater), Range::Weight,
       "Vertical weight beside the pit below the water surface (zone 3)."},
      {"weightBesideDry", Type::Real, REAL(weightBesideDry), Range::Weight,
       "Vertical weight beside the pit above the water surface (zone 4)."},
      {"endTime", Type::Real, REAL(endTime), Range::Positive, "Length of the run (s)."},
      {"outputInterval", Type::Real, REAL(outputInterval), Range::Positive,
       "Time between the rows of volumes.csv (s); the end is always one."},
      {"fieldsInterval", Type::Real, REAL(fieldsInterval), Range::Positive,
       "Time between the states kept in fields.nc (s); the end is always one."},
      {"maxTimeStep", Type::Real, REAL(maxTimeStep), Range::Positive, "Largest time step (s)."},
      {"minTimeStep", Type::Real, REAL(minTimeStep), Range::Positive,
       "Smallest time step (s); a step that cannot converge above it ends the run."},
      {"tolerance", Type::Real, REAL(tolerance), Range::Tolerance,
       "A step has converged when every cell's mass residual is at most this fraction of its pore volume."},
      {"maxIterations", Type::Count, nullptr, Range::AtLeastOne, "Iterations of a step before it is cut; at least 1."},
      {"faceConductivity", Type::Choice, nullptr, Range::Positive,
       "Conductivity between two cells: \"arithmetic\" (mean) or \"upstream\"."},
      {"timeScheme", Type::Choice, nullptr, Range::Positive,
       "The implicit step: \"bdf2\" (second order on variable steps) or \"backward-euler\"."},
  };
  return table;
}

#undef REAL

// Returns a pointer into the static table, or nullptr for an unknown name. readConservativeTable
// dereferences the result without a test, which holds because checkNames has refused unknown names
// by then.
const Key* findKey(std::string_view name) {
  for (const Key& k : keyTable())
    if (k.name == name) return &k;
  return nullptr;
}

// The names each choice key takes, in the enum's order.
const std::map<std::string_view, std::vector<std::string_view>>& choices() {
  // A name's position is cast straight to the enum: "upstream" at index 1 becomes FaceConductivity
  // value 1. The lists must therefore follow the enums' numeric order, from 0 and without gaps; a
  // swapped pair would still compile but select the wrong option.
  static const std::map<std::string_view, std::vector<std::string_view>> table = {
      {"geometry", {"plane", "axisymmetric"}},
      {"soilModel", {"burdine", "mualem", "gardner"}},
      {"bottom", {"free-drainage", "water-table", "closed"}},
      {"faceConductivity", {"arithmetic", "upstream"}},
      {"timeScheme", {"backward-euler", "bdf2"}},
  };
  return table;
}

// The inverse of setChoice. faceConductivity is the fall-through, so a new choice key must be
// added above it here and in setChoice, or it would read and overwrite the face conductivity
// instead.
int choiceIndex(const cons::Inputs& in, std::string_view key) {
  if (key == "geometry") return static_cast<int>(in.geometry);
  if (key == "soilModel") return static_cast<int>(in.soil.model);
  if (key == "bottom") return static_cast<int>(in.bottom);
  if (key == "timeScheme") return static_cast<int>(in.timeScheme);
  return static_cast<int>(in.faceConductivity);
}

// No bounds check is made on index: readValue passes a position it has found in the key's own list
// in choices().
void setChoice(cons::Inputs& in, std::string_view key, int index) {
  if (key == "geometry") in.geometry = static_cast<cons::Geometry>(index);
  else if (key == "soilModel") in.soil.model = static_cast<cons::SoilModel>(index);
  else if (key == "bottom") in.bottom = static_cast<cons::Bottom>(index);
  else if (key == "timeScheme") in.timeScheme = static_cast<cons::TimeScheme>(index);
  else in.faceConductivity = static_cast<cons::FaceConductivity>(index);
}

// Builds the list for error messages: two names give "plane" or "axisymmetric", three give
// "burdine", "mualem" or "gardner". An empty list gives an empty string.
std::string quotedList(const std::vector<std::string_view>& names) {
  std::string t;
  for (size_t k = 0; k < names.size(); ++k) {
    // The separator goes in front of each name but the first. With three names, k = 1 adds a
    // comma, and k = 2, where k + 1 equals the size, adds the "or".
    if (k) t += k + 1 == names.size() ? " or " : ", ";
    t += "\"" + std::string(names[k]) + "\"";
  }
  return t;
}

// Why a value is refused by its key's range; nullopt when it is taken.
std::optional<std::string> rangeRefusal(Range range, double v) {
  // Must come before the comparisons: infinity would pass v > 0, and NaN would be refused with a
  // message about a bound instead of the real reason.
  if (!std::isfinite(v)) return "must be a finite number";
  // Joins the rule and the offending value into one message, so the rule texts must read well
  // before ", not" and a number.
  const auto within = [v](bool ok, const char* rule) -> std::optional<std::string> {
    if (ok) return std::nullopt;
    return std::string(rule) + ", not " + realText(v);
  };
  switch (range) {
    case Range::Positive: return within(v > 0, "must be above 0");
    case Range::NonNegative: return within(v >= 0, "must be 0 or more");
    case Range::Fraction: return within(v >= 0 && v <= 1, "must be from 0 to 1");
    case Range::Negative: return within(v < 0, "must be below 0");
    case Range::NonPositive: return within(v <= 0, "must be 0 or below");
    case Range::Weight: return within(v >= 0 && v <= 1, "must be from 0 to 1");
    case Range::Tolerance: return within(v > 0 && v < 1, "must be above 0 and below 1");
    case Range::AboveOne: return within(v > 1, "must be above 1");
    case Range::AtLeastOne: return within(v >= 1, "must be at least 1");
  }
  return std::nullopt;
}

// The largest runs a case may ask for.
constexpr double kMaxCells = 4e6;         // 0.5 mm cells over 1 m by 2 m
constexpr double kMaxOutputs = 1e6;       // rows of volumes.csv
constexpr double kMaxFieldValues = 2.5e7; // cells times states of fields.nc (each 16 bytes)

// Prints a limit in plain digits, 4e6 as 4000000. The cast drops any fraction and needs a value
// that fits a long long, as the limits above do.
std::string whole(double v) { return std::to_string(static_cast<long long>(v)); }

// Whether a is a whole number of cells of size c, to within 1e-9 relative.
bool wholeCells(double a, double c) {
  // Decimal lengths seldom divide exactly: 0.3 / 0.1 comes out just below 3, and the tolerance
  // accepts it, while 0.25 / 0.1 = 2.5 is refused. The max with 1 keeps the tolerance from
  // shrinking to nothing for small counts, and a length of 0 passes as zero cells.
  const double n = a / c;
  return std::fabs(n - std::round(n)) <= 1e-9 * std::max(1.0, std::fabs(n));
}

// Remembers which keys the file holds and where, which the finished Inputs cannot tell: there a
// default looks the same as a written value. checkNames fills it, and the rules between keys read
// it afterwards. It keeps only a reference to the file name, which must outlive it.
struct Reader {
  const std::string& file;
  // Holds the place of each key's value, not of its name. The transparent std::less<> lets has and
  // at look up a string_view without building a string.
  std::map<std::string, toml::source_region, std::less<>> written;

  bool has(std::string_view key) const { return written.find(key) != written.end(); }
  // A refusal naming key, placed where it is written; a key left out (its
  // default) is placed at the first of the related keys written, else at
  // the scheme key, which every conservative case holds.
  pc::Error at(std::string_view key, std::string message, std::initializer_list<std::string_view> related = {}) const {
    // If pitWidth is left out and its default exceeds a written domainWidth, the error still names
    // pitWidth but points at the domainWidth line, the one the user can change. Related keys are
    // tried in the order given, so the likeliest culprit goes first.
    auto it = written.find(key);
    for (auto r = related.begin(); it == written.end() && r != related.end(); ++r) it = written.find(*r);
    if (it == written.end()) it = written.find(std::string_view("scheme"));
    // With no place found at all, line and column are 0 and the key and message still reach the
    // caller.
    if (it == written.end()) return pc::inputError({file, 0, 0, std::string(key), std::move(message)});
    return pc::inputError({file, static_cast<int>(it->second.begin.line), static_cast<int>(it->second.begin.column),
                           std::string(key), std::move(message)});
  }
};

// The words must match the soilModel list in choices(), since messages quote them back as the user
// would write them.
const char* modelName(cons::SoilModel m) {
  return m == cons::SoilModel::Burdine ? "burdine" : m == cons::SoilModel::Mualem ? "mualem" : "gardner";
}

// The soil model's own keys.
pc::Result<void> soilCheck(const Reader& r, const cons::Soil& s) {
  // applyTexture has already set the model to mualem, so only a written soilModel can have changed
  // it. Writing "mualem" beside a texture is allowed.
  if (r.has("texture") && r.has("soilModel") && s.model != cons::SoilModel::Mualem)
    return r.at("soilModel", std::string("a texture gives mualem parameters; soil model \"") + modelName(s.model) +
                                 "\" cannot be used with it");
  // The tests ask whether a key was written, not what it holds: headScale and shapeN have values
  // in Inputs even under gardner, and those must not cause a refusal.
  if (s.model == cons::SoilModel::Gardner) {
    for (const char* k : {"headScale", "shapeN"})
      if (r.has(k)) return r.at(k, "belongs to the burdine and mualem soil models, not to \"gardner\"");
    // gardnerAlpha must be written even though the field exists in Inputs. As the missing key has
    // no place of its own, the error points at soilModel.
    if (!r.has("gardnerAlpha"))
      return r.at("gardnerAlpha", "the gardner soil model needs gardnerAlpha (1/m)", {"soilModel"});
    return {};
  }
  if (r.has("gardnerAlpha"))
    return r.at("gardnerAlpha", std::string("belongs to the gardner soil model, not to \"") + modelName(s.model) + "\"");
  // The key's range only asks for n above 1, which is enough for mualem. Here m = 1 - 2/n must be
  // positive: n = 2 gives 0 and is refused, n = 2.5 gives 0.2 and passes.
  if (s.model == cons::SoilModel::Burdine && !(s.shapeN > 2))
    return r.at("shapeN", "must be above 2 for the burdine soil model (m = 1 - 2/n), not " + realText(s.shapeN),
                {"soilModel"});
  return {};
}

// The start state: a water content between thetaRes and thetaSat, or a head.
pc::Result<void> startCheck(const Reader& r, const cons::Inputs& in) {
  const cons::Soil& s = in.soil;
  // This has to be asked of the Reader, because thetaInitial holds a number in Inputs whether or
  // not it was written.
  if (r.has("thetaInitial") && r.has("initialHead"))
    return r.at("initialHead", "the start state is thetaInitial or initialHead, not both");
  // A texture replaces thetaRes and thetaSat, so a default water content chosen without regard to
  // them is not accepted silently as the start state.
  if (r.has("texture") && !r.has("thetaInitial") && !r.has("initialHead"))
    return r.at("texture", "a texture needs a written start state: thetaInitial or initialHead");
  // Tested before the return for a head start, so the retention limits must be in order for both
  // kinds of start. Equal values are refused too. For example, texture "sand" with thetaRes = 0.5
  // beside it fails against the table's thetaSat of 0.43, and the error points at thetaRes.
  if (!(s.thetaRes < s.thetaSat))
    return r.at(r.has("thetaRes") ? "thetaRes" : "thetaSat", "thetaRes (" + realText(s.thetaRes) +
                                                                 ") must be below thetaSat (" +
                                                                 realText(s.thetaSat) + ")");
  // With a head given, thetaInitial is left at a value the user did not write, so the bounds below
  // must not be applied to it.
  if (in.initialHead) return {};
  // The lower bound is exclusive and the upper one inclusive: a saturated start is accepted, a
  // start exactly at the residual content is not.
  if (!(in.thetaInitial > s.thetaRes))
    return r.at("thetaInitial", "must be above thetaRes (" + realText(s.thetaRes) + "), not " +
                                    realText(in.thetaInitial), {"thetaRes", "texture"});
  if (!(in.thetaInitial <= s.thetaSat))
    return r.at("thetaInitial", "must not be above thetaSat (" + realText(s.thetaSat) + "), not " +
                                    realText(in.thetaInitial), {"thetaSat", "texture"});
  return {};
}

// Geometry and zones: the pit inside the domain, the pond inside the pit,
// every length a whole number of cells.
pc::Result<void> shapeCheck(const Reader& r, const cons::Inputs& in) {
  if (in.geometry == cons::Geometry::Axisymmetric && r.has("thickness"))
    return r.at("thickness", "belongs to the plane geometry: axisymmetric volumes are of the whole pit");
  // A written weight that would have no effect is refused rather than ignored, so a user who
  // forgot zoneWeights = true learns of it.
  if (!in.zoneWeights)
    for (const char* k : {"weightBelowPit", "weightBelowSide", "weightBesideWater", "weightBesideDry"})
      if (r.has(k)) return r.at(k, "is used only with zoneWeights = true");
  // The pit may be as wide as the domain, but below it must stay soil: pitDepth is strictly less
  // than domainDepth, which with the whole-cell rule leaves at least one row of cells.
  if (!(in.pitWidth <= in.domainWidth))
    return r.at("pitWidth", "must not be wider than domainWidth (" + realText(in.domainWidth) + "), not " +
                                realText(in.pitWidth), {"domainWidth"});
  if (!(in.pitDepth < in.domainDepth))
    return r.at("pitDepth", "must be less than domainDepth (" + realText(in.domainDepth) + "), not " +
                                realText(in.pitDepth), {"domainDepth"});
  // pondDepth is in centimetres and pitDepth in metres, hence the division: 35 cm in a 0.3 m pit
  // compares 0.35 with 0.3 and is refused. The factor 1 + 1e-12 lets a pit filled to the brim pass
  // despite rounding. A pitDepth of 0 is a pond on the surface with no wall to overtop, so the
  // rule is skipped.
  if (in.pitDepth > 0 && in.pondDepth / 100.0 > in.pitDepth * (1 + 1e-12))
    return r.at("pondDepth", "must fit in the pit: " + realText(in.pondDepth) + " cm is deeper than pitDepth (" +
                                 realText(in.pitDepth) + " m)", {"pitDepth"});
  const std::pair<const char*, double> lengths[] = {
      {"domainWidth", in.domainWidth}, {"domainDepth", in.domainDepth}, {"pitWidth", in.pitWidth}, {"pitDepth", in.pitDepth}};
  // A length that was not written cannot be pointed at, so the error then falls on cellSize, while
  // the message still names the length that does not divide.
  for (const auto& [k, v] : lengths)
    if (!wholeCells(v, in.cellSize))
      return r.at(r.has(k) ? k : "cellSize", std::string(k) + " (" + realText(v) + " m) is not a whole number of cells of " +
                                                  realText(in.cellSize) + " m");
  return {};
}

// Sizes a run can hold in memory: a mistyped cellSize or interval would
// otherwise ask for more cells or outputs than any machine has.
pc::Result<void> sizeCheck(const Reader& r, const cons::Inputs& in) {
  // shapeCheck has already shown both quotients to be whole up to rounding, and round removes that
  // remainder: 1 m by 2 m at 0.01 m gives 100 * 200 = 20000. The count stays a double, so a tiny
  // cellSize cannot overflow an integer before the limit is tested.
  const double cells = std::round(in.domainWidth / in.cellSize) * std::round(in.domainDepth / in.cellSize);
  if (!(cells <= kMaxCells))
    return r.at("cellSize", "gives " + realText(cells) + " cells; at most " + whole(kMaxCells) + " are run",
                {"domainWidth", "domainDepth"});
  // Written as a negated <=, so a quotient that is not a number is refused as well as one that is
  // too large.
  if (!(in.endTime / in.outputInterval <= kMaxOutputs))
    return r.at("outputInterval", "gives more than " + whole(kMaxOutputs) + " outputs before endTime (" +
                                      realText(in.endTime) + " s)", {"endTime"});
  // The 2 allows for states beyond the whole intervals, such as the end, which is always kept.
  // With endTime 3600 s, fieldsInterval 600 s and 20000 cells this is (6 + 2) * 20000 = 160000
  // values, well under the limit.
  if (!((in.endTime / in.fieldsInterval + 2) * cells <= kMaxFieldValues))
    return r.at("fieldsInterval", "keeps " + realText(std::floor(in.endTime / in.fieldsInterval) + 2) +
                                      " states of " + realText(cells) + " cells; at most " + whole(kMaxFieldValues) +
                                      " cell values are kept (a longer fieldsInterval keeps fewer)",
                {"endTime", "cellSize"});
  return {};
}

// The rules between keys, once every key is read; ok when the inputs can run.
pc::Result<void> crossCheck(const Reader& r, const cons::Inputs& in) {
  // The first failure ends the check. shapeCheck must precede sizeCheck, which rounds quotients it
  // takes to be whole. cons::checkInputs comes last and knows nothing of the file: its error must
  // carry a place with key and reason, which r.at turns into an error at the line where that key
  // is written.
  if (auto e = soilCheck(r, in.soil); !e) return e;
  if (auto e = startCheck(r, in); !e) return e;
  if (auto e = shapeCheck(r, in); !e) return e;
  if (auto e = sizeCheck(r, in); !e) return e;
  if (!(in.minTimeStep <= in.maxTimeStep))
    return r.at("minTimeStep", "must not be above maxTimeStep (" + realText(in.maxTimeStep) + "), not " +
                                   realText(in.minTimeStep), {"maxTimeStep"});
  // Whatever else the scheme itself refuses.
  if (const pc::Result<void> checked = cons::checkInputs(in); !checked)
    return r.at(checked.error().place->key, checked.error().place->reason);
  return {};
}

}  // namespace

// In table order and including "scheme". checkNames passes the list to closestKey to suggest a
// spelling.
const std::vector<std::string>& conservativeKeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Key& k : keyTable()) v.emplace_back(k.name);
    return v;
  }();
  return names;
}

// Kept by hand, unlike the list below. checkNames tests these names first, so they get a message
// about the scheme rather than being called unknown.
const std::vector<std::string>& faithfulOnlyKeys() {
  static const std::vector<std::string> names = {"periodStep", "periodMinutes", "spacingX", "spacingZ"};
  return names;
}

// Derived as the table's keys minus inputNames(), so a new row in keyTable joins by itself unless
// the faithful scheme has the same name. "scheme" is left out explicitly, as it is the key that
// chooses between the two.
const std::vector<std::string>& conservativeOnlyKeys() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    const std::vector<std::string>& faithful = inputNames();
    for (const Key& k : keyTable())
      if (k.name != "scheme" && std::find(faithful.begin(), faithful.end(), k.name) == faithful.end())
        v.emplace_back(k.name);
    return v;
  }();
  return names;
}

// Carsel & Parrish (1988): alpha in 1/cm, Ks in cm/day, converted here.
const std::vector<Texture>& textures() {
  static const std::vector<Texture> table = [] {
    // Rows keep the units of the published table, so they can be compared with it digit by digit.
    // The conversion is made once, below.
    struct Row {
      std::string_view name;
      double thetaRes, thetaSat, alphaPerCm, n, ksCmPerDay;
    };
    const Row rows[] = {
        {"sand", 0.045, 0.43, 0.145, 2.68, 712.8},          {"loamy sand", 0.057, 0.41, 0.124, 2.28, 350.2},
        {"sandy loam", 0.065, 0.41, 0.075, 1.89, 106.1},    {"loam", 0.078, 0.43, 0.036, 1.56, 24.96},
        {"silt", 0.034, 0.46, 0.016, 1.37, 6.0},            {"silt loam", 0.067, 0.45, 0.020, 1.41, 10.8},
        {"sandy clay loam", 0.100, 0.39, 0.059, 1.48, 31.44}, {"clay loam", 0.095, 0.41, 0.019, 1.31, 6.24},
        {"silty clay loam", 0.089, 0.43, 0.010, 1.23, 1.68}, {"sandy clay", 0.100, 0.38, 0.027, 1.23, 2.88},
        {"silty clay", 0.070, 0.36, 0.005, 1.09, 0.48},     {"clay", 0.068, 0.38, 0.008, 1.09, 4.80},
    };
    std::vector<Texture> v;
    // For sand, alpha 0.145 per cm is 14.5 per m, so headScale is -1/14.5, about -0.069 m, and
    // 712.8 cm/day is 7.128 m over 86400 s, or 8.25e-5 m/s. The minus sign matters: heads in
    // unsaturated soil are negative, and the headScale key demands it.
    for (const Row& r : rows)
      v.push_back({r.name, r.thetaRes, r.thetaSat, -1.0 / (r.alphaPerCm * 100.0), r.n, r.ksCmPerDay / 100.0 / 86400.0});
    return v;
  }();
  return table;
}

// The match is exact, including case and the single space in names such as "loamy sand". Returns
// nullptr when there is none; otherwise the pointer stays valid, as the table is static.
const Texture* findTexture(std::string_view name) {
  for (const Texture& t : textures())
    if (t.name == name) return &t;
  return nullptr;
}

namespace {

using Entries = std::vector<std::pair<const toml::key*, const toml::node*>>;

// For errors found while a key or node is at hand. Rules between keys use Reader::at instead,
// which looks the place up and can fall back to another key.
pc::Error errorAt(const std::string& file, const toml::source_region& where, std::string_view key,
                  std::string message) {
  return pc::inputError({file, static_cast<int>(where.begin.line), static_cast<int>(where.begin.column),
                         std::string(key), std::move(message)});
}

// Names first, so that a key of the other scheme is reported before a
// value; each written key's place is kept for the rules between keys.
pc::Result<void> checkNames(const Entries& entries, Reader& r) {
  for (const auto& [keyPtr, nodePtr] : entries) {
    const std::string_view name = keyPtr->str();
    const auto& faithful = faithfulOnlyKeys();
    // Comes before findKey, which would not find these names either and would report them as
    // unknown, perhaps with a misleading suggestion.
    if (std::find(faithful.begin(), faithful.end(), name) != faithful.end())
      return errorAt(r.file, keyPtr->source(), name, "belongs to the faithful scheme, not to this case's conservative one");
    if (!findKey(name)) {
      std::string msg = "unknown key of the conservative scheme";
      const std::string near = closestKey(name, conservativeKeyNames());
      if (!near.empty()) msg += "; did you mean '" + near + "'?";
      return errorAt(r.file, keyPtr->source(), name, msg);
    }
    // Name errors above point at the key, whereas the value's place is stored here, so later
    // refusals point at the value. Once the loop ends without error, each entry is known to be in
    // keyTable.
    r.written.emplace(std::string(name), nodePtr->source());
  }
  return {};
}

// The texture's table first: keys written beside it override it.
pc::Result<void> applyTexture(const toml::table& table, const std::string& file, cons::Inputs& in) {
  const toml::node* t = table.get("texture");
  // Without a texture the soil fields keep their defaults and the model is left alone.
  if (!t) return {};
  const auto* text = t->as_string();
  if (!text) return errorAt(file, t->source(), "texture", "must be the name of a texture class, not " + typeName(*t));
  const Texture* tex = findTexture(text->get());
  if (!tex) {
    std::vector<std::string_view> names;
    for (const Texture& x : textures()) names.push_back(x.name);
    return errorAt(file, t->source(), "texture", "unknown texture \"" + text->get() + "\"; the classes are " + quotedList(names));
  }
  // The model goes with the five parameters because they are fitted to mualem. A soilModel key
  // read later can still replace it, and soilCheck then refuses a model that does not match.
  in.soil.model = cons::SoilModel::Mualem;
  in.soil.thetaRes = tex->thetaRes;
  in.soil.thetaSat = tex->thetaSat;
  in.soil.headScale = tex->headScale;
  in.soil.shapeN = tex->shapeN;
  in.soil.condSat = tex->condSat;
  return {};
}

// A number in the key's range.
pc::Result<void> readNumber(const std::string& file, const Key& key, const toml::node& node, double& v) {
  // The type is checked before the range, so text in a number's place is reported as such. v may
  // be used only when the result is ok.
  if (!numberIn(node, v)) return errorAt(file, node.source(), key.name, notANumber(node));
  if (auto why = rangeRefusal(key.range, v)) return errorAt(file, node.source(), key.name, *why);
  return {};
}

// One key's value, read by its type.
pc::Result<void> readValue(const std::string& file, const Key& key, const toml::node& node, cons::Inputs& in) {
  const std::string_view name = key.name;
  const toml::source_region& where = node.source();
  double v = 0;
  switch (key.type) {
    case Type::SchemeName:
    case Type::TextureName: return {};  // read before
    case Type::Real:
      if (auto e = readNumber(file, key, node, v); !e) return e;
      // Stores through the reference the row's accessor returns, so a new Real key needs no code
      // here, only a row in the table.
      key.real(in) = v;
      return {};
    case Type::HeadOrNone:
      if (auto e = readNumber(file, key, node, v); !e) return e;
      in.initialHead = v;
      return {};
    case Type::Count: {
      // Strict about the TOML type: 50 is taken, 50.0 is a float and is refused.
      const auto* i = node.as_integer();
      if (!i) return errorAt(file, where, name, "must be an integer, not " + typeName(node));
      // Tested on the 64-bit TOML integer before the cast to int below, so a huge number is
      // refused instead of being cut down to some other count.
      if (i->get() < 1 || i->get() > 1000000)
        return errorAt(file, where, name, "must be an integer from 1 to 1000000, not " + std::to_string(i->get()));
      // The field is fixed here, as zoneWeights is in the Flag branch. A second Count or Flag key
      // would need a way to choose its field, here and in both functions that output values.
      in.maxIterations = static_cast<int>(i->get());
      return {};
    }
    case Type::Flag: {
      const auto* b = node.as_boolean();
      if (!b) return errorAt(file, where, name, "must be true or false, not " + typeName(node));
      in.zoneWeights = b->get();
      return {};
    }
    case Type::Choice: {
      // at throws when the name is missing, so each Choice row in keyTable must have its entry in
      // choices().
      const std::vector<std::string_view>& names = choices().at(name);
      const auto* text = node.as_string();
      if (!text) return errorAt(file, where, name, "must be " + quotedList(names) + ", not " + typeName(node));
      const auto it = std::find(names.begin(), names.end(), std::string_view(text->get()));
      if (it == names.end()) return errorAt(file, where, name, "must be " + quotedList(names) + ", not \"" + text->get() + "\"");
      setChoice(in, name, static_cast<int>(it - names.begin()));
      return {};
    }
  }
  return {};
}

}  // namespace

// The steps depend on their order. checkNames fills the Reader and makes the findKey dereference
// valid; applyTexture runs before the values, so a thetaSat written above the texture line still
// overrides it; crossCheck needs the complete Inputs. Values are read in file order, so the first
// bad one in the file is the one reported. The error() calls are needed because the helpers return
// Result<void>, not Result<Case>.
pc::Result<Case> readConservativeTable(const toml::table& table, const std::string& file) {
  Case c;
  c.scheme = model::Scheme::Conservative;
  cons::Inputs& in = c.conservative;
  Reader r{file, {}};
  const Entries entries = inFileOrder(table);
  if (auto e = checkNames(entries, r); !e) return e.error();
  if (auto e = applyTexture(table, file, in); !e) return e.error();
  for (const auto& [keyPtr, nodePtr] : entries)
    if (auto e = readValue(file, *findKey(keyPtr->str()), *nodePtr, in); !e) return e.error();
  if (auto e = crossCheck(r, in); !e) return e.error();
  return c;
}

// Lists the values in effect, defaults included, in table order. The texture is not listed, but
// the soil parameters it filled are. initialHead appears only when set, while thetaInitial is
// listed in either case.
std::vector<KeyValue> conservativeKeyValues(const cons::Inputs& in) {
  std::vector<KeyValue> v;
  // The accessors take a non-const Inputs so that they can also store, hence a copy to read a
  // const one through them.
  cons::Inputs copy = in;
  for (const Key& key : keyTable()) {
    const std::string name(key.name);
    switch (key.type) {
      case Type::SchemeName:
      case Type::TextureName: break;
      case Type::Real: v.push_back({name, key.real(copy)}); break;
      case Type::HeadOrNone:
        if (in.initialHead) v.push_back({name, *in.initialHead});
        break;
      case Type::Count: v.push_back({name, static_cast<double>(in.maxIterations)}); break;
      case Type::Flag: v.push_back({name, in.zoneWeights}); break;
      case Type::Choice:
        v.push_back({name, std::string(choices().at(key.name)[static_cast<size_t>(choiceIndex(in, key.name))])});
        break;
    }
  }
  return v;
}

namespace {

// A key's value as the written file has it, and whether it is in use (a
// line not in use is written commented out, an alternative).
std::pair<std::string, bool> writtenValue(const Key& key, const cons::Inputs& in) {
  // Lines not in use must be commented out, not just marked: soilCheck and shapeCheck refuse keys
  // such as headScale under gardner or a weight without zoneWeights, so a file with them live
  // could not be read back.
  const bool gardner = in.soil.model == cons::SoilModel::Gardner;
  cons::Inputs copy = in;
  switch (key.type) {
    case Type::SchemeName: return {"\"conservative\"", true};
    // Shown only as an example. The soil parameters are written out in full by their own keys, so
    // a case that came from a texture keeps its values without naming it.
    case Type::TextureName: return {"\"loam\"", false};
    case Type::Real: {
      std::string value = plainReal(key.real(copy));
      bool inUse = true;
      if (key.name == "thickness") inUse = in.geometry == cons::Geometry::Plane;
      if (key.name == "headScale" || key.name == "shapeN") inUse = !gardner;
      if (key.name == "gardnerAlpha") {
        inUse = gardner;
        // When the model is not gardner, the commented line shows this sample value and not the
        // field's own, which plays no part in the run.
        if (!gardner) value = "2.0";
      }
      if (key.name == "airEntryHead") {
        // An exact comparison is right here, since 0 itself is the setting that means no
        // correction. The commented line then shows a usable negative sample, because 0 would
        // illustrate nothing.
        inUse = in.soil.airEntryHead != 0;
        if (!inUse) value = "-0.02";
      }
      // Complements the HeadOrNone case below: exactly one of thetaInitial and initialHead is
      // written live, as startCheck demands.
      if (key.name == "thetaInitial") inUse = !in.initialHead;
      // Matches the four weight keys by prefix; zoneWeights does not start with it. A new Real key
      // whose name begins with "weight" would be tied to zoneWeights as well.
      if (key.name.starts_with("weight")) inUse = in.zoneWeights;
      return {value, inUse};
    }
    // Without a head the line is commented out and shows -1.0 as a sample, which lies in the key's
    // negative range.
    case Type::HeadOrNone: return {plainReal(in.initialHead.value_or(-1.0)), in.initialHead.has_value()};
    case Type::Count: return {std::to_string(in.maxIterations), true};
    case Type::Flag: return {in.zoneWeights ? "true" : "false", true};
    case Type::Choice:
      return {"\"" + std::string(choices().at(key.name)[static_cast<size_t>(choiceIndex(in, key.name))]) + "\"", true};
  }
  return {"", true};
}

}  // namespace

std::string conservativeCaseFileText(const cons::Inputs& in, std::string_view heading) {
  std::string t = headingComment(heading);
  t += "# A percola case of the conservative scheme (percola run FILE). A key left\n"
       "# out takes its default; commented-out lines are alternatives not in use.\n";
  for (const Key& key : keyTable()) {
    const auto [value, inUse] = writtenValue(key, in);
    t += "\n# ";
    t += key.comment;
    t += "\n";
    // Only the assignment is affected; the describing comment is written either way. The texture
    // row ends as the line # texture = "loam", which the user can activate by removing the mark.
    if (!inUse) t += "# ";
    t += key.name;
    t += " = ";
    t += value;
    t += "\n";
  }
  return t;
}

}  // namespace percola::casefile
