// percola run's output folder: outputs that are links, FIFOs or folders
// are refused and left as they are, a write killed at any step leaves the
// old run, the new one or a plainly incomplete one, and a second writer of
// the folder is refused at once.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "percola/batch/run.h"
#include "percola/results/outputs.h"
#include "platform/write_fault.h"
#include "tests/percola/support/program_run.h"

namespace fs = std::filesystem;

namespace {

using percola_test::contains;
using percola_test::Ran;
using percola_test::readFile;
using percola_test::Started;
using percola_test::writeFile;

// The order counts: the table test compares this list with runOutputs() entry by entry, and
// summary.json has to come last. The kill test counts its seven entries with a literal 7, so a new
// output changes both places.
const char* const kOutputs[] = {"volumes.csv", "printer.txt", "fields.nc", "volume.png",
                                "volume.svg",  "theta.png",   "summary.json"};

// Each test gets a fresh temporary folder, which is also the working directory of the programs it
// starts. That is why relative names such as c.toml and o in their arguments, and o/ in their
// messages, mean files under dir.
struct RunFolder : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    ASSERT_TRUE(fs::exists(PERCOLA_BIN)) << "the percola program is not built: " << PERCOLA_BIN;
    // mkdtemp writes the name it chose over the X's in place, so it needs the string's own
    // writable buffer.
    std::string t = (fs::temp_directory_path() / "percola_outputs.XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override { fs::remove_all(dir); }
  Ran run(const std::vector<std::string>& args) { return percola_test::runProgram(PERCOLA_BIN, dir, args); }
  // Lists leftover temporaries, which are dot files. The lock file is left out because it may stay
  // in the folder after a run has ended.
  std::vector<std::string> hidden(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string n = e.path().filename().string();
      if (n[0] == '.' && n != ".pcport-lock") out.push_back(n);
    }
    return out;
  }
};

TEST_F(RunFolder, AnOutputThatIsALinkFifoOrFolderIsRefusedAndLeftAsItIs) {
  writeFile(dir / "c.toml", "");
  writeFile(dir / "victim", "precious");
  struct Kind {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
    const char* says;
  };
  // The two links catch a write that follows them. Through the first, "precious" in victim would
  // be overwritten; through the dangling one, made-by-us would come into being.
  const Kind kinds[] = {
      {"link", [&](const fs::path& p) { fs::create_symlink(dir / "victim", p); }, fs::file_type::symlink,
       "it is a symbolic link; left as it is"},
      {"dangling link", [&](const fs::path& p) { fs::create_symlink(dir / "made-by-us", p); }, fs::file_type::symlink,
       "it is a symbolic link; left as it is"},
      {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, fs::file_type::fifo,
       "not a regular file; left as it is"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory,
       "it is a folder; left as it is"},
  };
  for (const char* name : kOutputs) {
    for (const Kind& k : kinds) {
      const std::string label = std::string(name) + " as a " + k.what;
      // Starting from an empty folder for each of the 7 x 4 = 28 combinations keeps one refusal's
      // remains from hiding another's.
      fs::remove_all(dir / "o");
      fs::create_directory(dir / "o");
      k.make(dir / "o" / name);
      const Ran r = run({"run", "c.toml", "--out", "o", "-q"});
      EXPECT_EQ(r.status, 1) << label << ": " << r.err;
      EXPECT_TRUE(contains(r.err, "percola: cannot write o/" + std::string(name) + ": " + k.says)) << label << ": " << r.err;
      // symlink_status looks at the link itself. Plain status would follow it and report the
      // target's type, or not_found for the dangling link.
      EXPECT_EQ(fs::symlink_status(dir / "o" / name).type(), k.type) << label;
      EXPECT_EQ(readFile(dir / "victim"), "precious") << label;
      EXPECT_FALSE(fs::exists(dir / "made-by-us")) << label;
      // A refused run must not leave the summary that marks a complete one. When summary.json is
      // itself the obstacle it may exist, so that row is exempt.
      EXPECT_FALSE(fs::exists(dir / "o" / "summary.json") && std::string(name) != "summary.json") << label;
      EXPECT_EQ(hidden(dir / "o"), std::vector<std::string>{}) << label;
    }
  }
}

// The table of outputs is what a run writes: every row is in the folder
// afterwards, nothing else is; without plots only the plot rows are missing.
TEST_F(RunFolder, EveryRowOfTheOutputsTableIsWrittenByARunAndNothingElse) {
  std::vector<std::string> names, unplotted;
  for (const percola::results::RunOutput& o : percola::results::runOutputs()) {
    names.push_back(o.name);
    if (!o.isPlot) unplotted.push_back(o.name);
  }
  // Compared before names is sorted below, so this checks the table's order as well as its
  // content.
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kOutputs), std::end(kOutputs)));
  EXPECT_EQ(names.back(), "summary.json");
  // Directory order is unspecified, hence the sort. Dot files are skipped so that the lock file
  // does not count as an output.
  auto listed = [&](const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string n = e.path().filename().string();
      if (n[0] != '.') out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  writeFile(dir / "c.toml", "");
  const Ran plotted = run({"run", "c.toml", "--out", "o", "-q"});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listed(dir / "o"), names);
  // This run goes into the folder that still holds the plots of the one before, so the check below
  // also shows that old plots are removed when the new run has none.
  const Ran bare = run({"run", "c.toml", "--out", "o", "-q", "--no-plots"});
  ASSERT_EQ(bare.status, 0) << bare.err;
  std::sort(unplotted.begin(), unplotted.end());
  EXPECT_EQ(listed(dir / "o"), unplotted);
}

// The folder after a child process writing a second run into it was killed
// at the step-th change of the commit: every output is the first run's
// (the same file as before) or the second's, and a mix has no summary.json.
TEST_F(RunFolder, AWriteKilledAtAnyStepLeavesOldNewOrPlainlyIncomplete) {
  const percola::SolverInputs first;
  percola::SolverInputs second;
  second.pondDepth = 20;
  const auto older = percola::batch::recordRun(first), newer = percola::batch::recordRun(second);
  const fs::path out = dir / "o";
  bool sawIncomplete = false, finished = false;
  // Each round kills one step later, until a child gets through its commit unharmed. If 16 rounds
  // are not enough, finished stays false and the test fails at the end.
  for (int step = 0; step < 16 && !finished; ++step) {
    fs::remove_all(out);
    fs::create_directory(out);
    writeFile(out / "notes.txt", "mine");
    const pc::Result<void> written = percola::batch::writeOutputs(older, out.string(), true);
    ASSERT_TRUE(written.ok()) << written.error().message;
    // Inode numbers tell a kept file from a replaced one even where the two runs would write equal
    // bytes.
    std::map<std::string, ino_t> before;
    for (const char* n : kOutputs) {
      struct stat st;
      ASSERT_EQ(::stat((out / n).c_str(), &st), 0) << n;
      before[n] = st.st_ino;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Set after the fork, so it acts in the child alone and the parent's own writes in later
      // rounds are not killed. Exit code 3 stands for a write that failed, which the parent does
      // not accept.
      pc::killAtCommitStep(step);
      ::_exit(percola::batch::writeOutputs(newer, out.string(), true).ok() ? 0 : 3);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    const bool killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(st) && WEXITSTATUS(st) == 0)) << "step " << step;
    int olds = 0, news = 0;
    for (const char* n : kOutputs) {
      struct stat now;
      // A missing output counts as neither old nor new, so the two counts may add up to less than
      // 7.
      if (::stat((out / n).c_str(), &now) != 0) continue;
      (now.st_ino == before[n] ? olds : news)++;
    }
    const bool marker = fs::exists(out / "summary.json");
    // For example, 3 old and 4 new files pass only without summary.json; with it the folder would
    // look like one complete run.
    EXPECT_TRUE(olds == 7 || news == 7 || !marker) << "step " << step << ": " << olds << " old, " << news << " new";
    EXPECT_EQ(readFile(out / "notes.txt"), "mine") << "step " << step;
    if (!killed) {
      EXPECT_EQ(news, 7) << "step " << step;
      finished = true;
      continue;
    }
    // Killed before any output changed: the first run is still whole, so there is nothing
    // incomplete to report.
    if (olds == 7) continue;
    sawIncomplete = true;
    // The next run says what it found, and its write sweeps the killed
    // writer's temporaries.
    ASSERT_FALSE(marker);
    writeFile(dir / "c.toml", "");
    const Ran r = run({"run", "c.toml", "--out", "o", "-q"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "percola: warning: o holds the outputs of an incomplete run (no summary.json); they are replaced"))
        << "step " << step << ": " << r.err;
    EXPECT_TRUE(fs::exists(out / "summary.json"));
    EXPECT_EQ(hidden(out), std::vector<std::string>{}) << "step " << step;
  }
  // Without this the test could pass with no round ever reaching a mixed folder.
  EXPECT_TRUE(sawIncomplete);
  EXPECT_TRUE(finished);
}

TEST_F(RunFolder, ASecondWriterOfTheFolderIsRefusedAtOnce) {
  // 500 minutes in steps of 1 s are 30000 steps, which keeps the first run busy while the second
  // one tries, yet stays under the limit of 32767 steps.
  writeFile(dir / "long.toml", "periodStep = [1, 115, 120, 135]\nperiodMinutes = [500, 49, 108, 195]\n");
  writeFile(dir / "c.toml", "");
  Started first = percola_test::startProgram(PERCOLA_BIN, dir, {"run", "long.toml", "--out", "o", "--no-plots", "-q"});
  // The lock file holds the first writer's pid once it holds the lock.
  const std::string pid = std::to_string(first.pid);
  bool held = false;
  for (int k = 0; k < 500 && !held; ++k) {
    // rfind with position 0 is a prefix test. The space after the number keeps pid 12 from
    // matching a file that starts with 123.
    held = readFile(dir / "o" / ".pcport-lock").rfind(pid + " ", 0) == 0;
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(held);
  const auto start = std::chrono::steady_clock::now();
  const Ran second = run({"run", "c.toml", "--out", "o", "-q"});
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_EQ(second.err, "percola: o is in use by process " + pid + "\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ::kill(first.pid, SIGINT);
  // Status 130 is 128 plus SIGINT's number 2. It also shows that the first run was still going
  // when the second was refused; a finished run would have ended with 0.
  const Ran ended = percola_test::finishProgram(first);
  EXPECT_EQ(ended.status, 130) << ended.err;
  // Once it ended the folder is free again.
  EXPECT_EQ(run({"run", "c.toml", "--out", "o", "-q", "--no-plots"}).status, 0);
}

}  // namespace
