// Input checks (status 2 in `percola run` naming the key), output times and
// the grid's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "percola/conservative/conservative.h"

namespace cv = percola::conservative;

namespace {

// Applies a change to the default inputs and returns the key that checkInputs names, or "" when it
// accepts them. An error without a place fails the test and returns "?", which is no key, so the
// place is not read while empty.
std::string keyOf(const std::function<void(cv::Inputs&)>& change) {
  cv::Inputs in;
  change(in);
  const pc::Result<void> r = cv::checkInputs(in);
  if (r) return "";
  // The error is an input error at the key, its message that place's text.
  EXPECT_TRUE(r.error().place.has_value());
  if (!r.error().place) return "?";
  EXPECT_EQ(r.error().message, pc::placeText(*r.error().place));
  EXPECT_EQ(pc::keyedText(r.error()), r.error().place->key + ": " + r.error().place->reason);
  return r.error().place->key;
}

}  // namespace

// The tests below change the defaults through keyOf, so a refusal there can be laid to the change
// only if the defaults pass.
TEST(ConservativeInputs, DefaultsRun) { EXPECT_TRUE(cv::checkInputs(cv::Inputs{}).ok()); }

TEST(ConservativeInputs, RangesNameTheKey) {
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.domainWidth = 0; }), "domainWidth");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.domainDepth = -1; }), "domainDepth");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.cellSize = 0; }), "cellSize");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.pitWidth = 0; }), "pitWidth");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.thickness = 0; }), "thickness");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.endTime = 0; }), "endTime");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.outputInterval = 0; }), "outputInterval");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.fieldsInterval = -1; }), "fieldsInterval");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.maxTimeStep = 0; }), "maxTimeStep");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.minTimeStep = 400; }), "minTimeStep");
  // Both ends, 0 and 1, are themselves refused.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.tolerance = 1; }), "tolerance");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.tolerance = 0; }), "tolerance");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.maxIterations = 0; }), "maxIterations");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.specificStorage = -1e-6; }), "specificStorage");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.initialHead = 0.0; }), "initialHead");
  // One start too dry and one too wet for the default soil.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.thetaInitial = 0.05; }), "thetaInitial");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.thetaInitial = 0.5; }), "thetaInitial");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.thetaSat = 1.1; }), "thetaSat");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.thetaRes = -0.01; }), "thetaRes");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.condSat = 0; }), "condSat");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.pondDepth = -1; }), "pondDepth");
  // Ponds are in centimetres and the pit in metres: 31 cm does not fit the default pit of 0.30 m.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.pondDepth = 31; }), "pondDepth");
  // Wider than the default domain of 0.40 m.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.pitWidth = 0.5; }), "pitWidth");
  // Equal to the domain's depth, which would leave no soil under the pit, so equality is refused
  // too.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.pitDepth = 1.0; }), "pitDepth");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.airEntryHead = 0.1; }), "airEntryHead");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.pitDepth = 0; in.pondDepth = 50; }), "");  // a pond on the surface
}

TEST(ConservativeInputs, ModelRanges) {
  // Van Genuchten's m is 1 - 2/n for Burdine and 1 - 1/n for Mualem, and is 0 at n = 2 and n = 1.
  // The bound itself is therefore refused, and 1.5 is valid for Mualem only.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.shapeN = 2.0; }), "shapeN");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.model = cv::SoilModel::Mualem; in.soil.shapeN = 1.5; }), "");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.model = cv::SoilModel::Mualem; in.soil.shapeN = 1.0; }), "shapeN");
  // Gardner needs its own parameter: the default is refused until gardnerAlpha is set.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.model = cv::SoilModel::Gardner; }), "gardnerAlpha");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.soil.model = cv::SoilModel::Gardner; in.soil.gardnerAlpha = 2; }), "");
}

// A start so dry that the specific-storage term Ss theta/thetaSat h would
// outweigh the soil's own water (a clay near its residual water content
// starts at about -1e11 m): refused, unless specificStorage is 0.
TEST(ConservativeInputs, AStartTooDryForTheSpecificStorageTerm) {
  auto clay = [](cv::Inputs& in) {
    in.soil.model = cv::SoilModel::Mualem;
    in.soil.thetaRes = 0.068;
    in.soil.thetaSat = 0.38;
    in.soil.headScale = -1 / 0.8;
    in.soil.shapeN = 1.09;
    in.soil.condSat = 0.048 / 86400;
  };
  struct Case {
    const char* what;
    std::function<void(cv::Inputs&)> start;
    const char* key;
  };
  // The cases lie on both sides of the limit. For theta = 0.3 the effective saturation is (0.3 -
  // 0.068) / 0.312 = 0.744, which gives about -33 m and passes; 0.2 gives 0.423 and about -2e4 m,
  // which does not. The key named is the one that set the start, thetaInitial or initialHead.
  const Case cases[] = {
      {"theta near residual", [](cv::Inputs& in) { in.thetaInitial = 0.1; }, "thetaInitial"},
      {"the same without specific storage", [](cv::Inputs& in) { in.thetaInitial = 0.1; in.specificStorage = 0; }, ""},
      {"a head of -1e5 m", [](cv::Inputs& in) { in.initialHead = -1e5; }, "initialHead"},
      {"a head of -3 m", [](cv::Inputs& in) { in.initialHead = -3.0; }, ""},
      {"theta at 0.2 (about -2e4 m)", [](cv::Inputs& in) { in.thetaInitial = 0.2; }, "thetaInitial"},
      {"theta at 0.3 (about -33 m)", [](cv::Inputs& in) { in.thetaInitial = 0.3; }, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyOf([&](cv::Inputs& in) {
                clay(in);
                c.start(in);
              }),
              c.key)
        << c.what;
  }
  cv::Inputs in;
  clay(in);
  in.thetaInitial = 0.1;
  const pc::Result<void> r = cv::checkInputs(in);
  ASSERT_FALSE(r.ok());
  ASSERT_TRUE(r.error().place.has_value());
  EXPECT_EQ(r.error().place->key, "thetaInitial");
  // The reason must tell the user the setting that lets such a start run.
  EXPECT_NE(r.error().place->reason.find("specificStorage = 0"), std::string::npos) << r.error().message;
}

TEST(ConservativeInputs, CellsMustDivide) {
  // 0.40 / 0.03 is 13.3 cells.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.cellSize = 0.03; }), "cellSize");
  // 0.305 / 0.01 is 30.5 cells. The error names cellSize although pitDepth was changed.
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.pitDepth = 0.305; }), "cellSize");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.cellSize = 0.005; }), "");
  EXPECT_EQ(keyOf([](cv::Inputs& in) { in.cellSize = 0.02; }), "");
}

TEST(ConservativeInputs, IntervalTimes) {
  EXPECT_EQ(cv::intervalTimes(300, 900), (std::vector<double>{0, 300, 600, 900}));
  // 1000 is no multiple of 300, so the end time is added after 900 as a shorter last interval.
  EXPECT_EQ(cv::intervalTimes(300, 1000), (std::vector<double>{0, 300, 600, 900, 1000}));
  // The multiples 0 to 21600 are seven times, and the end at 21875 makes eight.
  EXPECT_EQ(cv::intervalTimes(3600, 21875).size(), 8u);
}

TEST(ConservativeInputs, GridGeometry) {
  cv::Inputs in;
  cv::Grid g = cv::makeGrid(in);
  EXPECT_EQ(g.columns, 40);
  EXPECT_EQ(g.rows, 100);
  // Cells are numbered row by row from the top, as row * 40 + column. The pit, marked 0, takes
  // columns 0 to 19 and rows 0 to 29, so the next three checks are its last corner cell, the soil
  // below it and the soil beside it.
  EXPECT_EQ(g.soil[0], 0);
  EXPECT_EQ(g.soil[29 * 40 + 19], 0);
  EXPECT_EQ(g.soil[30 * 40 + 19], 1);
  EXPECT_EQ(g.soil[29 * 40 + 20], 1);
  EXPECT_DOUBLE_EQ(g.cellVolume[30 * 40], 0.01 * 0.01 * 0.01);
  in.geometry = cv::Geometry::Axisymmetric;
  g = cv::makeGrid(in);
  double total = 0;
  for (double v : g.cellVolume) total += v;
  const double pi = 3.14159265358979323846;
  // A cylinder of radius 0.4 m and depth 1 m less a pit of radius 0.2 m and depth 0.3 m, about
  // 0.465 m3. The sum runs over the whole array, so pit cells must add nothing to it.
  EXPECT_NEAR(total, pi * (0.16 * 1.0 - 0.04 * 0.3), 1e-12);
}
