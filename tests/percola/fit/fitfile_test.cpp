// The fit file: what it sets up, and the file and line of what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "percola/fit/fitfile.h"

namespace fs = std::filesystem;

namespace percola::fit {
namespace {

// Reads small fit files with readFitFile and checks either the setup they produce or the place and
// text of the refusal. SetUp builds a fresh directory with a valid data file and base case, and
// read writes the given text as fit.toml beside them before parsing it. One test can therefore try
// many texts in turn, each replacing the last, while the other files stay as they were unless the
// test rewrites them.
struct FitFileTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so t must be a writable string and holds the
    // real directory name only after the call. A unique name keeps tests that run at the same time
    // apart.
    std::string t = (fs::temp_directory_path() / "percola_fitfile.XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
    fs::create_directory(dir / "field");
    // Other tests depend on these rows: the last reading at 90 s sets the conservative end time,
    // and having three rows makes a fit of four inputs a refusal.
    write("field/pit.csv", "elapsed_s,volume_m3\n30,1e-6\n60,2e-6\n90,2.5e-6\n");
    write("base.toml", "pondDepth = 20\nperiodStep = [30, 30, 30, 30]\nperiodMinutes = [2, 0, 0, 0]\n");
  }
  // Runs after a failed assertion too, so the directory does not outlive its test.
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream is closed at the end of the statement, so the text is on file before
  // anything reads it.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  pc::Result<FitFile> read(const std::string& text) {
    write("fit.toml", text);
    return readFitFile((dir / "fit.toml").string());
  }
};

// The text lists shapeN, condSat, thetaInitial, yet the estimates must come out as thetaInitial,
// condSat, shapeN. Values are matched to estimates by position, so code that builds a point must
// follow the setup's order and not the text's.
TEST_F(FitFileTest, SetsUpTheFitInTheCaseFilesOrder) {
  const auto r = read(
      "base = \"base.toml\"\n"
      "data = \"field/pit.csv\"\n"
      "volumeScale = 100\n"
      "maxIterations = 20\n"
      "relativeStep = 1e-3\n"
      "starts = 3\n"
      "seed = 42\n"
      "maxRelativeRmse = 0.1\n"
      "[estimate]\n"
      "shapeN = { initial = 4, min = 2.5, max = 8 }\n"
      "condSat = { initial = 3e-6, min = 1e-7, max = 1e-4, log = true }\n"
      "thetaInitial = { initial = 0.1, min = 0.06, max = 0.3 }\n");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const FitFile& f = r.value();
  EXPECT_EQ(f.setup.base.pondDepth, 20);
  EXPECT_EQ(f.setup.base.periodMinutes[0], 2);
  EXPECT_EQ(f.setup.volumeScale, 100);
  EXPECT_EQ(f.setup.maxIterations, 20);
  EXPECT_EQ(f.setup.relativeStep, 1e-3);
  EXPECT_EQ(f.setup.starts, 3);
  EXPECT_EQ(f.setup.seed, 42u);
  EXPECT_EQ(f.setup.maxRelativeRmse, 0.1);
  // The data name is resolved against the fit file's directory, not the working directory.
  EXPECT_EQ(fs::path(f.dataPath), (dir / "field/pit.csv").lexically_normal());
  EXPECT_EQ(f.setup.data.seconds.size(), 3u);
  ASSERT_EQ(f.setup.estimates.size(), 3u);
  EXPECT_EQ(f.setup.estimates[0].name, "thetaInitial");
  EXPECT_EQ(f.setup.estimates[1].name, "condSat");
  EXPECT_TRUE(f.setup.estimates[1].log);
  EXPECT_EQ(f.setup.estimates[1].min, 1e-7);
  EXPECT_EQ(f.setup.estimates[2].name, "shapeN");
  EXPECT_FALSE(f.setup.estimates[2].log);
}

TEST_F(FitFileTest, AnInlineBaseAndTheDefaults) {
  // data stands before [base] because in TOML a key after a table header belongs to that table.
  const auto r = read("data = \"field/pit.csv\"\n[base]\nthetaSat = 0.4\n[estimate]\nheadScale = { initial = -0.3, min = -2, max = -0.05 }\n");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const FitFile& f = r.value();
  EXPECT_EQ(f.setup.base.thetaSat, 0.4);
  EXPECT_EQ(f.setup.volumeScale, 1);
  EXPECT_EQ(f.setup.relativeStep, kDefaultRelativeStep);
  // Ties the two constants together, so that changing one cannot leave the default below the
  // minimum.
  EXPECT_GE(kDefaultRelativeStep, kMinRelativeStep);
  EXPECT_EQ(f.setup.starts, 8);
  EXPECT_EQ(f.setup.seed, 1u);
  EXPECT_EQ(f.setup.maxRelativeRmse, 0.05);
}

// A base case of the conservative scheme: its inputs at fixed steps
// (timeStep, by default the smaller of 30 s and its maxTimeStep), ending at
// the last reading.
TEST_F(FitFileTest, AConservativeBaseRunsAtFixedStepsToTheLastReading) {
  const std::string est = "[estimate]\ncondSat = { initial = 3e-6, min = 1e-7, max = 1e-4, log = true }\n";
  // The three rows cover the default step of 30, a maxTimeStep below 30 that lowers it to 12, and
  // an explicit timeStep of 7.5.
  struct Case {
    std::string keys;
    double step;
  } cases[] = {{"", 30}, {"maxTimeStep = 12\n", 12}, {"timeStep = 7.5\n", 7.5}};
  for (const Case& c : cases) {
    // timeStep is a key of the fit file and must stand above [base], while maxTimeStep belongs to
    // the base case. The test is for a prefix, so "maxTimeStep = 12" does not match and goes into
    // the base.
    const std::string top = c.keys.rfind("timeStep", 0) == 0 ? c.keys : "";
    const std::string inBase = top.empty() ? c.keys : "";
    const auto r = read("data = \"field/pit.csv\"\n" + top + "[base]\nscheme = \"conservative\"\ncellSize = 0.05\n" +
                        inBase + est);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const FitSetup& s = r.value().setup;
    EXPECT_EQ(s.scheme, model::Scheme::Conservative);
    EXPECT_EQ(s.conservativeBase.cellSize, 0.05);
    // Equal minimum and maximum are what make the step fixed: the scheme has no room left to adapt
    // it.
    EXPECT_EQ(s.conservativeBase.minTimeStep, c.step) << c.keys;
    EXPECT_EQ(s.conservativeBase.maxTimeStep, c.step) << c.keys;
    EXPECT_EQ(s.conservativeBase.endTime, 90);
    EXPECT_EQ(s.conservativeBase.fieldsInterval, 90);
  }
}

TEST_F(FitFileTest, RefusesBadFitFilesWithFileAndLine) {
  const std::string data = "data = \"field/pit.csv\"\n";
  const std::string good = "condSat = { initial = 3e-6, min = 1e-7, max = 1e-4, log = true }\n";
  struct Case {
    std::string what, text, file;
    // Counted from 1; 0 means that the refusal concerns the file as a whole, such as a missing key
    // or an unreadable file.
    int line;
    std::string message;
  };
  // Each text has one thing to refuse, so the expected place does not depend on the order of the
  // checks. The bounds are tried as input values as well as the initial one: shapeN from 1.5 and
  // thetaSat from -0.1 are refused although their initial values are fine. A missing [estimate]
  // table has no line to report, while an empty one is reported at its header.
  const std::vector<Case> cases = {
      {"not TOML", "data = \n", "fit.toml", 1, "not a valid TOML file"},
      {"unknown key", data + "volumScale = 2\n[estimate]\n" + good, "fit.toml", 2, "did you mean 'volumeScale'"},
      {"no data", "[estimate]\n" + good, "fit.toml", 0, "missing: the measured data file"},
      {"step of a faithful base", data + "timeStep = 10\n[estimate]\n" + good, "fit.toml", 2,
       "the conservative scheme's fixed step"},
      {"bad step", data + "timeStep = 0\n[base]\nscheme = \"conservative\"\n[estimate]\n" + good, "fit.toml", 2,
       "must be above 0"},
      {"gardner's unused input", data + "[base]\nscheme = \"conservative\"\nsoilModel = \"gardner\"\ngardnerAlpha = 2\n"
       "[estimate]\nshapeN = { initial = 4, min = 2.5, max = 8 }\n", "fit.toml", 7, "not used by the base case's soil model"},
      {"start head and thetaInitial", data + "[base]\nscheme = \"conservative\"\ninitialHead = -3.0\n"
       "[estimate]\nthetaInitial = { initial = 0.1, min = 0.06, max = 0.3 }\n", "fit.toml", 6, "starts from initialHead"},
      {"conservative refusal", data + "[base]\nscheme = \"conservative\"\n[estimate]\n"
       "shapeN = { initial = 4, min = 1.5, max = 8 }\n", "fit.toml", 5, "shapeN"},
      {"data not a name", "data = 3\n[estimate]\n" + good, "fit.toml", 1, "must be a file name, not an integer"},
      {"data missing", "data = \"none.csv\"\n[estimate]\n" + good, "none.csv", 0, "cannot read"},
      {"no estimate", data, "fit.toml", 0, "missing: the [estimate] table"},
      {"empty estimate", data + "[estimate]\n", "fit.toml", 2, "names no input"},
      {"not estimable", data + "[estimate]\npondDepth = { initial = 20, min = 10, max = 30 }\n", "fit.toml", 3,
       "not an input a fit can estimate"},
      {"misspelt", data + "[estimate]\ncondsat = { initial = 3e-6, min = 1e-7, max = 1e-4 }\n", "fit.toml", 3,
       "did you mean 'condSat'"},
      {"entry not a table", data + "[estimate]\ncondSat = 3e-6\n", "fit.toml", 3, "must be a table"},
      {"field missing", data + "[estimate]\ncondSat = { initial = 3e-6, min = 1e-7 }\n", "fit.toml", 3,
       "missing 'max'"},
      {"unknown field", data + "[estimate]\ncondSat = { initial = 3e-6, min = 1e-7, max = 1e-4, lg = true }\n",
       "fit.toml", 3, "did you mean 'log'"},
      {"field not a number", data + "[estimate]\ncondSat = { initial = \"3e-6\", min = 1e-7, max = 1e-4 }\n",
       "fit.toml", 3, "must be a number, not a string"},
      {"min not below max", data + "[estimate]\n\nshapeN = { initial = 4, min = 5, max = 5 }\n", "fit.toml", 4,
       "min (5) must be below max (5)"},
      {"initial outside", data + "[estimate]\nshapeN = { initial = 9, min = 2.5, max = 8 }\n", "fit.toml", 3,
       "initial (9) lies outside min .. max (2.5 .. 8)"},
      {"log of a negative range", data + "[estimate]\nheadScale = { initial = -0.3, min = -2, max = -0.1, log = true }\n",
       "fit.toml", 3, "log = true needs a positive min"},
      {"log not a boolean", data + "[estimate]\ncondSat = { initial = 3e-6, min = 1e-7, max = 1e-4, log = 1 }\n",
       "fit.toml", 3, "must be true or false"},
      {"refused value", data + "[estimate]\nthetaSat = { initial = 0.4, min = -0.1, max = 0.6 }\n", "fit.toml", 3,
       "must not be negative"},
      {"bad scale", data + "volumeScale = 0\n[estimate]\n" + good, "fit.toml", 2, "must be above 0"},
      {"step too small", data + "relativeStep = 1e-5\n[estimate]\n" + good, "fit.toml", 2, "must be from 1e-04 to 0.1, not 1e-05"},
      {"bad iterations", data + "maxIterations = 0\n[estimate]\n" + good, "fit.toml", 2, "from 1 to 10000"},
      {"no starts", data + "starts = 0\n[estimate]\n" + good, "fit.toml", 2, "must be from 1 to 1000"},
      {"starts not an integer", data + "starts = 2.5\n[estimate]\n" + good, "fit.toml", 2, "must be an integer, not a float"},
      {"negative seed", data + "seed = -1\n[estimate]\n" + good, "fit.toml", 2, "must not be negative"},
      {"zero rmse bound", data + "maxRelativeRmse = 0\n[estimate]\n" + good, "fit.toml", 2, "must be above 0, not 0"},
      {"bad base value", data + "[base]\nthetaSat = -0.4\n[estimate]\n" + good, "fit.toml", 3, ""},
      {"base file missing", data + "base = \"gone.toml\"\n[estimate]\n" + good, "gone.toml", 0, "cannot read"},
      {"base not a case", data + "base = [1]\n[estimate]\n" + good, "fit.toml", 2, "must be a case file's name or a table"},
      {"fewer rows than inputs",
       data + "[estimate]\n" + good + "headScale = { initial = -0.3, min = -2, max = -0.05 }\n" +
           "shapeN = { initial = 4, min = 2.5, max = 8 }\nthetaSat = { initial = 0.4, min = 0.3, max = 0.5 }\n",
       "field/pit.csv", 0, "3 data rows cannot determine 4 estimated inputs"},
  };
  write("field/short.csv", "elapsed_s,volume_m3\n30,1e-6\n");
  for (const Case& c : cases) {
    const auto r = read(c.text);
    ASSERT_FALSE(r.ok()) << c.what;
    const pc::Place& e = r.error().place.value();
    // Only the last part of the path is compared, because the directory's name differs from run to
    // run.
    EXPECT_EQ(fs::path(e.file).filename(), fs::path(c.file).filename()) << c.what << ": " << pc::placeText(e);
    EXPECT_EQ(e.line, c.line) << c.what << ": " << pc::placeText(e);
    EXPECT_NE(e.reason.find(c.message), std::string::npos) << c.what << ": " << pc::placeText(e);
  }
}

TEST_F(FitFileTest, ADataFileErrorNamesTheDataFileAndItsLine) {
  write("field/pit.csv", "elapsed_s,volume_m3\n30,1e-6\n20,2e-6\n");
  const auto r = read("data = \"field/pit.csv\"\n[estimate]\nshapeN = { initial = 4, min = 2.5, max = 8 }\n");
  ASSERT_FALSE(r.ok());
  // rfind with position 0 matches only at the start, so the message must open with the data file's
  // full path, line and column.
  EXPECT_EQ(r.error().message.rfind((dir / "field/pit.csv").string() + ":3:1: ", 0), 0u)
      << r.error().message;
}

// A device that never ends, as the fit file, the base case or the data:
// refused after the limit instead of read until memory runs out.
TEST_F(FitFileTest, FilesWithNoEndAreRefused) {
  const std::string est = "[estimate]\nshapeN = { initial = 4, min = 2.5, max = 8 }\n";
  struct Case {
    std::string what, fit, message;
  } cases[] = {
      {"base", "data = \"field/pit.csv\"\nbase = \"/dev/zero\"\n" + est, "larger than 1 MiB, not a case file"},
      {"data", "data = \"/dev/zero\"\n" + est, "larger than 64 MiB, not a measured curve"},
  };
  // The absolute device names are used as they stand, not joined to the fit file's directory. The
  // limits differ, 1 MiB for a case file and 64 MiB for data, so each message shows which reader
  // stopped.
  for (const Case& c : cases) {
    const auto r = read(c.fit);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.what << ": " << r.error().message;
  }
  // Called directly because read would always go through fit.toml. The whole message is compared
  // here, including the path in front.
  const auto self = readFitFile("/dev/zero");
  ASSERT_FALSE(self.ok());
  EXPECT_EQ(self.error().message, "/dev/zero: cannot read: larger than 1 MiB, not a fit file");
}

}  // namespace
}  // namespace percola::fit
