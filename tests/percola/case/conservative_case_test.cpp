// The conservative scheme's case keys: the scheme key, every range and rule
// between keys (the refused key named), textures, soil models, the other
// scheme's keys, and the written file reading back as the same inputs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "percola/case/case.h"

namespace cf = percola::casefile;
namespace cons = percola::conservative;

namespace {

pc::Result<cf::Case> readText(const std::string& text) {
  try {
    return cf::readCaseTable(toml::parse(text, std::string_view("c.toml")), "c.toml");
  } catch (const toml::parse_error& e) {
    return pc::inputError({"c.toml", 0, 0, "", std::string("parse error: ") + std::string(e.description())});
  }
}

const std::string kScheme = "scheme = \"conservative\"\n";

// Every value the key table covers, bit for bit.
void expectSameInputs(const cons::Inputs& a, const cons::Inputs& b) {
  // Both lists come from the same key table, so entry k should be the same key in each. The
  // asserts on size and name stop the comparison before unlike values are set against each other.
  const auto va = cf::conservativeKeyValues(a), vb = cf::conservativeKeyValues(b);
  ASSERT_EQ(va.size(), vb.size());
  for (size_t k = 0; k < va.size(); ++k) {
    ASSERT_EQ(va[k].name, vb[k].name);
    // Doubles are compared by their bits, which tells 0.0 from -0.0 and a last-digit rounding from
    // an exact copy. The other kinds of value have a plain ==.
    if (const auto* d = std::get_if<double>(&va[k].value)) {
      ASSERT_TRUE(std::holds_alternative<double>(vb[k].value)) << va[k].name;
      EXPECT_EQ(std::bit_cast<uint64_t>(*d), std::bit_cast<uint64_t>(std::get<double>(vb[k].value))) << va[k].name;
    } else {
      EXPECT_TRUE(va[k].value == vb[k].value) << va[k].name;
    }
  }
  // Looks only at whether a start head is given. A test that sets one compares the number itself.
  EXPECT_EQ(a.initialHead.has_value(), b.initialHead.has_value());
}

TEST(ConservativeCase, SchemeKeyPicksTheKeysAndDefaults) {
  // No scheme key, or "faithful": the faithful case as before.
  for (const char* text : {"", "scheme = \"faithful\"\n"}) {
    auto read = readText(text);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read.value().scheme, percola::model::Scheme::Faithful);
    // modelInputs returns a variant, and the type it holds has to follow the scheme, because a
    // caller picks the solver's inputs by it.
    EXPECT_TRUE(std::holds_alternative<percola::SolverInputs>(cf::modelInputs(read.value())));
  }
  auto read = readText(kScheme);
  ASSERT_TRUE(read.ok()) << read.error().message;
  const cf::Case& c = read.value();
  EXPECT_EQ(c.scheme, percola::model::Scheme::Conservative);
  ASSERT_TRUE(std::holds_alternative<cons::Inputs>(cf::modelInputs(c)));
  expectSameInputs(c.conservative, cons::Inputs{});
  // The numbers are spelled out because the comparison with cons::Inputs{} would go along with any
  // change of the defaults.
  EXPECT_EQ(c.conservative.endTime, 21875);
  EXPECT_EQ(c.conservative.pondDepth, 25);
  EXPECT_EQ(c.conservative.timeScheme, cons::TimeScheme::Bdf2);
  read = readText(kScheme + "timeScheme = \"backward-euler\"\n");
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().conservative.timeScheme, cons::TimeScheme::BackwardEuler);
}

// One refused text. The key named need not be one the text contains, since a rule between keys can
// fail on a default.
struct Bad {
  std::string text;     // after scheme = "conservative" unless faithful
  const char* key;      // the key the refusal names
  const char* message;  // part of the message
  // When true the text is read as it stands, with no scheme line in front.
  bool faithful = false;
};

TEST(ConservativeCase, BadInputsNameTheirKey) {
  // Rules between keys can blame a key that was left out: thetaRes = 0.2 alone is refused at
  // thetaInitial, whose default is then too low. The sizes at the extremes also guard the
  // arithmetic: 1e300 / 1e-300 is infinite as a double and 1e-300 gives more cells than any
  // integer holds, so the limits have to be tested before a count is turned into an integer. Some
  // rows set two keys so that the first rule they meet is the one meant, such as weightBelowPit =
  // 1.5, which needs zoneWeights = true to get as far as its range.
  const Bad cases[] = {
      // Ranges of one key.
      {"thickness = 0\n", "thickness", "must be above 0"},
      {"domainWidth = -0.4\n", "domainWidth", "must be above 0"},
      {"domainDepth = 0\n", "domainDepth", "must be above 0"},
      {"cellSize = 0\n", "cellSize", "must be above 0"},
      {"pitWidth = 0\n", "pitWidth", "must be above 0"},
      {"pitDepth = -0.1\n", "pitDepth", "must be 0 or more"},
      {"pondDepth = -1\n", "pondDepth", "must be 0 or more"},
      {"endTime = 0\n", "endTime", "must be above 0"},
      {"outputInterval = 0\n", "outputInterval", "must be above 0"},
      {"fieldsInterval = -5\n", "fieldsInterval", "must be above 0"},
      {"maxTimeStep = 0\n", "maxTimeStep", "must be above 0"},
      {"minTimeStep = 0\n", "minTimeStep", "must be above 0"},
      {"tolerance = 0\n", "tolerance", "above 0 and below 1"},
      {"tolerance = 1\n", "tolerance", "above 0 and below 1"},
      {"maxIterations = 0\n", "maxIterations", "from 1"},
      {"maxIterations = 2.5\n", "maxIterations", "must be an integer"},
      {"specificStorage = -1e-6\n", "specificStorage", "0 or more"},
      {"initialHead = 0\n", "initialHead", "must be below 0"},
      {"condSat = 0\n", "condSat", "must be above 0"},
      {"thetaSat = 1.2\n", "thetaSat", "from 0 to 1"},
      {"thetaRes = -0.01\n", "thetaRes", "from 0 to 1"},
      {"airEntryHead = 0.05\n", "airEntryHead", "0 or below"},
      {"weightBelowPit = 1.5\nzoneWeights = true\n", "weightBelowPit", "from 0 to 1"},
      {"headScale = 0.3\n", "headScale", "must be below 0"},
      {"thetaSat = inf\n", "thetaSat", "finite"},
      // Between keys.
      {"minTimeStep = 400\n", "minTimeStep", "maxTimeStep"},
      {"thetaRes = 0.2\n", "thetaInitial", "above thetaRes"},
      {"thetaInitial = 0.5\n", "thetaInitial", "above thetaSat"},
      {"thetaRes = 0.5\n", "thetaRes", "below thetaSat"},
      {"pitWidth = 0.5\n", "pitWidth", "domainWidth"},
      {"pitDepth = 1.0\n", "pitDepth", "domainDepth"},
      {"pondDepth = 40\n", "pondDepth", "must fit in the pit"},
      {"cellSize = 0.03\n", "cellSize", "whole number of cells"},
      {"pitWidth = 0.205\n", "pitWidth", "whole number of cells"},
      {"domainDepth = 1.005\n", "domainDepth", "whole number of cells"},
      {"thetaInitial = 0.2\ninitialHead = -1.0\n", "initialHead", "not both"},
      // Sizes no run can hold.
      {"cellSize = 1e-300\n", "cellSize", "cells; at most 4000000"},
      {"cellSize = 0.0001\n", "cellSize", "cells; at most 4000000"},
      {"endTime = 1e300\noutputInterval = 1e-300\n", "outputInterval", "more than 1000000 outputs"},
      {"endTime = 1e9\n", "outputInterval", "more than 1000000 outputs"},
      {"cellSize = 0.001\nfieldsInterval = 10\n", "fieldsInterval", "cell values are kept"},
      {"geometry = \"axisymmetric\"\nthickness = 0.01\n", "thickness", "plane"},
      {"weightBesideDry = 0.5\n", "weightBesideDry", "zoneWeights = true"},
      // Soil models and their keys; n and alpha by model.
      {"shapeN = 1.5\n", "shapeN", "above 2 for the burdine"},
      {"soilModel = \"mualem\"\nshapeN = 1.0\n", "shapeN", "must be above 1"},
      {"soilModel = \"gardner\"\ngardnerAlpha = 0\n", "gardnerAlpha", "must be above 0"},
      {"soilModel = \"gardner\"\n", "gardnerAlpha", "needs gardnerAlpha"},
      {"soilModel = \"gardner\"\ngardnerAlpha = 2.0\nheadScale = -0.3\n", "headScale", "not to \"gardner\""},
      {"soilModel = \"gardner\"\ngardnerAlpha = 2.0\nshapeN = 3\n", "shapeN", "not to \"gardner\""},
      {"gardnerAlpha = 2.0\n", "gardnerAlpha", "not to \"burdine\""},
      {"soilModel = \"mualem\"\ngardnerAlpha = 2.0\n", "gardnerAlpha", "not to \"mualem\""},
      {"soilModel = \"vangenuchten\"\n", "soilModel", "\"burdine\", \"mualem\" or \"gardner\""},
      // Textures.
      {"texture = \"loamy clay\"\ninitialHead = -1.0\n", "texture", "unknown texture"},
      {"texture = \"sand\"\n", "texture", "start state"},
      {"texture = \"sand\"\nsoilModel = \"burdine\"\ninitialHead = -1.0\n", "soilModel", "texture"},
      {"texture = 3\n", "texture", "name of a texture class"},
      // Types and names.
      {"geometry = \"round\"\n", "geometry", "\"plane\" or \"axisymmetric\""},
      {"bottom = 3\n", "bottom", "\"free-drainage\", \"water-table\" or \"closed\""},
      {"faceConductivity = \"harmonic\"\n", "faceConductivity", "\"arithmetic\" or \"upstream\""},
      {"zoneWeights = 1\n", "zoneWeights", "true or false"},
      {"timeScheme = \"bdf3\"\n", "timeScheme", "\"backward-euler\" or \"bdf2\""},
      {"cellsize = 0.01\n", "cellsize", "did you mean 'cellSize'"},
      // The other scheme's keys.
      {"periodStep = [60, 115, 120, 135]\n", "periodStep", "belongs to the faithful scheme"},
      {"periodMinutes = [11, 49, 108, 195]\n", "periodMinutes", "belongs to the faithful scheme"},
      {"spacingX = 0.01\n", "spacingX", "belongs to the faithful scheme"},
      {"spacingZ = 0.01\n", "spacingZ", "belongs to the faithful scheme"},
      {"cellSize = 0.01\n", "cellSize", "belongs to the conservative scheme", true},
      {"geometry = \"plane\"\n", "geometry", "belongs to the conservative scheme", true},
      {"texture = \"loam\"\n", "texture", "belongs to the conservative scheme", true},
      {"scheme = \"implicit\"\n", "scheme", "\"faithful\" or \"conservative\"", true},
      {"scheme = 1\n", "scheme", "\"faithful\" or \"conservative\"", true},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.text);
    // TOML does not allow a key twice, so the rows that test the scheme key itself have to be read
    // without kScheme.
    auto read = readText(b.faithful ? b.text : kScheme + b.text);
    ASSERT_FALSE(read.ok()) << "accepted";
    const pc::Place& e = read.error().place.value();
    EXPECT_EQ(e.key, b.key) << pc::placeText(e);
    // Checks a part of the reason, so the wording around it may change while the rule stays
    // recognisable.
    EXPECT_NE(e.reason.find(b.message), std::string::npos) << pc::placeText(e);
    EXPECT_EQ(e.file, "c.toml");
  }
}

TEST(ConservativeCase, RefusalsSayWhereTheKeyIs) {
  auto read = readText(kScheme + "\ncellSize = 0.01\npitWidth = 0.205\n");
  ASSERT_FALSE(read.ok());
  // The first 28 characters end with the colon after the key's name, which leaves the reason out
  // of the comparison.
  EXPECT_EQ(read.error().message.substr(0, 28), "c.toml:4:12: key 'pitWidth':");
  // A rule about a key left out names it, placed at the key that broke it
  // (or the scheme key): every refusal has a line.
  read = readText(kScheme + "cellSize = 0.03\n");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().place.value().line, 2);
  const std::pair<std::string, int> placed[] = {
      {"\nsoilModel = \"gardner\"\n", 3},  {"\nthetaRes = 0.2\n", 3}, {"maxTimeStep = 1e-4\n", 2},
      {"domainWidth = 0.1\n", 2},          {"pitDepth = 0.1\n", 2},   {"domainDepth = 0.2\n", 2},
      {"soilModel = \"burdine\"\nshapeN = 1.5\n", 3}};
  for (const auto& [text, line] : placed) {
    read = readText(kScheme + text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error().place.value().line, line) << text << read.error().message;
  }
  read = readText("\n" + kScheme + "soilModel = \"gardner\"\n");
  EXPECT_EQ(read.error().place.value().key, "gardnerAlpha");
  EXPECT_EQ(read.error().place.value().line, 3);
}

TEST(ConservativeCase, TexturesFillTheMualemParameters) {
  ASSERT_EQ(cf::textures().size(), 12u);
  const char* names[] = {"sand",      "loamy sand",      "sandy loam",      "loam",
                         "silt",      "silt loam",       "sandy clay loam", "clay loam",
                         "silty clay loam", "sandy clay", "silty clay",     "clay"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const cf::Texture* t = cf::findTexture(name);
    ASSERT_NE(t, nullptr);
    // These bounds are the ones the case rules set for the mualem model. A texture that broke one
    // would be refused when used, although its user wrote none of the numbers.
    EXPECT_LT(t->thetaRes, t->thetaSat);
    EXPECT_LT(t->headScale, 0);
    EXPECT_GT(t->shapeN, 1);
    EXPECT_GT(t->condSat, 0);
    // A texture says nothing about the start state and is refused without one, so each text gives
    // initialHead.
    auto read = readText(kScheme + "texture = \"" + name + "\"\ninitialHead = -3.0\n");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const cons::Soil& s = read.value().conservative.soil;
    // The texture alone switches the model to Mualem; no soilModel key is needed.
    EXPECT_EQ(s.model, cons::SoilModel::Mualem);
    EXPECT_EQ(s.thetaRes, t->thetaRes);
    EXPECT_EQ(s.thetaSat, t->thetaSat);
    EXPECT_EQ(s.headScale, t->headScale);
    EXPECT_EQ(s.shapeN, t->shapeN);
    EXPECT_EQ(s.condSat, t->condSat);
  }
  // Loam: alpha 0.036 1/cm, n 1.56, Ks 24.96 cm/day.
  const cf::Texture* loam = cf::findTexture("loam");
  // headScale is -1 / alpha in metres: 0.036 per cm is 3.6 per m, which gives about -0.278 m.
  EXPECT_DOUBLE_EQ(loam->headScale, -1.0 / 3.6);
  // From cm per day to m per s: 24.96 / 100 / 86400 is about 2.89e-6. EXPECT_DOUBLE_EQ allows a
  // few units in the last place, so the table may do the conversion in another order.
  EXPECT_DOUBLE_EQ(loam->condSat, 24.96 / 100 / 86400);
  EXPECT_DOUBLE_EQ(loam->thetaRes, 0.078);
  EXPECT_DOUBLE_EQ(loam->thetaSat, 0.43);
  EXPECT_DOUBLE_EQ(loam->shapeN, 1.56);
  // Names match by exact case, and an unknown one gives a null pointer that the caller has to
  // check.
  EXPECT_EQ(cf::findTexture("Loam"), nullptr);
  // Keys written beside a texture override it, wherever they stand.
  auto read = readText(kScheme + "condSat = 1e-5\ntexture = \"clay\"\nsoilModel = \"mualem\"\nthetaInitial = 0.3\n");
  ASSERT_TRUE(read.ok()) << read.error().message;
  const cons::Inputs& in = read.value().conservative;
  // condSat stands before the texture in the text, so the texture's values must not be applied
  // over keys that were already read.
  EXPECT_EQ(in.soil.condSat, 1e-5);
  EXPECT_EQ(in.soil.shapeN, cf::findTexture("clay")->shapeN);
  EXPECT_EQ(in.thetaInitial, 0.3);
}

TEST(ConservativeCase, WrittenFileReadsBackAsTheSameInputs) {
  // Variant 0 keeps the defaults. The others move many keys away from them, because a key the
  // writer forgot would read back as its default and go unnoticed.
  std::vector<cons::Inputs> variants(5);
  variants[1].geometry = cons::Geometry::Axisymmetric;
  variants[1].initialHead = -3.0;
  // With this model the reader refuses headScale and shapeN, so the writer has to leave them out
  // as live keys for the file to read back.
  variants[1].soil.model = cons::SoilModel::Gardner;
  variants[1].soil.gardnerAlpha = 4.5;
  // The pond has to fit in the pit, so a pit of depth 0 goes with a pond of 0.
  variants[1].pitDepth = 0;
  variants[1].pondDepth = 0;
  // Zone weights are refused in a file unless this is true, so it has to be set for the weight
  // below to be written and read back.
  variants[2].zoneWeights = true;
  variants[2].weightBelowSide = 0.7;
  variants[2].bottom = cons::Bottom::WaterTable;
  variants[2].faceConductivity = cons::FaceConductivity::Upstream;
  variants[2].maxIterations = 7;
  variants[2].timeScheme = cons::TimeScheme::BackwardEuler;
  // One third has no short decimal form, so it comes back bit for bit only if the writer gives
  // enough digits.
  variants[2].tolerance = 1.0 / 3.0;
  const cf::Texture& clay = *cf::findTexture("clay");
  // The values go by position, in the order in which cons::Soil declares its members, with
  // thetaSat before thetaRes. Two doubles swapped here would still compile.
  variants[3].soil = {cons::SoilModel::Mualem, clay.thetaSat, clay.thetaRes, clay.condSat, clay.headScale, clay.shapeN,
                      0, -0.02};
  variants[3].thetaInitial = 0.3;
  variants[4].cellSize = 0.005;
  variants[4].endTime = 600.5;
  // Zero is the lowest value allowed for this key, so it has to be written and taken.
  variants[4].specificStorage = 0;
  for (size_t k = 0; k < variants.size(); ++k) {
    SCOPED_TRACE(k);
    const std::string text = cf::conservativeCaseFileText(variants[k], "heading");
    // "# heading" and its newline are 10 characters.
    EXPECT_EQ(text.substr(0, 10), "# heading\n");
    auto read = readText(text);
    ASSERT_TRUE(read.ok()) << read.error().message << "\n" << text;
    EXPECT_EQ(read.value().scheme, percola::model::Scheme::Conservative);
    expectSameInputs(read.value().conservative, variants[k]);
    // expectSameInputs checks only that a start head is present in both, so its value is compared
    // here.
    if (variants[k].initialHead) {
      EXPECT_EQ(*read.value().conservative.initialHead, *variants[k].initialHead);
    }
  }
  // Every key is in the default file, the alternatives commented out.
  const std::string text = cf::conservativeCaseFileText(cons::Inputs{});
  for (const std::string& name : cf::conservativeKeyNames()) {
    // As live lines these would get the default file refused: initialHead beside thetaInitial,
    // gardnerAlpha with the burdine model, and weights without zoneWeights = true.
    const bool alternative = name == "initialHead" || name == "texture" || name == "gardnerAlpha" ||
                             name == "airEntryHead" || name.starts_with("weight");
    EXPECT_NE(text.find((alternative ? "\n# " : "\n") + name + " = "), std::string::npos) << name;
  }
  // Each alternative, uncommented, is a file that reads.
  for (const char* line : {"initialHead = -1.0", "texture = \"loam\""}) {
    std::string t = text;
    const std::string commented = std::string("# ") + line;
    // Swaps the commented line for the live one, as a user would by deleting the "# ".
    t.replace(t.find(commented), commented.size(), line);
    // A texture beside the burdine model is refused, so the model is changed as well. The 21 is
    // the length of soilModel = "burdine" with its quotes.
    if (std::string(line).starts_with("texture")) t.replace(t.find("soilModel = \"burdine\""), 21, "soilModel = \"mualem\"");
    if (std::string(line).starts_with("texture")) {
      // The texture's own values come from its table: drop the soil keys.
      for (const char* key : {"thetaSat = ", "thetaRes = ", "condSat = ", "headScale = ", "shapeN = "}) {
        // The match starts at the newline before the key, so the "# " goes in one character later.
        // If the five keys stayed live they would override the texture with the default soil's
        // numbers.
        const size_t at = t.find(std::string("\n") + key);
        t.insert(at + 1, "# ");
      }
    } else {
      // The two ways to give the start state exclude each other, so thetaInitial has to go when
      // initialHead is used. The texture file keeps it as its start state.
      t.replace(t.find("\nthetaInitial = "), 1, "\n# ");
    }
    auto read = readText(t);
    EXPECT_TRUE(read.ok()) << line << ": " << read.error().message;
  }
}

TEST(ConservativeCase, KeySetsOfTheTwoSchemes) {
  // These are the keys that a faithful case refuses as belonging to the conservative scheme.
  const auto& only = cf::conservativeOnlyKeys();
  for (const char* k : {"geometry", "cellSize", "texture", "soilModel", "initialHead", "tolerance"})
    EXPECT_NE(std::find(only.begin(), only.end(), k), only.end()) << k;
  // Keys both schemes know are not the conservative scheme's only.
  for (const char* k : {"thetaSat", "condSat", "pondDepth", "weightBelowPit", "scheme"})
    EXPECT_EQ(std::find(only.begin(), only.end(), k), only.end()) << k;
  // The whole list is compared, order included, so a key added to the faithful scheme alone has to
  // be added here.
  EXPECT_EQ(cf::faithfulOnlyKeys(), (std::vector<std::string>{"periodStep", "periodMinutes", "spacingX", "spacingZ"}));
}

}  // namespace
