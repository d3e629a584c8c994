// `percola fit` run as a program: a curve made by `percola run` fitted back,
// its outputs and their keys, the fitted case run again, bad input, Ctrl-C
// and the progress on a terminal.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "percola/case/number.h"
#include "tests/percola/support/program_run.h"

namespace fs = std::filesystem;

namespace {

using percola_test::contains;
using percola_test::Ran;
using percola_test::readFile;
using percola_test::writeFile;

// Splits at newlines and commas only, with no quoting. The header counts as row 0, so n readings
// give n + 1 rows. An empty field at the end of a line is dropped, and a blank line gives a row
// with no fields.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream l(line);
    std::string f;
    while (std::getline(l, f, ',')) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// Each test works in a temporary folder of its own. The program runs there, so the relative paths
// in arguments, fit files and messages all refer to dir.
struct FitCommand : ::testing::Test {
  fs::path dir;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(PERCOLA_BIN)) << "the percola program is not built: " << PERCOLA_BIN;
    // mkdtemp overwrites the six X's in place, so it needs a writable string. dir is set only once
    // that has succeeded; after a failed SetUp, TearDown then finds an empty path and has nothing
    // to delete.
    std::string t = (fs::temp_directory_path() / "percola_fit_cli.XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override { fs::remove_all(dir); }

  // percola with args in dir; with interruptAt, SIGINT once standard error
  // holds that text. On a terminal standard error is a pseudo-terminal.
  Ran run(const std::vector<std::string>& args, const std::string& interruptAt = "", bool terminal = false) {
    return percola_test::runProgram(PERCOLA_BIN, dir, args, interruptAt, terminal);
  }

  // A measured curve made by `percola run`: volumes.csv of the case, in
  // litres (so the fit needs volumeScale = 1000).
  void measureWithRun(const std::string& caseText) {
    // truth.toml stays in dir after the run, because the fit files name it as their base. A failed
    // ASSERT in this helper returns from the helper only; the calling test goes on.
    writeFile(dir / "truth.toml", caseText);
    const Ran made = run({"run", "truth.toml", "--out", "truth", "--no-plots", "--quiet"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto rows = csvRows(readFile(dir / "truth" / "volumes.csv"));
    ASSERT_GT(rows.size(), 3u);
    ASSERT_EQ(rows[0][2], "elapsed_s");
    ASSERT_EQ(rows[0][3], "volume_m3");
    std::string measured = "# made by percola run, in litres\nelapsed_s,volume_m3\n";
    // Row 0 is the header checked above, so the readings start at 1. A volume of 0.002 m3 is
    // written as 2 litres.
    for (std::size_t i = 1; i < rows.size(); ++i)
      measured += rows[i][2] + "," + percola::casefile::realText(std::stod(rows[i][3]) * 1000) + "\n";
    writeFile(dir / "pit.csv", measured);
  }
};

// Only the first period has a length: 5 minutes in steps of 30 s, so the run ends at 300 s with 10
// readings. The soil inputs are left at their defaults, which are the values a fit has to find
// again.
const char* const kCase = "periodStep = [30, 30, 30, 30]\nperiodMinutes = [5, 0, 0, 0]\n";
// The initial values are off the truth on purpose: condSat and headScale by a factor of 2
// (5.554e-6 against 2.777e-6), shapeN by 1.25. The text ends inside the [estimate] table, so a
// test that adds a top-level key such as starts or seed must put it in front; appended, it would
// be read as an input to estimate.
const char* const kFit =
    "base = \"truth.toml\"\n"
    "data = \"pit.csv\"\n"
    "volumeScale = 1000\n"
    "[estimate]\n"
    "condSat = { initial = 5.554e-6, min = 1e-7, max = 1e-4, log = true }\n"
    "headScale = { initial = -0.6474, min = -3, max = -0.01 }\n"
    "shapeN = { initial = 5.21725, min = 2.2, max = 10 }\n";

// The full round trip: run makes a curve, fit recovers the inputs behind it, and run on the fitted
// case reproduces the fitted curve. No --out is given, so the outputs go to a folder named after
// the fit file, pit.
TEST_F(FitCommand, ACurveOfPercolaRunIsFittedBackAndTheFittedCaseRuns) {
  measureWithRun(kCase);
  writeFile(dir / "pit.toml", kFit);
  const Ran r = run({"fit", "pit.toml", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "iteration 0: cost ")) << r.err;
  EXPECT_TRUE(contains(r.err, "iteration 1: cost ")) << r.err;

  // fit.json in ./NAME, with exactly its keys.
  const nlohmann::json j = nlohmann::json::parse(readFile(dir / "pit" / "fit.json"));
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  // The whole list is compared, so a key added to fit.json or dropped from it fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"atBound", "converged", "correlation", "evaluations", "iterations", "names",
                                            "notIdentifiable", "parameters", "reason", "relativeRmse", "rmse", "starts",
                                            "termination"}));
  EXPECT_EQ(j["converged"], true) << j;
  EXPECT_TRUE(j["reason"].is_null()) << j;
  EXPECT_EQ(j["atBound"], nlohmann::json::array());
  // kFit sets no starts, so 8 is the program's default.
  EXPECT_EQ(j["starts"], 8);
  EXPECT_LT(j["relativeRmse"].get<double>(), 1e-3);
  EXPECT_EQ(j["names"], nlohmann::json({"condSat", "headScale", "shapeN"}));
  // In the order of the names checked above, because the loop pairs truth[k] with names[k]. The
  // tolerance is relative since the values differ by six orders of magnitude: about 2.8e-9 for
  // condSat and 4.2e-3 for shapeN.
  const double truth[] = {0.000002777, -0.3237, 4.1738};
  for (int k = 0; k < 3; ++k) {
    const auto& p = j["parameters"][j["names"][k].get<std::string>()];
    EXPECT_NEAR(p["estimate"].get<double>(), truth[k], 1e-3 * std::fabs(truth[k])) << j["names"][k];
    EXPECT_TRUE(p["stdError"].is_number()) << p;
    EXPECT_EQ(j["correlation"][k][k], 1.0);
  }
  EXPECT_EQ(j["notIdentifiable"], nlohmann::json::array());
  // Each of the 8 starts has to evaluate its own starting point at least once.
  EXPECT_GE(j["evaluations"].get<int>(), 8);
  EXPECT_GE(j["iterations"].get<int>(), 1);
  EXPECT_FALSE(j["termination"].get<std::string>().empty());

  // fit.csv in the data's unit.
  const auto rows = csvRows(readFile(dir / "pit" / "fit.csv"));
  // The header and the 10 readings from 30 s to 300 s.
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"elapsed_s", "measured", "fitted", "initial", "residual"}));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double measured = std::stod(rows[i][1]), fitted = std::stod(rows[i][2]);
    EXPECT_NEAR(fitted, measured, 1e-3 * measured);
    // The sign is fitted minus measured. The difference is recomputed from the printed numbers and
    // may be off by a few units in the last place only, so the columns must be written with nearly
    // full precision.
    EXPECT_DOUBLE_EQ(std::stod(rows[i][4]), fitted - measured);
  }
  // At the last reading the initial curve misses the data by more than 10 %. Without this, a fit
  // that never moved from its start could pass the checks above.
  EXPECT_GT(std::fabs(std::stod(rows.back()[3]) - std::stod(rows.back()[1])), 0.1 * std::stod(rows.back()[1]));

  // fit.png is a PNG of some size.
  const std::string png = readFile(dir / "pit" / "fit.png");
  ASSERT_GT(png.size(), 10000u);
  // The eight signature bytes that open every PNG file. The \x89 escape ends before the P, which
  // is not a hexadecimal digit.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // fitted.toml is a case that percola run takes, giving the fitted curve.
  const Ran again = run({"run", "pit/fitted.toml", "--out", "again", "--no-plots", "--quiet"});
  ASSERT_EQ(again.status, 0) << again.err;
  const auto volumes = csvRows(readFile(dir / "again" / "volumes.csv"));
  // Both files hold one row per output time in the same order, so row i of one is compared with
  // row i of the other. The equality is exact: a parameter rounded on its way into fitted.toml
  // would shift the volumes and fail.
  ASSERT_EQ(volumes.size(), rows.size());
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_EQ(std::stod(volumes[i][3]) * 1000, std::stod(rows[i][2])) << "row " << i;
}

// Each case writes f.toml, runs the program and expects status 2, a message that names the place,
// and no output folder f.
TEST_F(FitCommand, BadInputIsStatusTwoWithFileAndLineAndNothingWritten) {
  measureWithRun(kCase);
  writeFile(dir / "late.csv", "elapsed_s,volume_m3\n30,1e-3\n600,1e-2\n");
  writeFile(dir / "down.csv", "elapsed_s,volume_m3\n30,1e-3\n20,2e-3\n");
  writeFile(dir / "words.csv", "elapsed_s,volume_m3\n30,some\n");
  writeFile(dir / "empty.csv", "");
  writeFile(dir / "bad.toml", "condSat = 0\n");
  // Both start with one part, so the loops end at 50000 parts and at exactly 64. The longer key
  // must be refused for its depth, while the one at the limit must pass that check and be refused
  // only because it is no input.
  std::string deep = "a", limit = "a";
  for (int k = 1; k < 50000; ++k) deep += ".a";
  for (int k = 1; k < 64; ++k) limit += ".a";
  writeFile(dir / "deep.toml", deep + " = 1\n");
  const std::string top = "base = \"truth.toml\"\n";
  const std::string est = "[estimate]\nshapeN = { initial = 5, min = 2.2, max = 10 }\n";
  // An empty fit means that no f.toml is written. message is a part of standard error, not the
  // whole of it.
  struct Case {
    const char* what;
    std::string fit;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"min not below max", top + "data = \"pit.csv\"\n[estimate]\nshapeN = { initial = 5, min = 6, max = 6 }\n",
       {"fit", "f.toml"}, "f.toml:4:10: key 'shapeN': min (6) must be below max (6)"},
      {"initial outside", top + "data = \"pit.csv\"\n[estimate]\nshapeN = { initial = 1, min = 2.2, max = 10 }\n",
       {"fit", "f.toml"}, "f.toml:4:10: key 'shapeN': initial (1) lies outside"},
      {"decreasing times", top + "data = \"down.csv\"\n" + est, {"fit", "f.toml"}, "down.csv:3:1: times must increase"},
      {"non-numeric", top + "data = \"words.csv\"\n" + est, {"fit", "f.toml"}, "words.csv:2:4: volume_m3 is not a number"},
      {"empty data", top + "data = \"empty.csv\"\n" + est, {"fit", "f.toml"}, "empty.csv: empty"},
      {"after the run", top + "data = \"late.csv\"\n" + est, {"fit", "f.toml"},
       "late.csv:3: the reading at 600 s lies after the run's end at 300 s"},
      {"missing fit file", "", {"fit", "none.toml"}, "none.toml: cannot read"},
      {"no fit file", "", {"fit"}, "FIT is required"},
      {"bad jobs", top + "data = \"pit.csv\"\n" + est, {"fit", "f.toml", "--jobs", "0"}, "--jobs"},
      // A bound a case file refuses whatever the other inputs; a start that
      // cannot run.
      {"refused bound", top + "data = \"pit.csv\"\n[estimate]\nshapeN = { initial = 5, min = 2, max = 10 }\n",
       {"fit", "f.toml"}, "f.toml:4:31: key 'shapeN.min': must not be 2"},
      {"refused start", top + "data = \"pit.csv\"\n[estimate]\nthetaRes = { initial = 0.1, min = 0.01, max = 0.2 }\n",
       {"fit", "f.toml"},
       "f.toml:3:1: key 'estimate': the fit would start from inputs that are refused: thetaInitial: must be above "
       "thetaRes (0.1)"},
      {"refused base", "base = { spacingZ = 0 }\ndata = \"pit.csv\"\n" + est, {"fit", "f.toml"},
       "f.toml:3:1: key 'estimate': the fit would start from inputs that are refused: spacingZ: must be above 0"},
      {"refused base file", "base = \"bad.toml\"\ndata = \"pit.csv\"\n" + est, {"fit", "f.toml"},
       "bad.toml:1:11: key 'condSat': must be above 0"},
      // Keys and headers past the depth the TOML parser survives.
      {"deep key", top + "data = \"pit.csv\"\n" + est + deep + " = 1\n", {"fit", "f.toml"},
       "f.toml:5:1: a dotted key or table header of more than 64 parts"},
      {"deep header", top + "data = \"pit.csv\"\n" + est + "[" + deep + "]\n", {"fit", "f.toml"},
       "f.toml:5:2: a dotted key or table header of more than 64 parts"},
      {"deep key in the base file", "base = \"deep.toml\"\ndata = \"pit.csv\"\n" + est, {"fit", "f.toml"},
       "deep.toml:1:1: a dotted key or table header of more than 64 parts"},
      {"a key at the depth", top + "data = \"pit.csv\"\n" + est + limit + " = 1\n", {"fit", "f.toml"},
       "f.toml:5:1: key 'a': not an input a fit can estimate"},
  };
  for (const Case& c : cases) {
    // Without this, a case that has no fit text would find the file of the case before it.
    fs::remove(dir / "f.toml");
    if (!c.fit.empty()) writeFile(dir / "f.toml", c.fit);
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "f")) << c.what;
  }
}

TEST_F(FitCommand, QuietWritesOnlyWarningsAndErrors) {
  measureWithRun(kCase);
  writeFile(dir / "pit.toml", std::string(kFit) + "\n");
  // The single iteration is set in front of kFit, at the top level. It makes the fit end
  // unconverged, so there is a verdict that the quiet flags must let through.
  writeFile(dir / "q.toml", std::string("maxIterations = 1\n") + kFit);
  for (const char* flag : {"--quiet", "-q"}) {
    // The folder name contains the flag, giving quiet--quiet and quiet-q, so neither run finds the
    // other's outputs.
    const Ran r = run({"fit", "q.toml", flag, "--out", std::string("quiet") + flag});
    // One iteration ends by no tolerance: not converged, status 1.
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(contains(r.err, "iteration 0")) << r.err;
    EXPECT_FALSE(contains(r.err, "cost")) << r.err;
    EXPECT_FALSE(contains(r.err, "outputs in")) << r.err;
    EXPECT_FALSE(contains(r.err, "condSat ")) << r.err;
    // The verdict of a fit stopped after one iteration stays.
    EXPECT_TRUE(contains(r.err, "not converged: the best start did not end by a tolerance")) << r.err;
    EXPECT_FALSE(contains(r.err, "rmse")) << r.err;
    EXPECT_TRUE(fs::exists(dir / (std::string("quiet") + flag) / "fit.json"));
  }
  // The control: the same fit without a flag does print these lines, so their absence above is due
  // to the flag.
  const Ran loud = run({"fit", "q.toml", "--out", "loud"});
  ASSERT_EQ(loud.status, 1) << loud.err;
  EXPECT_TRUE(contains(loud.err, "iteration 0: cost")) << loud.err;
  EXPECT_TRUE(contains(loud.err, "outputs in loud")) << loud.err;
}

TEST_F(FitCommand, AnOutputFolderThatCannotBeMadeIsStatusOne) {
  measureWithRun(kCase);
  writeFile(dir / "pit.toml", kFit);
  writeFile(dir / "plain", "a file, not a folder\n");
  // The parent of the folder is a regular file, so the folder cannot be created: status 1. A path
  // that is itself a regular file gives status 2 instead, as a later test checks.
  const Ran r = run({"fit", "pit.toml", "--out", "plain/out"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "cannot make the folder plain/out")) << r.err;
}

TEST_F(FitCommand, CtrlCWritesTheBestPointSoFarWithStatus130AndAProgressBar) {
  measureWithRun(kCase);
  writeFile(dir / "pit.toml", kFit);
  // The interrupt is sent once "iteration 0/" appears, when the fit is under way. That is the form
  // of the progress on a terminal; without one the lines read "iteration 0: cost".
  const Ran r = run({"fit", "pit.toml", "--out", "stopped", "--jobs", "2"}, "iteration 0/", true);
  // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(contains(r.err, "[")) << r.err;
  // The carriage return takes the bar back to the start of its line, so that it is redrawn in
  // place.
  EXPECT_TRUE(contains(r.err, "\r")) << r.err;
  EXPECT_TRUE(contains(r.err, "interrupted; the best point so far is written to stopped")) << r.err;
  const nlohmann::json j = nlohmann::json::parse(readFile(dir / "stopped" / "fit.json"));
  EXPECT_TRUE(contains(j["termination"].get<std::string>(), "interrupted")) << j;
  EXPECT_EQ(j["parameters"].size(), 3u);
  EXPECT_TRUE(fs::exists(dir / "stopped" / "fitted.toml"));
  EXPECT_TRUE(fs::exists(dir / "stopped" / "fit.png"));
  // A header and 8 rows: every start has its row, even though the fit was cut short.
  EXPECT_EQ(csvRows(readFile(dir / "stopped" / "fit_starts.csv")).size(), 9u);
}

// A straight line through the origin with a tenth of its readings doubled:
// no soil's curve bends so. Every output is written, and the fit says why
// it has not converged.
TEST_F(FitCommand, ACurveNoSoilCanFollowIsStatusOneWithAReasonAndEveryOutput) {
  // Needed here for truth.toml, the base of the fit. The pit.csv it makes is replaced below.
  measureWithRun(kCase);
  std::string line = "elapsed_s,volume_m3\n";
  // The fifth reading is 5 * 1.9e-3 * 2 = 0.019, as much as the tenth, and the sixth drops back to
  // 0.0114. A cumulative inflow curve does not fall like that.
  for (int k = 1; k <= 10; ++k)
    line += std::to_string(30 * k) + "," + percola::casefile::realText(k * 1.9e-3 * (k == 5 ? 2 : 1)) + "\n";
  writeFile(dir / "pit.csv", line);
  writeFile(dir / "pit.toml", kFit);
  const Ran r = run({"fit", "pit.toml", "--jobs", "4"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "percola fit: not converged: ")) << r.err;
  EXPECT_TRUE(contains(r.err, "percola fit: try ")) << r.err;
  for (const char* name : {"fit.json", "fit.csv", "fit_starts.csv", "fitted.toml", "fit.png"})
    EXPECT_TRUE(fs::exists(dir / "pit" / name)) << name;
  const nlohmann::json j = nlohmann::json::parse(readFile(dir / "pit" / "fit.json"));
  EXPECT_EQ(j["converged"], false);
  ASSERT_TRUE(j["reason"].is_string()) << j;
  EXPECT_FALSE(j["reason"].get<std::string>().empty());
  // The user reads the same reason on the terminal as a script finds in fit.json.
  EXPECT_TRUE(contains(r.err, j["reason"].get<std::string>())) << r.err;
  // Far above the 1e-3 that a recovered curve stays under, so the poor match itself is visible in
  // the output.
  EXPECT_GT(j["relativeRmse"].get<double>(), 0.05);
  EXPECT_EQ(j["starts"], 8);
  EXPECT_EQ(csvRows(readFile(dir / "pit" / "fit_starts.csv")).size(), 9u);
}

TEST_F(FitCommand, TheSameSeedGivesTheSameStartsAtAnyJobsAndOneStartIsOneRow) {
  measureWithRun(kCase);
  // Put in front because kFit ends inside the [estimate] table.
  const std::string fit = std::string("starts = 4\n") + kFit;
  writeFile(dir / "pit.toml", fit);
  const Ran one = run({"fit", "pit.toml", "--jobs", "1", "--out", "one"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(contains(one.err, "start 1: iteration 0: cost ")) << one.err;
  EXPECT_TRUE(contains(one.err, "start 4: iteration 0: cost ")) << one.err;
  const Ran three = run({"fit", "pit.toml", "--jobs", "3", "--out", "three"});
  ASSERT_EQ(three.status, 0) << three.err;
  const std::string starts = readFile(dir / "one" / "fit_starts.csv");
  // The files are compared as text, so neither the numbers nor the order of the rows may depend on
  // which job finishes first.
  EXPECT_EQ(readFile(dir / "three" / "fit_starts.csv"), starts);
  const auto rows = csvRows(starts);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"start", "initial_condSat", "initial_headScale", "initial_shapeN",
                                               "final_condSat", "final_headScale", "final_shapeN", "cost", "rmse",
                                               "iterations", "termination"}));
  // Row 1 is the first start, which begins at the initial values of the fit file.
  EXPECT_EQ(rows[1][1], "5.554e-06");
  EXPECT_EQ(nlohmann::json::parse(readFile(dir / "one" / "fit.json"))["starts"], 4);

  writeFile(dir / "pit.toml", "seed = 2\n" + fit);
  const Ran other = run({"fit", "pit.toml", "--jobs", "3", "--out", "other"});
  ASSERT_EQ(other.status, 0) << other.err;
  const auto otherRows = csvRows(readFile(dir / "other" / "fit_starts.csv"));
  ASSERT_EQ(otherRows.size(), 5u);
  EXPECT_EQ(otherRows[1], rows[1]);  // start 1 is the initial point whatever the seed
  // Start 2 is drawn from the seed, so its first condSat must change with it.
  EXPECT_NE(otherRows[2][1], rows[2][1]);

  writeFile(dir / "pit.toml", std::string("starts = 1\n") + kFit);
  const Ran single = run({"fit", "pit.toml", "--out", "single"});
  ASSERT_EQ(single.status, 0) << single.err;
  const auto singleRows = csvRows(readFile(dir / "single" / "fit_starts.csv"));
  ASSERT_EQ(singleRows.size(), 2u);
  // The row equals that of the first start among four, so a start's result does not depend on how
  // many others run beside it.
  EXPECT_EQ(singleRows[1], rows[1]);
  EXPECT_FALSE(contains(single.err, "start 2:")) << single.err;
}

// The curve was made with shapeN = 4.1738, and the upper bound is lowered to 3.8. The best fit
// within the bounds therefore lies on the bound, and such a fit does not count as converged.
TEST_F(FitCommand, AnEstimateAtABoundIsStatusOneAndHasNoStandardError) {
  measureWithRun(kCase);
  std::string fit = kFit;
  const std::string from = "shapeN = { initial = 5.21725, min = 2.2, max = 10 }";
  // from must match its line in kFit character for character. If find does not see it, replace
  // throws std::out_of_range. The initial value drops to 3 because 5.21725 would lie outside the
  // new bounds.
  fit.replace(fit.find(from), from.size(), "shapeN = { initial = 3, min = 2.2, max = 3.8 }");
  writeFile(dir / "pit.toml", "starts = 3\n" + fit);
  const Ran r = run({"fit", "pit.toml", "--jobs", "4"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "shapeN       3.8 (at bound)")) << r.err;
  EXPECT_TRUE(contains(r.err, "wider bounds for shapeN")) << r.err;
  const nlohmann::json j = nlohmann::json::parse(readFile(dir / "pit" / "fit.json"));
  EXPECT_EQ(j["atBound"], nlohmann::json({"shapeN"}));
  // The key stays in the file with the value null, so a reader can tell "no standard error" from a
  // missing entry.
  EXPECT_TRUE(j["parameters"]["shapeN"]["stdError"].is_null()) << j;
  EXPECT_EQ(j["converged"], false);
}

// One rule for every batch command: an output folder that cannot be a
// folder (a regular file there) is input that cannot be used, status 2,
// and the file is left as it is.
TEST_F(FitCommand, AnOutputFolderThatIsAFileIsStatus2ForEveryCommand) {
  measureWithRun(kCase);
  writeFile(dir / "pit.toml", kFit);
  writeFile(dir / "s.toml", "base = \"truth.toml\"\n[vary.pondDepth]\nvalues = [10, 20]\n");
  writeFile(dir / "file", "mine");
  // All three commands are pointed at the same regular file. Each needs valid input of its own, or
  // status 2 could come from something other than the folder.
  const std::vector<std::vector<std::string>> commands = {
      {"fit", "pit.toml", "--out", "file"},
      {"run", "truth.toml", "--out", "file", "-q"},
      {"sweep", "s.toml", "--out", "file", "--quiet"},
  };
  for (const auto& args : commands) {
    const Ran r = run(args);
    EXPECT_EQ(r.status, 2) << args[0] << ": " << r.err;
    EXPECT_TRUE(contains(r.err, "file")) << args[0] << ": " << r.err;
    EXPECT_TRUE(contains(r.err, "not a folder")) << args[0] << ": " << r.err;
    // Checked after each command, so a failure names the one that changed the file.
    EXPECT_EQ(readFile(dir / "file"), "mine") << args[0];
  }
}

TEST_F(FitCommand, OutputsAreWrittenAsOneSetAndALinkIsRefused) {
  measureWithRun(kCase);
  writeFile(dir / "pit.toml", kFit);
  writeFile(dir / "victim", "precious");
  // One round per output name, with a link in that place only. Whichever file is blocked, the
  // others must stay unwritten too.
  for (const char* name : {"fit.json", "fit.csv", "fitted.toml", "fit.png"}) {
    // Clears the link of the round before. remove_all deletes a link itself and does not follow
    // it, so victim survives.
    fs::remove_all(dir / "pit");
    fs::create_directory(dir / "pit");
    fs::create_symlink(dir / "victim", dir / "pit" / name);
    const Ran r = run({"fit", "pit.toml", "--jobs", "2"});
    EXPECT_EQ(r.status, 1) << name << ": " << r.err;
    EXPECT_TRUE(contains(r.err, "percola fit: cannot write pit/" + std::string(name) + ": it is a symbolic link; left as it is"))
        << name << ": " << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "pit" / name)) << name;
    EXPECT_EQ(readFile(dir / "victim"), "precious") << name;
    // Nothing of the set went into place.
    for (const char* other : {"fit.json", "fit.csv", "fitted.toml", "fit.png"}) {
      // exists follows links and victim is there, so the linked name would count as present.
      if (std::string(other) == name) continue;
      EXPECT_FALSE(fs::exists(dir / "pit" / other)) << name << ": " << other;
    }
  }
  // A set without its fit.json is said to be incomplete, and replaced.
  fs::remove_all(dir / "pit");
  fs::create_directory(dir / "pit");
  // A plot without fit.json stands for a set that was never completed. The fit must warn, go on
  // and replace the plot.
  writeFile(dir / "pit" / "fit.png", "an old plot");
  const Ran r = run({"fit", "pit.toml", "--jobs", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "percola fit: warning: pit holds the outputs of an incomplete fit (no fit.json); they are replaced"))
      << r.err;
  EXPECT_TRUE(fs::exists(dir / "pit" / "fit.json"));
  EXPECT_NE(readFile(dir / "pit" / "fit.png"), "an old plot");
}

TEST_F(FitCommand, AFitIntoAFolderInUseIsRefusedAtOnce) {
  measureWithRun(kCase);
  writeFile(dir / "pit.toml", kFit);
  // 852 minutes of simulated time, the first 500 in steps of 1 s, keep this run busy while the fit
  // is tried.
  writeFile(dir / "long.toml", "periodStep = [1, 115, 120, 135]\nperiodMinutes = [500, 49, 108, 195]\n");
  // The run writes to pit, the folder the fit takes by default from the name pit.toml, so the two
  // collide.
  percola_test::Started first = percola_test::startProgram(PERCOLA_BIN, dir, {"run", "long.toml", "--out", "pit", "--no-plots", "-q"});
  bool held = false;
  // Waits up to 500 * 10 ms = 5 s for the lock. Starting the fit earlier could let it take the
  // folder first.
  for (int k = 0; k < 500 && !held; ++k) {
    // The lock must begin with the process number and a space. The space keeps a number such as
    // 123 from matching 1234.
    held = readFile(dir / "pit" / ".pcport-lock").rfind(std::to_string(first.pid) + " ", 0) == 0;
    if (!held) usleep(10000);
  }
  ASSERT_TRUE(held);
  const Ran r = run({"fit", "pit.toml"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The whole of standard error is compared, so the refusal must come before any line of progress.
  EXPECT_EQ(r.err, "percola fit: pit is in use by process " + std::to_string(first.pid) + "\n");
  // The run must have ended before TearDown removes the folder it writes to.
  kill(first.pid, SIGINT);
  percola_test::finishProgram(first);
  EXPECT_FALSE(fs::exists(dir / "pit" / "fit.json"));
}

}  // namespace
