/*
 * Checks the path from a sweep's TOML text to the inputs of its runs: readSweepFile parses and
 * validates a file, then a planner, runInputs or conservativeRunInputs by the base's scheme, lays
 * out the runs. Two tests follow valid sweeps, a grid and a Latin hypercube, down to single input
 * values. The others follow refusals, where the error's place (file, line, key and reason) matters
 * as much as its text. Sweep texts are written to a temporary folder, so that relative base names
 * are resolved against real files.
 */
#include "percola/sweep/sweepfile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sweep_fixture.h"

namespace percola::sweeps {
namespace {

using testing::TempFolder;

SweepFile readOk(const std::string& path) {
  auto r = readSweepFile(path);
  if (!r) ADD_FAILURE() << r.error().message;
  return std::move(r.value());
}

// Three values of condSat, three of pondDepth and one of periodStep2 make 9 runs. The file names
// pondDepth first, but the order of the varied inputs is that of a case file, so condSat comes
// first and changes slowest.
TEST(SweepFile, GridInCaseFileOrderWithTimesAsWritten) {
  TempFolder dir;
  dir.write("cases/base.toml", "condSat = 3e-6\npondDepth = 30\n");
  const std::string path = dir.write("cases/s.toml", R"(
times = [600, 3_600, 90.5, 1e4]
base = "base.toml"
[vary.pondDepth]
values = [10, 25.4, 40]
[vary.condSat]
range = { from = 1e-6, to = 1e-4, count = 3, scale = "log" }
[vary.periodStep2]
values = [100]
)");
  const SweepFile s = readOk(path);
  EXPECT_FALSE(s.lhs);
  EXPECT_EQ(s.name, "s");
  // Relative to the sweep file's folder, not the working one.
  EXPECT_EQ(s.baseFile, (dir.path / "cases/base.toml").string());
  EXPECT_EQ(s.base.pondDepth, 30);
  // The times are kept twice: 3_600 keeps its underscore as text and is 3600 as a number.
  EXPECT_EQ(s.timeTexts, (std::vector<std::string>{"600", "3_600", "90.5", "1e4"}));
  EXPECT_EQ(s.times, (std::vector<double>{600, 3600, 90.5, 1e4}));
  EXPECT_EQ(variedNames(s), (std::vector<std::string>{"condSat", "pondDepth", "periodStep2"}));
  EXPECT_EQ(runCount(s), 9);
  auto inputs = runInputs(s).value();
  ASSERT_EQ(inputs.size(), 9u);
  // The last varied input changes fastest; integers rounded to nearest.
  EXPECT_EQ(inputs[0].condSat, 1e-6);
  // With condSat outermost, run index i takes condSat value i / 3 and pondDepth value i % 3. Index
  // 1 therefore has the second depth, 25.4, rounded to 25 because pondDepth is an integer.
  EXPECT_EQ(inputs[0].pondDepth, 10);
  EXPECT_EQ(inputs[1].pondDepth, 25);
  EXPECT_EQ(inputs[2].pondDepth, 40);
  // Index 3 is the first run with the middle condSat. On a log scale that is the geometric mean of
  // 1e-6 and 1e-4, computed and so compared with a tolerance, while the two ends must be hit
  // exactly.
  EXPECT_NEAR(inputs[3].condSat, 1e-5, 1e-18);
  EXPECT_EQ(inputs[8].condSat, 1e-4);
  // periodStep2 counts from 1 and sets element 1 of the array.
  EXPECT_EQ(inputs[8].periodStep[1], 100);
  // What is not varied comes from the base case or the defaults.
  EXPECT_EQ(inputs[4].thetaSat, percola::SolverInputs{}.thetaSat);
  EXPECT_EQ(identityOf(s).runs, 9);
}

// Here samples fixes the number of runs, however many inputs vary. The drawn values are checked
// against their ranges and not one by one, so the test does not depend on what seed 3 gives.
TEST(SweepFile, LhsFromBaseTable) {
  TempFolder dir;
  const std::string path = dir.write("l.toml", R"(
mode = "lhs"
samples = 20
seed = 3
[base]
thetaSat = 0.4
[vary.shapeN]
range = { from = 3, to = 5 }
[vary.condSat]
range = { from = 1e-6, to = 1e-5, scale = "log" }
)");
  const SweepFile s = readOk(path);
  EXPECT_TRUE(s.lhs);
  EXPECT_EQ(runCount(s), 20);
  EXPECT_TRUE(s.baseFile.empty());
  const auto inputs = runInputs(s).value();
  ASSERT_EQ(inputs.size(), 20u);
  for (const auto& in : inputs) {
    EXPECT_EQ(in.thetaSat, 0.4);
    EXPECT_GE(in.shapeN, 3);
    EXPECT_LE(in.shapeN, 5);
    EXPECT_GE(in.condSat, 1e-6);
    EXPECT_LE(in.condSat, 1e-5);
  }
  // With a base table there is no base path, so baseFile is empty in the sweep, and the identity
  // puts "[base]" in its place.
  EXPECT_EQ(identityOf(s).baseFile, "[base]");
}

struct BadCase {
  const char* text;
  // Counted from 1 in text; 0 leaves the line unchecked, for errors about something absent or
  // about the sweep as a whole.
  int line;
  // Compared whole, unlike the message. Keys of the base table appear without a "base." prefix,
  // and a syntax error has an empty key.
  const char* key;
  const char* message;  // a part of the message
};

TEST(SweepFile, RefusedWithFileLineAndKey) {
  // Several rows sit right at a rule's edge. A base value of 25.0 is refused for an integer input,
  // although varied values are rounded. The last row makes 1000 x 1001 = 1001000 runs, just over
  // the limit of 1000000. Texture rows need both the conservative scheme and soilModel = "mualem"
  // in the base, or an earlier rule would refuse them first.
  const BadCase cases[] = {
      {"[vary.condSat]\nvalues = [1e-6]\nbogus = 1\n", 3, "vary.condSat.bogus", "unknown key"},
      {"[vary.condSatt]\nvalues = [1e-6]\n", 1, "vary.condSatt", "did you mean 'condSat'"},
      {"[vary.periodStep]\nvalues = [1]\n", 1, "vary.periodStep", "not an input that can vary"},
      {"mode = \"random\"\n[vary.condSat]\nvalues = [1]\n", 1, "mode", "\"grid\" or \"lhs\""},
      {"[vary.pondDepth]\nvalues = [10, 300]\n", 1, "vary.pondDepth", "run 2 would take 300"},
      {"[vary.thetaSat]\nvalues = [-0.4]\n", 1, "vary.thetaSat", "refused"},
      {"[vary.condSat]\nrange = { from = 1e-6, to = 1e-5 }\n", 2, "vary.condSat.range", "needs 'count'"},
      {"[vary.condSat]\nrange = { from = 0, to = 1e-5, count = 3, scale = \"log\" }\n", 2, "vary.condSat.range",
       "above 0"},
      {"[vary.condSat]\nrange = { from = 1, to = 2, count = 3, scale = \"cubic\" }\n", 2, "vary.condSat.range.scale",
       "\"linear\" or \"log\""},
      {"[vary.condSat]\nvalues = [1]\nrange = { from = 1, to = 2, count = 2 }\n", 2, "vary.condSat", "not both"},
      {"[vary.condSat]\nvalues = []\n", 2, "vary.condSat.values", "at least one"},
      {"[vary.condSat]\nvalues = [\"a\"]\n", 2, "vary.condSat.values", "must be a number"},
      {"mode = \"lhs\"\nsamples = 5\n[vary.condSat]\nvalues = [1]\n", 4, "vary.condSat.values", "ranges"},
      {"mode = \"lhs\"\nsamples = 5\n[vary.condSat]\nrange = { from = 1, to = 2, count = 2 }\n", 4,
       "vary.condSat.range.count", "'samples', not 'count'"},
      {"mode = \"lhs\"\n[vary.condSat]\nrange = { from = 1, to = 2 }\n", 0, "samples", "needs 'samples'"},
      {"mode = \"lhs\"\nsamples = 0\n[vary.condSat]\nrange = { from = 1, to = 2 }\n", 2, "samples", "from 1"},
      {"samples = 5\n[vary.condSat]\nvalues = [1]\n", 1, "samples", "only a Latin-hypercube"},
      {"times = [600, -1]\n[vary.condSat]\nvalues = [1]\n", 1, "times", "negative"},
      {"times = [600, 600.0]\n[vary.condSat]\nvalues = [1]\n", 1, "times", "twice"},
      {"times = 600\n[vary.condSat]\nvalues = [1]\n", 1, "times", "array"},
      {"base = 3\n[vary.condSat]\nvalues = [1]\n", 1, "base", "case file's name or a table"},
      {"base = \"missing.toml\"\n[vary.condSat]\nvalues = [1]\n", 1, "base", "cannot read"},
      {"[base]\npondDepth = 25.0\n[vary.condSat]\nvalues = [1]\n", 2, "pondDepth", "must be an integer"},
      {"[base]\ncondSatt = 1\n[vary.condSat]\nvalues = [1]\n", 2, "condSatt", "did you mean 'condSat'"},
      {"[base]\nscheme = \"conservative\"\n[vary.spacingX]\nvalues = [1]\n", 3, "vary.spacingX",
       "not an input of the conservative scheme"},
      {"[base]\nscheme = \"conservative\"\n[vary.texture]\nvalues = [\"loam\"]\n", 3, "vary.texture",
       "soilModel = \"mualem\""},
      {"[base]\nscheme = \"conservative\"\nsoilModel = \"mualem\"\n[vary.texture]\nvalues = [\"loam\", \"lome\"]\n", 5,
       "vary.texture.values", "unknown texture \"lome\""},
      {"[base]\nscheme = \"conservative\"\nsoilModel = \"mualem\"\n[vary.texture]\nvalues = [1]\n", 5,
       "vary.texture.values", "name of a texture class"},
      {"[base]\nscheme = \"conservative\"\nsoilModel = \"mualem\"\n[vary.texture]\nvalues = [\"loam\"]\n"
       "[vary.condSat]\nvalues = [1e-6]\n", 6, "vary.condSat", "vary one or the other"},
      {"mode = \"lhs\"\nsamples = 3\n[base]\nscheme = \"conservative\"\nsoilModel = \"mualem\"\n[vary.texture]\n"
       "values = [\"loam\"]\n", 6, "vary.texture", "category"},
      {"[base]\nscheme = \"conservative\"\n[vary.initialHead]\nvalues = [-1, 0.5]\n", 3, "vary.initialHead",
       "negative"},
      {"[vary.gardnerAlpha]\nvalues = [1]\n", 1, "vary.gardnerAlpha", "not an input that can vary"},
      {"tims = [1]\n[vary.condSat]\nvalues = [1]\n", 1, "tims", "did you mean 'times'"},
      {"mode = \"grid\"\n", 0, "vary", "nothing varies"},
      {"[vary.condSat]\nvalues = [1\n", 2, "", "not a valid TOML file"},
      {"[vary.spacingX]\nrange = { from = 1, to = 2, count = 1000 }\n[vary.spacingZ]\n"
       "range = { from = 1, to = 2, count = 1001 }\n",
       0, "vary", "more than 1000000 runs"},
  };
  for (const BadCase& c : cases) {
    TempFolder dir;
    const std::string path = dir.write("bad.toml", c.text);
    auto r = readSweepFile(path);
    // A sweep may read well and still be refused when its runs are laid out, so an accepted one is
    // planned too and either error is judged by the same checks below.
    if (r) {
      const SweepFile* s = &r.value();
      // The planner has to match the scheme: runInputs refuses a conservative base at key "base",
      // which would hide the error the row expects.
      if (s->scheme == model::Scheme::Conservative) {
        auto planned = conservativeRunInputs(*s);
        // s points into r, so it must not be used once r has been given the error.
        if (!planned.ok()) r = planned.error();
      } else {
        auto planned = runInputs(*s);
        if (!planned.ok()) r = planned.error();
      }
    }
    ASSERT_FALSE(r.ok()) << c.text;
    const std::string text = r.error().message;
    // The place is required, not optional, for each row: without it the key and reason could not
    // be checked.
    const pc::Place& e = r.error().place.value();
    EXPECT_NE(text.find("bad.toml"), std::string::npos) << text;
    if (c.line > 0) {
      EXPECT_EQ(e.line, c.line) << text;
    }
    EXPECT_EQ(e.key, c.key) << text;
    EXPECT_NE(e.reason.find(c.message), std::string::npos) << text;
  }
}

// The faithful runs of a conservative base would be the faithful defaults:
// the faithful planner refuses such a sweep, naming the base.
TEST(SweepFile, TheFaithfulPlannerRefusesAConservativeBase) {
  TempFolder dir;
  const std::string path = dir.write("c.toml", "[base]\nscheme = \"conservative\"\n[vary.condSat]\nvalues = [1e-6]\n");
  auto r = readSweepFile(path);
  ASSERT_TRUE(r.ok());
  const auto planned = runInputs(r.value());
  ASSERT_FALSE(planned.ok());
  EXPECT_EQ(planned.error().place.value().key, "base");
  // The same sweep passes its own planner, which shows that the refusal above concerns the choice
  // of planner and not the sweep's contents.
  EXPECT_TRUE(conservativeRunInputs(r.value()).ok());
}

// A base case file that cannot be read is reported at the sweep file's base
// key, naming the case file, with the system's kind of failure kept.
TEST(SweepFile, AnUnreadableBaseCaseIsReportedAtTheBaseKey) {
  TempFolder dir;
  const std::string path = dir.write("s.toml", "times = [60]\nbase = \"none.toml\"\n[vary.condSat]\nvalues = [1e-6]\n");
  const auto r = readSweepFile(path);
  ASSERT_FALSE(r.ok());
  const std::string base = (dir.path / "none.toml").string();
  // The message is the place spelled out: file, line, column and key, then the reason. The case
  // file's name is given in full, resolved against the sweep file's folder.
  EXPECT_EQ(r.error().message, path + ":2:8: key 'base': base case " + base + ": cannot read: No such file or directory");
  EXPECT_EQ(r.error().kind, pc::ErrorKind::Missing);
  const pc::Place& e = r.error().place.value();
  EXPECT_EQ(e.file, path);
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.key, "base");
  // The reason alone repeats neither the sweep file nor the key, since the place holds those
  // separately.
  EXPECT_EQ(e.reason, "base case " + base + ": cannot read: No such file or directory");
}

// Here the sweep file itself can't be read, so the failure comes before any parsing.
TEST(SweepFile, UnreadableFile) {
  TempFolder dir;
  auto r = readSweepFile((dir.path / "none.toml").string());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().place.value().reason.find("cannot read"), std::string::npos);
  r = readSweepFile(dir.path.string());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().place.value().reason.find("directory"), std::string::npos);
  // A device that never ends: refused after the first MiB.
  r = readSweepFile("/dev/zero");
  ASSERT_FALSE(r.ok());
  // A device reports no useful size beforehand, so the limit has to act on the bytes actually
  // read. The message has no line or key, as nothing was parsed.
  EXPECT_EQ(r.error().message,
            "/dev/zero: cannot read: larger than 1 MiB, not a sweep or case file");
}

}  // namespace
}  // namespace percola::sweeps
