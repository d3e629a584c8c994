// The atomic writer: what each kind of output name gets, and that a failure
// leaves the target as it was with no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFile : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/pc_atomic_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  int entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

TEST_F(AtomicFile, RegularFileReplacedWholeKeepingItsMode) {
  const std::string f = at("OUT.TXT");
  { std::ofstream(f) << "old contents that are longer"; }
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  EXPECT_EQ(pc::writeFileAtomically(f, "new"), 0);
  EXPECT_EQ(slurp(f), "new");
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1);  // no temporary left
}

TEST_F(AtomicFile, NewFileGetsTheUmasksMode) {
  const mode_t old = ::umask(027);
  const int err = pc::writeFileAtomically(at("NEW.TXT"), "x");
  ::umask(old);
  ASSERT_EQ(err, 0);
  struct stat st;
  ASSERT_EQ(::stat(at("NEW.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicFile, LinksKeepTheLinkAndWriteTheTarget) {
  fs::create_directory(dir / "sub");
  { std::ofstream(at("sub/REAL.TXT")) << "old"; }
  fs::create_symlink("sub/REAL.TXT", dir / "LINK.TXT");
  EXPECT_EQ(pc::writeFileAtomically(at("LINK.TXT"), "through the link"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.TXT"));
  EXPECT_EQ(slurp(at("sub/REAL.TXT")), "through the link");

  fs::create_symlink("sub/MISSING.TXT", dir / "DANGLING.TXT");
  EXPECT_EQ(pc::writeFileAtomically(at("DANGLING.TXT"), "made"), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "DANGLING.TXT"));
  EXPECT_EQ(slurp(at("sub/MISSING.TXT")), "made");
}

TEST_F(AtomicFile, DevicesAreWrittenInPlace) {
  EXPECT_EQ(pc::writeFileAtomically("/dev/null", "gone"), 0);
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::access("/dev/full", W_OK), 0) << "this test needs /dev/full";
  EXPECT_EQ(pc::writeFileAtomically("/dev/full", "x"), ENOSPC);
}

TEST_F(AtomicFile, AFifoWithoutAReaderFailsAtOnce) {
  ASSERT_EQ(::mkfifo(at("PIPE").c_str(), 0600), 0);
  EXPECT_EQ(pc::writeFileAtomically(at("PIPE"), "x"), ENXIO);
}

TEST_F(AtomicFile, NonRegularOutputsAreRefused) {
  fs::create_directory(dir / "DIR");
  EXPECT_EQ(pc::writeFileAtomically(at("DIR"), "x"), EISDIR);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = at("SOCK");
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(pc::writeFileAtomically(path, "x"), ENOTSUP);
  EXPECT_NE(pc::writeErrorText(path, ENOTSUP).find("not a regular file"), std::string::npos);
  ::close(sock);
  EXPECT_EQ(pc::writeFileAtomically(at("NOFOLDER/X"), "x"), ENOENT);
}

TEST_F(AtomicFile, AbandonedWriteLeavesTheTargetAsItWas) {
  const std::string f = at("KEEP.TXT");
  { std::ofstream(f) << "good"; }
  pc::AtomicFile w;
  ASSERT_EQ(pc::atomicBegin(w, f), 0);
  ASSERT_EQ(pc::atomicWrite(w, "half"), 0);
  EXPECT_EQ(slurp(f), "good");  // nothing reaches the target before commit
  pc::atomicAbandon(w);
  EXPECT_EQ(slurp(f), "good");
  EXPECT_EQ(entries(), 1);
}

// A write neither committed nor abandoned is abandoned when its AtomicFile
// ends; one moved from hands its write over whole.
TEST_F(AtomicFile, AnUncommittedWriteIsAbandonedWhenItEnds) {
  const std::string f = at("KEEP.TXT");
  { std::ofstream(f) << "good"; }
  {
    pc::AtomicFile w;
    ASSERT_EQ(pc::atomicBegin(w, f), 0);
    ASSERT_EQ(pc::atomicWrite(w, "half"), 0);
    EXPECT_EQ(entries(), 2);  // the temporary beside the target
  }
  EXPECT_EQ(slurp(f), "good");
  EXPECT_EQ(entries(), 1);

  pc::AtomicFile moved;
  {
    pc::AtomicFile w;
    ASSERT_EQ(pc::atomicBegin(w, f), 0);
    ASSERT_EQ(pc::atomicWrite(w, "new"), 0);
    moved = std::move(w);
    EXPECT_TRUE(w.path.empty());
    EXPECT_EQ(w.fd, -1);
  }
  EXPECT_EQ(entries(), 2);  // the write lives on in moved
  EXPECT_EQ(pc::atomicCommit(moved), 0);
  EXPECT_EQ(slurp(f), "new");
  EXPECT_EQ(entries(), 1);

  // Beginning a new write in an AtomicFile abandons the one it held.
  pc::AtomicFile again;
  ASSERT_EQ(pc::atomicBegin(again, at("A.TXT")), 0);
  ASSERT_EQ(pc::atomicBegin(again, f), 0);
  EXPECT_EQ(entries(), 2);  // KEEP.TXT and the new temporary only
}

TEST_F(AtomicFile, AFatalSignalMidwayRemovesTheTemporaries) {
  const std::string a = at("A.MEN"), b = at("B.MEN"), done = at("DONE.MEN");
  { std::ofstream(a) << "old a"; }
  pc::AtomicFile wa, wb, wd;
  ASSERT_EQ(pc::atomicBegin(wa, a), 0);
  ASSERT_EQ(pc::atomicBegin(wb, b), 0);
  ASSERT_EQ(pc::atomicWrite(wa, "half"), 0);
  ASSERT_EQ(pc::atomicBegin(wd, done), 0);
  ASSERT_EQ(pc::atomicWrite(wd, "whole"), 0);
  ASSERT_EQ(pc::atomicCommit(wd), 0);  // finished writes are not touched
  EXPECT_EQ(entries(), 4);
  pc::atomicRemovePendingTemporaries();  // what the signal handler does
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(slurp(a), "old a");
  EXPECT_EQ(slurp(done), "whole");
  EXPECT_NE(pc::atomicCommit(wa), 0);  // the temporary is gone
  EXPECT_EQ(slurp(a), "old a");
  pc::atomicAbandon(wb);
  EXPECT_EQ(entries(), 2);
}

TEST_F(AtomicFile, ALibraryMayWriteThePathItself) {
  const std::string f = at("LIB.DAT");
  pc::AtomicFile w;
  ASSERT_EQ(pc::atomicBegin(w, f), 0);
  ::close(w.fd);  // the library opens the path on its own
  w.fd = -1;
  { std::ofstream(w.path, std::ios::binary | std::ios::trunc) << "library bytes"; }
  ASSERT_EQ(pc::atomicCommit(w), 0);
  EXPECT_EQ(slurp(f), "library bytes");
  EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicFile, ASetCommittedTogetherStopsAtTheFirstThatFails) {
  // Three old files; the second's name becomes a folder after it was begun,
  // so that its rename fails: the first is replaced, the second and third
  // keep their targets, and no temporary file is left.
  for (const char* name : {"A", "C"}) std::ofstream(at(name)) << "old " << name;
  pc::AtomicFile w[3];
  const char* names[3] = {"A", "B", "C"};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(pc::atomicBegin(w[k], at(names[k])), 0);
    ASSERT_EQ(pc::atomicWrite(w[k], std::string("new ") + names[k]), 0);
  }
  ::close(w[2].fd);  // written by a library that closed it
  w[2].fd = -1;
  ASSERT_TRUE(fs::create_directory(at("B")));
  size_t failed = 99;
  EXPECT_EQ(pc::atomicCommitAll(w, 3, &failed), EISDIR);
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(slurp(at("A")), "new A");
  EXPECT_TRUE(fs::is_directory(at("B")));
  EXPECT_EQ(slurp(at("C")), "old C");
  EXPECT_EQ(entries(), 3);

  // All of them in place, each with its mode, when nothing fails.
  fs::remove(at("B"));
  ASSERT_EQ(::chmod(at("C").c_str(), 0640), 0);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(pc::atomicBegin(w[k], at(names[k])), 0);
    ASSERT_EQ(pc::atomicWrite(w[k], std::string("newer ") + names[k]), 0);
  }
  EXPECT_EQ(pc::atomicCommitAll(w, 3, &failed), 0);
  EXPECT_EQ(failed, 3u);
  for (const char* name : names) EXPECT_EQ(slurp(at(name)), std::string("newer ") + name);
  struct stat st;
  ASSERT_EQ(::stat(at("C").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 3);
  EXPECT_EQ(pc::atomicCommitAll(w, 0, &failed), 0);  // an empty set
}

TEST_F(AtomicFile, ASetCommittedTogetherIsNoLongerPending) {
  // Sets committed together leave nothing for a fatal signal to remove, and a
  // write begun after them is still one that it removes.
  const char* names[3] = {"A", "B", "C"};
  for (int round = 0; round < 3; ++round) {
    pc::AtomicFile w[3];
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(pc::atomicBegin(w[k], at(names[k])), 0);
      ASSERT_EQ(pc::atomicWrite(w[k], std::string("round ") + std::to_string(round)), 0);
    }
    size_t failed = 99;
    ASSERT_EQ(pc::atomicCommitAll(w, 3, &failed), 0);
  }
  pc::AtomicFile late;
  ASSERT_EQ(pc::atomicBegin(late, at("LATE")), 0);
  EXPECT_EQ(entries(), 4);
  pc::atomicRemovePendingTemporaries();
  EXPECT_EQ(entries(), 3);
  for (const char* name : names) EXPECT_EQ(slurp(at(name)), "round 2");
  pc::atomicAbandon(late);
}

}  // namespace

// A write's error as an Error: the same words as writeErrorText, of the
// failure's kind.
TEST(WriteError, HoldsTheTextAndTheKind) {
  const struct {
    int err;
    pc::ErrorKind kind;
  } cases[] = {{ENOSPC, pc::ErrorKind::DiskFull},   {EACCES, pc::ErrorKind::NoAccess},
               {ENOENT, pc::ErrorKind::Missing},    {EIO, pc::ErrorKind::InputOutput},
               {EISDIR, pc::ErrorKind::IsFolder}};
  for (const auto& c : cases) {
    const pc::Error e = pc::writeError("out/volumes.csv", c.err);
    EXPECT_EQ(e.message, pc::writeErrorText("out/volumes.csv", c.err)) << c.err;
    EXPECT_EQ(e.message.rfind("cannot write out/volumes.csv: ", 0), 0u) << e.message;
    EXPECT_EQ(e.kind, c.kind) << c.err;
  }
}
