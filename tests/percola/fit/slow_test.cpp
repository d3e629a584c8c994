// The heavy fits, as users run them (default starts, every core): a curve
// of the faithful scheme fitted back from a start well away. The fit either
// finds the truth or says that it did not; it never ends with status 0 and
// a curve off the data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/percola/support/program_run.h"

namespace fs = std::filesystem;

namespace {

using percola_test::contains;
using percola_test::Ran;
using percola_test::readFile;
using percola_test::writeFile;

struct SlowFit : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PERCOLA_BIN)) << "the percola program is not built: " << PERCOLA_BIN;
    std::string t = (fs::temp_directory_path() / "percola_fit_slow.XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override { fs::remove_all(dir); }
  Ran run(const std::vector<std::string>& args) { return percola_test::runProgram(PERCOLA_BIN, dir, args); }

  // truth.toml run by `percola run`; every `every`-th step's volume as a
  // reading in pit.csv.
  void measure(const std::string& caseText, int every) {
    writeFile(dir / "truth.toml", caseText);
    const Ran made = run({"run", "truth.toml", "--out", "truth", "--no-plots", "--quiet"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::istringstream in(readFile(dir / "truth" / "volumes.csv"));
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line.rfind("step,time_step_s,elapsed_s,volume_m3", 0), 0u) << line;
    std::string measured = "elapsed_s,volume_m3\n";
    for (int step = 1; std::getline(in, line); ++step) {
      if (step % every != 0) continue;
      std::vector<std::string> f;
      std::istringstream l(line);
      for (std::string x; std::getline(l, x, ',');) f.push_back(x);
      measured += f[2] + "," + f[3] + "\n";
    }
    writeFile(dir / "pit.csv", measured);
  }
};

// condSat 4e-6, headScale -0.25, shapeN 3.6 under a 20-cm pond, 30-s steps
// for 40 minutes, every fourth step a reading; started at 8e-6, -0.5, 4.5.
TEST_F(SlowFit, TheFaithfulSchemeFindsTheTruthOrSaysItDidNot) {
  measure("pondDepth = 20\ncondSat = 4e-6\nheadScale = -0.25\nshapeN = 3.6\n"
          "periodStep = [30, 30, 30, 30]\nperiodMinutes = [40, 0, 0, 0]\n",
          4);
  writeFile(dir / "pit.toml",
            "base = \"truth.toml\"\ndata = \"pit.csv\"\n[estimate]\n"
            "condSat = { initial = 8e-6, min = 1e-7, max = 1e-4, log = true }\n"
            "headScale = { initial = -0.5, min = -2, max = -0.05 }\n"
            "shapeN = { initial = 4.5, min = 2.2, max = 8 }\n");
  const Ran r = run({"fit", "pit.toml"});
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
  for (const char* name : {"fit.json", "fit.csv", "fit_starts.csv", "fitted.toml", "fit.png"})
    EXPECT_TRUE(fs::exists(dir / "pit" / name)) << name;
  const nlohmann::json j = nlohmann::json::parse(readFile(dir / "pit" / "fit.json"));
  const double truth[] = {4e-6, -0.25, 3.6};
  bool atTruth = true;
  for (int k = 0; k < 3; ++k) {
    const double estimate = j["parameters"][j["names"][k].get<std::string>()]["estimate"].get<double>();
    atTruth = atTruth && std::fabs(estimate - truth[k]) <= 1e-3 * std::fabs(truth[k]);
  }
  if (r.status == 0) {
    EXPECT_TRUE(atTruth) << "status 0 away from the truth: " << j;
    EXPECT_EQ(j["converged"], true);
    EXPECT_LE(j["relativeRmse"].get<double>(), 0.05);
  } else {
    EXPECT_EQ(j["converged"], false) << j;
    ASSERT_TRUE(j["reason"].is_string()) << j;
    EXPECT_TRUE(contains(r.err, "percola fit: not converged: " + j["reason"].get<std::string>())) << r.err;
    EXPECT_TRUE(contains(r.err, "percola fit: try ")) << r.err;
  }
  EXPECT_EQ(j["starts"], 8);
}

}  // namespace
