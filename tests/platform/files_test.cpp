/*
 * Exercises the file calls, path helpers, printer channel and module lookup against the real file
 * system. The fixture gives each of its tests a fresh current folder and the headless screen, and
 * takes both away afterwards. File calls return an errno value, 0 for success, which the tests
 * check together with the bytes on disk. The printer throws RuntimeError instead, except for its
 * closing write, which returns the message. Several tests run a table of cases, with the case
 * named in the failure output.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/headless.h"
#include "platform/atomic_file.h"
#include "platform/platform.h"
#include "platform/write_fault.h"

namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, so an empty
// result alone does not prove that the file exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, made the current directory for relative names.
class Files : public ::testing::Test {
 protected:
  fs::path dir, oldCwd;
  void SetUp() override {
    char tmpl[] = "/tmp/pc_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    oldCwd = fs::current_path();
    fs::current_path(dir);
    pc::headless::start();
  }
  void TearDown() override {
    // A test that stops midway can leave the channel open; closing it here keeps the next test
    // from inheriting it.
    if (pc::printerIsOpen()) pc::printerClose();
    pc::headless::stop();
    // Goes back before the delete, since the next SetUp asks for the current folder and that fails
    // once the folder is gone.
    fs::current_path(oldCwd);
    fs::remove_all(dir);
  }
};

TEST_F(Files, OpenReadWriteTruncateAndClose) {
  pc::File f;
  EXPECT_FALSE(pc::fileIsOpen(f));
  EXPECT_EQ(pc::fileOpen(f, "S.BIN", pc::OpenMode::Existing), ENOENT);
  // Create does not help an empty name: it counts as a missing file.
  EXPECT_EQ(pc::fileOpen(f, "", pc::OpenMode::Create), ENOENT);
  EXPECT_FALSE(pc::fileIsOpen(f));

  EXPECT_EQ(pc::fileOpenResult(f), ENOENT);  // the last open's code stays with the file
  pc::fileClose(f);
  EXPECT_EQ(pc::fileOpenResult(f), ENOENT);
  fs::create_directory("D");
  EXPECT_EQ(pc::fileOpen(f, "D", pc::OpenMode::ReadOnly), EISDIR);
  EXPECT_EQ(pc::fileOpenResult(f), EISDIR);

  ASSERT_EQ(pc::fileOpen(f, "S.BIN", pc::OpenMode::Create), 0);
  EXPECT_EQ(pc::fileOpenResult(f), 0);
  EXPECT_TRUE(f.writable);
  EXPECT_EQ(pc::fileWriteAt(f, 0, "aaaabbbb", 8), 0);
  // Writes in place at an offset: aaaabbbb becomes aaaaBBbb, so the four bytes from offset 2 are
  // aaBB.
  EXPECT_EQ(pc::fileWriteAt(f, 4, "BB", 2), 0);
  std::string buf(4, '?');
  EXPECT_EQ(pc::fileReadAt(f, 2, buf.data(), 4), 0);
  EXPECT_EQ(buf, "aaBB");
  EXPECT_EQ(pc::fileReadAt(f, 6, buf.data(), 4), ENODATA);  // only 2 bytes there
  EXPECT_EQ(pc::fileReadAt(f, -1, buf.data(), 4), EINVAL);
  // Keeps the first 3 of the 8 bytes, which are all a's.
  EXPECT_EQ(pc::fileTruncate(f, 3), 0);
  pc::FileInfo info;
  ASSERT_EQ(pc::fileInfo(f, info), 0);
  EXPECT_EQ(info.size, 3);
  EXPECT_EQ(slurp("S.BIN"), "aaa");

  // Opening again closes the first descriptor; read only refuses writes.
  const int oldFd = f.fd;
  // POSIX open hands out the lowest free number, so getting oldFd back shows that the old
  // descriptor was closed before the new one was opened.
  ASSERT_EQ(pc::fileOpen(f, "S.BIN", pc::OpenMode::ReadOnly), 0);
  EXPECT_EQ(f.fd, oldFd);  // the freed number is taken again: no descriptor leaked
  EXPECT_FALSE(f.writable);
  // The refusal is the same code as for a closed file.
  EXPECT_EQ(pc::fileWriteAt(f, 0, "x", 1), EBADF);
  ASSERT_EQ(pc::fileOpen(f, "S.BIN", pc::OpenMode::Create), 0);  // create empties it
  ASSERT_EQ(pc::fileInfo(f, info), 0);
  EXPECT_EQ(info.size, 0);
  pc::fileClose(f);
  EXPECT_FALSE(pc::fileIsOpen(f));
  EXPECT_EQ(pc::fileWriteAt(f, 0, "x", 1), EBADF);
  EXPECT_EQ(pc::fileInfo(f, info), EBADF);
  pc::fileClose(f);  // closing twice is harmless

  fs::create_directory("D.BIN");
  EXPECT_EQ(pc::fileOpen(f, "D.BIN", pc::OpenMode::ReadOnly), EISDIR);
  EXPECT_EQ(pc::fileOpen(f, "D.BIN", pc::OpenMode::Create), EISDIR);
  // The device exists and could be opened by the system; it is refused for its kind, and f stays
  // closed.
  EXPECT_EQ(pc::fileOpen(f, "/dev/null", pc::OpenMode::Existing), ENODEV);
  EXPECT_FALSE(pc::fileIsOpen(f));
}

TEST_F(Files, KindsSizesAndSameFile) {
  { std::ofstream("A.MEN", std::ios::binary) << std::string(8140, 'x'); }
  { std::ofstream("E.MEN", std::ios::binary); }
  fs::create_directory("SUB");
  fs::create_symlink(dir / "A.MEN", "LINK.MEN");
  fs::create_symlink("NOWHERE", "DANGLING");

  // err, kind and size describe what the name leads to, with links followed; itself describes the
  // entry of that name, so a link is Other there. A size of -1 is not checked, because a folder's
  // size depends on the file system.
  struct Case { const char* name; int err; pc::FileKind kind; int64_t size; pc::FileKind itself; };
  using K = pc::FileKind;
  // DANGLING shows the difference: followed, it is ENOENT and Missing; looked at as a link, it is
  // Other. A.MEN/X uses a file as a folder, which gives ENOTDIR and not ENOENT.
  const Case cases[] = {
      {"A.MEN", 0, K::Regular, 8140, K::Regular},   {"./A.MEN", 0, K::Regular, 8140, K::Regular},
      {"LINK.MEN", 0, K::Regular, 8140, K::Other},  {"E.MEN", 0, K::Regular, 0, K::Regular},
      {"SUB", 0, K::Directory, -1, K::Directory},   {"NONE.MEN", ENOENT, K::Missing, 0, K::Missing},
      {"", ENOENT, K::Missing, 0, K::Missing},      {"/dev/null", 0, K::Other, 0, K::Other},
      {"DANGLING", ENOENT, K::Missing, 0, K::Other}, {"A.MEN/X", ENOTDIR, K::Missing, 0, K::Missing},
  };
  for (const Case& c : cases) {
    pc::FileInfo info, itself;
    EXPECT_EQ(pc::pathInfo(c.name, info), c.err) << c.name;
    EXPECT_EQ(info.kind, c.kind) << c.name;
    if (c.size >= 0) {
      EXPECT_EQ(info.size, c.size) << c.name;
    }
    // The return code is not compared here; the kind already tells a missing entry from a present
    // one.
    pc::linkInfo(c.name, itself);
    EXPECT_EQ(itself.kind, c.itself) << c.name;
    EXPECT_EQ(pc::isRegularFile(c.name), c.kind == K::Regular) << c.name;
  }

  pc::File f;
  ASSERT_EQ(pc::fileOpen(f, "A.MEN", pc::OpenMode::ReadOnly), 0);
  pc::FileInfo open;
  ASSERT_EQ(pc::fileInfo(f, open), 0);
  // Identity counts, not spelling: a link and a detour through SUB must both match the open
  // descriptor.
  for (const char* same : {"A.MEN", "./A.MEN", "LINK.MEN", "SUB/../A.MEN"}) {
    pc::FileInfo info;
    pc::pathInfo(same, info);
    EXPECT_TRUE(pc::sameFile(info, open)) << same;
  }
  for (const char* other : {"E.MEN", "NONE.MEN", "SUB", ""}) {
    pc::FileInfo info;
    // Two of these names do not exist. The info left by a failed lookup must not match an open
    // file either.
    pc::pathInfo(other, info);
    EXPECT_FALSE(pc::sameFile(info, open)) << other;
  }
  pc::fileClose(f);
}

TEST_F(Files, WritableReadWholeAndRemove) {
  { std::ofstream("W.TXT") << "text"; }
  { std::ofstream("R.TXT") << "text"; }
  // Takes away the write permission for everybody. The superuser could still write the file, so
  // the expected EACCES has to come from the permission bits and not from what the system would
  // allow.
  fs::permissions("R.TXT", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(pc::checkWritable("W.TXT"), 0);
  EXPECT_EQ(pc::checkWritable("R.TXT"), EACCES);  // even for root
  EXPECT_EQ(pc::checkWritable("NONE.TXT"), ENOENT);

  std::string data;
  EXPECT_EQ(pc::readWholeFile("W.TXT", data), 0);
  EXPECT_EQ(data, "text");
  fs::create_directory("D");
  EXPECT_EQ(pc::readWholeFile("D", data), EISDIR);
  EXPECT_EQ(pc::readWholeFile("NONE.TXT", data), ENOENT);
  // data was filled by the read of W.TXT. Reading an empty source succeeds and must leave the
  // string empty.
  EXPECT_EQ(pc::readWholeFile("/dev/null", data), 0);
  EXPECT_EQ(data, "");

  EXPECT_EQ(pc::removeFile("W.TXT"), 0);
  EXPECT_FALSE(fs::exists("W.TXT"));
  EXPECT_EQ(pc::removeFile("W.TXT"), ENOENT);
  // The exact code for a folder is left open; what matters is that the call fails and the folder
  // stays.
  EXPECT_NE(pc::removeFile("D"), 0);
  EXPECT_TRUE(fs::exists("D"));
}

TEST_F(Files, ReadUpToALimit) {
  { std::ofstream("EIGHT.TXT") << "12345678"; }
  { std::ofstream("-") << "dash"; }
  fs::create_directory("D");
  // limit is in bytes and inclusive. text is what the caller's string must hold afterwards, for
  // failures as well.
  struct Case {
    const char* name;
    size_t limit;
    int err;
    const char* text;
  } cases[] = {
      {"EIGHT.TXT", 8, 0, "12345678"},  // exactly the limit
      {"EIGHT.TXT", 7, EFBIG, ""},      // one byte over: nothing kept
      {"EIGHT.TXT", 100000, 0, "12345678"},
      {"/dev/zero", 1 << 20, EFBIG, ""},  // a device that never ends stops there
      {"/dev/null", 10, 0, ""},
      {"-", 10, 0, "dash"},  // a name, not standard input
      {"D", 10, EISDIR, ""},
      {"NONE", 10, ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
    // Filled beforehand so that a call which leaves the string alone shows up: even a failed read
    // has to replace "old" with "".
    std::string text = "old";
    EXPECT_EQ(pc::readFileUpTo(c.name, c.limit, text), c.err);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(Files, FoldersMadeListedAndRemovedWhole) {
  // Makes the missing parents too, and accepts the trailing slash.
  EXPECT_EQ(pc::makeFolders("a/b/c/"), 0);
  EXPECT_TRUE(fs::is_directory("a/b/c"));
  EXPECT_EQ(pc::makeFolders("a/b"), 0);  // already there
  { std::ofstream("a/b/f.txt") << "x"; }
  { std::ofstream("a/z.txt") << "x"; }
  // A plain file in the way gives ENOTDIR, whether it is the last part of the name or one in the
  // middle.
  EXPECT_EQ(pc::makeFolders("a/b/f.txt"), ENOTDIR);
  EXPECT_EQ(pc::makeFolders("a/b/f.txt/d"), ENOTDIR);
  EXPECT_EQ(pc::makeFolders(""), ENOENT);

  std::vector<std::string> names;
  EXPECT_EQ(pc::listFolder("a/b", names), 0);
  // The test does not sort the names, so the call itself has to deliver them in order, folders and
  // files together.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "f.txt"}));
  EXPECT_EQ(pc::listFolder("a/z.txt", names), ENOTDIR);
  EXPECT_EQ(pc::listFolder("none", names), ENOENT);

  // A link to a folder outside is removed as a link; what it points at stays.
  fs::create_directory("outside");
  { std::ofstream("outside/keep.txt") << "x"; }
  // The link sits inside the tree about to be removed, so a removal that followed it would delete
  // keep.txt.
  fs::create_directory_symlink(dir / "outside", "a/b/c/link");
  EXPECT_EQ(pc::removeTree("a"), 0);
  EXPECT_FALSE(fs::exists("a"));
  EXPECT_TRUE(fs::exists("outside/keep.txt"));
  EXPECT_EQ(pc::removeTree("a"), 0);  // nothing there
  // A plain file is accepted as well as a folder.
  EXPECT_EQ(pc::removeTree("outside/keep.txt"), 0);
  EXPECT_FALSE(fs::exists("outside/keep.txt"));
}

TEST_F(Files, ExecuteBitsAddedToThoseThere) {
  { std::ofstream("job.sh") << "true\n"; }
  // The group starts with no permission at all and the others can only read.
  fs::permissions("job.sh", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(pc::addExecuteBits("job.sh"), 0);
  // Mode 0604 becomes 0714: owner and group gain the execute bit, the others do not, and no read
  // or write bit changes.
  EXPECT_EQ(fs::status("job.sh").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::owner_exec | fs::perms::group_exec |
                                                    fs::perms::others_read);
  EXPECT_EQ(pc::addExecuteBits("none.sh"), ENOENT);
}

TEST(PathNames, AsText) {
  struct Case {
    const char* name;
    // parent and stem are cut from the name as written, while normal folds it. For
    // "./a/../b/c.d.e" the parent keeps "./a/../b", the stem loses only the last extension and is
    // "c.d", and the normal form is "b/c.d.e".
    const char *parent, *stem, *normal;
  } cases[] = {
      {"runs.toml", "", "runs", "runs.toml"},
      {"a/b/runs.toml", "a/b", "runs", "a/b/runs.toml"},
      {"a/b/", "a", "", "a/b/"},  // a folder's name: no stem
      {"/x", "/", "x", "/x"},
      {"./a/../b/c.d.e", "./a/../b", "c.d", "b/c.d.e"},
      {"a//b", "a", "b", "a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pc::parentFolder(c.name), c.parent);
    EXPECT_EQ(pc::normalPath(c.name), c.normal);
    EXPECT_EQ(pc::pathStem(c.name), c.stem);
  }
  EXPECT_EQ(pc::joinPath("a", "b.csv"), "a/b.csv");
  EXPECT_EQ(pc::joinPath("a/", "b.csv"), "a/b.csv");
  // An absolute second part wins and the folder is dropped.
  EXPECT_EQ(pc::joinPath("a", "/abs/b.csv"), "/abs/b.csv");
  EXPECT_EQ(pc::joinPath("", "b.csv"), "b.csv");
  const std::string cwd = fs::current_path().string();
  // The dot, the pair "y/.." and the trailing slash all go. normalPath, by contrast, keeps the
  // trailing slash of "a/b/".
  EXPECT_EQ(pc::absolutePath("x/./y/../z/"), cwd + "/x/z");
  EXPECT_EQ(pc::absolutePath("/"), "/");
  const std::string self = pc::programFile();
  EXPECT_EQ(self.front(), '/');
  // On Linux this entry links to the running program. The files are compared, not the names, so
  // another spelling of the path is accepted.
  EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}

TEST_F(Files, CanonicalNameResolvesLinksAsFarAsTheyGo) {
  fs::create_directory("real");
  fs::create_directory_symlink(dir / "real", "link");
  // The scratch folder is resolved first, since a link in its own path would otherwise make the
  // expected text differ.
  const std::string real = fs::canonical(dir).string() + "/real";
  EXPECT_EQ(pc::canonicalPath("link/sweep.toml"), real + "/sweep.toml");  // the file need not exist
  // Neither new nor s.toml exists: the part that is there is resolved and the rest is appended.
  EXPECT_EQ(pc::canonicalPath("link/../link/new/s.toml"), real + "/new/s.toml");
}

TEST_F(Files, WriteFaultSeamFailsLikeAFullDisk) {
  // The fault setting lives outside the fixture. The destructor clears it even when an ASSERT
  // leaves the test early, so later tests can write again.
  struct Reset {
    ~Reset() { pc::stopFailingWrites(); }
  } reset;
  pc::File f;
  ASSERT_EQ(pc::fileOpen(f, "F.BIN", pc::OpenMode::Create), 0);
  pc::failWritesAfter(5);
  EXPECT_EQ(pc::fileWriteAt(f, 0, "abcdefgh", 8), ENOSPC);  // cut short after 5 bytes
  EXPECT_EQ(slurp("F.BIN"), "abcde");
  EXPECT_EQ(pc::fileWriteAt(f, 5, "x", 1), ENOSPC);  // and it stays full
  EXPECT_EQ(pc::writeFileAtomically("G.BIN", "data"), ENOSPC);  // the atomic writer too
  // The failed atomic write must not leave a partial file under the final name.
  EXPECT_FALSE(fs::exists("G.BIN"));
  // No bytes are let through, the error is EIO, and it happens once: the next write fails and the
  // same write repeated succeeds.
  pc::failWritesAfter(0, EIO, 1);  // one failure, then room again
  EXPECT_EQ(pc::fileWriteAt(f, 5, "x", 1), EIO);
  EXPECT_EQ(pc::fileWriteAt(f, 5, "x", 1), 0);
  pc::stopFailingWrites();
  // abcde is on disk from the cut write, x went to offset 5, and yz at offset 6 completes
  // abcdexyz.
  EXPECT_EQ(pc::fileWriteAt(f, 6, "yz", 2), 0);
  EXPECT_EQ(slurp("F.BIN"), "abcdexyz");
  pc::fileClose(f);
}

TEST_F(Files, TextFileThroughALinkReplacesItsTarget) {
  fs::create_directory("SRC");
  ASSERT_EQ(pc::writeTextFile("SRC/REAL.PAS", {"old"}), 0);
  fs::create_symlink("SRC/REAL.PAS", "LINK.PAS");
  // Putting the new file in place of the link would leave the old text in REAL.PAS, so both the
  // link and its target are checked.
  ASSERT_EQ(pc::writeTextFile("LINK.PAS", {"new"}), 0);
  EXPECT_TRUE(fs::is_symlink("LINK.PAS"));
  EXPECT_EQ(slurp("SRC/REAL.PAS"), "new\r\n");
}

TEST_F(Files, TextFileHasCrLfAndLeavesNoTemporary) {
  // Every line gets CR LF, the last and the empty one included, and the byte A4 goes out as it is,
  // without conversion to UTF-8.
  ASSERT_EQ(pc::writeTextFile("OUT.FOR", {"      PROGRAM X", "", "\xA4 END"}), 0);
  EXPECT_EQ(slurp("OUT.FOR"), "      PROGRAM X\r\n\r\n\xA4 END\r\n");
  ASSERT_EQ(pc::writeTextFile("OUT.FOR", {"short"}), 0);  // replaced whole
  EXPECT_EQ(slurp("OUT.FOR"), "short\r\n");
  // No lines give an empty file, not a lone line end.
  EXPECT_EQ(pc::writeTextFile("OUT.FOR", {}), 0);
  EXPECT_EQ(slurp("OUT.FOR"), "");
  // A folder in the way: the error comes back and nothing is left behind.
  fs::create_directory("DIR.PAS");
  EXPECT_NE(pc::writeTextFile("DIR.PAS", {"x"}), 0);
  EXPECT_NE(pc::writeTextFile("NOFOLDER/X.PAS", {"x"}), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before comparing. A leftover temporary
  // would appear as an extra entry.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIR.PAS", "OUT.FOR"}));
  EXPECT_EQ(fs::status("OUT.FOR").permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F(Files, PrinterBytesReachTheFileRaw) {
  // Without a name the channel belongs to LPT1 in the current folder.
  pc::printerOpen();
  EXPECT_TRUE(pc::printerIsOpen());
  EXPECT_FALSE(fs::exists("LPT1"));  // nothing printed, nothing created
  // The length is explicit because the literal contains a zero byte that would end it early.
  // Counting 8 also takes in the literal's own closing zero.
  const std::string bytes("A\r\n\x0c\x1b\0\xff", 8);
  pc::printerWrite(bytes);
  pc::printerWrite("\xA4");
  pc::printerClose();
  EXPECT_FALSE(pc::printerIsOpen());
  EXPECT_EQ(slurp("LPT1"), bytes + "\xA4");  // a first printout: exactly its bytes

  EXPECT_THROW(pc::printerWrite("x"), pc::RuntimeError);  // not open
  pc::printerOpen("NOFOLDER/LPT1");  // the failure comes with the first byte
  EXPECT_THROW(pc::printerWrite("x"), pc::RuntimeError);
  // This device opens normally and then fails each write for lack of space, which separates a
  // write error from an open error.
  pc::printerOpen("/dev/full");
  try {
    pc::printerWrite("x");
    FAIL() << "a write to a full device was reported as done";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.code, pc::rte::DiskWrite);
  }
  pc::printerClose();
}

// Earlier printouts stay: a new one is appended after a form feed, and a
// link is followed without emptying its target.
TEST_F(Files, PrinterKeepsEarlierPrintouts) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no LPT1 yet
    bool link;           // LPT1 is a link to the file
    const char* after;
  } cases[] = {
      {"new file", nullptr, false, "run\r\n"},
      {"empty file", "", false, "run\r\n"},
      {"earlier printout", "old\r\n", false, "old\r\n\x0crun\r\n"},
      {"link to an earlier printout", "old\r\n", true, "old\r\n\x0crun\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a link does not remove its target, so both names are cleared to start each case
    // from nothing.
    fs::remove("LPT1");
    fs::remove("PAPER");
    const std::string file = c.link ? "PAPER" : "LPT1";
    if (c.before) {
      std::ofstream(file, std::ios::binary) << c.before;
    }
    if (c.link) fs::create_symlink("PAPER", "LPT1");
    pc::printerOpen();
    if (c.before) {
      EXPECT_EQ(slurp(file), c.before);  // untouched until something is printed
    }
    pc::printerWrite("run\r\n");
    pc::printerClose();
    // The form feed goes only between printouts: "old" and "run" are separated by 0C, while a new
    // or empty file starts directly with "run".
    EXPECT_EQ(slurp(file), c.after);
    EXPECT_EQ(fs::is_symlink("LPT1"), c.link);
  }
}

TEST_F(Files, PrinterFifoIsWrittenWithoutWaiting) {
  ASSERT_EQ(::mkfifo("LPT1", 0666), 0);
  // No reader: the first byte printed fails at once, naming the cause.
  pc::printerOpen();
  try {
    pc::printerWrite("x");
    FAIL() << "printing into a FIFO nobody reads was reported as done";
  } catch (const pc::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("LPT1"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no program is reading"), std::string::npos) << e.what();
  }
  // With a reader the bytes go through, with no form feed.
  int reader = ::open("LPT1", O_RDONLY | O_NONBLOCK);
  // A nonblocking open for reading succeeds with no writer present, so this one thread can hold
  // both ends of the FIFO.
  ASSERT_GE(reader, 0);
  pc::printerOpen();
  pc::printerWrite("page\r\n");
  pc::printerClose();
  char buf[16] = {};
  // Exactly 6 bytes, "page" and CR LF, so nothing was put in front. The zeroed buffer ends the
  // text for the string built from it.
  EXPECT_EQ(::read(reader, buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf), "page\r\n");
  ::close(reader);
}

// The closing bytes of a printout never end the program: a failure is
// returned as its message and the channel is closed.
TEST_F(Files, PrinterLastBytesReportAFailure) {
  pc::printerOpen();
  // Writes and closes in one call; an empty string means success.
  EXPECT_EQ(pc::printerWriteLast("end\r\n"), "");
  EXPECT_FALSE(pc::printerIsOpen());
  EXPECT_EQ(slurp("LPT1"), "end\r\n");

  fs::remove("LPT1");
  fs::create_directory("LPT1");  // cannot be opened for writing
  pc::printerOpen();
  // The open is put off until there is something to write, so even a failure to open arrives here
  // as the returned message.
  const std::string why = pc::printerWriteLast("end\r\n");
  EXPECT_NE(why.find("cannot open the printer file LPT1"), std::string::npos) << why;
  EXPECT_FALSE(pc::printerIsOpen());

  pc::printerOpen("/dev/full");
  EXPECT_NE(pc::printerWriteLast("end\r\n").find("/dev/full"), std::string::npos);
  EXPECT_FALSE(pc::printerIsOpen());
}

TEST_F(Files, DataFileFromTheCurrentFolderFirst) {
  // A name found nowhere comes back unchanged.
  EXPECT_EQ(pc::dataFile("NOWHERE.MEN"), "NOWHERE.MEN");
  { std::ofstream("HERE.MEN") << "x"; }
  EXPECT_EQ(pc::dataFile("HERE.MEN"), "HERE.MEN");
  fs::create_directory("SUB.MEN");
  EXPECT_EQ(pc::dataFile("SUB.MEN"), "SUB.MEN");  // a folder is not the data file
}

}  // namespace

// A module that is not beside the program, or lacks the entry asked for:
// an error that names the file, never an address.
TEST(Module, WhatCannotBeOpenedIsAnErrorNamingIt) {
  const pc::Result<void*> missing = pc::moduleEntry("no-such-module-of-the-test.so", "entry");
  ASSERT_FALSE(missing.ok());
  // A match at position 0 means that the message begins with these words.
  EXPECT_EQ(missing.error().message.rfind("cannot open ", 0), 0u) << missing.error().message;
  EXPECT_NE(missing.error().message.find("no-such-module-of-the-test.so"), std::string::npos) << missing.error().message;
}
