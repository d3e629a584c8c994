// Water content from the heads, the wetting front and the summary's keys,
// on small records made here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <nlohmann/json.hpp>

#include "percola/results/fields.h"
#include "percola/results/tables.h"

namespace res = percola::results;

namespace {

res::RunRecord dryRecord() {
  res::RunRecord r;
  r.headInitial = -2.0;
  for (double& h : r.lastHead.cells) h = r.headInitial;
  r.states.push_back({0, 0, r.lastHead});
  return r;
}

}  // namespace

TEST(WaterContent, RetentionCurveAndSaturation) {
  const percola::SolverInputs in;
  EXPECT_EQ(res::waterContentAt(in, 0.0), in.thetaSat);
  EXPECT_EQ(res::waterContentAt(in, 0.3), in.thetaSat);
  // The solver's own value at the same head, from its initial state.
  percola::Solver s;
  s.inputs = in;
  percola::prepareSolver(s);
  EXPECT_NEAR(res::waterContentAt(in, s.headInitial), in.thetaInitial, 1e-12);
  EXPECT_NEAR(res::waterContentAt(in, -0.1), percola::waterContent(s, -0.1), 1e-12);
  // A positive scale head gives no real power: no value, not a notice.
  percola::SolverInputs odd;
  odd.headScale = 0.3;
  EXPECT_TRUE(std::isnan(res::waterContentAt(odd, -0.1)));
}

TEST(WaterContent, PitAirIsAboveTheWater) {
  percola::SolverInputs in;
  in.pondDepth = 25;
  EXPECT_TRUE(res::isPitAir(in, 0, -30));
  EXPECT_TRUE(res::isPitAir(in, 19, -26));
  EXPECT_FALSE(res::isPitAir(in, 19, -25));
  EXPECT_FALSE(res::isPitAir(in, 20, -30));
  in.pondDepth = 0;
  EXPECT_TRUE(res::isPitAir(in, 5, -1));
  EXPECT_FALSE(res::isPitAir(in, 5, 0));
}

TEST(WettingFront, GrowsFromThePitOnly) {
  res::RunRecord r = dryRecord();
  res::FieldState& st = r.states[0];
  // Nothing wet yet.
  res::Front f = res::wettingFront(r, st);
  EXPECT_EQ(f.depth, 0.0);
  EXPECT_EQ(f.width, 0.0);
  EXPECT_FALSE(f.atEdge);
  // Below the pit's floor down to j 10, and out to i 25 beside the water.
  for (int i = 1; i <= 19; ++i)
    for (int j = 0; j <= 10; ++j) st.head(i, j) = -1.0;
  for (int i = 20; i <= 25; ++i) st.head(i, -3) = -1.9;  // risen by 5 %
  st.head(26, -3) = -1.99;                               // by 0.5 %: not wet
  // Wet soil not joined to the pit: the bottom rows and a far patch.
  for (int i = 1; i <= 39; ++i) st.head(i, 69) = 0.0;
  st.head(35, 30) = 0.0;
  f = res::wettingFront(r, st);
  EXPECT_DOUBLE_EQ(f.depth, 40 * 0.01);
  EXPECT_DOUBLE_EQ(f.width, 25 * 0.01);
  EXPECT_FALSE(f.atEdge);
  // Joined to the bottom rows: the front is at the edge.
  for (int j = 11; j <= 68; ++j) st.head(5, j) = -1.0;
  f = res::wettingFront(r, st);
  EXPECT_DOUBLE_EQ(f.depth, 99 * 0.01);
  EXPECT_TRUE(f.atEdge);
  // No water in the pit: nothing grows from it.
  r.inputs.pondDepth = 0;
  for (int i = 1; i <= 19; ++i) st.head(i, 0) = r.headInitial;
  f = res::wettingFront(r, st);
  EXPECT_EQ(f.width, 0.0);
}

TEST(Summary, KeysStabilityAndWarnings) {
  res::RunRecord r = dryRecord();
  r.totalSteps = 3;
  r.periodSteps = {1, 1, 1, 0};
  r.steps = {{1, 60, 60, 1e-6, 0.2}, {2, 60, 120, 2e-6, 0.7}, {3, 60, 180, 0.1 + 0.2, 0.9}};
  r.dataErrors = {0, 2, 2};
  r.failure = percola::RunFailure{205, "Floating point overflow in exp", 4};
  r.warnings = {"from the case"};
  EXPECT_EQ(res::firstUnstableStep(r), 2);
  const std::vector<std::string> w = res::resultWarnings(r);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "2 of 3 steps have a diffusion number above 0.5 (the first at step 2, the largest 0.9 at step 3): "
                  "the explicit scheme is not stable there and the results are not converged");

  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(res::summaryJson(r));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"scheme", "inputs", "periodSteps", "totalSteps", "stepsRun", "finalVolume",
                                            "dataErrors", "runtimeError", "interrupted", "warnings", "front",
                                            "firstUnstableStep", "unstableSteps", "maxDiffusionNumber",
                                            "wallSeconds"}));
  EXPECT_EQ(j["scheme"], "faithful");
  EXPECT_EQ(j["inputs"].size(), 15u);
  EXPECT_EQ(j["inputs"]["pondDepth"], 25);
  EXPECT_EQ(j["stepsRun"], 3);
  EXPECT_EQ(j["finalVolume"].get<double>(), 0.1 + 0.2);
  EXPECT_EQ(j["dataErrors"], nlohmann::json::parse("[0, 2, 2]"));
  EXPECT_EQ(j["runtimeError"]["message"], "Floating point overflow in exp");
  EXPECT_EQ(j["runtimeError"]["step"], 4);
  EXPECT_EQ(j["firstUnstableStep"], 2);
  EXPECT_EQ(j["unstableSteps"], 2);
  EXPECT_EQ(j["maxDiffusionNumber"].get<double>(), 0.9);
  EXPECT_EQ(j["front"][0]["step"], 0);

  const std::string csv = res::volumesCsv(r);
  EXPECT_EQ(csv,
            "step,time_step_s,elapsed_s,volume_m3,max_diffusion_number\n"
            "1,60,60,1e-06,0.2\n2,60,120,2e-06,0.7\n3,60,180,0.30000000000000004,0.9\n");

  r.steps.resize(1);
  r.failure.reset();
  const nlohmann::json stable = nlohmann::json::parse(res::summaryJson(r));
  EXPECT_TRUE(stable["firstUnstableStep"].is_null());
  EXPECT_EQ(stable["unstableSteps"], 0);
  EXPECT_EQ(stable["maxDiffusionNumber"].get<double>(), 0.2);
  EXPECT_TRUE(res::resultWarnings(r).empty());
  // The largest number need not be the last step's, nor the first unstable one's.
  r.steps = {{1, 60, 60, 0, 0.6}, {2, 60, 120, 0, 3.5}, {3, 60, 180, 0, 0.4}, {4, 60, 240, 0, 0.51}};
  EXPECT_EQ(res::resultWarnings(r).at(0),
            "3 of 4 steps have a diffusion number above 0.5 (the first at step 1, the largest 3.5 at step 2): the "
            "explicit scheme is not stable there and the results are not converged");
  r.steps.clear();
  const nlohmann::json none = nlohmann::json::parse(res::summaryJson(r));
  EXPECT_EQ(none["unstableSteps"], 0);
  EXPECT_TRUE(none["maxDiffusionNumber"].is_null());
  EXPECT_TRUE(stable["runtimeError"].is_null());
}

// A fields file that cannot be made says so in its message alone: nothing
// of HDF5's own reaches standard error, in the calling thread or another.
TEST(FieldsFile, AFailureIsItsMessageAloneOnStandardError) {
  const res::RunRecord r = dryRecord();
  for (const bool inThread : {false, true}) {
    testing::internal::CaptureStderr();
    pc::Result<void> written;
    auto write = [&] { written = res::writeFieldsFile("/nonexistent-folder-of-the-test/fields.nc", r); };
    if (inThread) {
      std::thread t(write);
      t.join();
    } else {
      write();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << (inThread ? "thread: " : "") << err.substr(0, 2000);
    ASSERT_FALSE(written.ok());
    const std::string& error = written.error().message;
    EXPECT_EQ(error.rfind("cannot write /nonexistent-folder-of-the-test/fields.nc: ", 0), 0u) << error;
  }
}
