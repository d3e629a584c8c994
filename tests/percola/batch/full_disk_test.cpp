// The batch commands on a real, nearly full disk: a small tmpfs mounted
// for the test (root only; the ctest label `root`). A plot cut short is a
// failure that keeps the earlier plot, and a fields.nc that cannot be
// written is one line on standard error.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

struct FullDisk : ::testing::Test {
  fs::path dir, disk;
  bool mounted = false;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(PERCOLA_BIN)) << "the percola program is not built: " << PERCOLA_BIN;
    ASSERT_EQ(::geteuid(), 0u) << "these tests mount a tmpfs: run them as root (ctest -L root)";
    std::string t = (fs::temp_directory_path() / "percola_full_disk.XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir = t;
    disk = dir / "X";
    fs::create_directory(disk);
  }
  void TearDown() override {
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
    fs::remove_all(dir);
  }
  void mountDisk(const std::string& size) {
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + size).c_str()), 0)
        << "cannot mount a tmpfs of " << size << " on " << disk << ": " << std::strerror(errno);
    mounted = true;
  }
  // Fills the disk until only about `keep` bytes are free.
  void fillLeaving(size_t keep) {
    struct statvfs v;
    ASSERT_EQ(::statvfs(disk.c_str(), &v), 0);
    const uint64_t free = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
    ASSERT_GT(free, keep);
    const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(free - keep)), 0);
    ::close(fd);
  }
  Ran run(const std::vector<std::string>& args) { return percola_test::runProgram(PERCOLA_BIN, dir, args); }
  // The lines of text that are not warnings.
  static std::vector<std::string> errorLines(const std::string& err) {
    std::vector<std::string> out;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
      if (!contains(line, "warning:")) out.push_back(line);
    return out;
  }
};

const char* const kSweep = "times = [600]\nbase = \"case.toml\"\n[vary.pondDepth]\nvalues = [10, 20, 30]\n";

TEST_F(FullDisk, ASweepPlotCutShortIsAFailureAndTheEarlierPlotStays) {
  writeFile(dir / "case.toml", "");
  writeFile(dir / "s.toml", kSweep);
  // A fresh 20 KiB disk: the plot cannot be whole.
  mountDisk("20k");
  Ran r = run({"sweep", "s.toml", "--out", "X/s", "--quiet"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "X/s/sweep.png")) << r.err;
  EXPECT_FALSE(fs::exists(disk / "s/sweep.png"));
  EXPECT_FALSE(fs::exists(disk / "s/sweep.csv"));
  ::umount2(disk.c_str(), 0);
  mounted = false;

  // A good sweep and a good merge, then a disk with 12 KiB left.
  mountDisk("2m");
  ASSERT_EQ(run({"sweep", "s.toml", "--out", "X/s", "--quiet"}).status, 0);
  ASSERT_EQ(run({"sweep", "s.toml", "--out", "X/m", "--shard", "0/1", "--quiet"}).status, 0);
  ASSERT_EQ(run({"merge", "X/m"}).status, 0);
  const std::string png = readFile(disk / "s/sweep.png"), csv = readFile(disk / "s/sweep.csv");
  const std::string mergedPng = readFile(disk / "m/sweep.png");
  ASSERT_GT(png.size(), 20000u);
  fillLeaving(12 * 1024);
  r = run({"sweep", "s.toml", "--out", "X/s", "--quiet"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "cannot write X/s/sweep.png")) << r.err;
  EXPECT_TRUE(readFile(disk / "s/sweep.png") == png);
  EXPECT_TRUE(readFile(disk / "s/sweep.csv") == csv);
  r = run({"merge", "X/m"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "cannot write X/m/sweep.png")) << r.err;
  EXPECT_TRUE(readFile(disk / "m/sweep.png") == mergedPng);
  // No temporary is left behind.
  for (const char* folder : {"s", "m"})
    for (const auto& e : fs::directory_iterator(disk / folder)) {
      const std::string n = e.path().filename().string();
      EXPECT_TRUE(n[0] != '.' || n == ".pcport-lock" || n.rfind(".shard-", 0) == 0) << folder << "/" << n;
    }
}

// The sweep's identity is written beside its runs: when it cannot be
// written, the sweep still fails with its message and leaves no result.
TEST_F(FullDisk, ASweepWhoseIdentityCannotBeWrittenLeavesNoResults) {
  writeFile(dir / "case.toml", "");
  writeFile(dir / "s.toml", kSweep);
  mountDisk("1m");
  fillLeaving(0);
  const Ran r = run({"sweep", "s.toml", "--out", "X/s", "--quiet"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(errorLines(r.err), std::vector<std::string>{"percola sweep: cannot write X/s/sweep-id.txt: No space left on device"})
      << r.err;
  for (const auto& e : fs::directory_iterator(disk / "s"))
    EXPECT_EQ(e.path().filename().string(), ".pcport-lock") << "left in the folder: " << e.path();
}

TEST_F(FullDisk, AFitPlotCutShortIsAFailureAndTheEarlierFitStays) {
  // A measured curve made by percola run, in litres.
  writeFile(dir / "truth.toml", "periodStep = [30, 30, 30, 30]\nperiodMinutes = [5, 0, 0, 0]\n");
  ASSERT_EQ(run({"run", "truth.toml", "--out", "truth", "--no-plots", "-q"}).status, 0);
  std::istringstream rows(readFile(dir / "truth/volumes.csv"));
  std::string line, measured = "elapsed_s,volume_m3\n";
  std::getline(rows, line);
  while (std::getline(rows, line)) {
    std::vector<std::string> f;
    std::istringstream l(line);
    std::string x;
    while (std::getline(l, x, ',')) f.push_back(x);
    measured += f[2] + "," + std::to_string(std::stod(f[3]) * 1000) + "\n";
  }
  writeFile(dir / "pit.csv", measured);
  writeFile(dir / "pit.toml",
            "base = \"truth.toml\"\ndata = \"pit.csv\"\nvolumeScale = 1000\n[estimate]\n"
            "shapeN = { initial = 5, min = 2.2, max = 10 }\n");
  mountDisk("2m");
  Ran r = run({"fit", "pit.toml", "--out", "X/f"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> before;
  const char* names[] = {"fit.json", "fit.csv", "fitted.toml", "fit.png"};
  for (const char* n : names) before.push_back(readFile(disk / "f" / n));
  fillLeaving(12 * 1024);
  r = run({"fit", "pit.toml", "--out", "X/f"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "percola fit: cannot write X/f/")) << r.err;
  for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(readFile(disk / "f" / names[k]) == before[k]) << names[k];
}

TEST_F(FullDisk, AFieldsFileThatCannotBeWrittenIsOneLine) {
  writeFile(dir / "c.toml", "");
  // Room for volumes.csv and printer.txt (about 330 KiB), not fields.nc
  // (about 400 KiB): it fails at different points of its writing.
  for (const char* size : {"340k", "400k", "500k"}) {
    mountDisk(size);
    const Ran r = run({"run", "c.toml", "--out", "X/r", "-q"});
    EXPECT_EQ(r.status, 1) << size << ": " << r.err;
    const std::vector<std::string> lines = errorLines(r.err);
    ASSERT_EQ(lines.size(), 1u) << size << ": " << r.err.substr(0, 2000);
    EXPECT_EQ(lines[0].rfind("percola: cannot write X/r/fields.nc: ", 0), 0u) << size << ": " << lines[0];
    EXPECT_TRUE(contains(lines[0], "No space left on device")) << size << ": " << lines[0];
    EXPECT_FALSE(contains(r.err, "HDF5")) << size << ": " << r.err.substr(0, 2000);
    EXPECT_FALSE(contains(r.err, ".fields.nc.")) << size << ": " << lines[0];  // the output named, not its temporary
    EXPECT_FALSE(fs::exists(disk / "r/summary.json")) << size;
    ASSERT_EQ(::umount2(disk.c_str(), 0), 0) << std::strerror(errno);
    mounted = false;
  }
}

}  // namespace
