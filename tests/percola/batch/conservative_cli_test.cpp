// `percola case` and `percola run` with the conservative scheme, run as a
// program: the case files of both schemes, refusals, the outputs of a run
// (volumes.csv's balance, summary.json, fields.nc through ncdump, plots), a
// run that does not converge, and the faithful outputs beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "percola/case/case.h"
#include "tests/percola/support/program_run.h"

namespace fs = std::filesystem;

namespace {

using percola_test::contains;
using percola_test::Ran;
using percola_test::readFile;
using percola_test::writeFile;

// Relies on the shell's `command -v`, which exits 0 only when the name resolves. The name is
// pasted into the command line as is, so pass a plain word.
bool haveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Collects only standard output, and the exit status from pclose is dropped. A command that fails
// gives empty or partial text, so a failure shows up in the caller's own checks on the content.
std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // fread returns 0 at the end or on an error, which ends the loop. The buffer is not
  // null-terminated, so the length n has to go with it.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Gives each test its own new folder. Relative names in the arguments resolve there: a test writes
// dir / "c.toml", passes "c.toml", and finds the results in dir / "c" unless --out names another
// folder.
struct Conservative : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PERCOLA_BIN)) << "the percola program is not built: " << PERCOLA_BIN;
    std::string t = (fs::temp_directory_path() / "percola_cons.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer, and t
    // holds the real folder name only after this call.
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    // With an error_code, remove_all reports trouble through ec instead of throwing, so a failed
    // cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Ran run(const std::vector<std::string>& args) { return percola_test::runProgram(PERCOLA_BIN, dir, args); }
  // The last argument asks for a terminal. interruptAt is the text to wait for before the program
  // is interrupted; left empty, the run goes to its end.
  Ran runOnTerminal(const std::vector<std::string>& args, const std::string& interruptAt = "") {
    return percola_test::runProgram(PERCOLA_BIN, dir, args, interruptAt, true);
  }
  // The argument is the output folder's name under dir. Text that is not valid JSON makes parse
  // throw, which fails the calling test.
  nlohmann::json summary(const std::string& out) { return nlohmann::json::parse(readFile(dir / out / "summary.json")); }
};

// volumes.csv as rows of numbers, after checking its header.
std::vector<std::vector<double>> volumeRows(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  // This has to be an EXPECT: the ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  EXPECT_EQ(line,
            "elapsed_s,volume_m3,pit_inflow_m3,bottom_inflow_m3,storage_change_m3,mass_balance_error,inflow_rate_m3_s");
  // The tests index these rows by column: 0 is the time, 1 the volume, 2 the pit inflow, 3 the
  // bottom inflow, 4 the storage change, 5 the balance error and 6 the inflow rate.
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::strtod(cell.c_str(), nullptr));
    EXPECT_EQ(row.size(), 7u) << line;
    rows.push_back(row);
  }
  return rows;
}

// One hour with fields every half hour gives three field times: 0, 1800 and 3600 s. The counts
// expected in the tests below depend on these numbers.
const char* const kShort = "scheme = \"conservative\"\nendTime = 3600\nfieldsInterval = 1800\n";

TEST_F(Conservative, CaseCommandWritesEitherSchemeAndTheFilesRun) {
  Ran r = run({"case"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Without a file name the case goes to standard output. `percola case` without --scheme writes
  // the conservative scheme, whereas a case file without a scheme key runs as the faithful one.
  EXPECT_EQ(r.out, percola::casefile::conservativeCaseFileText(percola::conservative::Inputs{}));
  EXPECT_TRUE(contains(r.out, "\nscheme = \"conservative\"\n")) << r.out;
  r = run({"case", "--scheme", "conservative", "c.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "c.toml"), percola::casefile::conservativeCaseFileText(percola::conservative::Inputs{}));
  r = run({"case", "--scheme", "faithful", "f.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "f.toml"), percola::casefile::caseFileText(percola::SolverInputs{}));
  r = run({"case", "--scheme", "implicit"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "--scheme")) << r.err;
  // A refused option leaves standard output empty, so a caller redirecting it gets no partial case
  // file.
  EXPECT_EQ(r.out, "");
  r = run({"case", "--help"});
  EXPECT_TRUE(contains(r.out, "--scheme")) << r.out;

  // The written conservative file, shortened, runs as the same inputs.
  std::string text = readFile(dir / "c.toml");
  // 17 is the length of "endTime = 21875.0". If the default end time changes, find returns npos
  // and replace throws, so the test fails here and the long case is not run.
  text.replace(text.find("endTime = 21875.0"), 17, "endTime = 600.0");
  writeFile(dir / "c.toml", text);
  r = run({"run", "c.toml", "--quiet", "--no-plots"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json s = summary("c");
  EXPECT_EQ(s["scheme"], "conservative");
  EXPECT_EQ(s["inputs"]["endTime"].get<double>(), 600.0);
  EXPECT_EQ(s["inputs"]["soilModel"], "burdine");
  EXPECT_EQ(s["inputs"]["tolerance"].get<double>(), 1e-8);
}

TEST_F(Conservative, BadCasesAreStatus2NamingTheKeyWithNothingWritten) {
  // The positions are line:column, counted from 1. A bad value is located at the value: in
  // "cellSize = 0.03" it starts at column 12. A key of the wrong scheme is located at the key
  // itself, column 1. The third case names no scheme, so it is read as faithful and cellSize is
  // refused.
  const std::pair<const char*, const char*> cases[] = {
      {"scheme = \"conservative\"\ncellSize = 0.03\n", "bad.toml:2:12: key 'cellSize': "},
      {"scheme = \"conservative\"\nperiodStep = [60, 115, 120, 135]\n",
       "bad.toml:2:1: key 'periodStep': belongs to the faithful scheme"},
      {"spacingX = 0.01\ncellSize = 0.01\n", "bad.toml:2:1: key 'cellSize': belongs to the conservative scheme"},
      {"scheme = \"conservative\"\ntexture = \"sand\"\n", "key 'texture': a texture needs a written start state"},
      {"scheme = \"conservative\"\ntexture = \"peat\"\ninitialHead = -1\n", "key 'texture': unknown texture \"peat\""},
      {"scheme = \"conservative\"\nsoilModel = \"gardner\"\ngardnerAlpha = 2\nshapeN = 3\n", "key 'shapeN': "},
      {"scheme = \"conservative\"\nsoilModel = \"mualem\"\nshapeN = 0.9\n", "key 'shapeN': must be above 1"},
      {"scheme = \"conservative\"\ntolerance = 2\n", "key 'tolerance': "},
      {"scheme = \"conserve\"\n", "key 'scheme': "},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    writeFile(dir / "bad.toml", text);
    const Ran r = run({"run", "bad.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, message)) << r.err;
    // The output folder would take the case file's name without its extension, so a refusal must
    // come before that folder is created.
    EXPECT_FALSE(fs::exists(dir / "bad"));
  }
}

TEST_F(Conservative, RunWritesItsOutputsWithTheBalanceKept) {
  ASSERT_TRUE(haveTool("ncdump")) << "ncdump is missing (Debian package netcdf-bin)";
  // A faithful run's listing in the same folder first: not this run's.
  writeFile(dir / "f.toml", "");
  ASSERT_EQ(run({"run", "f.toml", "--out", "o", "--quiet", "--no-plots"}).status, 0);
  // Makes sure the listing is there, so that its absence after the second run shows that the run
  // removed it.
  ASSERT_TRUE(fs::exists(dir / "o" / "printer.txt"));
  EXPECT_EQ(summary("o")["scheme"], "faithful");

  writeFile(dir / "c.toml", kShort);
  Ran r = run({"run", "c.toml", "--out", "o", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "o" / "printer.txt"));
  for (const char* name : {"volumes.csv", "fields.nc", "summary.json", "volume.png", "volume.svg", "theta.png"})
    EXPECT_TRUE(fs::exists(dir / "o" / name)) << name;
  // Bytes 1 to 3 of the PNG signature spell the format's name; byte 0 is not a letter.
  EXPECT_EQ(readFile(dir / "o" / "theta.png").substr(1, 3), "PNG");

  // volumes.csv: every output time, the balance at each.
  const auto rows = volumeRows(readFile(dir / "o" / "volumes.csv"));
  // Rows come every 300 s from 0 to 3600 inclusive: 3600 / 300 + 1 = 13.
  ASSERT_EQ(rows.size(), 13u);
  double lastPit = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    const auto& v = rows[k];
    SCOPED_TRACE(v[0]);
    EXPECT_EQ(v[0], 300.0 * static_cast<double>(k));
    EXPECT_EQ(v[1], v[2]);  // the volume is the pit inflow
    // The error is storage change minus both inflows, relative to the storage change. For example,
    // a storage change of 0.5 with inflows of 0.6 and -0.1 gives 0. The floor of 1e-30 avoids
    // dividing by zero when the storage change is 0.
    const double recomputed = (v[4] - v[2] - v[3]) / std::max(std::fabs(v[4]), 1e-30);
    EXPECT_LE(std::fabs(recomputed), 1e-6);
    EXPECT_LE(std::fabs(v[5]), 1e-6);
    // Holds the written column to the same sign and scaling as the formula above, not just to a
    // small size.
    EXPECT_NEAR(v[5], recomputed, 1e-9);
    EXPECT_GE(v[2], lastPit);  // cumulative
    EXPECT_GE(v[6], 0.0);
    lastPit = v[2];
  }
  EXPECT_GT(lastPit, 0.0);

  // summary.json.
  const nlohmann::json s = summary("o");
  EXPECT_EQ(s["scheme"], "conservative");
  EXPECT_GT(s["timeSteps"].get<int64_t>(), 0);
  EXPECT_EQ(s["stepsRun"], s["timeSteps"]);
  EXPECT_GE(s["iterations"].get<int64_t>(), s["timeSteps"].get<int64_t>());
  EXPECT_GE(s["failedSteps"].get<int64_t>(), 0);
  EXPECT_LE(s["maxMassBalanceError"].get<double>(), 1e-6);
  // Exact equality works only if both files write the volume with enough digits to read back as
  // the same double.
  EXPECT_EQ(s["finalVolume"].get<double>(), rows.back()[1]);
  EXPECT_EQ(s["timeReached"].get<double>(), 3600.0);
  // s is const, and operator[] on a const object requires the key to exist. These entries must
  // therefore be written as null, not left out.
  EXPECT_TRUE(s["periodSteps"].is_null());
  EXPECT_TRUE(s["firstUnstableStep"].is_null());
  EXPECT_TRUE(s["runtimeError"].is_null());
  EXPECT_EQ(s["interrupted"], false);
  ASSERT_EQ(s["front"].size(), 3u);
  EXPECT_EQ(s["front"][2]["time_s"].get<double>(), 3600.0);
  EXPECT_GT(s["front"][2]["depth_m"].get<double>(), 0.3);  // below the pit bottom
  EXPECT_EQ(s["inputs"]["cellSize"].get<double>(), 0.01);
  EXPECT_FALSE(s["inputs"].contains("periodStep"));

  // fields.nc read back by ncdump.
  const std::string nc = (dir / "o" / "fields.nc").string();
  const std::string header = capture("ncdump -h " + nc);
  // 100 by 40 cells of 0.01 m make a section 1 m deep and 0.4 m wide.
  for (const char* want :
       {"time = 3 ;", "z = 100 ;", "x = 40 ;", "double head(time, z, x) ;", "double theta(time, z, x) ;",
        "double cell_volume(z, x) ;", "byte soil_mask(z, x) ;", "head:_FillValue = 9.96920996838687e+36 ;",
        "theta:_FillValue = 9.96920996838687e+36 ;", ":scheme = \"conservative\" ;", ":cellSize = 0.01 ;",
        ":endTime = 3600. ;", ":soilModel = \"burdine\" ;", ":bottom = \"free-drainage\" ;", ":thickness = 0.01 ;",
        "z:units = \"m\" ;", "cell_volume:units = \"m3\" ;"})
    EXPECT_TRUE(contains(header, want)) << want << "\n" << header;
  const std::string coords = capture("ncdump -v time,z,x " + nc);
  // Times are the output instants, while z and x are cell centres: the first is half of 0.01 m,
  // then one cell size further each time.
  EXPECT_TRUE(contains(coords, "time = 0, 1800, 3600 ;")) << coords;
  EXPECT_TRUE(contains(coords, "z = 0.005, 0.015, 0.025,")) << coords;
  EXPECT_TRUE(contains(coords, "x = 0.005, 0.015, 0.025,")) << coords;
  const std::string values = capture("ncdump -v soil_mask,cell_volume,head " + nc);
  // The first row: 20 pit cells, then 20 of soil; a plane cell of 1 cm by 1 cm by 1 cm.
  EXPECT_TRUE(contains(values, "soil_mask =\n  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,"))
      << values.substr(0, 2000);
  // Pit cells have volume 0, and their head is the fill value, which ncdump prints as an
  // underscore. A soil cell holds 0.01 * 0.01 * 0.01 = 1e-06 m3.
  EXPECT_TRUE(contains(values, "cell_volume =\n  0, 0,")) << values.substr(0, 2000);
  EXPECT_TRUE(contains(values, "1e-06")) << values.substr(0, 2000);
  EXPECT_TRUE(contains(values, "head =\n  _, _, _,")) << values.substr(0, 2000);
}

TEST_F(Conservative, FaithfulSchemeNamedOrNotGivesTheSameBytes) {
  writeFile(dir / "plain.toml", "condSat = 5e-06\npondDepth = 20\n");
  writeFile(dir / "named.toml", "condSat = 5e-06\nscheme = \"faithful\"\npondDepth = 20\n");
  ASSERT_EQ(run({"run", "plain.toml", "--quiet"}).status, 0);
  ASSERT_EQ(run({"run", "named.toml", "--quiet"}).status, 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files.
  for (const char* name : {"volumes.csv", "printer.txt", "fields.nc", "volume.svg", "volume.png", "theta.png"})
    EXPECT_TRUE(readFile(dir / "plain" / name) == readFile(dir / "named" / name)) << name;
  // 58 is the length of the faithful header with its newline. Its columns differ from the
  // conservative ones, so volumeRows cannot read this file.
  EXPECT_EQ(readFile(dir / "plain" / "volumes.csv").substr(0, 58),
            "step,time_step_s,elapsed_s,volume_m3,max_diffusion_number\n");
  EXPECT_EQ(summary("named")["scheme"], "faithful");
  EXPECT_EQ(summary("named")["stepsRun"], 178);
}

TEST_F(Conservative, AxisymmetricFieldsHaveARadius) {
  ASSERT_TRUE(haveTool("ncdump")) << "ncdump is missing (Debian package netcdf-bin)";
  writeFile(dir / "a.toml", "scheme = \"conservative\"\ngeometry = \"axisymmetric\"\nendTime = 600\n");
  Ran r = run({"run", "a.toml", "--quiet", "--no-plots"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header = capture("ncdump -h " + (dir / "a" / "fields.nc").string());
  // The horizontal dimension is named r instead of x, with the same 40 cells.
  EXPECT_TRUE(contains(header, "r = 40 ;")) << header;
  EXPECT_TRUE(contains(header, "double head(time, z, r) ;")) << header;
  EXPECT_TRUE(contains(header, ":geometry = \"axisymmetric\" ;")) << header;
  for (const auto& v : volumeRows(readFile(dir / "a" / "volumes.csv"))) EXPECT_LE(std::fabs(v[5]), 1e-6) << v[0];
}

TEST_F(Conservative, ProgressOnATerminal) {
  writeFile(dir / "c.toml", kShort);
  const Ran r = runOnTerminal({"run", "c.toml", "--no-plots"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The bar goes to standard error and counts simulated seconds, not steps.
  EXPECT_TRUE(contains(r.err, "] 3600/3600  ")) << r.err;
  EXPECT_TRUE(contains(r.err, " elapsed, ")) << r.err;
}

TEST_F(Conservative, CtrlCWritesWhatItHasAndExits130) {
  // Far longer than the test waits: stopped once the bar shows.
  writeFile(dir / "long.toml", "scheme = \"conservative\"\ncellSize = 0.005\nendTime = 1e6\nfieldsInterval = 1e5\n");
  const Ran r = runOnTerminal({"run", "long.toml", "--no-plots"}, " elapsed, ");
  // 130 is the shell convention for an interrupt: 128 plus SIGINT's number, 2.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(contains(r.err, "percola: stopped at ")) << r.err;
  ASSERT_TRUE(fs::exists(dir / "long" / "summary.json"));
  const nlohmann::json s = summary("long");
  EXPECT_EQ(s["interrupted"], true);
  // An interruption is recorded apart from errors: interrupted is true while runtimeError stays
  // null.
  EXPECT_TRUE(s["runtimeError"].is_null());
  const auto rows = volumeRows(readFile(dir / "long" / "volumes.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.back()[0], 1e6);
  // The summary and the table must describe the same last moment, even when the run is cut short.
  EXPECT_EQ(s["finalVolume"].get<double>(), rows.back()[1]);
}

TEST_F(Conservative, ARunThatDoesNotConvergeIsStatus1WithTheStepsBeforeIt) {
  // One iteration of a step that may not shrink: a dry soil under a full pit
  // cannot meet the tolerance.
  writeFile(dir / "n.toml",
            "scheme = \"conservative\"\ninitialHead = -5.0\nmaxIterations = 1\ntolerance = 1e-12\n"
            "minTimeStep = 300\nmaxTimeStep = 300\nendTime = 3600\n");
  // With the smallest and largest step both 300 s, the solver cannot retry with a shorter one, so
  // the failure ends the run.
  const Ran r = run({"run", "n.toml", "--quiet"});
  // Status 1 is a run that failed; status 2 is kept for cases and options refused beforehand.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "did not converge")) << r.err;
  ASSERT_TRUE(fs::exists(dir / "n" / "summary.json"));
  const nlohmann::json s = summary("n");
  ASSERT_TRUE(s["runtimeError"].is_object()) << s.dump(2);
  EXPECT_TRUE(s["runtimeError"]["code"].is_null());
  EXPECT_FALSE(s["runtimeError"]["message"].get<std::string>().empty());
  EXPECT_TRUE(s["runtimeError"].contains("time"));
  EXPECT_TRUE(s["runtimeError"].contains("cell"));
  const auto rows = volumeRows(readFile(dir / "n" / "volumes.csv"));
  ASSERT_FALSE(rows.empty());
  // The starting state is written as a row at time 0, so the table is not empty even if the first
  // step fails.
  EXPECT_EQ(rows.front()[0], 0.0);
  EXPECT_LT(rows.back()[0], 3600.0);
  EXPECT_EQ(s["timeReached"].get<double>(), s["runtimeError"]["time"].get<double>());
}

}  // namespace
