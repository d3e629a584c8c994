// percola compare's parts: the problem it makes of a case of either scheme
// and what it refuses, the conservative runs' inputs, the rows and
// compare.csv; and the command's refusals as a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "percola/case/number.h"
#include "percola/compare/compare.h"
#include "tests/percola/support/program_run.h"

namespace fs = std::filesystem;
using namespace percola;
using percola_test::contains;
using percola_test::Ran;
using percola_test::writeFile;

namespace {

// Gives each test its own folder, named by process id and test name so that tests running side by
// side do not share files. read() saves the text there as pit.toml and passes its path to
// readProblem, so errors carry a real file and line.
struct CompareFolder : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("percola_compare_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  pc::Result<compare::Problem> read(const std::string& text) {
    writeFile(dir / "pit.toml", text);
    return compare::readProblem((dir / "pit.toml").string());
  }
};

// A case text, the key its refusal must name and a piece of the reason it must give.
struct Refused {
  const char* text;
  const char* key;
  const char* says;
};

TEST_F(CompareFolder, RefusesWhatTheFaithfulProblemCannotHold) {
  // The faithful problem is fixed: Burdine soil, a 0.01 m grid, a pit 30 cm deep and a pond in
  // whole centimetres. So a pond of 31 is refused even when the case's own pit is 0.5 m deep and
  // would hold it.
  const Refused cases[] = {
      {"scheme = \"conservative\"\nsoilModel = \"mualem\"\n", "soilModel", "Mualem"},
      {"scheme = \"conservative\"\nsoilModel = \"gardner\"\ngardnerAlpha = 2\n", "soilModel", "Gardner"},
      {"scheme = \"conservative\"\nairEntryHead = -0.02\n", "airEntryHead", "air-entry"},
      {"scheme = \"conservative\"\npondDepth = 12.5\n", "pondDepth", "whole number"},
      {"scheme = \"conservative\"\npitDepth = 0.5\npondDepth = 31\n", "pondDepth", "30"},
      {"spacingX = 0.02\n", "spacingX", "0.01"},
      {"spacingZ = 0.005\n", "spacingZ", "0.01"},
      {"pondDepth = 31\n", "pondDepth", "30"},
  };
  for (const Refused& c : cases) {
    const auto r = read(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    // value() throws when the error has no place, which fails the test instead of reading an empty
    // optional.
    const pc::Place& e = r.error().place.value();
    EXPECT_EQ(e.key, c.key) << c.text;
    // The place must also carry the key's line in the file.
    EXPECT_GT(e.line, 0) << c.text;
    EXPECT_TRUE(contains(e.reason, c.says)) << c.text << ": " << r.error().message;
  }
}

TEST_F(CompareFolder, AFaithfulCaseKeepsItsInputsAndGivesTheConservativeRunsTheSame) {
  const auto r = read("thetaInitial = 0.15\ncondSat = 4e-6\nshapeN = 3.5\npondDepth = 20\nweightBelowSide = 0.7\n"
                      "periodStep = [10, 20, 30, 40]\n");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const compare::Problem& p = r.value();
  EXPECT_EQ(p.faithful.periodStep[3], 40);
  EXPECT_EQ(p.faithful.pondDepth, 20);
  const conservative::Inputs& c = p.conservative;
  EXPECT_EQ(c.soil.model, conservative::SoilModel::Burdine);
  EXPECT_EQ(c.soil.condSat, 4e-6);
  EXPECT_EQ(c.soil.shapeN, 3.5);
  EXPECT_EQ(c.thetaInitial, 0.15);
  // The start is given as a water content, so no head may be set beside it.
  EXPECT_FALSE(c.initialHead);
  EXPECT_EQ(c.pondDepth, 20);
  EXPECT_EQ(c.weightBelowSide, 0.7);
}

TEST_F(CompareFolder, AConservativeCaseStartsTheFaithfulRunAtTheWaterContentOfItsHead) {
  const auto r = read("scheme = \"conservative\"\ninitialHead = -2.5\nshapeN = 3.2\npondDepth = 15\ncellSize = 0.02\n"
                      "pitDepth = 0.2\nendTime = 600\ntolerance = 1e-9\n");
  ASSERT_TRUE(r.ok()) << r.error().message;
  const compare::Problem& p = r.value();
  conservative::Soil soil;
  soil.shapeN = 3.2;
  // The case sets only shapeN among the soil keys, so a default soil with that one change must
  // give the same water content. Both schemes then have to hold it exactly, without a tolerance.
  const double theta = conservative::waterContent(soil, -2.5);
  // Guards the check itself: a head so low that the soil sat at its residual content would make
  // the equalities below say little.
  EXPECT_GT(theta, soil.thetaRes);
  EXPECT_EQ(p.faithful.thetaInitial, theta);
  EXPECT_EQ(p.conservative.thetaInitial, theta);
  EXPECT_EQ(p.faithful.shapeN, 3.2);
  EXPECT_EQ(p.faithful.pondDepth, 15);
  // endTime does not reach the faithful run: its periods stay at the solver's defaults.
  const percola::SolverInputs defaults;
  EXPECT_EQ(p.faithful.periodStep, defaults.periodStep);
  EXPECT_EQ(p.faithful.periodMinutes, defaults.periodMinutes);
  EXPECT_EQ(p.conservative.tolerance, 1e-9);  // the numerical keys stay
  // The grid and geometry keys (and the times) are ignored, each named.
  std::string all;
  // Joined into one text so that each key can be searched for in whichever warning names it. The
  // quotes around the keys keep a longer key from matching.
  for (const std::string& w : p.warnings) all += w + "\n";
  for (const char* key : {"'cellSize'", "'pitDepth'", "'endTime'"}) EXPECT_TRUE(contains(all, key)) << all;
  EXPECT_FALSE(contains(all, "'tolerance'")) << all;
}

TEST(CompareRuns, TheConservativeRunsSolveTheFaithfulProblem) {
  conservative::Inputs base;
  // Geometry, width and pit depth start at values the faithful problem does not have, so the
  // checks below show that they are overwritten, while the tolerance must come through unchanged.
  base.geometry = conservative::Geometry::Axisymmetric;
  base.domainWidth = 2;
  base.pitDepth = 0;
  base.tolerance = 1e-9;
  const conservative::Inputs in = compare::conservativeRunInputs(base, 0.005, 1234);
  EXPECT_EQ(in.bottom, conservative::Bottom::WaterTable);
  EXPECT_TRUE(in.zoneWeights);
  EXPECT_EQ(in.geometry, conservative::Geometry::Plane);
  EXPECT_EQ(in.thickness, 0.01);
  EXPECT_EQ(in.domainWidth, 0.40);
  EXPECT_EQ(in.domainDepth, 1.00);
  EXPECT_EQ(in.pitWidth, 0.20);
  EXPECT_EQ(in.pitDepth, 0.30);
  EXPECT_EQ(in.cellSize, 0.005);
  EXPECT_EQ(in.endTime, 1234);
  EXPECT_EQ(in.tolerance, 1e-9);
  // The result must also pass the model's own checks. At 0.005 m the domain is 80 by 200 cells and
  // the pit 40 by 60, all whole numbers.
  EXPECT_TRUE(conservative::checkInputs(in).ok());
}

// Sets only the fields these tests compare; the others keep their defaults.
conservative::Output at(double t, double storage, double pit) {
  conservative::Output o;
  o.time = t;
  o.storageChange = storage;
  o.pitInflow = pit;
  return o;
}

TEST(CompareRows, OneRowPerFaithfulStepAndNoDifferenceWhereTheStorageIsZero) {
  results::RunRecord f;
  // The third value of each step is its elapsed time and the fourth its volume. The last step is
  // 60 s long and ends at 120 s, so stepTimes must return the elapsed times and not the lengths.
  f.steps = {{1, 30, 30, 1e-6, 0}, {2, 30, 60, 3e-6, 0}, {3, 60, 120, 8e-6, 0}};
  EXPECT_EQ(compare::stepTimes(f), (std::vector<double>{30, 60, 120}));
  conservative::Result coarse, fine;
  coarse.outputs = {at(30, 0, 0), at(60, 2e-6, 1e-6), at(120, 7e-6, 5e-6)};
  fine.outputs = {at(30, 0, 0), at(60, 2.5e-6, 1.5e-6), at(120, 1e-5, 6e-6)};
  const auto compared = compare::compareRows(f, coarse, fine);
  ASSERT_TRUE(compared.ok()) << compared.error().message;
  const std::vector<compare::Row>& rows = compared.value();
  ASSERT_EQ(rows.size(), 3u);
  // The fine run has stored nothing at 30 s, so that row has no percentage.
  EXPECT_FALSE(rows[0].differencePct);
  ASSERT_TRUE(rows[2].differencePct);
  // The difference is relative to the fine storage: 8e-6 against 1e-5 is -20 %. In the 60 s row
  // 3e-6 against 2.5e-6 is +20 %.
  EXPECT_DOUBLE_EQ(*rows[2].differencePct, 100 * (8e-6 - 1e-5) / 1e-5);
  // The 30 s row ends in a comma: a missing difference is an empty cell, so each row keeps six
  // columns.
  EXPECT_EQ(compare::compareCsv(rows),
            "elapsed_s,faithful_m3,storage_m3,storage_fine_m3,pit_inflow_fine_m3,difference_pct\n"
            "30,1e-06,0,0,0,\n"
            "60,3e-06,2e-06,2.5e-06,1.5e-06," + casefile::realText(100 * (3e-6 - 2.5e-6) / 2.5e-6) + "\n"
            "120,8e-06,7e-06,1e-05,6e-06," + casefile::realText(100 * (8e-6 - 1e-5) / 1e-5) + "\n");

  fine.outputs.pop_back();  // a run short of the last time: no rows, and why
  const auto shortFine = compare::compareRows(f, coarse, fine);
  ASSERT_FALSE(shortFine.ok());
  EXPECT_EQ(shortFine.error().message, "the 0.005 m run has no output at 120 s");
  coarse.outputs.erase(coarse.outputs.begin() + 1);  // the coarse run's gap is found first, at its time
  const auto shortCoarse = compare::compareRows(f, coarse, fine);
  ASSERT_FALSE(shortCoarse.ok());
  EXPECT_EQ(shortCoarse.error().message, "the 0.01 m run has no output at 60 s");
  fine.outputs.erase(fine.outputs.begin() + 1);  // both without 60 s: the fine run is named
  EXPECT_EQ(compare::compareRows(f, coarse, fine).error().message, "the 0.005 m run has no output at 60 s");
  // With no faithful steps there is nothing to match, so the result is an empty table and not an
  // error, whatever outputs the runs hold.
  EXPECT_TRUE(compare::compareRows(results::RunRecord{}, coarse, fine).value().empty());
}

// As a program: a case compare cannot use is status 2, with the file, line
// and key, and nothing written.
TEST_F(CompareFolder, TheCommandRefusesWithStatusTwoAndWritesNothing) {
  const Refused cases[] = {
      {"scheme = \"conservative\"\nsoilModel = \"mualem\"\n", "soilModel", "Mualem"},
      {"spacingX = 0.02\n", "spacingX", "0.01"},
      {"scheme = \"conservative\"\npitDepth = 0.5\npondDepth = 40\n", "pondDepth", "30"},
  };
  for (const Refused& c : cases) {
    writeFile(dir / "pit.toml", c.text);
    const Ran r = percola_test::runProgram(PERCOLA_BIN, dir, {"compare", "pit.toml", "--out", "out"});
    EXPECT_EQ(r.status, 2) << c.text << r.err;
    EXPECT_TRUE(contains(r.err, "pit.toml:")) << r.err;
    // The key is expected in quotes, as the message prints it.
    EXPECT_TRUE(contains(r.err, std::string("'") + c.key + "'")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "compare.csv"));
  }
}

TEST_F(CompareFolder, TheCommandRefusesALinkAsAnOutput) {
  writeFile(dir / "pit.toml", "pondDepth = 5\nperiodStep = [30, 30, 30, 30]\nperiodMinutes = [1, 2, 3, 4]\n");
  fs::create_directories(dir / "out");
  writeFile(dir / "elsewhere.csv", "keep\n");
  // The output name is a link to a file outside the output folder. Writing through it would
  // replace "keep", so the command must stop at the link.
  fs::create_symlink(dir / "elsewhere.csv", dir / "out" / "compare.csv");
  const Ran r = percola_test::runProgram(PERCOLA_BIN, dir, {"compare", "pit.toml", "--out", "out", "-q"});
  // Status 1, not 2: the case itself is usable and only the output is refused.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "compare.csv")) << r.err;
  EXPECT_EQ(percola_test::readFile(dir / "elsewhere.csv"), "keep\n");
  // The refusal covers the whole output: the plot is not written either.
  EXPECT_FALSE(fs::exists(dir / "out" / "compare.png"));
}

TEST_F(CompareFolder, AShortCaseGivesOneRowPerStepAndThePlot) {
  writeFile(dir / "pit.toml", "pondDepth = 5\nperiodStep = [30, 30, 30, 30]\nperiodMinutes = [1, 2, 3, 4]\n");
  const Ran r = percola_test::runProgram(PERCOLA_BIN, dir, {"compare", "pit.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Without --out the results go to a folder named after the case file, without its extension.
  const std::string csv = percola_test::readFile(dir / "pit" / "compare.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "elapsed_s,faithful_m3,storage_m3,storage_fine_m3,pit_inflow_fine_m3,difference_pct");
  // Periods of 1, 2, 3 and 4 minutes in steps of 30 s: 20 steps, to 600 s.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 20);
  // The leading line break ties the match to the first cell of a row, so 30 inside another number
  // does not count.
  EXPECT_TRUE(contains(csv, "\n30,")) << csv;
  EXPECT_TRUE(csv.ends_with("\n") && contains(csv, "\n600,")) << csv;
  EXPECT_GT(fs::file_size(dir / "pit" / "compare.png"), 1000u);
}

}  // namespace
