// percola's command line, run as a program: help, version and usage
// errors, `percola case`, `percola run` with its outputs, bad case files,
// run-time errors, Ctrl-C and the progress bar.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "percola/batch/run.h"
#include "percola/case/case.h"
#include "tests/percola/support/program_run.h"

namespace fs = std::filesystem;

namespace {

using percola_test::contains;
using percola_test::Ran;
using percola_test::readFile;
using percola_test::Started;
using percola_test::writeFile;

// Each test gets a fresh temporary folder that serves as the program's working directory, so
// relative names such as "bad.toml" and the output folders land there and tests cannot see each
// other's files. The helpers below run the built program; checks then read back what it left in
// dir.
struct Work : ::testing::Test {
  fs::path dir;

  void SetUp() override {
    // A fatal failure here makes gtest skip the test body but still call TearDown, which then
    // meets an empty dir; its error_code overloads do not throw on that.
    ASSERT_TRUE(fs::exists(PERCOLA_BIN)) << "the percola program is not built: " << PERCOLA_BIN;
    std::string t = (fs::temp_directory_path() / "percola_cli.XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so t must be a writable string, and dir takes the
    // name only after the call has succeeded.
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full rights on the folder again so that its entries can be deleted. Both
    // calls report into ec, which is ignored: a failed cleanup does not fail the test.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  // percola with args in dir: started and left running, or run to its end.
  Started start(const std::vector<std::string>& args) { return percola_test::startProgram(PERCOLA_BIN, dir, args); }
  // Needed after every start: it waits for the program to end and hands back its status and both
  // output texts.
  Ran finish(Started& started) { return percola_test::finishProgram(started); }
  Ran run(const std::vector<std::string>& args) { return percola_test::runProgram(PERCOLA_BIN, dir, args); }
  // The same with standard error on a terminal, interrupted once it shows interruptAt.
  Ran runOnTerminal(const std::vector<std::string>& args, const std::string& interruptAt = "") {
    return percola_test::runProgram(PERCOLA_BIN, dir, args, interruptAt, true);
  }

  // Here out is the output folder's name: the case file's name without .toml, unless --out gave
  // another. The parser throws on text that is not complete JSON, and gtest reports that as a
  // failure of the test.
  nlohmann::json summary(const std::string& out) { return nlohmann::json::parse(readFile(dir / out / "summary.json")); }
};

const char* const kLongCase = "periodStep = [1, 115, 120, 135]\nperiodMinutes = [500, 49, 108, 195]\n";

// ------------------------------------------------------------ command line

TEST_F(Work, HelpVersionAndUsageErrors) {
  Ran r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "Usage: percola")) << r.out;
  EXPECT_TRUE(contains(r.out, "run")) << r.out;
  EXPECT_TRUE(contains(r.out, "case")) << r.out;
  EXPECT_EQ(r.err, "");

  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  const std::string version = PERCOLA_VERSION_TEXT;
  // A build with no version text still answers, with the word "unknown"; the subcommands must
  // print the very same line as the program itself.
  EXPECT_EQ(r.out, "percola " + (version.empty() ? std::string("unknown") : version) + "\n");
  for (const char* sub : {"run", "case"}) {
    r = run({sub, "--version"});
    EXPECT_EQ(r.status, 0) << sub << ": " << r.err;
    EXPECT_EQ(r.out, "percola " + (version.empty() ? std::string("unknown") : version) + "\n") << sub;
  }

  r = run({"run", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"CASE", "--out", "--no-plots", "--quiet"}) EXPECT_TRUE(contains(r.out, option)) << option;
  r = run({"case", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "FILE")) << r.out;

  // One mistake each: an unknown option, no CASE, two CASEs, an option that exists only as
  // --no-plots, two FILEs, an unknown subcommand, and --out without its value.
  const std::vector<std::vector<std::string>> wrong = {
      {"--bogus"}, {"run"}, {"run", "a.toml", "b.toml"}, {"run", "a.toml", "--plots"}, {"case", "a", "b"},
      {"frobnicate"}, {"run", "a.toml", "--out"},
  };
  for (const auto& args : wrong) {
    r = run(args);
    // Unusable case files end with status 2 as well, so the usage text is checked beside the
    // status to tell a command line error from those.
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_TRUE(contains(r.err, "Usage: percola")) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Checked after all the calls above, so neither help, version nor a refused command line may
  // leave a file or an output folder behind.
  EXPECT_TRUE(fs::is_empty(dir));
}

// ------------------------------------------------------------ case files

TEST_F(Work, CaseFileRoundTrip) {
  // Without FILE the case goes to standard output; with FILE the same text goes to the file and
  // standard output stays empty.
  Ran r = run({"case", "--scheme", "faithful"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = r.out;
  r = run({"case", "--scheme", "faithful", "start.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(dir / "start.toml"), text);
  // The newline in front ties the name to the start of a line, so a name that is the tail of a
  // longer one is not found by accident. It also means that some line must come before the first
  // key.
  for (const std::string& name : percola::casefile::inputNames()) EXPECT_TRUE(contains(text, "\n" + name + " = ")) << name;

  writeFile(dir / "empty.toml", "");
  // start.toml spells out every input and empty.toml none. Both must give the results of default
  // SolverInputs computed in this process, which shows that writing the values as text and reading
  // them back changes no result.
  r = run({"run", "start.toml", "--no-plots", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run({"run", "empty.toml", "--no-plots", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const percola::results::RunRecord defaults = percola::batch::recordRun(percola::SolverInputs{});
  // Comparing inside EXPECT_TRUE keeps a mismatch from dumping two whole printer texts into the
  // log.
  EXPECT_TRUE(readFile(dir / "start" / "printer.txt") == defaults.printer);
  EXPECT_TRUE(readFile(dir / "empty" / "printer.txt") == defaults.printer);
  EXPECT_EQ(readFile(dir / "start" / "volumes.csv"), readFile(dir / "empty" / "volumes.csv"));
  const nlohmann::json s = summary("start");
  EXPECT_EQ(s["totalSteps"], 178);
  EXPECT_EQ(s["stepsRun"], 178);
  // An exact comparison of doubles: the summary has to carry enough digits for the value to read
  // back unchanged.
  EXPECT_EQ(s["finalVolume"].get<double>(), defaults.steps.back().volume);
  EXPECT_EQ(s["inputs"]["condSat"].get<double>(), 0.000002777);
  EXPECT_EQ(s["inputs"]["periodMinutes"], nlohmann::json::parse("[11, 49, 108, 195]"));
  // With the default steps of 60, 115, 120 and 135 s: 11*60/60 = 11, 49*60/115 = 25.57 taken as
  // 26, 54, and 86.67 taken as 87. Their sum is the 178 steps expected above.
  EXPECT_EQ(s["periodSteps"], nlohmann::json::parse("[11, 26, 54, 87]"));
  EXPECT_EQ(s["dataErrors"], nlohmann::json::array());
  EXPECT_TRUE(s["runtimeError"].is_null());
  EXPECT_GT(s["wallSeconds"].get<double>(), 0.0);
  std::vector<int> steps;
  for (const auto& f : s["front"]) steps.push_back(f["step"]);
  // The start, the first step and the end of each period: 11, 11+26 = 37, 37+54 = 91, 91+87 = 178.
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 11, 37, 91, 178}));

  // A case file written over: replaced as a whole.
  writeFile(dir / "start.toml", "old text that is longer than nothing");
  r = run({"case", "--scheme", "faithful", "start.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "start.toml"), text);
  // An output that cannot be written: status 1.
  r = run({"case", "no/such/folder/c.toml"});
  // A failed write gives 1, while a wrong command line or an unusable case file gives 2; scripts
  // can tell the two apart.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "cannot write no/such/folder/c.toml")) << r.err;
}

// Subcommands may follow each other on one line: each runs in turn, and
// the first that fails ends the line with its status.
TEST_F(Work, OneLineOfSubcommandsStopsAtTheFirstThatFails) {
  writeFile(dir / "c.toml", "pondDepth = 5\n");
  Ran r = run({"case", "no/such/folder/c.toml", "run", "c.toml", "--out", "after", "-q"});
  EXPECT_EQ(r.status, 1) << r.err;
  // c.toml is a valid case, so only the failure of the subcommand before it can explain the
  // absence of this folder.
  EXPECT_FALSE(fs::exists(dir / "after")) << "the run after the failed case was made";
  r = run({"case", "written.toml", "run", "c.toml", "--out", "after", "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "written.toml"));
  EXPECT_TRUE(fs::exists(dir / "after" / "summary.json"));
}

// One refused case: the text put into bad.toml and a piece of the message expected on standard
// error, with the line and column, both counted from 1, where there is a place to point to.
struct BadCase {
  std::string text;
  const char* message;
  bool noFile = false;  // no file at all
};

TEST_F(Work, BadCaseFilesAreRefusedWithNothingWritten) {
  // deep ends up with 50000 parts. limit gets exactly kMaxKeyParts of them, the longest key let
  // through: it must pass the depth check and be refused only as an unknown key.
  std::string deep = "a", limit = "a";
  for (int k = 1; k < 50000; ++k) deep += ".a";
  for (int k = 1; k < percola::casefile::kMaxKeyParts; ++k) limit += ".a";
  // The column is normally that of the value: in "thetaSat = -0.45" the minus sign is character
  // 12. A range error inside an array points at the element (40000 starts at column 31), a wrong
  // length at the opening bracket. When the clash is with a default, the message points at the key
  // that the file does set: thetaRes = 0.2 is blamed although thetaInitial, 0.1 by default, is
  // named.
  const BadCase cases[] = {
      {"thetaSat = -0.45\n", "bad.toml:1:12: key 'thetaSat': must not be negative"},
      {"\n\nshapeN = \"4\"\n", "bad.toml:3:10: key 'shapeN': must be a number (a float or an integer), not string"},
      {"pondDepth = 25.0\n", "bad.toml:1:13: key 'pondDepth': must be an integer, not floating-point"},
      {"pondDepth = 256\n", "bad.toml:1:13: key 'pondDepth': must be an integer from 0 to 255, not 256"},
      {"periodStep = [60, 115, 120]\n", "bad.toml:1:14: key 'periodStep': must be an array of 4 integers; this one has 3"},
      {"periodMinutes = [11, 49, 108, 40000]\n",
       "bad.toml:1:31: key 'periodMinutes': element 4 must be an integer from 0 to 32767, not 40000"},
      {"thetSat = 0.4\n", "bad.toml:1:1: key 'thetSat': unknown key; did you mean 'thetaSat'?"},
      {"thetaSat = \n", "bad.toml:1:"},
      {"", "bad.toml: cannot read: No such file or directory", true},
      // Values on which the run could only end in a run-time error, or mean nothing.
      {"periodStep = [0, 115, 120, 135]\n", "bad.toml:1:14: key 'periodStep': element 1 must be above 0"},
      {"periodStep = [60, 115, 120, 0]\nperiodMinutes = [11, 49, 108, 0]\n",
       "bad.toml:1:14: key 'periodStep': element 4 must be above 0"},
      {"periodStep = [1, 115, 120, 135]\nperiodMinutes = [600, 0, 0, 0]\n",
       "bad.toml:2:17: key 'periodMinutes': period 1 of 600 min in steps of 1 s would have 36000 steps, more than 32767"},
      {"thetaInitial = 0.05\n", "bad.toml:1:16: key 'thetaInitial': must be above thetaRes (0.05), not 0.05"},
      {"thetaRes = 0.2\n", "bad.toml:1:12: key 'thetaInitial': must be above thetaRes (0.2), not 0.1"},
      {"thetaInitial = 0.5\n", "bad.toml:1:16: key 'thetaInitial': must not be above thetaSat (0.45), not 0.5"},
      {"spacingX = 0\n", "bad.toml:1:12: key 'spacingX': must be above 0"},
      {"spacingZ = 0.0\n", "bad.toml:1:12: key 'spacingZ': must be above 0"},
      {"condSat = 0\n", "bad.toml:1:11: key 'condSat': must be above 0"},
      {"shapeN = 0\n", "bad.toml:1:10: key 'shapeN': must not be 0"},
      {"shapeN = 2\n", "bad.toml:1:10: key 'shapeN': must not be 2"},
      {"headScale = 0\n", "bad.toml:1:13: key 'headScale': must not be 0"},
      // Keys and headers deeper than the TOML parser survives: refused, not crashed on.
      {"pondDepth = 20\n" + deep + " = 1\n", "bad.toml:2:1: a dotted key or table header of more than 64 parts"},
      {"pondDepth = 20\n[" + deep + "]\n", "bad.toml:2:2: a dotted key or table header of more than 64 parts"},
      {"pondDepth = 20\n" + limit + " = 1\n", "bad.toml:2:1: key 'a': unknown key"},
      {"pondDepth = 20\n[" + limit + "]\n", "bad.toml:2:2: key 'a': unknown key"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.message);
    // Clears the previous row's file, without which the noFile row would read old text instead of
    // finding nothing.
    fs::remove(dir / "bad.toml");
    if (!c.noFile) writeFile(dir / "bad.toml", c.text);
    const Ran r = run({"run", "bad.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_EQ(r.out, "");
    // The folder would be named after the case file; its absence shows that the case is checked
    // before any output folder is made.
    EXPECT_FALSE(fs::exists(dir / "bad"));
  }
  // Far beyond any case file (a device such as /dev/zero never ends): refused
  // after the first MiB instead of read whole.
  writeFile(dir / "huge.toml", "# " + std::string(1 << 20, 'x') + "\n");
  // The file is one long comment of 1048576 + 3 bytes, valid TOML, so its size is the only ground
  // for refusing it.
  const Ran huge = run({"run", "huge.toml"});
  EXPECT_EQ(huge.status, 2);
  EXPECT_TRUE(contains(huge.err, "huge.toml: cannot read: larger than 1 MiB, not a case file")) << huge.err;
  EXPECT_FALSE(fs::exists(dir / "huge"));
  // A folder exists under the name, so this takes a different path from the missing file above:
  // the error is about reading, not finding.
  fs::create_directory(dir / "folder.toml");
  Ran r = run({"run", "folder.toml", "--out", "o"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "folder.toml: cannot read: Is a directory")) << r.err;
  EXPECT_FALSE(fs::exists(dir / "o"));
  // Root reads files whatever their permission bits say, so the check would fail under root and is
  // left out there.
  if (geteuid() != 0) {
    writeFile(dir / "locked.toml", "");
    fs::permissions(dir / "locked.toml", fs::perms::none);
    r = run({"run", "locked.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "locked.toml: cannot read: Permission denied")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "locked"));
  }
  // An output folder that is a file.
  writeFile(dir / "good.toml", "");
  // Refused with status 2 as a wrong request, and the file in the way must keep its content.
  writeFile(dir / "taken", "a file");
  r = run({"run", "good.toml", "--out", "taken"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "taken: it is not a folder")) << r.err;
  EXPECT_EQ(readFile(dir / "taken"), "a file");
}

TEST_F(Work, NonsenseThatTheFormsAcceptRunsWithAWarning) {
  // Water standing above the pit's rim: the faithful scheme runs it as the
  // interactive program does.
  writeFile(dir / "odd.toml", "pondDepth = 40\n");
  // 40 lies within the 0 to 255 that the case reader accepts, so it is not an error; it only
  // exceeds the pit's 30 rows. The warning must reach both standard error and the summary, and the
  // run must still do all 178 steps.
  const Ran r = run({"run", "odd.toml", "--no-plots"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "warning: pondDepth (40) is above the pit's depth of 30 rows")) << r.err;
  const nlohmann::json s = summary("odd");
  EXPECT_TRUE(contains(s["warnings"][0].get<std::string>(), "pondDepth (40) is above the pit's depth")) << s["warnings"];
  EXPECT_EQ(s["stepsRun"], 178);
}

// ------------------------------------------------------------ outputs

TEST_F(Work, PondDepthFiveRecordsItsNotices) {
  writeFile(dir / "p5.toml", "pondDepth = 5\n");
  const Ran r = run({"run", "p5.toml", "--no-plots"});
  EXPECT_EQ(r.status, 0) << r.err;
  const nlohmann::json s = summary("p5");
  ASSERT_TRUE(s["dataErrors"].is_array());
  const size_t n = s["dataErrors"].size();
  EXPECT_GT(n, 0u);
  // Each entry is the number of the step that raised the notice. Here the initial head is computed
  // without one, so no entry may be 0, unlike in the second case below.
  for (const auto& step : s["dataErrors"]) {
    EXPECT_GE(step.get<int>(), 1);
    EXPECT_LE(step.get<int>(), 178);
  }
  // Once on standard error, with the count; the run went on to its end.
  EXPECT_TRUE(contains(r.err, std::to_string(n) + " data-error notices")) << r.err;
  EXPECT_EQ(s["stepsRun"], 178);
  EXPECT_TRUE(readFile(dir / "p5" / "printer.txt").ends_with("TERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION\r\n\r\n"));

  // A notice before the first step counts as step 0 (shapeN below 2 gives
  // the initial head no real value).
  writeFile(dir / "dry.toml", "shapeN = 1.5\n");
  ASSERT_EQ(run({"run", "dry.toml", "--no-plots", "-q"}).status, 0);
  const nlohmann::json d = summary("dry");
  // Must stop the test when the list is empty: d is const, and indexing a const JSON array past
  // its end is undefined.
  ASSERT_GE(d["dataErrors"].size(), 1u);
  EXPECT_EQ(d["dataErrors"][0], 0);
}

// The shell's own lookup decides: command -v exits with 0 when it finds the tool. The name goes
// into the command line as it stands, so it has to be a plain word.
bool haveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Returns what the command wrote to standard output, or nothing if it could not be started. Its
// exit status is dropped, so a failing command shows up as missing text in the caller's checks.
std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // fread returns fewer bytes than asked for near the end and 0 at the end; appending by count
  // keeps the text exact, without needing a terminator in buf.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TEST_F(Work, FieldsFileReadsBackWithNcdump) {
  ASSERT_TRUE(haveTool("ncdump")) << "ncdump is missing (Debian package netcdf-bin)";
  writeFile(dir / "f.toml", "");
  ASSERT_EQ(run({"run", "f.toml", "--no-plots", "-q"}).status, 0);
  const std::string nc = (dir / "f" / "fields.nc").string();
  EXPECT_EQ(capture("ncdump -k " + nc), "netCDF-4\n");
  const std::string header = capture("ncdump -h " + nc);
  // time = 6 is one entry per printed state, and the grid has 101 rows by 41 columns. The
  // _FillValue is netCDF's default fill for doubles; it marks the cells that hold no value.
  for (const char* want : {"time = 6 ;", "z = 101 ;", "x = 41 ;", "double time(time) ;", "int step(time) ;",
                           "double head(time, z, x) ;", "double theta(time, z, x) ;", "head:units = \"m\" ;",
                           "theta:units = \"1\" ;", "z:units = \"m\" ;", "x:units = \"m\" ;", "time:units = \"s\" ;",
                           "z:positive = \"down\" ;", "head:_FillValue = 9.96920996838687e+36 ;",
                           "theta:_FillValue = 9.96920996838687e+36 ;", "head:long_name = ", "theta:long_name = ",
                           ":Conventions = \"CF-1.8\" ;"})
    EXPECT_TRUE(contains(header, want)) << want << "\n" << header;
  const std::string coords = capture("ncdump -v time,step,x " + nc);
  // Seconds follow from the steps: 60, then 11*60 = 660, 660 + 26*115 = 3650, 3650 + 54*120 =
  // 10130, and 10130 + 87*135 = 21875.
  EXPECT_TRUE(contains(coords, "time = 0, 60, 660, 3650, 10130, 21875 ;")) << coords;
  EXPECT_TRUE(contains(coords, "step = 0, 1, 11, 37, 91, 178 ;")) << coords;
  EXPECT_TRUE(contains(coords, "x = 0, 0.01, 0.02,")) << coords;
  // The initial state: pit air is the fill value ("_"), pit water the
  // hydrostatic head from 0 at its surface, the soil its initial head; the
  // water content saturated in the water.
  const std::string values = capture("ncdump -v head,theta -p 9,12 " + nc);
  // Collects the first n values of a variable from the data section, where ncdump writes " head ="
  // at a line's end; the declaration in the header reads "head(" and does not match. The 4 skips
  // the space before the name and the " =" and newline after it. Trailing commas and semicolons
  // are cut off, so "0.45," becomes "0.45". An unknown variable gives an empty list, which the
  // size checks below catch.
  auto firstValues = [&](const std::string& var, size_t n) {
    std::vector<std::string> tokens;
    const size_t at = values.find(" " + var + " =\n");
    if (at == std::string::npos) return tokens;
    std::istringstream in(values.substr(at + var.size() + 4));
    for (std::string t; tokens.size() < n && in >> t;) {
      while (!t.empty() && (t.back() == ',' || t.back() == ';')) t.pop_back();
      if (!t.empty()) tokens.push_back(t);
    }
    return tokens;
  };
  // x varies fastest, then z, then time, so the first 41 * 6 values are the top six rows, z 0 to
  // 0.05, of the initial state. Row r, column i sits at r * 41 + i.
  const std::vector<std::string> heads = firstValues("head", 41 * 6);
  const std::vector<std::string> thetas = firstValues("theta", 41 * 6);
  ASSERT_EQ(heads.size(), 41u * 6) << values.substr(0, 3000);
  ASSERT_EQ(thetas.size(), 41u * 6);
  // Column 20 is the first one outside the pit. Its head serves as the pattern for all other soil
  // cells, since the soil starts out uniform; it must be negative, as the soil is not saturated.
  const std::string soilHead = heads[20];
  EXPECT_TRUE(soilHead.starts_with("-0.")) << soilHead;
  for (size_t i = 0; i < 41; ++i) {
    // ncdump prints a fill value as "_". At z 0 the pit's columns 0 to 19 hold air, so both
    // variables are empty there.
    EXPECT_EQ(heads[i], i < 20 ? "_" : soilHead) << "z 0, x " << i;
    EXPECT_EQ(thetas[i], i < 20 ? "_" : "0.1") << "z 0, x " << i;
    // z 0.05 (j -25) is the water's surface in the pit, 25 rows deep.
    EXPECT_EQ(heads[5 * 41 + i], i < 20 ? "0" : soilHead) << "z 0.05, x " << i;
    // Five rows of 0.01 m below the rim of a pit 30 rows deep leaves 25 rows of water. Water cells
    // carry the saturated content 0.45, soil cells the initial 0.1.
    EXPECT_EQ(thetas[5 * 41 + i], i < 20 ? "0.45" : "0.1") << "z 0.05, x " << i;
  }
}

// Reads four bytes, highest first, the order PNG uses; at + 3 must lie inside s. The step through
// unsigned char matters where char is signed: 900 is stored as 00 00 03 84, and 0x84 would
// otherwise widen to 0xFFFFFF84 and spoil the upper bytes. As written it gives 3*256 + 132 = 900.
uint32_t bigEndian(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

TEST_F(Work, PlotsAndReusedFolders) {
  writeFile(dir / "p.toml", "");
  Ran r = run({"run", "p.toml", "--out", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Png {
    const char* name;
    uint32_t width, height;
  };
  for (const Png& p : {Png{"volume.png", 800, 600}, Png{"theta.png", 900, 900}}) {
    const std::string png = readFile(dir / "out" / p.name);
    // Fatal on purpose: the fixed offsets read below need a file of at least that many bytes.
    ASSERT_GT(png.size(), 10000u) << p.name;
    EXPECT_LT(png.size(), 2000000u) << p.name;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << p.name;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << p.name;
    // A PNG opens with 8 signature bytes, then the header chunk: its length at 8, its type at 12,
    // the width at 16 and the height at 20. The file ends with an empty IEND chunk whose type and
    // checksum are the last 8 bytes.
    EXPECT_EQ(bigEndian(png, 16), p.width) << p.name;
    EXPECT_EQ(bigEndian(png, 20), p.height) << p.name;
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << p.name;
  }
  const std::string svg = readFile(dir / "out" / "volume.svg");
  EXPECT_GT(svg.size(), 10000u);
  EXPECT_LT(svg.size(), 5000000u);
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  EXPECT_TRUE(contains(svg, "<svg")) << svg.substr(0, 300);
  EXPECT_TRUE(contains(svg, "</svg>"));

  // The folder again without plots: every output replaced, the plots gone,
  // other files left alone.
  writeFile(dir / "out" / "notes.txt", "mine");
  writeFile(dir / "p.toml", "pondDepth = 20\n");
  r = run({"run", "p.toml", "--out", "out", "--no-plots"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are compared
  // with the full expected list.
  std::sort(names.begin(), names.end());
  // .pcport-lock is the folder's lock file, which stays.
  EXPECT_EQ(names, (std::vector<std::string>{".pcport-lock", "fields.nc", "notes.txt", "printer.txt", "summary.json",
                                             "volumes.csv"}));
  // The default depth is 25, so 20 proves that the summary comes from the second run.
  EXPECT_EQ(summary("out")["inputs"]["pondDepth"], 20);
}

TEST_F(Work, RunTimeErrorKeepsTheStepsRun) {
  writeFile(dir / "e.toml", "condSat = 1.0\n");
  const Ran r = run({"run", "e.toml"});
  // The exit status is the run-time error's own code, and the steps finished before it are still
  // written out as results.
  EXPECT_EQ(r.status, 205);
  EXPECT_TRUE(contains(r.err, "Runtime error 205: Floating point overflow in the head update\n")) << r.err;
  const nlohmann::json s = summary("e");
  EXPECT_EQ(s["runtimeError"], nlohmann::json::parse(
                                   R"({"code": 205, "message": "Floating point overflow in the head update", "step": 9})"));
  EXPECT_EQ(s["stepsRun"], 8);
  const std::string csv = readFile(dir / "e" / "volumes.csv");
  // A heading line and one line for each of the 8 finished steps.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 9);
  const std::string printer = readFile(dir / "e" / "printer.txt");
  EXPECT_TRUE(contains(printer, "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 8\r\n"));
  // The failing step 9 must leave no trace in the printer text; the line end after the digit keeps
  // the search to the whole number.
  EXPECT_FALSE(contains(printer, "INFILTRACION 9\r\n"));
  EXPECT_FALSE(contains(printer, "TERMINO SATISFACTORIAMENTE"));
  for (const char* name : {"fields.nc", "volume.png", "volume.svg", "theta.png"})
    EXPECT_TRUE(fs::exists(dir / "e" / name)) << name;
  // fields.nc holds the printed states reached and the last good one.
  ASSERT_TRUE(haveTool("ncdump")) << "ncdump is missing (Debian package netcdf-bin)";
  const std::string coords = capture("ncdump -v time,step " + (dir / "e" / "fields.nc").string());
  // Step 11, the next state due for printing, is never reached, so the last good step 8 takes its
  // place, at 8*60 = 480 s. The front list has one entry for each of these three states.
  EXPECT_TRUE(contains(coords, "step = 0, 1, 8 ;")) << coords;
  EXPECT_TRUE(contains(coords, "time = 0, 60, 480 ;")) << coords;
  EXPECT_EQ(s["front"].size(), 3u);

  // An error before the first step: status and summary say so.
  writeFile(dir / "z.toml", "shapeN = 1e-10\n");
  const Ran z = run({"run", "z.toml", "--no-plots"});
  // 1e-10 is neither 0 nor 2, so the case file is accepted and the error arises only while the run
  // computes its initial state.
  EXPECT_EQ(z.status, 207);
  EXPECT_TRUE(contains(z.err, "Runtime error 207: Invalid floating point operation: truncation out of range")) << z.err;
  EXPECT_EQ(summary("z")["runtimeError"]["step"], 0);
  EXPECT_EQ(summary("z")["stepsRun"], 0);
}

TEST_F(Work, AnOutputThatCannotBeWrittenIsStatus1) {
  writeFile(dir / "c.toml", "");
  // A folder in which no file can be made, even by root.
  const Ran r = run({"run", "c.toml", "--out", "/proc/self", "--no-plots", "-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "percola: cannot write /proc/self/volumes.csv: ")) << r.err;

  // A reused folder whose fields.nc cannot be replaced: the earlier run's
  // outputs stay as they were, byte for byte, and nothing of this run's
  // goes into place.
  ASSERT_EQ(run({"run", "c.toml", "--out", "out", "-q"}).status, 0);
  fs::remove(dir / "out" / "fields.nc");
  // A folder under the output's name cannot be replaced by a file, whoever runs the test, so
  // writing fails at this one output while the others could succeed.
  fs::create_directory(dir / "out" / "fields.nc");
  const char* const earlier[] = {"volumes.csv", "printer.txt", "summary.json", "volume.png", "volume.svg", "theta.png"};
  std::vector<std::string> before;
  for (const char* name : earlier) before.push_back(readFile(dir / "out" / name));
  // A changed input makes the new results differ from the old, so an output replaced by mistake
  // would show in the byte comparison.
  writeFile(dir / "c.toml", "pondDepth = 20\n");
  const Ran again = run({"run", "c.toml", "--out", "out", "-q"});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(contains(again.err, "percola: cannot write out/fields.nc: ")) << again.err;
  for (size_t k = 0; k < std::size(earlier); ++k)
    EXPECT_TRUE(readFile(dir / "out" / earlier[k]) == before[k]) << earlier[k];
  EXPECT_TRUE(fs::is_directory(dir / "out" / "fields.nc"));
}

// Two different runs at once, each compared with the same run done alone beforehand. State shared
// between runs in the solver, the recorder or the writers would show up as a difference.
TEST_F(Work, RunsInThreadsKeepTheirOwnOutputs) {
  percola::SolverInputs other;
  other.pondDepth = 12;
  other.periodMinutes = {5, 10, 0, 3};
  const percola::results::RunRecord alone[2] = {percola::batch::recordRun(percola::SolverInputs{}),
                                                percola::batch::recordRun(other)};
  percola::results::RunRecord together[2];
  pc::Result<void> errors[2];
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  // Each thread touches only its own array elements and folder, and the results are read only
  // after both joins, so no lock is needed.
  std::thread t0([&] {
    together[0] = percola::batch::recordRun(percola::SolverInputs{});
    errors[0] = percola::batch::writeOutputs(together[0], (dir / "a").string(), true);
  });
  std::thread t1([&] {
    together[1] = percola::batch::recordRun(other);
    errors[1] = percola::batch::writeOutputs(together[1], (dir / "b").string(), true);
  });
  t0.join();
  t1.join();
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(errors[k].ok()) << errors[k].error().message;
    EXPECT_TRUE(together[k].printer == alone[k].printer) << k;
    ASSERT_EQ(together[k].steps.size(), alone[k].steps.size());
    // Volumes must be equal to the last bit, not merely close: running side by side may not change
    // the arithmetic.
    for (size_t n = 0; n < alone[k].steps.size(); ++n) EXPECT_EQ(together[k].steps[n].volume, alone[k].steps[n].volume);
  }
  EXPECT_TRUE(readFile(dir / "a" / "printer.txt") == alone[0].printer);
  EXPECT_TRUE(readFile(dir / "b" / "printer.txt") == alone[1].printer);
  for (const char* folder : {"a", "b"})
    for (const char* name : {"volume.png", "theta.png"})
      EXPECT_EQ(readFile(dir / folder / name).substr(0, 4), "\x89PNG") << folder << "/" << name;
}

TEST_F(Work, CtrlCWritesWhatItHasAndExits130) {
  writeFile(dir / "long.toml", kLongCase);
  Started started = start({"run", "long.toml", "--no-plots"});
  // The folder appears once the case is read; the run is under way soon after.
  for (int k = 0; k < 200 && !fs::exists(dir / "long"); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Gives the run time to finish at least one step. The test needs the signal to arrive mid-run,
  // so a much faster solver would call for a longer case.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(started.pid, SIGINT);
  const Ran r = finish(started);
  // 130 is the shell's convention for a program ended by SIGINT: 128 plus the signal's number 2.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(contains(r.err, "stopped after step")) << r.err;
  const nlohmann::json s = summary("long");
  EXPECT_EQ(s["interrupted"], true);
  const int steps = s["stepsRun"];
  EXPECT_GT(steps, 0);
  EXPECT_LT(steps, s["totalSteps"].get<int>());
  const std::string csv = readFile(dir / "long" / "volumes.csv");
  // The heading line and the finished steps: the table must agree with the summary even when the
  // run was cut short.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), steps + 1);
  EXPECT_TRUE(fs::exists(dir / "long" / "fields.nc"));
}

TEST_F(Work, ProgressBarOnlyOnATerminal) {
  writeFile(dir / "d.toml", "");
  // Not a terminal: the default case's two warnings and nothing else.
  Ran r = run({"run", "d.toml", "--no-plots"});
  ASSERT_EQ(r.status, 0);
  // The bar shows the step count as "n/178", so this piece of text stands for the bar in these
  // checks.
  EXPECT_FALSE(contains(r.err, "/178")) << r.err;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("percola: warning: ")) << line;

  r = runOnTerminal({"run", "d.toml", "--no-plots"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "] 178/178  ")) << r.err;
  EXPECT_TRUE(contains(r.err, " elapsed, ")) << r.err;
  // Carriage return and erase to the end of the line: the bar clears its own line on the terminal.
  EXPECT_TRUE(contains(r.err, "\r\033[K")) << r.err;
  r = runOnTerminal({"run", "d.toml", "--no-plots", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  // --quiet takes away the bar but not the warnings, even on a terminal.
  EXPECT_FALSE(contains(r.err, "/178")) << r.err;
  EXPECT_TRUE(contains(r.err, "warning: ")) << r.err;

  // Ctrl-C from the terminal while the bar runs.
  writeFile(dir / "long.toml", kLongCase);
  // The interrupt is sent once the bar shows kLongCase's total of 30167 steps, so it cannot come
  // before the run has started reporting.
  r = runOnTerminal({"run", "long.toml", "--no-plots"}, "/30167 ");
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(contains(r.err, " left")) << r.err;
}

}  // namespace

namespace {

// Turning off the printer text and the states only drops what is kept; the numbers of each step
// must stay exactly those of a full run.
TEST(RecordRun, StepsAloneForSweeps) {
  percola::batch::RunControl lean;
  lean.keepPrinter = false;
  lean.keepStates = false;
  const percola::results::RunRecord full = percola::batch::recordRun(percola::SolverInputs{});
  const percola::results::RunRecord steps = percola::batch::recordRun(percola::SolverInputs{}, lean);
  EXPECT_EQ(steps.printer, "");
  EXPECT_TRUE(steps.states.empty());
  EXPECT_EQ(full.states.size(), 6u);
  ASSERT_EQ(steps.steps.size(), full.steps.size());
  for (size_t k = 0; k < full.steps.size(); ++k) {
    EXPECT_EQ(steps.steps[k].volume, full.steps[k].volume);
    EXPECT_EQ(steps.steps[k].maxDiffusionNumber, full.steps[k].maxDiffusionNumber);
  }
  EXPECT_EQ(steps.headInitial, full.headInitial);
}

// The control's progress counts the faithful run's steps out of its total,
// and its stop ends the run after the step in progress.
TEST(RecordRun, ProgressAndStopThroughTheControl) {
  std::vector<std::pair<double, double>> seen;
  std::atomic<bool> stop{false};
  percola::batch::RunControl control;
  // The control holds a pointer to stop and a reference to seen, so both have to outlive every run
  // that uses it.
  control.stop = &stop;
  control.progress = [&seen](double done, double total) { seen.emplace_back(done, total); };
  const percola::results::RunRecord whole = percola::batch::recordRun(percola::SolverInputs{}, control);
  ASSERT_EQ(seen.size(), whole.steps.size());
  for (size_t k = 0; k < seen.size(); ++k)
    EXPECT_EQ(seen[k], (std::pair<double, double>(static_cast<double>(k + 1), whole.totalSteps))) << k;
  EXPECT_FALSE(whole.interrupted);
  seen.clear();
  // Set before the run begins, yet one step is still done and reported, because the stop takes
  // effect only after the step in progress.
  stop = true;
  const percola::results::RunRecord stopped = percola::batch::recordRun(percola::SolverInputs{}, control);
  EXPECT_TRUE(stopped.interrupted);
  EXPECT_EQ(stopped.steps.size(), 1u);
  EXPECT_EQ(seen.size(), 1u);
}

// A run stopped by a run-time error keeps its last good state beside the
// printed ones: the heads after the last step it finished.
TEST(RecordRun, ARunTimeErrorKeepsTheLastGoodState) {
  percola::SolverInputs failing;
  failing.condSat = 1.0;  // overflows the head update in step 9
  const percola::results::RunRecord r = percola::batch::recordRun(failing);
  // Fatal, because the next line reads through failure, which is empty for a run that ended well.
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->step, 9);
  ASSERT_EQ(r.states.size(), 3u);
  EXPECT_EQ(r.states[0].step, 0);
  EXPECT_EQ(r.states[1].step, 1);
  EXPECT_EQ(r.states[2].step, 8);
  EXPECT_EQ(r.states[2].elapsedSeconds, 480);
  // The same inputs over 8 steps alone end there without an error: their
  // last printed state is the one kept.
  percola::SolverInputs eight = failing;
  // Eight minutes in steps of 60 s are 8 steps, and the other periods have none. Step 8 thus ends
  // a period and is a printed state of its own, to be compared with the one the failing run kept.
  eight.periodMinutes = {8, 0, 0, 0};
  const percola::results::RunRecord whole = percola::batch::recordRun(eight);
  ASSERT_FALSE(whole.failure);
  ASSERT_EQ(whole.states.back().step, 8);
  // Equal cell for cell: the heads kept are those from before step 9, untouched by the update that
  // overflowed.
  EXPECT_EQ(r.states[2].head.cells, whole.states.back().head.cells);
  // A run that ends well gains no state.
  EXPECT_EQ(whole.states.size(), 3u);
  EXPECT_EQ(percola::batch::recordRun(percola::SolverInputs{}).states.size(), 6u);
}

}  // namespace
