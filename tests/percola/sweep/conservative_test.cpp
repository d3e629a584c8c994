// Sweeps of a conservative base, run as a program: the same bytes at any
// thread count, every row that of the run made on its own (through the
// model's entry, and as percola run writes it), volume_at_<t>s at an output
// time, the last column the run's mass balance error, a run that does not
// converge a failed row, inputs that cannot run a refused one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "percola/case/case.h"
#include "percola/case/number.h"
#include "percola/model/model.h"
#include "percola/sweep/runner.h"
#include "percola/sweep/table.h"
#include "sweep_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace percola;
using percola::sweeps::testing::readFile;
using percola::sweeps::testing::TempFolder;

// Runs the command in a child process with cwd as its working folder and gives back its exit
// status. A child that cannot enter the folder or start the program exits with 127, so a broken
// setup never looks like a run that ended with 0.
int run(const fs::path& cwd, std::vector<std::string> args) {
  // execv searches no PATH and comes after the chdir, so a relative command path would be resolved
  // against cwd, not against the test's own folder.
  args.insert(args.begin(), PERCOLA_SWEEP_COMMAND);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    // argv only points into the strings of args, so args must not change or grow from here to the
    // execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status; 128 plus the signal number keeps it apart from
  // 0, for example 139 for signal 11.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Splits CSV text into rows of fields. The header is row 0, so run k is rows[k], and the closing
// line break adds no empty row.
std::vector<std::vector<std::string>> table(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) rows.push_back(sweeps::splitFields(line));
  return rows;
}

// A coarse conservative case: 5 cm cells, half an hour.
const char* kBase = "scheme = \"conservative\"\ncellSize = 0.05\nendTime = 1800\noutputInterval = 300\n";
// 6 runs; 1000 s is no output time of the case, 100000 s is past its end.
const char* kSweep =
    "base = \"base.toml\"\ntimes = [600, 1000, 100000]\n"
    "[vary.condSat]\nvalues = [2e-6, 5e-6]\n[vary.pondDepth]\nvalues = [10, 12.5, 20]\n";

TEST(ConservativeSweep, TheSameBytesAtAnyThreadCountAndEveryRowThatOfItsOwnRun) {
  TempFolder dir;
  dir.write("base.toml", kBase);
  dir.write("s.toml", kSweep);
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "--jobs", "1", "--out", "one", "-q"}), 0);
  // The two runs write to folders of their own, so that both tables are there to be compared byte
  // for byte.
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "--out", "all", "-q"}), 0);  // every core
  const std::string text = readFile(dir.path / "one" / "sweep.csv");
  EXPECT_EQ(text, readFile(dir.path / "all" / "sweep.csv"));
  const auto rows = table(text);
  // The header and 2 x 3 runs.
  ASSERT_EQ(rows.size(), 7u) << text;
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "run,condSat,pondDepth,status,error_step,error_message,data_errors,final_volume_m3,volume_at_600s,"
            "volume_at_1000s,volume_at_100000s,first_unstable_step,mass_balance_error");

  const double condSat[] = {2e-6, 5e-6}, pond[] = {10, 12.5, 20};
  // The last varied input changes fastest. For k = 4, k / 3 = 1 and k % 3 = 1 give condSat 5e-6
  // with pondDepth 12.5, which is run 5 in the table.
  for (int k = 0; k < 6; ++k) {
    const auto& row = rows[static_cast<size_t>(k + 1)];
    ASSERT_EQ(row.size(), 13u) << k;
    conservative::Inputs in;
    in.cellSize = 0.05;
    in.endTime = 1800;
    in.outputInterval = 300;
    in.soil.condSat = condSat[k / 3];
    in.pondDepth = pond[k % 3];  // 12.5 as it is: not rounded
    // The direct run needs an output at 1000 s as well, which the 300 s interval does not give.
    // 600 s is there already, and 100000 s is left out because the run ends at 1800 s. Sorting
    // puts 1000 between 900 and 1200.
    std::vector<double> times = model::outputTimes(in);
    times.push_back(1000);
    std::sort(times.begin(), times.end());
    const model::Result r = model::run(in, times);
    ASSERT_FALSE(r.conservative.failure);
    // Finds the output at exactly time t and formats it as the table does, so volumes are compared
    // as text. The word "missing" equals no number, so an absent output fails the comparison.
    auto at = [&](double t) {
      for (const conservative::Output& o : r.conservative.outputs)
        if (o.time == t) return casefile::realText(o.pitInflow);
      return std::string("missing");
    };
    EXPECT_EQ(row[1], casefile::realText(in.soil.condSat)) << k;
    EXPECT_EQ(row[2], casefile::realText(in.pondDepth)) << k;
    EXPECT_EQ(row[3], "ok") << k;
    EXPECT_EQ(row[4], "") << k;
    EXPECT_EQ(row[5], "") << k;
    EXPECT_EQ(row[6], "") << k;  // no data errors
    EXPECT_EQ(row[7], at(1800)) << k;
    EXPECT_EQ(row[8], at(600)) << k;
    EXPECT_EQ(row[9], at(1000)) << k;
    EXPECT_EQ(row[10], "") << k;  // past the end
    EXPECT_EQ(row[11], "") << k;  // no first unstable step
    EXPECT_EQ(row[12], casefile::realText(r.conservative.statistics.maxMassBalanceError)) << k;
    // std::stod throws on an empty field, so a blank balance error fails the test too.
    EXPECT_LT(std::stod(row[12]), 1e-6) << k;
  }
}

TEST(ConservativeSweep, ARowAtTheCaseOutputTimesIsWhatPercolaRunWrites) {
  TempFolder dir;
  dir.write("base.toml", kBase);
  // Both times are multiples of the 300 s interval, so the sweep asks for no output that a plain
  // run of the case would lack.
  dir.write("s.toml", "base = \"base.toml\"\ntimes = [600, 1200]\n[vary.pondDepth]\nvalues = [12.5, 20]\n");
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "-q"}), 0);
  const auto rows = table(readFile(dir.path / "s" / "sweep.csv"));
  ASSERT_EQ(rows.size(), 3u);
  dir.write("one.toml", std::string(kBase) + "pondDepth = 12.5\n");
  ASSERT_EQ(run(dir.path, {"run", "one.toml", "--no-plots", "-q"}), 0);
  // volumes.csv: elapsed_s,volume_m3,...
  std::string final, at600, at1200;
  // Times are matched as text, so the header and the other output times simply fall through.
  for (const auto& f : table(readFile(dir.path / "one" / "volumes.csv"))) {
    if (f[0] == "600") at600 = f[1];
    if (f[0] == "1200") at1200 = f[1];
    if (f[0] == "1800") final = f[1];
  }
  // If volumes.csv had no row at 1800 s, final would stay empty and could match a blank cell, so
  // this is checked before the comparison.
  ASSERT_FALSE(final.empty());
  EXPECT_EQ(rows[1][1], "12.5");
  // With one varied input the columns after it sit one place further left than in the sweep of
  // two: the final volume is field 6, not 7.
  EXPECT_EQ(rows[1][6], final);
  EXPECT_EQ(rows[1][7], at600);
  EXPECT_EQ(rows[1][8], at1200);
}

TEST(ConservativeSweep, ARunThatDoesNotConvergeIsAFailedRowAndInputsThatCannotRunARefusedOne) {
  TempFolder dir;
  // One Newton iteration and no smaller step: the first step cannot converge.
  dir.write("stiff.toml", std::string(kBase) + "maxIterations = 1\nminTimeStep = 300\n");
  dir.write("s.toml", "base = \"stiff.toml\"\ntimes = [600]\n[vary.pondDepth]\nvalues = [10, 20]\n");
  // The command still exits with 0 when every run fails; the failure is told in the rows alone.
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "-q"}), 0);
  const auto failed = table(readFile(dir.path / "s" / "sweep.csv"));
  ASSERT_EQ(failed.size(), 3u);
  for (size_t k = 1; k < 3; ++k) {
    // A failed row keeps all ten columns: run, pondDepth, status, three for errors, the final
    // volume, one requested time, the first unstable step and the balance error.
    ASSERT_EQ(failed[k].size(), 10u);
    EXPECT_EQ(failed[k][2], "failed");
    // The message has to say when and in which cell the solver gave up.
    EXPECT_NE(failed[k][4].find("t = 0 s"), std::string::npos) << failed[k][4];
    EXPECT_NE(failed[k][4].find("cell ("), std::string::npos) << failed[k][4];
    EXPECT_EQ(failed[k][6], "");  // no final volume
    EXPECT_EQ(failed[k][7], "");
  }

  dir.write("base.toml", kBase);
  // With cells of 0.05, a width of 0.2 is 4 cells and 0.23 is 4.6. The second is refused with the
  // input's name in its message, while the first still runs.
  dir.write("w.toml", "base = \"base.toml\"\n[vary.pitWidth]\nvalues = [0.2, 0.23]\n");
  ASSERT_EQ(run(dir.path, {"sweep", "w.toml", "-q"}), 0);
  const auto refused = table(readFile(dir.path / "w" / "sweep.csv"));
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[1][2], "ok");
  EXPECT_EQ(refused[2][2], "refused");
  EXPECT_NE(refused[2][4].find("pitWidth"), std::string::npos) << refused[2][4];
  EXPECT_EQ(refused[2].size(), refused[1].size());
}

TEST(ConservativeSweep, ShardsMergeIntoTheTableOfOneMachine) {
  TempFolder dir;
  dir.write("base.toml", kBase);
  dir.write("s.toml", kSweep);
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "--out", "whole", "-q"}), 0);
  // Shards count from 0 and share one output folder; merge comes after both, as it builds the
  // single table from what they left there.
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "--out", "parts", "--shard", "0/2", "-q"}), 0);
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "--out", "parts", "--shard", "1/2", "-q"}), 0);
  ASSERT_EQ(run(dir.path, {"merge", "parts"}), 0);
  EXPECT_EQ(readFile(dir.path / "parts" / "sweep.csv"), readFile(dir.path / "whole" / "sweep.csv"));
  // Resume of a whole table runs nothing and keeps its bytes.
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "--out", "whole", "--resume", "-q"}), 0);
  // The merged table equalled the whole one before the resume, so it serves as the reference for
  // bytes the resume might have changed.
  EXPECT_EQ(readFile(dir.path / "parts" / "sweep.csv"), readFile(dir.path / "whole" / "sweep.csv"));
}

TEST(ConservativeSweep, TexturesVaryAsCategoriesAndEachRowIsThatOfItsClass) {
  TempFolder dir;
  dir.write("base.toml", std::string(kBase) + "soilModel = \"mualem\"\nthetaInitial = 0.15\n");
  dir.write("s.toml", "base = \"base.toml\"\ntimes = [600]\n[vary.texture]\nvalues = [\"sand\", \"silt loam\"]\n"
                      "[vary.pondDepth]\nvalues = [10, 20]\n");
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "-q"}), 0);
  const std::string text = readFile(dir.path / "s" / "sweep.csv");
  const auto rows = table(text);
  ASSERT_EQ(rows.size(), 5u) << text;
  EXPECT_EQ(rows[0][1], "texture");
  const char* names[] = {"sand", "silt loam"};
  const double pond[] = {10, 20};
  // k / 2 picks the texture and k % 2 the depth: k = 2 is silt loam with a pondDepth of 10, in row
  // 3.
  for (int k = 0; k < 4; ++k) {
    const auto& row = rows[static_cast<size_t>(k + 1)];
    EXPECT_EQ(row[1], names[k / 2]) << k;
    // The expected run takes the five soil parameters from the texture by hand, so the row shows
    // that naming a texture sets the same five.
    const casefile::Texture* t = casefile::findTexture(names[k / 2]);
    ASSERT_NE(t, nullptr);
    conservative::Inputs in;
    in.cellSize = 0.05;
    in.endTime = 1800;
    in.outputInterval = 300;
    in.thetaInitial = 0.15;
    in.soil.model = conservative::SoilModel::Mualem;
    in.soil.thetaRes = t->thetaRes;
    in.soil.thetaSat = t->thetaSat;
    in.soil.headScale = t->headScale;
    in.soil.shapeN = t->shapeN;
    in.soil.condSat = t->condSat;
    in.pondDepth = pond[k % 2];
    const model::Result r = model::run(in, model::outputTimes(in));
    ASSERT_FALSE(r.conservative.failure);
    EXPECT_EQ(row[3], "ok") << k;
    // The last output is the one at endTime, which the table gives as the final volume.
    EXPECT_EQ(row[7], casefile::realText(r.conservative.outputs.back().pitInflow)) << k;
    EXPECT_EQ(row[8], casefile::realText(r.conservative.outputs[2].pitInflow)) << k;  // 600 s
  }
  const std::string png = readFile(dir.path / "s" / "sweep.png");
  ASSERT_GT(png.size(), 1000u);
  // A PNG file starts with one non-text byte, then these three letters.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(ConservativeSweep, KeepRunsWritesEachRunsOutputsAtTheSameTimes) {
  TempFolder dir;
  dir.write("base.toml", kBase);
  // 1000 s is no multiple of 300, so the kept run's volumes.csv has a row for it only if the
  // sweep's times reach that run's own output.
  dir.write("s.toml", "base = \"base.toml\"\ntimes = [1000]\n[vary.pondDepth]\nvalues = [10, 20]\n");
  ASSERT_EQ(run(dir.path, {"sweep", "s.toml", "--keep-runs", "-q"}), 0);
  const auto rows = table(readFile(dir.path / "s" / "sweep.csv"));
  ASSERT_EQ(rows.size(), 3u);
  for (int k = 1; k <= 2; ++k) {
    // Run folders are numbered from 1 like the run column, so k names both the folder and the
    // table row.
    const fs::path runDir = dir.path / "s" / "runs" / std::to_string(k);
    ASSERT_TRUE(fs::exists(runDir / "summary.json")) << runDir;
    std::string at1000;
    for (const auto& f : table(readFile(runDir / "volumes.csv")))
      if (f[0] == "1000") at1000 = f[1];
    EXPECT_EQ(rows[static_cast<size_t>(k)][7], at1000) << k;  // volume_at_1000s
  }
}

}  // namespace
