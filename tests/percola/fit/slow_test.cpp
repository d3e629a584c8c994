// The heavy fits, as users run them (default starts, every core). A curve
// of the faithful scheme fitted back from a start well away: the fit either
// finds the truth or says that it did not; it never ends with status 0 and
// a curve off the data. Curves of the conservative scheme: the truth from
// any start without noise, within three standard errors with 2 % noise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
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

  // truth.toml run by `percola run`; the volume of every `every`-th row of
  // its volumes.csv (t > 0) as a reading in pit.csv, times (1 + noise z),
  // z standard normal from a fixed seed (Box–Muller over mt19937_64).
  void measure(const std::string& caseText, int every, double noise = 0) {
    writeFile(dir / "truth.toml", caseText);
    const Ran made = run({"run", "truth.toml", "--out", "truth", "--no-plots", "--quiet"});
    ASSERT_EQ(made.status, 0) << made.err;
    std::istringstream in(readFile(dir / "truth" / "volumes.csv"));
    auto fields = [](const std::string& line) {
      std::vector<std::string> f;
      std::istringstream l(line);
      for (std::string x; std::getline(l, x, ',');) f.push_back(x);
      return f;
    };
    std::string line;
    std::getline(in, line);
    const auto header = fields(line);
    const auto column = [&](const std::string& name) {
      return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const std::size_t time = column("elapsed_s"), volume = column("volume_m3");
    ASSERT_LT(time, header.size()) << line;
    ASSERT_LT(volume, header.size()) << line;
    std::mt19937_64 random(20270102);
    auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
    std::string measured = "elapsed_s,volume_m3\n";
    int row = 0;
    while (std::getline(in, line)) {
      const auto f = fields(line);
      if (std::stod(f[time]) <= 0 || ++row % every != 0) continue;
      const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
      measured += f[time] + "," + percola::casefile::realText(std::stod(f[volume]) * (1 + noise * z)) + "\n";
    }
    writeFile(dir / "pit.csv", measured);
  }

  // pit.toml over truth.toml and pit.csv, started at initial.
  void fitFile(const double initial[3], const std::string& bounds = kBounds) {
    char text[512];
    std::snprintf(text, sizeof text, bounds.c_str(), initial[0], initial[1], initial[2]);
    writeFile(dir / "pit.toml", std::string("base = \"truth.toml\"\ndata = \"pit.csv\"\n[estimate]\n") + text);
  }

  static constexpr const char* kBounds =
      "condSat = { initial = %.17g, min = 1e-7, max = 1e-4, log = true }\n"
      "headScale = { initial = %.17g, min = -2, max = -0.05 }\n"
      "shapeN = { initial = %.17g, min = 2.2, max = 8 }\n";
};

const double kTruth[] = {4e-6, -0.25, 3.6};
const double kExampleStart[] = {8e-6, -0.5, 4.5};

double estimateOf(const nlohmann::json& j, int k) {
  return j["parameters"][j["names"][k].get<std::string>()]["estimate"].get<double>();
}

// condSat 4e-6, headScale -0.25, shapeN 3.6 under a 20-cm pond, 30-s steps
// for 40 minutes, every fourth step a reading; started at 8e-6, -0.5, 4.5.
TEST_F(SlowFit, TheFaithfulSchemeFindsTheTruthOrSaysItDidNot) {
  measure("pondDepth = 20\ncondSat = 4e-6\nheadScale = -0.25\nshapeN = 3.6\n"
          "periodStep = [30, 30, 30, 30]\nperiodMinutes = [40, 0, 0, 0]\n",
          4);
  fitFile(kExampleStart);
  const Ran r = run({"fit", "pit.toml"});
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
  for (const char* name : {"fit.json", "fit.csv", "fit_starts.csv", "fitted.toml", "fit.png"})
    EXPECT_TRUE(fs::exists(dir / "pit" / name)) << name;
  const nlohmann::json j = nlohmann::json::parse(readFile(dir / "pit" / "fit.json"));
  bool atTruth = true;
  for (int k = 0; k < 3; ++k) atTruth = atTruth && std::fabs(estimateOf(j, k) - kTruth[k]) <= 1e-3 * std::fabs(kTruth[k]);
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

// The conservative scheme at the fixed steps the fit runs it at (30 s, on a
// coarse grid), the same soil and pond, read every 2 minutes for 40.
const char* const kConservativeTruth =
    "scheme = \"conservative\"\ncellSize = 0.05\npondDepth = 20\ncondSat = 4e-6\nheadScale = -0.25\nshapeN = 3.6\n"
    "endTime = 2400\noutputInterval = 120\nmaxTimeStep = 30\nminTimeStep = 30\n";

TEST_F(SlowFit, TheConservativeSchemeFindsTheTruthFromAnyStart) {
  measure(kConservativeTruth, 1);
  const double starts[][3] = {
      {8e-6, -0.5, 4.5}, {2e-7, -1.8, 2.4}, {8e-5, -0.07, 7.8}, {1e-6, -1.2, 6.5}, {3e-5, -0.12, 2.6}};
  for (const auto& start : starts) {
    fitFile(start);
    const Ran r = run({"fit", "pit.toml"});
    EXPECT_EQ(r.status, 0) << "from " << start[0] << ", " << start[1] << ", " << start[2] << ": " << r.err;
    const nlohmann::json j = nlohmann::json::parse(readFile(dir / "pit" / "fit.json"));
    EXPECT_EQ(j["converged"], true) << j;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(estimateOf(j, k), kTruth[k], 1e-3 * std::fabs(kTruth[k]))
          << j["names"][k] << " from " << start[0] << ", " << start[1] << ", " << start[2];
  }
}

TEST_F(SlowFit, WithTwoPercentNoiseEveryEstimateLiesWithinThreeStandardErrors) {
  measure(kConservativeTruth, 1, 0.02);
  fitFile(kExampleStart);
  const Ran r = run({"fit", "pit.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(readFile(dir / "pit" / "fit.json"));
  EXPECT_EQ(j["converged"], true) << j;
  for (int k = 0; k < 3; ++k) {
    const auto& se = j["parameters"][j["names"][k].get<std::string>()]["stdError"];
    ASSERT_TRUE(se.is_number()) << j;
    EXPECT_GT(se.get<double>(), 0);
    EXPECT_LT(std::fabs(estimateOf(j, k) - kTruth[k]), 3 * se.get<double>())
        << j["names"][k] << " = " << estimateOf(j, k) << " +- " << se << ", truth " << kTruth[k];
  }
}

}  // namespace
