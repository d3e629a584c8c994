// The rules of a program's output folder: only regular files are replaced,
// leftover temporaries of dead processes are swept, a set commit killed at
// any step never looks whole, and the folder lock keeps a second writer out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/platform.h"
#include "platform/write_fault.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

std::string host() {
  char buf[256] = {};
  ::gethostname(buf, sizeof buf - 1);
  std::string t(buf);
  for (char& c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  return t;
}

// The pid of a process that has ended and been reaped.
pid_t deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int st = 0;
  ::waitpid(pid, &st, 0);
  return pid;
}

class Outputs : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/pc_outputs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(Outputs, OnlyARegularFileIsReplacedAnythingElseIsLeftAsItIs) {
  put(dir / "victim", "precious");
  struct Case {
    const char* what;
    std::function<std::string()> make;  // makes the name, returns it
    int err;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"link to a file",
       [&] { fs::create_symlink(dir / "victim", dir / "link.csv"); return at("link.csv"); }, ELOOP, "symbolic link"},
      {"dangling link",
       [&] { fs::create_symlink(dir / "nowhere", dir / "dangling.csv"); return at("dangling.csv"); }, ELOOP,
       "symbolic link"},
      {"link to a folder",
       [&] { fs::create_symlink(dir, dir / "dirlink.csv"); return at("dirlink.csv"); }, ELOOP, "symbolic link"},
      {"FIFO", [&] { ::mkfifo(at("fifo.csv").c_str(), 0644); return at("fifo.csv"); }, ENOTSUP, "not a regular file"},
      {"folder", [&] { fs::create_directory(dir / "folder.csv"); return at("folder.csv"); }, EISDIR, "folder"},
      {"device", [] { return std::string("/dev/null"); }, ENOTSUP, "not a regular file"},
      {"socket",
       [&] {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::snprintf(a.sun_path, sizeof a.sun_path, "%s", at("sock.csv").c_str());
         ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
         ::close(s);
         return at("sock.csv");
       },
       ENOTSUP, "not a regular file"},
      {"standard output", [] { return std::string("-"); }, ENOTSUP, "not a regular file"},
  };
  for (const Case& c : cases) {
    const std::string name = c.make();
    struct stat before;
    const bool existed = ::lstat(name.c_str(), &before) == 0;
    ASSERT_TRUE(existed || name == "-") << c.what;
    EXPECT_EQ(pc::writeOutputAtomically(name, "new bytes"), c.err) << c.what;
    EXPECT_NE(pc::writeErrorText(name, c.err).find(c.says), std::string::npos) << c.what;
    EXPECT_NE(pc::writeErrorText(name, c.err).find("left as it is"), std::string::npos) << c.what;
    if (existed) {
      struct stat after;
      ASSERT_EQ(::lstat(name.c_str(), &after), 0) << c.what;
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.what;
      EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    }
    // As a member of a set, refused at its beginning.
    pc::AtomicFile f;
    EXPECT_EQ(pc::atomicBeginOutput(f, name), c.err) << c.what;
    pc::atomicAbandon(f);
  }
  EXPECT_EQ(slurp(dir / "victim"), "precious");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  // No temporary file was made beside any of them.
  for (const std::string& n : names(dir)) EXPECT_NE(n[0], '.') << n;

  // A regular file and a new name are written as ever; the general writer
  // still writes through a link (single outputs named by the user).
  EXPECT_EQ(pc::writeOutputAtomically(at("plain.csv"), "new"), 0);
  EXPECT_EQ(slurp(dir / "plain.csv"), "new");
  EXPECT_EQ(pc::writeOutputAtomically(at("plain.csv"), "newer"), 0);
  EXPECT_EQ(slurp(dir / "plain.csv"), "newer");
  EXPECT_EQ(pc::writeFileAtomically(at("link.csv"), "through"), 0);
  EXPECT_EQ(slurp(dir / "victim"), "through");
}

TEST_F(Outputs, RemovingAnOutputRemovesOnlyARegularFile) {
  put(dir / "victim", "precious");
  put(dir / "old.csv", "old");
  fs::create_symlink(dir / "victim", dir / "link.csv");
  ::mkfifo(at("fifo.csv").c_str(), 0644);
  fs::create_directory(dir / "folder.csv");
  EXPECT_EQ(pc::removeRegularFile(at("old.csv")), 0);
  EXPECT_EQ(pc::removeRegularFile(at("missing.csv")), ENOENT);
  for (const char* n : {"link.csv", "fifo.csv", "folder.csv"}) EXPECT_EQ(pc::removeRegularFile(at(n)), ENOTSUP) << n;
  EXPECT_EQ(names(dir), (std::set<std::string>{"fifo.csv", "folder.csv", "link.csv", "victim"}));
  EXPECT_EQ(slurp(dir / "victim"), "precious");
}

TEST_F(Outputs, TemporariesCarryHostAndPidAndLeftoversOfTheDeadAreSwept) {
  // A write in progress: its temporary names this machine and this process.
  pc::AtomicFile f;
  ASSERT_EQ(pc::atomicBeginOutput(f, at("out.csv")), 0);
  const std::string temp = fs::path(f.path).filename().string();
  const std::string owner = "." + host() + "-" + std::to_string(::getpid()) + ".";
  EXPECT_EQ(temp.rfind(".out.csv" + owner, 0), 0u) << temp;
  EXPECT_EQ(temp.size(), (".out.csv" + owner).size() + 6) << temp;
  pc::atomicAbandon(f);

  // Leftovers in another folder, which this process has not written yet.
  const fs::path other = dir / "other";
  fs::create_directory(other);
  const pid_t dead = deadPid();
  // A live process other than this one: a child that waits.
  const pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  struct Leftover {
    std::string name;
    bool swept;
  };
  const std::vector<Leftover> leftovers = {
      {".big.men." + host() + "-" + std::to_string(dead) + ".Ab12Cd", true},
      {".volumes.csv." + host() + "-" + std::to_string(dead) + ".zzzzzz", true},
      {".big.men." + host() + "-" + std::to_string(live) + ".Ab12Cd", false},        // its writer still runs
      {".big.men." + host() + "-" + std::to_string(::getpid()) + ".Ab12Cd", false},  // this process's own
      {".big.men.othernode-" + std::to_string(dead) + ".Ab12Cd", false},             // another machine's
      {".big.men.Ab12Cd", false},                                                    // no owner in the name
      {"big.men." + host() + "-" + std::to_string(dead) + ".Ab12Cd", false},         // not hidden: not ours
      {".big.men." + host() + "-" + std::to_string(dead) + ".Ab12C", false},         // not mkstemp's six
  };
  for (const Leftover& l : leftovers) put(other / l.name, "leftover");
  // A dead process's name on a folder is not a file to remove.
  fs::create_directory(other / (".dir." + host() + "-" + std::to_string(dead) + ".Ab12Cd"));
  put(other / "notes.txt", "mine");

  EXPECT_EQ(pc::writeOutputAtomically((other / "new.csv").string(), "x"), 0);
  ::kill(live, SIGKILL);
  int st = 0;
  ::waitpid(live, &st, 0);
  for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(other / l.name), !l.swept) << l.name;
  EXPECT_TRUE(fs::is_directory(other / (".dir." + host() + "-" + std::to_string(dead) + ".Ab12Cd")));
  EXPECT_EQ(slurp(other / "notes.txt"), "mine");
  EXPECT_EQ(slurp(other / "new.csv"), "x");
}

// A set of outputs committed in a child process that is killed at the
// step-th change; the folder then holds the old set, the new one, or a set
// without its marker (the last file), never new and old files beside the
// marker.
TEST_F(Outputs, ASetCommitKilledAtAnyStepNeverLooksWhole) {
  const std::vector<std::string> set = {"a.csv", "b.txt", "c.png", "summary.json"};
  bool sawIncomplete = false, sawNew = false;
  for (int step = 0; step < 12 && !sawNew; ++step) {
    for (const std::string& n : set) put(dir / n, "old " + n);
    put(dir / "notes.txt", "mine");
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<pc::AtomicFile> files(set.size());
      for (size_t k = 0; k < set.size(); ++k) {
        if (pc::atomicBeginOutput(files[k], at(set[k])) != 0) ::_exit(3);
        if (pc::atomicWrite(files[k], "new " + set[k]) != 0) ::_exit(3);
      }
      pc::killAtCommitStep(step);
      size_t failed = 0;
      ::_exit(pc::atomicCommitSet(files.data(), files.size(), &failed) == 0 ? 0 : 4);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    const bool killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(st) && WEXITSTATUS(st) == 0)) << "step " << step << " status " << st;
    int olds = 0, news = 0;
    for (const std::string& n : set) {
      if (!fs::exists(dir / n)) continue;
      const std::string text = slurp(dir / n);
      if (text == "old " + n) ++olds;
      if (text == "new " + n) ++news;
    }
    const bool marker = fs::exists(dir / "summary.json");
    const bool oldWhole = olds == 4, newWhole = news == 4;
    EXPECT_TRUE(oldWhole || newWhole || !marker) << "step " << step << ": " << olds << " old, " << news << " new";
    if (!killed) {
      EXPECT_TRUE(newWhole) << "step " << step;
      sawNew = true;
    }
    if (!oldWhole && !newWhole) sawIncomplete = true;
    EXPECT_EQ(slurp(dir / "notes.txt"), "mine");
    // The killed writer's temporaries are swept by the next write here, in
    // another process (this one swept the folder once already).
    if (killed) {
      const pid_t sweeper = ::fork();
      if (sweeper == 0) ::_exit(pc::writeOutputAtomically(at("notes2.txt"), "x") == 0 ? 0 : 1);
      ::waitpid(sweeper, &st, 0);
      for (const std::string& n : names(dir)) EXPECT_NE(n[0], '.') << "step " << step << ": " << n;
    }
  }
  EXPECT_TRUE(sawIncomplete);
  EXPECT_TRUE(sawNew);
}

TEST_F(Outputs, ASetThatCannotBeFlushedLeavesTheOldSetWhole) {
  // Nothing renamed: the old marker stays.
  for (const char* n : {"a.csv", "summary.json"}) put(dir / n, std::string("old ") + n);
  pc::AtomicFile files[2];
  ASSERT_EQ(pc::atomicBeginOutput(files[0], at("a.csv")), 0);
  ASSERT_EQ(pc::atomicBeginOutput(files[1], at("summary.json")), 0);
  ::unlink(files[0].path.c_str());  // the first cannot be flushed
  ::close(files[0].fd);
  files[0].fd = -1;
  size_t failed = 9;
  EXPECT_NE(pc::atomicCommitSet(files, 2, &failed), 0);
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(slurp(dir / "a.csv"), "old a.csv");
  EXPECT_EQ(slurp(dir / "summary.json"), "old summary.json");
}

TEST_F(Outputs, TheFolderLockKeepsASecondWriterOut) {
  const std::string d = dir.string();
  struct Case {
    const char* what;
    bool firstExclusive, secondExclusive, refused;
  };
  const Case cases[] = {
      {"two writers", true, true, true},
      {"a writer, then a shard", true, false, true},
      {"a shard, then a writer", false, true, true},
      {"two shards", false, false, false},
  };
  for (const Case& c : cases) {
    pc::FolderLock first;
    const pc::Result<void> held = pc::lockOutputFolder(first, d, c.firstExclusive);
    ASSERT_TRUE(held.ok()) << c.what << ": " << held.error().message;
    // The second in another process, as it would be.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      pc::FolderLock second;
      const pc::Result<void> e = pc::lockOutputFolder(second, d, c.secondExclusive);
      const std::string said = e.ok() ? "held" : e.error().message;
      if (::write(pipeFds[1], said.data(), said.size()) < 0) ::_exit(2);
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (c.refused)
      EXPECT_EQ(said, d + " is in use by process " + std::to_string(::getpid())) << c.what;
    else
      EXPECT_EQ(said, "held") << c.what;
    pc::releaseLock(first);
  }
  // Released: the next one gets it, and the lock ends with its process.
  pc::FolderLock again;
  EXPECT_TRUE(pc::lockOutputFolder(again, d, true).ok());
  pc::releaseLock(again);
  const pid_t holder = ::fork();
  if (holder == 0) {
    pc::FolderLock l;
    pc::lockOutputFolder(l, d, true);
    ::raise(SIGKILL);
  }
  int st = 0;
  ::waitpid(holder, &st, 0);
  EXPECT_TRUE(pc::lockOutputFolder(again, d, true).ok());
  pc::releaseLock(again);

  // A lock file that is a link is refused and left as it is.
  const fs::path linked = dir / "linked";
  fs::create_directory(linked);
  put(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", linked / pc::kFolderLockName);
  pc::FolderLock l;
  const pc::Result<void> linkedLock = pc::lockOutputFolder(l, linked.string(), true);
  ASSERT_FALSE(linkedLock.ok());
  const std::string& e = linkedLock.error().message;
  EXPECT_NE(e.find("symbolic link"), std::string::npos) << e;
  EXPECT_EQ(slurp(dir / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(linked / pc::kFolderLockName));
}

}  // namespace
