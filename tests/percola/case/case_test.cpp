/*
 * Tests how a case's inputs are read from TOML, refused with their place, written back as text and
 * set by name. Most tests go through readText, which parses a string and hands the table to
 * readCaseTable; that checks keys, types and ranges of single values. readCaseFile also applies
 * the rules on whether a run can go on, so tests of those write files into a TempDir and call
 * checkRunnable on the table's inputs for comparison. Refusals come back as a pc::Result whose
 * error carries a Place with file, line, column, key and reason. expectSameInputs is the common
 * check that two sets of inputs agree.
 */
#include "percola/case/case.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace cf = percola::casefile;

namespace {

pc::Result<cf::Case> readText(const std::string& text) {
  try {
    return cf::readCaseTable(toml::parse(text, std::string_view("c.toml")), "c.toml");
  } catch (const toml::parse_error& e) {
    return pc::inputError({"c.toml", 0, 0, "", std::string("parse error: ") + std::string(e.description())});
  }
}

// Compares bit patterns, so 0.0 and -0.0 count as different and a NaN equals itself, the reverse
// of == on doubles. Going by the scalar names covers each element of the two period arrays too.
void expectSameInputs(const percola::SolverInputs& a, const percola::SolverInputs& b) {
  for (const std::string& name : cf::scalarInputNames())
    EXPECT_EQ(std::bit_cast<uint64_t>(cf::getInput(a, name)), std::bit_cast<uint64_t>(cf::getInput(b, name)))
        << name << ": " << cf::getInput(a, name) << " vs " << cf::getInput(b, name);
}

// Owns a folder of its own for the length of a scope and removes it with all it holds, also when a
// failed ASSERT returns early from the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "case_test.XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(CaseNames, OrderAndKinds) {
  const std::vector<std::string> names = {"thetaInitial", "thetaSat", "thetaRes", "condSat", "headScale",
                                          "shapeN", "spacingX", "spacingZ", "weightBelowPit", "weightBelowSide",
                                          "weightBesideWater", "weightBesideDry", "pondDepth", "periodStep",
                                          "periodMinutes"};
  EXPECT_EQ(cf::inputNames(), names);
  // The first 13 names stand for single values. The two arrays after them give way to their
  // numbered elements, so the scalar list has 13 + 4 + 4 = 21 names, numbered from 1.
  std::vector<std::string> scalars(names.begin(), names.begin() + 13);
  for (int k = 1; k <= 4; ++k) scalars.push_back("periodStep" + std::to_string(k));
  for (int k = 1; k <= 4; ++k) scalars.push_back("periodMinutes" + std::to_string(k));
  EXPECT_EQ(cf::scalarInputNames(), scalars);
  EXPECT_TRUE(cf::isIntegerInput("pondDepth"));
  EXPECT_TRUE(cf::isIntegerInput("periodMinutes4"));
  EXPECT_FALSE(cf::isIntegerInput("periodMinutes5"));
  // The elements of periodStep are integers, but the array's own name is not a scalar input, so
  // the answer is false.
  EXPECT_FALSE(cf::isIntegerInput("periodStep"));
  EXPECT_FALSE(cf::isIntegerInput("shapeN"));
}

TEST(CaseRead, EmptyFileGivesTheDefaults) {
  auto r = readText("");
  ASSERT_TRUE(r.ok()) << r.error().message;
  expectSameInputs(r.value().inputs, percola::SolverInputs{});
  EXPECT_TRUE(r.value().warnings.empty());
}

TEST(CaseRead, ValuesAreTakenAtFullPrecision) {
  // condSat = 3 shows that a TOML integer is taken for a floating-point key. The last digit of
  // thetaSat would be lost in any rounding, and 255 and 32767 are the tops of their ranges. The
  // step of 0 passes because only the table is read here; readCaseFile refuses it.
  auto r = readText("thetaSat = 0.4500000000000001\ncondSat = 3\nheadScale = -1e-7\npondDepth = 255\n"
                    "periodStep = [0, 1, 32767, 5]\n");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const percola::SolverInputs& in = r.value().inputs;
  EXPECT_EQ(in.thetaSat, 0.4500000000000001);
  EXPECT_EQ(in.condSat, 3.0);
  EXPECT_EQ(in.headScale, -1e-7);
  EXPECT_EQ(in.pondDepth, 255);
  EXPECT_EQ(in.periodStep, (std::array<int16_t, 4>{0, 1, 32767, 5}));
  // A key left out keeps its default even when its sister array is given.
  EXPECT_EQ(in.periodMinutes, percola::SolverInputs{}.periodMinutes);
}

TEST(CaseRead, RefusedInputsNameLineColumnAndKey) {
  struct Bad {
    const char* text;
    int line, column;
    const char* key;
    const char* message;  // a part of the message
  };
  // Lines and columns count from 1 and point at the value, at the array's opening bracket for a
  // wrong element count, at the element for a bad one, and at the key itself when it is unknown.
  // In "periodMinutes = [11, 49.0" the bracket is at column 17 and 49.0 at 22. The -0.0 row needs
  // a look at the sign bit, since -0.0 < 0 is false.
  const Bad cases[] = {
      {"thetaSat = -0.45\n", 1, 12, "thetaSat", "must not be negative"},
      {"\ncondSat = -0.0\n", 2, 11, "condSat", "must not be negative"},
      {"shapeN = inf\n", 1, 10, "shapeN", "finite"},
      {"spacingX = nan\n", 1, 12, "spacingX", "finite"},
      {"thetaRes = \"0.05\"\n", 1, 12, "thetaRes", "must be a number"},
      {"pondDepth = 25.0\n", 1, 13, "pondDepth", "must be an integer, not floating-point"},
      {"pondDepth = 256\n", 1, 13, "pondDepth", "from 0 to 255"},
      {"pondDepth = -1\n", 1, 13, "pondDepth", "from 0 to 255"},
      {"periodStep = [60, 115, 120]\n", 1, 14, "periodStep", "4 integers; this one has 3 elements"},
      {"periodStep = [60, 115, 120, 135, 1]\n", 1, 14, "periodStep", "this one has 5"},
      {"periodMinutes = 11\n", 1, 17, "periodMinutes", "must be an array of 4 integers"},
      {"periodMinutes = [11, 49.0, 108, 195]\n", 1, 22, "periodMinutes", "element 2 must be an integer"},
      {"periodMinutes = [11, 49, 32768, 195]\n", 1, 26, "periodMinutes", "element 3 must be an integer from 0 to 32767"},
      {"periodStep = [1, 2, 3, -4]\n", 1, 24, "periodStep", "element 4"},
      {"thetasat = 0.4\n", 1, 1, "thetasat", "unknown key; did you mean 'thetaSat'?"},
      {"pondDeph = 4\n", 1, 1, "pondDeph", "did you mean 'pondDepth'?"},
      {"colour = 4\n", 1, 1, "colour", "unknown key"},
      {"[inputs]\nthetaSat = 0.4\n", 1, 2, "inputs", "unknown key"},
  };
  for (const Bad& b : cases) {
    auto r = readText(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    // value() throws when the error has no place, so a refusal without one fails the test too.
    const pc::Place& e = r.error().place.value();
    EXPECT_EQ(e.file, "c.toml") << b.text;
    EXPECT_EQ(e.line, b.line) << b.text;
    EXPECT_EQ(e.column, b.column) << b.text;
    EXPECT_EQ(e.key, b.key) << b.text;
    EXPECT_NE(e.reason.find(b.message), std::string::npos) << b.text << " -> " << e.reason;
  }
  // A name far from every known key must get no suggestion at all, not a misleading one.
  auto far = readText("colour = 4\n");
  EXPECT_EQ(far.error().place.value().reason.find("did you mean"), std::string::npos);
}

TEST(CaseRead, FileErrors) {
  TempDir dir;
  const std::string missing = (dir.path / "none.toml").string();
  auto r = cf::readCaseFile(missing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, missing + ": cannot read: No such file or directory");

  r = cf::readCaseFile(dir.path.string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, dir.path.string() + ": cannot read: Is a directory");

  const std::string broken = (dir.path / "broken.toml").string();
  std::ofstream(broken) << "thetaSat = 0.4\nthetaSat = 0.5\n";
  r = cf::readCaseFile(broken);
  ASSERT_FALSE(r.ok());
  const pc::Place& e = r.error().place.value();
  EXPECT_EQ(e.file, broken);
  EXPECT_EQ(e.line, 2);
  EXPECT_NE(e.reason.find("not a valid TOML file"), std::string::npos) << e.reason;

  // Root may read a file whatever its permission bits say, so the refusal cannot be brought about
  // when the tests run as root.
  if (geteuid() != 0) {
    const std::string locked = (dir.path / "locked.toml").string();
    std::ofstream(locked) << "thetaSat = 0.4\n";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    r = cf::readCaseFile(locked);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, locked + ": cannot read: Permission denied");
  }
}

TEST(CaseWrite, TextReadsBackAsTheSameInputs) {
  percola::SolverInputs in;
  // The sum differs from 0.3 in its last bit, so it comes back right only if all 17 significant
  // digits are written.
  in.thetaInitial = 0.1 + 0.2;  // 0.30000000000000004
  in.thetaSat = 1.0;
  in.condSat = 2.777e-300;
  in.headScale = -0.3237;
  in.shapeN = 4.1738000000000001;
  // A spacing of 0 and the step of 0 below are values that readCaseFile would refuse. They are
  // fine here because the text is read back through readText, which does not ask whether a run
  // could go on.
  in.spacingX = 0.0;
  in.weightBelowSide = 123456789.125;
  in.pondDepth = 0;
  in.periodStep = {0, 32767, 1, 2};
  in.periodMinutes = {3, 4, 5, 6};
  for (const percola::SolverInputs& inputs : {percola::SolverInputs{}, in}) {
    const std::string text = cf::caseFileText(inputs, "made by a test\n\nsecond line");
    auto r = readText(text);
    ASSERT_TRUE(r.ok()) << r.error().message << "\n" << text;
    expectSameInputs(r.value().inputs, inputs);
    // The heading becomes comment lines at the very start. An empty line in it turns into a bare
    // "#", with no trailing space.
    EXPECT_EQ(text.rfind("# made by a test\n#\n# second line\n", 0), 0u) << text;
  }
  const std::string text = cf::caseFileText(in);
  // A whole number is written with its ".0", so the file shows that the key is floating-point.
  EXPECT_NE(text.find("thetaSat = 1.0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("periodStep = [0, 32767, 1, 2]\n"), std::string::npos) << text;
  // The newline in front ties the name to the start of a line, so a key that was commented out
  // would not be found.
  for (const std::string& name : cf::inputNames()) EXPECT_NE(text.find("\n" + name + " = "), std::string::npos) << name;
}

TEST(CaseInputs, SetAndGetByName) {
  struct Set {
    const char* name;
    double value;
    const char* refusal;  // empty: taken
    double stored;
  };
  // Integer inputs are rounded first and checked afterwards: 255.4 becomes 255 and is taken, 255.5
  // becomes 256 and is refused, and -0.4 becomes 0. The value 1e30 has to be refused before it is
  // converted, because converting a double that does not fit the integer type is undefined.
  const Set cases[] = {
      {"thetaInitial", 0.2, "", 0.2},
      {"headScale", -2.5, "", -2.5},
      {"headScale", 2.5, "", 2.5},
      {"condSat", -1e-9, "must not be negative", 0},
      {"shapeN", NAN, "finite", 0},
      {"pondDepth", 4.6, "", 5},
      {"pondDepth", 255.4, "", 255},
      {"pondDepth", 255.5, "from 0 to 255", 0},
      {"pondDepth", -0.4, "", 0},
      {"periodStep2", 32767.2, "", 32767},
      {"periodMinutes4", -1, "from 0 to 32767", 0},
      {"periodMinutes4", 1e30, "from 0 to 32767", 0},
      {"periodStep0", 1, "unknown input", 0},
      {"periodStep", 1, "unknown input", 0},
      {"thetasat", 1, "did you mean 'thetaSat'", 0},
  };
  for (const Set& c : cases) {
    percola::SolverInputs in;
    const pc::Result<void> set = cf::setInput(in, c.name, c.value);
    const std::string why = set ? std::string() : set.error().message;
    if (*c.refusal == 0) {
      EXPECT_TRUE(set.ok()) << c.name << "=" << c.value << " -> " << why;
      EXPECT_EQ(cf::getInput(in, c.name), c.stored) << c.name;
    } else {
      EXPECT_FALSE(set.ok()) << c.name << "=" << c.value;
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.name << "=" << c.value << " -> " << why;
      // A refused value must leave the inputs as they were, here still the defaults.
      expectSameInputs(in, percola::SolverInputs{});
    }
  }
  percola::SolverInputs in;
  EXPECT_TRUE(cf::setInput(in, "periodMinutes3", 7).ok());
  // Names count from 1 and the array from 0, so periodMinutes3 is element 2.
  EXPECT_EQ(in.periodMinutes[2], 7);
  // An unknown name gives NaN and no error. A caller can tell it from a real value, since setInput
  // refuses anything that is not finite.
  EXPECT_TRUE(std::isnan(cf::getInput(in, "nothing")));
  EXPECT_EQ(cf::getInput(in, "pondDepth"), 25);
  EXPECT_EQ(cf::getInput(in, "periodStep1"), 60);
}

TEST(CaseInputs, PhysicalWarnings) {
  percola::SolverInputs in;
  EXPECT_TRUE(cf::physicalWarnings(in).empty());
  // Three doubtful values at once: each gives its own warning, and the indexes below rely on their
  // fixed order.
  in.thetaRes = in.thetaSat;
  in.pondDepth = 31;
  in.shapeN = 2;
  const auto w = cf::physicalWarnings(in);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NE(w[0].find("thetaRes"), std::string::npos);
  EXPECT_NE(w[1].find("pondDepth (31) is above the pit's depth of 30"), std::string::npos) << w[1];
  EXPECT_NE(w[2].find("shapeN (2)"), std::string::npos);
  // A pit filled to its rim is no fault.
  auto r = readText("pondDepth = 30\n");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().warnings.empty());
  // One above the pit's depth of 30 still reads without error; the warning travels with the
  // accepted case.
  r = readText("pondDepth = 31\n");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().warnings.size(), 1u);
  EXPECT_NE(r.value().warnings[0].find("pondDepth (31)"), std::string::npos);
}

// Values on which the run could only end in a run-time error, or give no
// meaningful result, are refused when a case file is read, naming the key
// and, when the file gives it, its line.
TEST(CaseRead, InputsOnWhichTheRunCannotGoOnAreRefused) {
  struct Refused {
    const char* text;
    const char* key;
    int line;  // 0: the key takes its default
    const char* message;
    // True when the value is bad whatever the other inputs are, as with condSat = 0. False when
    // the rule weighs it against others, as thetaInitial against thetaRes or the step count
    // against both period arrays; changing another input could then make it good.
    bool alone;
  };
  // Step counts are minutes x 60 / step: 547 min at 1 s are 32820, over the limit of 32767, and
  // 300 + 300 min at 1 s are 36000, to which the last two periods add 143. The square of 1e-200
  // would be 1e-400, which a double can hold only as 0. thetaRes = 0.2 is refused at thetaInitial,
  // whose default of 0.1 is now too low. A step of 0 is refused even for a period of 0 minutes.
  const Refused cases[] = {
      {"thetaInitial = 0.05\n", "thetaInitial", 1, "must be above thetaRes (0.05)", false},
      {"thetaRes = 0.2\n", "thetaInitial", 1, "must be above thetaRes (0.2), not 0.1", false},
      {"thetaInitial = 0.01\n", "thetaInitial", 1, "must be above thetaRes", false},
      {"thetaInitial = 0.46\n", "thetaInitial", 1, "must not be above thetaSat (0.45)", false},
      {"\ncondSat = 0\n", "condSat", 2, "must be above 0", true},
      {"headScale = 0.0\n", "headScale", 1, "must not be 0", true},
      {"shapeN = 0\n", "shapeN", 1, "must not be 0", true},
      {"shapeN = 2\n", "shapeN", 1, "must not be 2", true},
      {"spacingX = 0\n", "spacingX", 1, "must be above 0", true},
      {"spacingZ = 0\n", "spacingZ", 1, "must be above 0", true},
      {"spacingZ = 1e-200\n", "spacingZ", 1, "its square is 0", true},
      {"periodStep = [60, 0, 120, 135]\n", "periodStep", 1, "element 2 must be above 0", true},
      {"periodStep = [60, 115, 120, 0]\nperiodMinutes = [11, 49, 108, 0]\n", "periodStep", 1,
       "element 4 must be above 0", true},
      {"periodStep = [1, 115, 120, 135]\nperiodMinutes = [547, 49, 108, 195]\n", "periodMinutes", 2,
       "period 1 of 547 min in steps of 1 s would have 32820 steps", false},
      {"periodStep = [1, 1, 115, 135]\nperiodMinutes = [300, 300, 108, 195]\n", "periodMinutes", 2,
       "would have 36143 steps in all, more than 32767", false},
  };
  TempDir dir;
  const std::string path = (dir.path / "c.toml").string();
  for (const Refused& c : cases) {
    // The same path is used for each row; truncating it removes the text of the row before.
    std::ofstream(path, std::ios::trunc) << c.text;
    auto r = cf::readCaseFile(path);
    ASSERT_FALSE(r.ok()) << c.text;
    const pc::Place& e = r.error().place.value();
    EXPECT_EQ(e.file, path) << c.text;
    EXPECT_EQ(e.key, c.key) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_NE(e.reason.find(c.message), std::string::npos) << c.text << " -> " << e.reason;
    // The table alone still reads: a sweep or fit may change the value.
    auto table = readText(c.text);
    ASSERT_TRUE(table.ok()) << c.text;
    const pc::Result<void> runnable = cf::checkRunnable(table.value().inputs);
    ASSERT_FALSE(runnable.ok()) << c.text;
    EXPECT_EQ(cf::refusedAlone(runnable.error()), c.alone) << c.text;
    // The refusal is an input error at the key, without a file, that says the same.
    ASSERT_TRUE(runnable.error().place.has_value()) << c.text;
    EXPECT_EQ(runnable.error().place->key, c.key) << c.text;
    EXPECT_EQ(runnable.error().place->file, "") << c.text;
    EXPECT_NE(runnable.error().place->reason.find(c.message), std::string::npos) << c.text;
    EXPECT_EQ(pc::keyedText(runnable.error()), c.key + std::string(": ") + runnable.error().place->reason) << c.text;
  }
  // Just inside every rule, and the defaults: the case runs.
  const char* fine[] = {
      "",
      "thetaInitial = 0.0500001\n",
      "thetaInitial = 0.45\n",
      "shapeN = 1.5\n",
      "spacingX = 1e-150\n",
      "headScale = 0.5\n",
      "periodStep = [1, 115, 120, 135]\nperiodMinutes = [546, 0, 0, 0]\n",
      "periodStep = [60, 115, 120, 135]\nperiodMinutes = [0, 0, 0, 0]\n",
  };
  for (const char* text : fine) {
    std::ofstream(path, std::ios::trunc) << text;
    auto r = cf::readCaseFile(path);
    // The text after << is built only when the check fails, so error() is not called on a good
    // result.
    EXPECT_TRUE(r.ok())
        << text << " -> " << r.error().message;
  }
}

// Keys and table headers of very many parts are refused before the TOML
// parser sees them: it recurses once per part and runs out of stack.
TEST(CaseRead, DeeplyDottedKeysAreRefusedBeforeParsing) {
  // Builds a key of exactly that many parts. Each third one added is a quoted "q.q" with spaces
  // around its separating dot: four parts give a.a.a . "q.q". The dot inside the quotes must not
  // count as a separator, or keys at the limit would be refused.
  auto dotted = [](int parts) {
    std::string key = "a";
    for (int k = 1; k < parts; ++k) key += k % 3 == 0 ? " . \"q.q\"" : ".a";
    return key;
  };
  struct Text {
    std::string text;
    bool refused;
    int line, column;
  };
  const int limit = cf::kMaxKeyParts;
  const Text cases[] = {
      {"x = 1\n" + dotted(limit) + " = 1\n", false, 0, 0},
      {"x = 1\n" + dotted(limit + 1) + " = 1\n", true, 2, 1},
      {"x = 1\n\n  [" + dotted(limit) + "]\n", false, 0, 0},
      {"x = 1\n\n  [" + dotted(limit + 1) + "]\n", true, 3, 4},
      {"[[" + dotted(limit + 1) + "]]\n", true, 1, 3},
      {"x = { " + dotted(limit + 1) + " = 1 }\n", true, 1, 7},
      {"# " + dotted(50000) + " = 1\n", false, 0, 0},
      {"s = \"" + dotted(50000) + "\"\n", false, 0, 0},
      {"s = \"\"\"\n\\\n" + dotted(50000) + "\"\"\"\n" + dotted(limit + 1) + " = 1\n", true, 4, 1},
      {"s =  + dotted(50000) + \n", false, 0, 0},
      {dotted(50000) + " = 1\n", true, 1, 1},
      {"[" + dotted(50000) + "]\n", true, 1, 2},
  };
  for (const Text& c : cases) {
    const auto depth = cf::checkKeyDepth(c.text, "c.toml");
    ASSERT_EQ(!depth.ok(), c.refused) << c.text.substr(0, 200);
    // The texts that pass are not handed to the parser; what is tested is the depth check.
    if (depth) continue;
    const pc::Place& deep = depth.error().place.value();
    EXPECT_EQ(deep.file, "c.toml");
    EXPECT_EQ(deep.line, c.line) << c.text.substr(0, 200);
    EXPECT_EQ(deep.column, c.column) << c.text.substr(0, 200);
    EXPECT_NE(deep.reason.find("more than " + std::to_string(limit) + " parts"), std::string::npos);
    // parseToml has to make the same check itself before it parses, or the rows with 50000 parts
    // would exhaust the stack here.
    auto parsed = cf::parseToml(c.text, "c.toml");
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().place.value().line, c.line);
  }
  // Through a case file: refused, not crashed on.
  TempDir dir;
  const std::string path = (dir.path / "deep.toml").string();
  std::ofstream(path) << "pondDepth = 20\n" << dotted(50000) << " = 1\n";
  auto r = cf::readCaseFile(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().place.value().line, 2);
}

TEST(CaseErrors, ClosestKey) {
  const std::vector<std::string>& known = cf::inputNames();
  // Covers a difference in case alone, a missing last letter and a different ending. With nothing
  // close, or no names to choose from, the result is empty, so a caller has to test for that
  // before it offers a suggestion.
  EXPECT_EQ(cf::closestKey("thetasat", known), "thetaSat");
  EXPECT_EQ(cf::closestKey("spacing", known), "spacingX");
  EXPECT_EQ(cf::closestKey("periodMinute", known), "periodMinutes");
  EXPECT_EQ(cf::closestKey("weightBesideWet", known), "weightBesideWater");
  EXPECT_EQ(cf::closestKey("xyz", known), "");
  EXPECT_EQ(cf::closestKey("a", {}), "");
}

TEST(CaseRead, TheFirstFaultInTheFileIsReported) {
  auto r = readText("thetSat = 0.4\npondDepth = 25.0\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().place.value().key, "thetSat");
  // A toml++ table is walked in sorted key order, which would give aa first. The report has to go
  // by position in the file instead.
  r = readText("zz = 1\naa = 2\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().place.value().key, "zz");
}
