// percola compare on the default case, end to end: compare.csv's columns,
// its faithful column against percola run's volumes.csv, its conservative
// columns against runs of the conservative scheme on the same problem
// through the model's entry, and compare.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "percola/case/number.h"
#include "percola/compare/compare.h"
#include "percola/model/model.h"
#include "tests/percola/support/program_run.h"

namespace fs = std::filesystem;
using namespace percola;
using percola_test::Ran;

namespace {

// Splits on every comma, with no quoting. The text after the last comma is pushed even when empty,
// so a row ending in a comma, such as "30,1e-06,0,0,0,", still gives six cells, the last one "".
// The check for six cells and the empty difference below rely on this.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
      cells.push_back(line.substr(from, comma - from));
    cells.push_back(line.substr(from));
    rows.push_back(cells);
  }
  return rows;
}

TEST(CompareDefaultCase, TheColumnsAreTheFaithfulRunAndTheConservativeRunsOnTheSameProblem) {
  // The process id keeps runs at the same time apart; remove_all clears what an earlier process
  // with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("percola_compare_slow_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Writes the pit.toml that both commands below read, so compare and run start from one case.
  ASSERT_EQ(percola_test::runProgram(PERCOLA_BIN, dir, {"case", "--scheme", "faithful", "pit.toml"}).status, 0);
  const Ran compared = percola_test::runProgram(PERCOLA_BIN, dir, {"compare", "pit.toml", "--out", "cmp"});
  ASSERT_EQ(compared.status, 0) << compared.err;
  const Ran ran = percola_test::runProgram(PERCOLA_BIN, dir, {"run", "pit.toml", "--out", "run", "--no-plots", "-q"});
  ASSERT_EQ(ran.status, 0) << ran.err;

  const auto rows = csvRows(percola_test::readFile(dir / "cmp" / "compare.csv"));
  const auto volumes = csvRows(percola_test::readFile(dir / "run" / "volumes.csv"));
  // At least two data rows, so times.back() below has an element to return.
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"elapsed_s", "faithful_m3", "storage_m3", "storage_fine_m3",
                                               "pit_inflow_fine_m3", "difference_pct"}));
  // One row per faithful step from step 1: its time and its volume as percola run writes them.
  ASSERT_EQ(volumes[0][2], "elapsed_s");
  ASSERT_EQ(volumes[0][3], "volume_m3");
  // Must hold before the loop, which indexes both tables with the same k.
  ASSERT_EQ(rows.size(), volumes.size());
  std::vector<double> times;
  for (size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 6u) << k;
    // Time and volume are compared as text, so the two commands must agree to the last digit.
    EXPECT_EQ(rows[k][0], volumes[k][2]) << k;
    EXPECT_EQ(rows[k][1], volumes[k][3]) << k;
    // The shortest text reads back to the same double, so the model below is asked for exactly the
    // times in the table.
    times.push_back(std::stod(rows[k][0]));
  }

  // The conservative scheme on the faithful problem, straight through the model's entry.
  conservative::Inputs base;
  base.soil.model = conservative::SoilModel::Burdine;
  base.pondDepth = 25;
  // The two runs differ only in cell size, and both end at the last faithful step.
  const conservative::Inputs coarseIn = compare::conservativeRunInputs(base, 0.01, times.back());
  const conservative::Inputs fineIn = compare::conservativeRunInputs(base, 0.005, times.back());
  const model::Result coarse = model::run(coarseIn, times);
  const model::Result fine = model::run(fineIn, times);
  ASSERT_FALSE(coarse.conservative.failure);
  ASSERT_FALSE(fine.conservative.failure);
  ASSERT_EQ(coarse.conservative.outputs.size(), times.size());
  ASSERT_EQ(fine.conservative.outputs.size(), times.size());
  for (size_t k = 1; k < rows.size(); ++k) {
    // Row 0 is the header, so row k belongs to output k - 1.
    const conservative::Output& c = coarse.conservative.outputs[k - 1];
    const conservative::Output& f = fine.conservative.outputs[k - 1];
    ASSERT_EQ(c.time, times[k - 1]);
    EXPECT_EQ(rows[k][2], casefile::realText(c.storageChange)) << k;
    EXPECT_EQ(rows[k][3], casefile::realText(f.storageChange)) << k;
    EXPECT_EQ(rows[k][4], casefile::realText(f.pitInflow)) << k;
    const double faithful = std::stod(rows[k][1]);
    // A zero fine storage change has no relative difference, so the cell stays empty instead of
    // holding a division by zero. Otherwise the expression keeps this order of operations, since
    // another order could round differently and change the text.
    if (f.storageChange == 0)
      EXPECT_EQ(rows[k][5], "") << k;
    else
      EXPECT_EQ(rows[k][5], casefile::realText(100 * (faithful - f.storageChange) / f.storageChange)) << k;
  }
  EXPECT_GT(fs::file_size(dir / "cmp" / "compare.png"), 10000u);
  fs::remove_all(dir);
}

}  // namespace
