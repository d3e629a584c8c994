/*
 * Draws sweep tables to PNG files and checks the files, the axis labels and the errors. The tables
 * are mostly made up in memory by a small generator, so no solver runs here. Labels are checked
 * against fixed texts, and the units behind them against the comments of a generated case file, so
 * the two cannot drift apart.
 */
#include "percola/sweep/plot.h"

#include <gtest/gtest.h>

#include "percola/case/case.h"
#include "sweep_fixture.h"

namespace percola::sweeps {
namespace {

using testing::readFile;
using testing::TempFolder;

struct PlotCase {
  const char* what;
  std::string table;
};

// A table of n inputs whose final volume is a smooth function of them.
std::string table(int inputs, int runs, bool grid) {
  std::string text = "run";
  for (int a = 0; a < inputs; ++a) text += ",in" + std::to_string(a);
  text += ",status,data_errors,final_volume_m3,volume_at_600s,first_unstable_step\n";
  for (int r = 1; r <= runs; ++r) {
    text += std::to_string(r);
    double v = 0;
    // On the grid, run 7 has (7 - 1) / 5 = 1 and (7 - 1) % 5 = 1, so both inputs are 2e-6. The
    // integer division is what makes the first input stay the same for five runs.
    for (int a = 0; a < inputs; ++a) {
      // A grid of 5 x (runs / 5) for two inputs, else scattered values.
      const double x = grid ? (a == 0 ? (r - 1) / 5 : (r - 1) % 5) * 1e-6 + 1e-6 : 1e-6 * ((r * (a + 3)) % 17 + 1);
      // std::to_string writes six decimals, so inputs are whole multiples of 1e-6; anything finer
      // would be lost in the text.
      text += "," + std::to_string(x);
      v += x * (a + 1);
    }
    text += ",ok,0," + std::to_string(v * 100) + ",0.1,\n";
  }
  return text;
}

TEST(SweepPlot, PngForEveryShapeOfTable) {
  const PlotCase cases[] = {
      {"one input", table(1, 9, false)},
      {"two inputs on a grid", table(2, 20, true)},
      {"two inputs scattered", table(2, 20, false)},
      {"four inputs", table(4, 30, false)},
      {"one run", table(1, 1, false)},
      {"no run finished a step",
       "run,in0,status,data_errors,final_volume_m3,first_unstable_step\n1,2,200,0,,\n2,3,200,0,,\n"},
  };
  // The last table has no final volume at all and must still give a picture.
  for (const PlotCase& c : cases) {
    TempFolder dir;
    const std::string png = (dir.path / "sweep.png").string();
    const pc::Result<void> drawn = plotSweep(c.table, png);
    EXPECT_TRUE(drawn.ok()) << c.what << ": " << drawn.error().message;
    const std::string bytes = readFile(png);
    EXPECT_GT(bytes.size(), 2000u) << c.what;
    // The full eight-byte PNG signature, whose line-break bytes would also show a file written in
    // text mode.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << c.what;
  }
}

TEST(SweepPlot, AxesCarryTheInputsUnits) {
  const std::pair<const char*, const char*> labels[] = {
      {"thetaInitial", "thetaInitial (m#u3#d/m#u3#d)"},
      {"condSat", "condSat (m/s)"},
      {"headScale", "headScale (m)"},
      {"spacingZ", "spacingZ (m)"},
      {"pondDepth", "pondDepth (cm)"},
      {"periodStep2", "periodStep2 (s)"},
      {"periodMinutes4", "periodMinutes4 (min)"},
      {"shapeN", "shapeN"},
      {"weightBesideDry", "weightBesideDry"},
  };
  for (const auto& [name, label] : labels) EXPECT_EQ(axisLabel(name), label) << name;
  // The units are those the case file's comments give.
  const std::string text = casefile::caseFileText(percola::SolverInputs{});
  for (const std::string& name : casefile::inputNames()) {
    // The leading line break and the " = " keep a name from matching inside a longer one.
    const size_t at = text.find("\n" + name + " = ");
    ASSERT_NE(at, std::string::npos) << name;
    // Takes the text from the nearest comment line above the input up to the input itself.
    const std::string comment = text.substr(text.rfind("\n# ", at), at - text.rfind("\n# ", at));
    const std::string_view unit = casefile::inputUnit(name);
    // Inputs without a unit have nothing to look for in their comment.
    if (!unit.empty()) {
      EXPECT_NE(comment.find("(" + std::string(unit) + ")"), std::string::npos) << name << comment;
    }
  }
}

TEST(SweepPlot, RefusesWhatIsNoSweepTable) {
  TempFolder dir;
  const auto png = dir.path / "sweep.png";
  const pc::Result<void> noTable = plotSweep("step,volume\n1,2\n", png.string());
  ASSERT_FALSE(noTable.ok());
  EXPECT_NE(noTable.error().message.find("not a sweep table"), std::string::npos) << noTable.error().message;
  // A refused table must not leave even an empty picture behind.
  EXPECT_FALSE(std::filesystem::exists(png));
  // A folder where the file should go: the writer's message, nothing left behind.
  std::filesystem::create_directory(png);
  const pc::Result<void> onFolder = plotSweep(table(1, 3, false), png.string());
  ASSERT_FALSE(onFolder.ok());
  EXPECT_NE(onFolder.error().message, "");
  // The one entry left is the folder made above, so no temporary file remains beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

}  // namespace
}  // namespace percola::sweeps
