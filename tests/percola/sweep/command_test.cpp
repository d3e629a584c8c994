// percola sweep and merge as a user runs them: the real command in a
// subprocess, its files compared byte for byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <filesystem>
#include <sstream>
#include <thread>

#include "sweep_fixture.h"

namespace percola::sweeps {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;

// Filled by finish once the command has ended; a status of -1 means that it was not waited for.
struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Starts the command in folder cwd with its output in files there.
pid_t start(const fs::path& cwd, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  // The child changes folder before execv, so a relative command path would be resolved from cwd
  // and not from the folder of the test.
  args.insert(args.begin(), PERCOLA_SWEEP_COMMAND);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child is a copy of the test process, so it leaves through _exit and runs none of the
    // test's exit handlers. A folder that cannot be entered and a failed execv both end as status
    // 127.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // Truncating matters because a test runs several commands in one folder: what an earlier one
    // wrote must not show up in the next Outcome. Two commands alive in the same cwd share these
    // two files.
    const int out = ::open("cmd.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("cmd.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // putenv keeps the pointer instead of a copy; the strings stay alive because env lasts until
    // execv replaces the process.
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    // The pointers lead into args, taken by value so that it can be changed here and lives until
    // execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The command is still running at this point, so a test can signal it or watch its files before
  // calling finish, which must be called once for each pid.
  return pid;
}

// Waits for the end before reading, so both files are complete. A death by signal becomes 128 plus
// the signal's number: SIGINT, number 2, gives 130.
Outcome finish(const fs::path& cwd, pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = readFile(cwd / "cmd.out");
  o.err = readFile(cwd / "cmd.err");
  return o;
}

// Returns after the command has ended, so calls one after another never overlap; tests that need
// two at a time use start and finish.
Outcome command(const fs::path& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  return finish(cwd, start(cwd, args, env));
}

// A separator at the end adds no empty part: "a,b," gives two parts, and an empty text gives none.
// This lets rows take a text whose last line ends in a newline.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) parts.push_back(part);
  return parts;
}
std::vector<std::string> rows(const std::string& text) { return split(text, '\n'); }
// The added comma saves an empty last field: "1,2," becomes "1,2,,", which splits into "1", "2"
// and "". Quotes have no meaning here, so a quoted field with commas inside comes apart.
std::vector<std::string> fields(const std::string& row) { return split(row + ",", ','); }

// Counts newlines, so the header is included and a last line without its newline is not.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// 12 runs of the default case: 4 conductivities by 3 pond depths.
const char* kGrid = R"(# a small grid
times = [600, 3600, 100000]
base = "case.toml"
[vary.condSat]
range = { from = 1e-6, to = 1e-5, count = 4, scale = "log" }
[vary.pondDepth]
values = [10, 25.4, 40]
)";

// GoogleTest builds a new fixture object for each test, so both files are written again before
// each one, and a test may overwrite them. s.toml takes case.toml as its base, which makes a
// change of either a change of the sweep.
struct Sweep : ::testing::Test {
  TempFolder dir;
  void SetUp() override {
    dir.write("case.toml", "thetaInitial = 0.12\n");
    dir.write("s.toml", kGrid);
  }
  std::string file(const std::string& name) const { return readFile(dir.path / name); }
};

// One thread finishes the runs in order, seven may not; equal bytes show that row order and number
// format do not depend on who finishes first.
TEST_F(Sweep, SameTableWhateverTheThreads) {
  const Outcome one = command(dir.path, {"sweep", "s.toml", "--jobs", "1", "--out", "one"});
  ASSERT_EQ(one.status, 0) << one.err;
  const Outcome many = command(dir.path, {"sweep", "s.toml", "--jobs", "7"});
  ASSERT_EQ(many.status, 0) << many.err;
  const std::string table = file("one/sweep.csv");
  EXPECT_EQ(table, file("s/sweep.csv"));  // DIR defaults to ./NAME
  // 4 conductivities times 3 depths, and the header.
  ASSERT_EQ(lines(table), 13);
  EXPECT_EQ(table.substr(0, table.find('\n')),
            "run,condSat,pondDepth,status,error_step,error_message,data_errors,final_volume_m3,volume_at_600s,"
            "volume_at_3600s,volume_at_100000s,first_unstable_step");
  // Run 2: the first conductivity, pond depth 25.4 rounded; the run ends
  // before 100000 s, so that volume is empty.
  const std::string second = table.substr(table.find("\n2,"), std::string::npos);
  // The last input varies fastest, so runs 1 to 3 share the first conductivity and run 2 has the
  // second depth. After ok come the empty error_step and error_message, then 0 data errors.
  // Matching at position 0 also makes a missing row fail.
  EXPECT_EQ(second.rfind("\n2,1e-06,25,ok,,,0,", 0), 0u) << second;
  EXPECT_NE(second.find(",,"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path / "s/partial.csv"));
  const std::string png = file("s/sweep.png");
  ASSERT_GT(png.size(), 1000u);
  // A PNG file begins with the byte 0x89, and the three letters follow it.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// A Latin hypercube cuts each input's range into as many strata as there are samples and draws
// once from each. The fixed seed makes the two sweeps comparable; the thread count must not alter
// the draws.
TEST_F(Sweep, LatinHypercubeSameWhateverTheThreads) {
  dir.write("l.toml", "mode = \"lhs\"\nsamples = 6\nseed = 11\ntimes = [600]\n"
                      "[vary.condSat]\nrange = { from = 1e-6, to = 1e-5, scale = \"log\" }\n"
                      "[vary.pondDepth]\nrange = { from = 10, to = 40 }\n");
  ASSERT_EQ(command(dir.path, {"sweep", "l.toml", "--jobs", "1", "--out", "one"}).status, 0);
  ASSERT_EQ(command(dir.path, {"sweep", "l.toml", "--jobs", "3", "--out", "three"}).status, 0);
  const std::string table = file("one/sweep.csv");
  EXPECT_EQ(table, file("three/sweep.csv"));
  const auto all = rows(table);
  // Six samples and the header; no count is given in the ranges, since samples sets the number of
  // runs.
  ASSERT_EQ(all.size(), 7u);
  std::set<int> strata;
  for (size_t r = 1; r < all.size(); ++r) {
    const auto f = fields(all[r]);
    const double condSat = std::stod(f[1]);
    EXPECT_GE(condSat, 1e-6);
    EXPECT_LE(condSat, 1e-5);
    // The range spans one decade, so the logarithm runs from 0 to 1 and six times it, cut to an
    // integer, numbers the stratum. A condSat of 2e-6 gives 0.301 * 6 = 1.8, stratum 1.
    strata.insert(static_cast<int>(std::log10(condSat / 1e-6) * 6));
    // pondDepth is an integer input: rounded.
    EXPECT_EQ(f[2].find('.'), std::string::npos) << all[r];
  }
  // Six different strata from six rows: none was drawn from twice. A draw on a linear scale would
  // crowd the upper ones.
  EXPECT_EQ(strata.size(), 6u);
}

TEST_F(Sweep, KeepRunsWritesEachRunsOutputs) {
  ASSERT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "plain"}).status, 0);
  // Keeping the runs adds folders but must not alter the table, so the plain sweep of the same
  // file serves as the reference.
  const Outcome o = command(dir.path, {"sweep", "s.toml", "--out", "kept", "--keep-runs"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(file("kept/sweep.csv"), file("plain/sweep.csv"));
  // First, middle and last run. With 12 runs the folder names have two digits, hence 01 and no
  // folder 1, and nothing beyond 12.
  for (const char* run : {"01", "07", "12"})
    for (const char* out : {"volumes.csv", "printer.txt", "fields.nc", "summary.json", "volume.png"})
      EXPECT_TRUE(fs::exists(dir.path / "kept/runs" / run / out)) << run << "/" << out;
  EXPECT_FALSE(fs::exists(dir.path / "kept/runs/1"));
  EXPECT_FALSE(fs::exists(dir.path / "kept/runs/13"));
  EXPECT_FALSE(fs::exists(dir.path / "plain/runs"));
  // Run 5's last volume line is its final volume in the table.
  const auto volumeRows = rows(file("kept/runs/05/volumes.csv"));
  const auto tableRows = rows(file("kept/sweep.csv"));
  ASSERT_EQ(tableRows.size(), 13u);
  // Compared as text, so both files must print the volume alike. Index 7, counted from 0, is
  // final_volume_m3, and row 5 is run 5 because the header takes row 0.
  EXPECT_EQ(fields(volumeRows.back())[3], fields(tableRows[5])[7]);
}

TEST_F(Sweep, FailingRunIsARow) {
  // A conductivity of 1e10 overflows the head update in step 3: the run's
  // row says where and why, and the sweep goes on.
  dir.write("f.toml", "[vary.condSat]\nvalues = [2.777e-6, 1e10]\n[vary.shapeN]\nvalues = [4.1738, 1.5]\n");
  // The sweep itself succeeds with status 0 although some of its runs fail; their errors are data
  // in the table.
  const Outcome o = command(dir.path, {"sweep", "f.toml", "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string table = file("f/sweep.csv");
  // Two values by two make four runs, and the header. shapeN varies fastest, so runs 3 and 4 have
  // the conductivity of 1e10.
  ASSERT_EQ(lines(table), 5) << table;
  EXPECT_NE(table.find("\n1,2.777e-06,4.1738,ok,,,0,0."), std::string::npos) << table;
  // The leading newline ties the match to the start of a row. Here the status column holds the
  // error's number in place of ok, followed by the step and the text.
  EXPECT_NE(table.find("\n3,1e+10,4.1738,205,3,Floating point overflow in the head update,0,"), std::string::npos)
      << table;
  const Outcome loud = command(dir.path, {"sweep", "f.toml"});
  // The text looked for starts after the count, so how many runs stopped is not fixed here.
  EXPECT_NE(loud.err.find(" runs stopped with a run-time error (see status, error_step and error_message)"),
            std::string::npos)
      << loud.err;
  // Runs 2 and 4 take the shapeN of 1.5; their warnings are folded into one line with the number
  // of runs and the first of them.
  EXPECT_NE(loud.err.find("warning: 2 runs (first 2): shapeN (1.5) is not above 2"), std::string::npos) << loud.err;
}

// A value that a case file refuses whatever the other inputs stops the sweep
// before anything runs; values refused only together make their run's row.
TEST_F(Sweep, RefusedInputs) {
  // The text of a sweep file, and how standard error must begin when it is swept.
  struct Refused {
    const char* sweep;
    const char* message;
  };
  // Positions point at the header of the table at fault: two lines of [base] come before
  // [vary.spacingX] in the fourth case, hence 3:1. Runs count from 1, so 0 as the first of three
  // values is run 1, and periodStep3 is the third element of periodStep.
  const Refused alone[] = {
      {"[vary.shapeN]\nvalues = [4.1738, 2]\n",
       "f.toml:1:1: key 'vary.shapeN': run 2 would take 2, which is refused: must not be 2"},
      {"[vary.spacingX]\nrange = { from = 0, to = 0.02, count = 3 }\n",
       "f.toml:1:1: key 'vary.spacingX': run 1 would take 0, which is refused: must be above 0"},
      {"[vary.periodStep3]\nvalues = [120, 0]\n",
       "f.toml:1:1: key 'vary.periodStep3': run 2 would take 0, which is refused: element 3 must be above 0"},
      // Wrong alone, though the run is wrong together too.
      {"[base]\nthetaInitial = 0.04\n[vary.spacingX]\nvalues = [0.01, 0]\n",
       "f.toml:3:1: key 'vary.spacingX': run 2 would take 0, which is refused: must be above 0"},
      {"[base]\ncondSat = 0\n[vary.pondDepth]\nvalues = [10, 20]\n",
       "f.toml:1:1: key 'base': the base case's condSat is refused: must be above 0"},
  };
  for (const Refused& c : alone) {
    dir.write("f.toml", c.sweep);
    const Outcome o = command(dir.path, {"sweep", "f.toml"});
    EXPECT_EQ(o.status, 2) << c.sweep;
    // Finding the message at position 0 is a test of the prefix: any warning printed before it
    // would fail here.
    EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
    // The folder would be named after the sweep file; its absence shows that the refusal came
    // before any output.
    EXPECT_FALSE(fs::exists(dir.path / "f")) << c.sweep;
  }
  // thetaInitial 0.1 is refused only beside thetaRes 0.15; the period's 600
  // steps only in steps of 1 s over 547 min.
  dir.write("f.toml", "times = [600]\n[vary.thetaInitial]\nvalues = [0.1, 0.2]\n[vary.thetaRes]\nvalues = [0.05, 0.15]\n");
  Outcome o = command(dir.path, {"sweep", "f.toml"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The pairs are (0.1, 0.05), (0.1, 0.15), (0.2, 0.05) and (0.2, 0.15); just the second has
  // thetaInitial below thetaRes.
  EXPECT_NE(o.err.find("1 of 4 runs were not made: their inputs are refused together"), std::string::npos) << o.err;
  const auto all = rows(file("f/sweep.csv"));
  ASSERT_EQ(all.size(), 5u);
  // The message holds a comma of its own, so its field is quoted. The four commas after it leave
  // data_errors, the final volume, the volume at 600 s and first_unstable_step empty, since
  // nothing was run.
  EXPECT_EQ(all[2], "2,0.1,0.15,refused,,\"thetaInitial: must be above thetaRes (0.15), not 0.1: the soil's initial "
                    "head has no value (at thetaRes itself the run ends in a division by zero)\",,,,");
  for (int r : {1, 3, 4}) EXPECT_NE(all[static_cast<size_t>(r)].find(",ok,,,0,"), std::string::npos) << all[static_cast<size_t>(r)];
  dir.write("p.toml", "[base]\nperiodMinutes = [11, 0, 0, 0]\n[vary.periodStep1]\nvalues = [60, 1]\n"
                      "[vary.periodMinutes1]\nvalues = [11, 547]\n");
  o = command(dir.path, {"sweep", "p.toml", "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto periods = rows(file("p/sweep.csv"));
  ASSERT_EQ(periods.size(), 5u);
  // 547 min * 60 = 32820 steps of 1 s, above the limit, while the same period in steps of 60 s has
  // 547. Row 3 takes steps of 1 s over 11 min, 660 in all, and runs.
  EXPECT_EQ(periods[4].rfind("4,1,547,refused,,\"periodMinutes: period 1 of 547 min in steps of 1 s would have 32820 "
                             "steps, more than 32767\",", 0), 0u) << periods[4];
  EXPECT_NE(periods[3].find(",ok,"), std::string::npos) << periods[3];
}

// Keys and headers deeper than the TOML parser survives, in the sweep file
// and in its base case: status 2 with the file and line, nothing written.
TEST_F(Sweep, DeeplyDottedKeysAreRefused) {
  // deep has 50000 parts and limit exactly 64, the greatest depth let through.
  std::string deep = "a", limit = "a";
  for (int k = 1; k < 50000; ++k) deep += ".a";
  for (int k = 1; k < 64; ++k) limit += ".a";
  dir.write("deep.toml", "pondDepth = 20\n" + deep + " = 1\n");
  const std::string vary = "[vary.pondDepth]\nvalues = [10, 20]\n";
  struct Deep {
    std::string sweep;
    const char* message;
  };
  const Deep cases[] = {
      {vary + deep + " = 1\n", "d.toml:3:1: a dotted key or table header of more than 64 parts"},
      {vary + "[" + deep + "]\n", "d.toml:3:2: a dotted key or table header of more than 64 parts"},
      {"base = \"deep.toml\"\n" + vary, "deep.toml:2:1: a dotted key or table header of more than 64 parts"},
      {"[base]\n" + limit + " = 1\n" + vary, "d.toml:2:1: key 'a': unknown key"},
      {vary + "[" + limit + "]\n", "d.toml:3:2: key 'a': unknown key"},
  };
  for (const Deep& c : cases) {
    dir.write("d.toml", c.sweep);
    const Outcome o = command(dir.path, {"sweep", "d.toml", "-q"});
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // A single line in all, however long the key: the message does not repeat its parts.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_FALSE(fs::exists(dir.path / "d")) << c.message;
  }
}

// Tables of the layout before error_step and error_message cannot be
// continued or merged: they would mix two layouts in one table.
TEST_F(Sweep, FormerLayoutIsRefusedByResumeAndMerge) {
  // The columns of the grid in kGrid, without the two error columns.
  const std::string former = "run,condSat,pondDepth,status,data_errors,final_volume_m3,volume_at_600s,"
                             "volume_at_3600s,volume_at_100000s,first_unstable_step\n";
  // A real sweep first, so that the folder belongs to s.toml and --resume gets as far as reading
  // the table.
  ASSERT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "r"}).status, 0);
  fs::remove(dir.path / "r/sweep.csv");
  // With sweep.csv gone and partial.csv in place the folder looks like that of a stopped sweep.
  dir.write("r/partial.csv", former + "1,1e-06,10,200,0,,,,,\n");
  Outcome o = command(dir.path, {"sweep", "s.toml", "--out", "r", "--resume"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("partial.csv:1: a table of an earlier percola, whose rows have no error_step and error_message"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("--force"), std::string::npos) << o.err;

  // Both shards are made complete, so that merge has nothing to object to but the layout changed
  // below.
  for (int k = 0; k < 2; ++k)
    ASSERT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "sh", "--shard", std::to_string(k) + "/2"}).status, 0);
  const std::string shard = file("sh/shards/1-of-2.csv");
  const size_t header = shard.find('\n') + 1;
  dir.write("sh/shards/1-of-2.csv", shard.substr(0, header) + former);
  o = command(dir.path, {"merge", "sh"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("1-of-2.csv:2: a shard of an earlier percola, whose rows have no error_step and "
                       "error_message; run this shard again (--shard 1/2)"),
            std::string::npos)
      << o.err;
}

// 256 is one past the greatest pondDepth. Standard error is compared whole, so the message must
// come alone.
TEST_F(Sweep, BadSweepFileWritesNothing) {
  dir.write("b.toml", "[vary.pondDepth]\nvalues = [10, 256]\n");
  const Outcome o = command(dir.path, {"sweep", "b.toml"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "b.toml:1:1: key 'vary.pondDepth': run 2 would take 256, which is refused: must be an integer from "
                   "0 to 255, not 256\n");
  EXPECT_FALSE(fs::exists(dir.path / "b"));
  // A missing file, a bad option value, two options that exclude each other and an unknown command
  // all give status 2. Shards count from 0, so 3/3 is one past the last.
  EXPECT_EQ(command(dir.path, {"sweep", "missing.toml"}).status, 2);
  EXPECT_EQ(command(dir.path, {"sweep", "s.toml", "--jobs", "0"}).status, 2);
  EXPECT_EQ(command(dir.path, {"sweep", "s.toml", "--shard", "3/3"}).status, 2);
  EXPECT_EQ(command(dir.path, {"sweep", "s.toml", "--resume", "--force"}).status, 2);
  EXPECT_EQ(command(dir.path, {"frobnicate"}).status, 2);
}

TEST_F(Sweep, StoppedThenResumedGivesTheSameTable) {
  // 48 runs of 2400 one-second steps on two threads: long enough to stop
  // midway (the front moves all along, so no step is a replay).
  dir.write("long.toml", "times = [600]\n[base]\nperiodStep = [1, 1, 1, 1]\nperiodMinutes = [10, 10, 10, 10]\n"
                         "[vary.condSat]\nrange = { from = 1e-6, to = 3e-6, count = 16 }\n"
                         "[vary.pondDepth]\nvalues = [10, 20, 30]\n");
  // The uninterrupted table, against which both the kept rows and the resumed table are checked.
  const Outcome whole = command(dir.path, {"sweep", "long.toml", "--out", "whole"});
  ASSERT_EQ(whole.status, 0) << whole.err;

  const pid_t pid = start(dir.path, {"sweep", "long.toml", "--jobs", "2"});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waits for the file instead of a fixed time, so the signal arrives when the sweep has begun
  // writing; the limit keeps a sweep that never starts from hanging the test.
  while (!fs::exists(dir.path / "long/partial.csv") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(pid, SIGINT);
  const Outcome stopped = finish(dir.path, pid);
  // The message expected next shows that the command handled the signal itself and was not simply
  // killed by it.
  ASSERT_EQ(stopped.status, 130) << stopped.err;
  EXPECT_NE(stopped.err.find("--resume runs the rest"), std::string::npos) << stopped.err;
  EXPECT_FALSE(fs::exists(dir.path / "long/sweep.csv"));
  const std::string partial = file("long/partial.csv");
  // Less the header. At least one row and fewer than 48 means the signal did land midway; with all
  // 48 there would be nothing to resume.
  const int kept = lines(partial) - 1;
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 48);
  // Every kept row is the uninterrupted sweep's row.
  const std::string table = file("whole/sweep.csv");
  // Starts behind the header. Each row is looked up with its newline anywhere in the whole table,
  // so the order of rows in partial.csv is left open.
  size_t pos = partial.find('\n') + 1;
  while (pos < partial.size()) {
    const size_t end = partial.find('\n', pos);
    EXPECT_NE(table.find(partial.substr(pos, end - pos + 1)), std::string::npos);
    pos = end + 1;
  }

  // Without --resume another sweep is refused there; a changed file refuses --resume.
  const std::string original = file("long.toml");
  // A comment line alters no run, yet the sweep counts as changed: its identity depends on the
  // file's text, not on the values read from it.
  dir.write("long.toml", original + "# changed\n");
  Outcome refused = command(dir.path, {"sweep", "long.toml", "--resume"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("changed"), std::string::npos) << refused.err;
  // The folder still holds the rows of the first text, so a plain sweep with the new text must not
  // mix with them or replace them.
  refused = command(dir.path, {"sweep", "long.toml"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("holds the results of another sweep"), std::string::npos) << refused.err;
  dir.write("long.toml", original);

  // Restored text, but three threads after two: the number of jobs is no part of the sweep's
  // identity.
  const Outcome resumed = command(dir.path, {"sweep", "long.toml", "--resume", "--jobs", "3"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  // The rows kept before the stop and those run after it make the same bytes as one uninterrupted
  // sweep, and partial.csv goes once the table stands.
  EXPECT_EQ(file("long/sweep.csv"), table);
  EXPECT_FALSE(fs::exists(dir.path / "long/partial.csv"));
}

// Whether process pid has its own handler for sig (from /proc).
bool catches(pid_t pid, int sig) {
  // SigCgt is a hexadecimal mask in which bit sig - 1 stands for signal sig. SIGINT is 2, so its
  // bit is 1, and a mask of 2 means that it is caught.
  std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  // The label takes 7 characters; stoull skips the blank space after it.
  while (std::getline(in, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  // Without that line, as when the process is gone, the answer is no and the caller goes on
  // polling up to its limit.
  return false;
}

TEST_F(Sweep, SecondCtrlCStopsTheRunsInFlight) {
  // Two long runs: 32760 one-second steps each.
  dir.write("slow.toml", "[base]\nperiodStep = [1, 1, 1, 1]\nperiodMinutes = [136, 136, 137, 137]\n"
                         "[vary.pondDepth]\nvalues = [20, 30]\n");
  const pid_t pid = start(dir.path, {"sweep", "slow.toml", "--jobs", "2"});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Before its handler is installed, SIGINT would end the command by default, without a message or
  // the files examined below.
  while (!catches(pid, SIGINT) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both runs under way
  ::kill(pid, SIGINT);
  // A pause between the signals, because ordinary signals do not queue: a second SIGINT sent while
  // the first is pending would be merged with it, and the command would see one.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(pid, SIGINT);
  const Outcome o = finish(dir.path, pid);
  EXPECT_EQ(o.status, 130) << o.err;
  // Neither run finished: no row, and the table was not made.
  EXPECT_EQ(lines(file("slow/partial.csv")), 1) << file("slow/partial.csv");
  // One signal lets the runs in flight finish, so zero finished runs shows that the second one
  // took effect.
  EXPECT_NE(o.err.find("stopped: 0 of 2 runs done"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir.path / "slow/sweep.csv"));
}

TEST_F(Sweep, AnotherSweepsFolderNeedsForce) {
  ASSERT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "o"}).status, 0);
  // One run with another input grid, so it shares nothing with the 12 runs already in o.
  dir.write("t.toml", "[vary.pondDepth]\nvalues = [5]\n");
  Outcome o = command(dir.path, {"sweep", "t.toml", "--out", "o"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("--force"), std::string::npos) << o.err;
  // The same sweep again is fine; a changed base case is another sweep.
  EXPECT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "o"}).status, 0);
  // s.toml is untouched here; the text of its base case is part of the sweep's identity, so
  // --resume is refused too.
  dir.write("case.toml", "thetaInitial = 0.13\n");
  EXPECT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "o", "--resume"}).status, 2);
  o = command(dir.path, {"sweep", "t.toml", "--out", "o", "--force"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The header and the one run of t.toml: with --force the 12 earlier rows are replaced, not added
  // to.
  EXPECT_EQ(lines(file("o/sweep.csv")), 2);
}

TEST_F(Sweep, FailedWriteIsStatusOne) {
  // A complete first sweep makes the folder this sweep's own, so the second is accepted and gets
  // as far as writing its table.
  ASSERT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "o"}).status, 0);
  // The table's place is a full disk now.
  fs::remove(dir.path / "o/sweep.csv");
  fs::create_symlink("/dev/full", dir.path / "o/sweep.csv");
  const Outcome o = command(dir.path, {"sweep", "s.toml", "--out", "o"});
  // Status 1 stands for output that cannot be written, apart from the 2 of refused input. The
  // checks look for the failure and the file's name and leave the reason open.
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("sweep.csv"), std::string::npos) << o.err;
}

TEST_F(Sweep, ShardsMergeIntoTheSameTable) {
  ASSERT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "one"}).status, 0);
  // 12 runs do not divide by 5, so the shards differ in size and merge has to put uneven shares
  // back in the order of the runs.
  for (int k = 0; k < 5; ++k) {
    const Outcome o = command(dir.path, {"sweep", "s.toml", "--out", "sh", "--shard", std::to_string(k) + "/5"});
    ASSERT_EQ(o.status, 0) << o.err;
  }
  // A shard writes just its own file under shards; the common table and plot are left to merge.
  EXPECT_FALSE(fs::exists(dir.path / "sh/sweep.csv"));
  EXPECT_TRUE(fs::exists(dir.path / "sh/shards/4-of-5.csv"));
  Outcome m = command(dir.path, {"merge", "sh"});
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(file("sh/sweep.csv"), file("one/sweep.csv"));
  EXPECT_EQ(file("sh/sweep.png").substr(1, 3), "PNG");

  // A missing shard, a shard of another sweep file.
  const std::string kept = file("sh/shards/2-of-5.csv");
  // Its text stays in kept, because the last part of the test puts it back.
  fs::remove(dir.path / "sh/shards/2-of-5.csv");
  m = command(dir.path, {"merge", "sh"});
  EXPECT_EQ(m.status, 2);
  EXPECT_NE(m.err.find("shard 2 of 5 missing"), std::string::npos) << m.err;
  // A partial file under the shard's name turns the complaint from missing into stopped, with the
  // advice that fits.
  dir.write("sh/shards/2-of-5.partial.csv", "run\n");
  m = command(dir.path, {"merge", "sh"});
  EXPECT_NE(m.err.find("2-of-5.partial.csv is a stopped shard: run it again with --resume"), std::string::npos) << m.err;
  fs::remove(dir.path / "sh/shards/2-of-5.partial.csv");
  // The added comment changes no run, so the rows would fit; the shard must still be refused,
  // because it comes from another sweep file.
  dir.write("other.toml", std::string(kGrid) + "# another file\n");
  ASSERT_EQ(command(dir.path, {"sweep", "other.toml", "--out", "x", "--shard", "2/5"}).status, 0);
  // The copy takes the name merge expects, so the refusal has to come from what the file holds.
  fs::copy_file(dir.path / "x/shards/2-of-5.csv", dir.path / "sh/shards/2-of-5.csv");
  m = command(dir.path, {"merge", "sh"});
  EXPECT_EQ(m.status, 2);
  EXPECT_NE(m.err.find("another sweep"), std::string::npos) << m.err;
  // The right one twice.
  dir.write("sh/shards/2-of-5.csv", kept);
  // The copy counts as shard 2 in spite of its altered name, so duplicates are noticed and not
  // passed over.
  dir.write("sh/shards/2-of-5 (copy).csv", kept);
  m = command(dir.path, {"merge", "sh"});
  EXPECT_EQ(m.status, 2);
  EXPECT_NE(m.err.find("shard 2 twice"), std::string::npos) << m.err;
  EXPECT_EQ(command(dir.path, {"merge", "nowhere"}).status, 2);
}

TEST_F(Sweep, SlurmScriptAndCommands) {
  // With --slurm the command writes a batch script and prints the commands to submit it; no run is
  // made, hence no sweep.csv below.
  const Outcome o = command(dir.path, {"sweep", "s.toml", "--slurm", "3", "--cpus-per-task", "2", "--out", "c"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string script = file("c/sweep.sbatch");
  // The script holds absolute paths with links resolved, so the test folder has to be resolved
  // likewise, or a temporary folder reached through a link would not match.
  const std::string abs = fs::canonical(dir.path).string();
  // Three shards are array tasks 0 to 2, the same numbers that --shard takes before the slash.
  EXPECT_NE(script.find("#SBATCH --array=0-2\n"), std::string::npos) << script;
  EXPECT_NE(script.find("#SBATCH --cpus-per-task=2\n"), std::string::npos) << script;
  // The task number is left for the job's shell to fill in, so one script serves all shards.
  EXPECT_NE(script.find(" sweep " + abs + "/s.toml --out " + abs + "/c --shard \"$SLURM_ARRAY_TASK_ID/3\""),
            std::string::npos)
      << script;
  EXPECT_NE(o.out.find("jobid=$(sbatch --parsable " + abs + "/c/sweep.sbatch)\n"), std::string::npos) << o.out;
  // sbatch --parsable may print the job number followed by a semicolon and the cluster's name; the
  // expansion cuts from the first semicolon on, so "123;abc" gives 123. afterok holds the
  // dependent job back until the array has ended successfully.
  EXPECT_NE(o.out.find("--dependency=afterok:${jobid%%;*}"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(dir.path / "c/sweep.csv"));
  // Refused as a whole: status 2, the number 1001 in the message, and no output folder.
  const Outcome big = command(dir.path, {"sweep", "s.toml", "--slurm", "1002", "--out", "c2"});
  EXPECT_EQ(big.status, 2);
  EXPECT_NE(big.err.find("1001"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path / "c2"));
}


// A sweep long enough to be running while others try the folder: two
// threads, 48 runs of 2400 one-second steps.
const char* kLongSweep = "times = [600]\n[base]\nperiodStep = [1, 1, 1, 1]\nperiodMinutes = [10, 10, 10, 10]\n"
                         "[vary.condSat]\nrange = { from = 1e-6, to = 3e-6, count = 16 }\n"
                         "[vary.pondDepth]\nvalues = [10, 20, 30]\n";

// Waits until the lock file holds pid: the process holds the folder.
bool holds(const fs::path& lockFile, pid_t pid) {
  // start replaces its forked child through execv, so the pid it returned is the command's own and
  // can be compared with the one in the lock file.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    // The space after the number keeps 123 from matching a lock held by 1234.
    if (readFile(lockFile).rfind(std::to_string(pid) + " ", 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(Sweep, ASecondWriterOfARunningSweepsFolderIsRefused) {
  dir.write("long.toml", kLongSweep);
  // Another sweep file, whose inputs draw no warning of their own.
  dir.write("other.toml", std::string(kLongSweep) + "[vary.thetaSat]\nvalues = [0.45]\n");
  const pid_t pid = start(dir.path, {"sweep", "long.toml", "--out", "o", "--jobs", "2", "--quiet"});
  // Settles who comes first: before the lock is taken, one of the commands below could win the
  // folder instead.
  ASSERT_TRUE(holds(dir.path / "o/.pcport-lock", pid));
  const std::string busy = "o is in use by process " + std::to_string(pid) + "\n";
  fs::create_directory(dir.path / "c");
  // The arguments of a command that must be refused, and the whole of what it may print on
  // standard error.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  // Neither --resume nor --force gets past the lock, and writing a Slurm script needs it too. A
  // plain run respects the same lock but reports under its own prefix.
  const std::vector<Case> cases = {
      {"another sweep", {"sweep", "other.toml", "--out", "o"}, "percola sweep: " + busy},
      {"the same, resumed", {"sweep", "long.toml", "--out", "o", "--resume"}, "percola sweep: " + busy},
      {"the same, forced", {"sweep", "long.toml", "--out", "o", "--force"}, "percola sweep: " + busy},
      {"a shard", {"sweep", "long.toml", "--out", "o", "--shard", "0/2"}, "percola sweep: " + busy},
      {"a Slurm script", {"sweep", "long.toml", "--out", "o", "--slurm", "2"}, "percola sweep: " + busy},
      {"a run", {"run", "case.toml", "--out", "o", "-q"}, "percola: " + busy},
  };
  const auto begun = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    const Outcome o = command(dir.path, c.args);
    EXPECT_EQ(o.status, 1) << c.what << ": " << o.err;
    EXPECT_EQ(o.err, c.err) << c.what;
  }
  // Six refusals within 20 s: each command gives up when it finds the lock taken instead of
  // waiting for it to come free.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
  ::kill(pid, SIGINT);
  const Outcome stopped = finish(dir.path, pid);
  EXPECT_EQ(stopped.status, 130) << stopped.err;
  // Nothing of the refused ones reached the folder: the stopped sweep's
  // rows are its own, and --resume now finishes them.
  EXPECT_FALSE(fs::exists(dir.path / "o/sweep.csv"));
  // summary.json is among the files a plain run writes, so it would be the trace of the refused
  // run.
  EXPECT_FALSE(fs::exists(dir.path / "o/summary.json"));
  EXPECT_TRUE(fs::exists(dir.path / "o/partial.csv"));
}

TEST_F(Sweep, ShardsShareTheFolderButNotAShardAndMergeWaitsForThem) {
  dir.write("long.toml", kLongSweep);
  const pid_t pid = start(dir.path, {"sweep", "long.toml", "--out", "o", "--jobs", "2", "--shard", "0/2", "--quiet"});
  ASSERT_TRUE(holds(dir.path / "o/.pcport-lock", pid));
  // A shard holds two locks. The one on the folder keeps out whole sweeps and merge but lets other
  // shards through; the one on the shard keeps out a second process with the same shard number.
  ASSERT_TRUE(holds(dir.path / "o/.shard-0-of-2.lock", pid));
  const std::string busy = "percola sweep: o is in use by process " + std::to_string(pid) + "\n";
  Outcome o = command(dir.path, {"sweep", "long.toml", "--out", "o", "--shard", "0/2"});
  EXPECT_EQ(o.status, 1) << o.err;
  // The message names the shard, not just the folder, since it is the shard's lock that stops this
  // command.
  EXPECT_EQ(o.err, "percola sweep: shard 0 of 2 in o is in use by process " + std::to_string(pid) + "\n");
  o = command(dir.path, {"sweep", "long.toml", "--out", "o"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err, busy);
  // merge needs the folder to itself, so it cannot read shards that are still being written.
  o = command(dir.path, {"merge", "o"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err, "percola merge: o is in use by process " + std::to_string(pid) + "\n");
  // Another shard of the same sweep runs beside it (stopped early here).
  const pid_t other = start(dir.path, {"sweep", "long.toml", "--out", "o", "--jobs", "1", "--shard", "1/2", "--quiet"});
  // A lock with the second process's number shows that it got past the folder's lock while the
  // first shard was still running.
  ASSERT_TRUE(holds(dir.path / "o/.shard-1-of-2.lock", other));
  ::kill(other, SIGINT);
  EXPECT_EQ(finish(dir.path, other).status, 130);
  ::kill(pid, SIGINT);
  EXPECT_EQ(finish(dir.path, pid).status, 130);
}

TEST_F(Sweep, AnOutputThatIsALinkIsRefusedAndLeftAsItIs) {
  // The links below point at this file, so its text tells whether something was written through
  // them.
  dir.write("victim", "precious");
  for (const char* name : {"sweep.csv", "sweep.png", "sweep-id.txt"}) {
    // A new folder for each name, so that a single link stands in the way and nothing is left of
    // the previous round.
    fs::remove_all(dir.path / "o");
    fs::create_directory(dir.path / "o");
    fs::create_symlink(dir.path / "victim", dir.path / "o" / name);
    const Outcome o = command(dir.path, {"sweep", "s.toml", "--out", "o", "--quiet"});
    EXPECT_EQ(o.status, 1) << name << ": " << o.err;
    EXPECT_NE(o.err.find("cannot write o/" + std::string(name) + ": it is a symbolic link; left as it is"),
              std::string::npos)
        << name << ": " << o.err;
    // The link must survive and its target keep its text: the output is neither written through
    // the link nor put in its place.
    EXPECT_TRUE(fs::is_symlink(dir.path / "o" / name)) << name;
    EXPECT_EQ(readFile(dir.path / "victim"), "precious") << name;
  }
  // A plot without its table is said to be incomplete, and replaced.
  fs::remove_all(dir.path / "o");
  // An ordinary file this time, so it may be replaced; the warning comes even with --quiet.
  dir.write("o/sweep.png", "an old plot");
  const Outcome again = command(dir.path, {"sweep", "s.toml", "--out", "o", "--quiet"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("warning: o holds the plot of an incomplete sweep (no sweep.csv); it is replaced"),
            std::string::npos)
      << again.err;
  EXPECT_NE(readFile(dir.path / "o/sweep.png"), "an old plot");
  // merge's sweep.png.
  ASSERT_EQ(command(dir.path, {"sweep", "s.toml", "--out", "m", "--shard", "0/1", "--quiet"}).status, 0);
  fs::create_symlink(dir.path / "victim", dir.path / "m/sweep.png");
  const Outcome m = command(dir.path, {"merge", "m"});
  EXPECT_EQ(m.status, 1) << m.err;
  EXPECT_NE(m.err.find("cannot write m/sweep.png: it is a symbolic link; left as it is"), std::string::npos) << m.err;
  // The link stands at the plot's name, yet the table is not left behind either.
  EXPECT_FALSE(fs::exists(dir.path / "m/sweep.csv"));
  EXPECT_EQ(readFile(dir.path / "victim"), "precious");
}

}  // namespace
}  // namespace percola::sweeps
