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

#include "platform/headless.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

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
    if (pc::printerIsOpen()) pc::printerClose();
    pc::headless::stop();
    fs::current_path(oldCwd);
    fs::remove_all(dir);
  }
};

std::string rec(char c, size_t n = 4) { return std::string(n, c); }

TEST_F(Files, RecordFileLifeCycle) {
  pc::RecordFile f;
  EXPECT_FALSE(pc::rfIsOpen(f));
  EXPECT_EQ(pc::rfOpen(f, "S.MEN", 4, pc::OpenMode::Existing), ENOENT);
  EXPECT_FALSE(pc::rfIsOpen(f));

  ASSERT_EQ(pc::rfOpen(f, "S.MEN", 4, pc::OpenMode::Create), 0);
  EXPECT_TRUE(pc::rfIsOpen(f));
  EXPECT_EQ(pc::rfCount(f), 0);  // a 0-byte file has no records
  std::string buf(4, '?');
  EXPECT_FALSE(pc::rfRead(f, 1, buf.data()));
  EXPECT_TRUE(pc::rfWrite(f, 1, rec('a').data()));
  EXPECT_TRUE(pc::rfWrite(f, 2, rec('b').data()));  // count+1 extends
  EXPECT_TRUE(pc::rfWrite(f, 3, rec('c').data()));
  EXPECT_FALSE(pc::rfWrite(f, 5, rec('e').data()));  // no gap of empty records
  EXPECT_FALSE(pc::rfWrite(f, 0, rec('z').data()));
  EXPECT_TRUE(pc::rfWrite(f, 2, rec('B').data()));  // in place
  EXPECT_EQ(pc::rfCount(f), 3);
  EXPECT_EQ(slurp("S.MEN"), "aaaaBBBBcccc");
  EXPECT_TRUE(pc::rfRead(f, 3, buf.data()));
  EXPECT_EQ(buf, "cccc");
  EXPECT_FALSE(pc::rfRead(f, 4, buf.data()));
  EXPECT_FALSE(pc::rfRead(f, 0, buf.data()));

  EXPECT_FALSE(pc::rfTruncate(f, 4));  // cannot cut after a record that is not there
  EXPECT_TRUE(pc::rfTruncate(f, 1));
  EXPECT_EQ(pc::rfCount(f), 1);
  EXPECT_EQ(slurp("S.MEN"), "aaaa");
  EXPECT_TRUE(pc::rfTruncate(f, 0));
  EXPECT_EQ(pc::fileSize("S.MEN"), 0);
  pc::rfClose(f);
  EXPECT_FALSE(pc::rfIsOpen(f));
  EXPECT_EQ(pc::rfCount(f), -1);
  EXPECT_FALSE(pc::rfWrite(f, 1, rec('x').data()));
  pc::rfClose(f);  // closing twice is harmless
}

TEST_F(Files, OpenModesAndPartialRecords) {
  { std::ofstream("P.MEN", std::ios::binary) << "1111222233"; }  // 2 records and a stub
  pc::RecordFile f;
  ASSERT_EQ(pc::rfOpen(f, "P.MEN", 4, pc::OpenMode::ReadOnly), 0);
  EXPECT_EQ(pc::rfCount(f), 2);
  std::string buf(4, '?');
  EXPECT_TRUE(pc::rfRead(f, 2, buf.data()));
  EXPECT_EQ(buf, "2222");
  EXPECT_FALSE(pc::rfRead(f, 3, buf.data()));  // the stub is no whole record
  EXPECT_FALSE(pc::rfWrite(f, 1, rec('x').data()));  // read only
  // Opening again closes the first descriptor.
  int oldFd = f.fd;
  ASSERT_EQ(pc::rfOpen(f, "P.MEN", 4, pc::OpenMode::Existing), 0);
  EXPECT_TRUE(pc::rfWrite(f, 3, rec('3').data()));  // replaces the stub
  EXPECT_EQ(slurp("P.MEN"), "111122223333");
  EXPECT_EQ(f.fd, oldFd);  // the freed number is taken again: no descriptor leaked
  ASSERT_EQ(pc::rfOpen(f, "P.MEN", 4, pc::OpenMode::Create), 0);  // create empties it
  EXPECT_EQ(pc::rfCount(f), 0);
  pc::rfClose(f);

  fs::create_directory("D.MEN");
  EXPECT_EQ(pc::rfOpen(f, "D.MEN", 4, pc::OpenMode::ReadOnly), EISDIR);
  EXPECT_EQ(pc::rfOpen(f, "D.MEN", 4, pc::OpenMode::Create), EISDIR);
  EXPECT_EQ(pc::rfOpen(f, "P.MEN", 0, pc::OpenMode::ReadOnly), EINVAL);
  EXPECT_FALSE(pc::rfIsOpen(f));
}

TEST_F(Files, RegularFilesSizesAndSameFile) {
  { std::ofstream("A.MEN", std::ios::binary) << std::string(8140, 'x'); }
  { std::ofstream("E.MEN", std::ios::binary); }
  fs::create_directory("SUB");
  fs::create_symlink(dir / "A.MEN", "LINK.MEN");

  struct Case { const char* name; bool regular; int64_t size; };
  const Case cases[] = {
      {"A.MEN", true, 8140},   {"./A.MEN", true, 8140}, {"LINK.MEN", true, 8140},
      {"E.MEN", true, 0},      {"SUB", false, -1},      {"NONE.MEN", false, -1},
      {"", false, -1},         {"/dev/null", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::isRegularFile(c.name), c.regular) << c.name;
    EXPECT_EQ(pc::fileSize(c.name), c.size) << c.name;
  }

  pc::RecordFile f;
  ASSERT_EQ(pc::rfOpen(f, "A.MEN", 4070, pc::OpenMode::ReadOnly), 0);
  EXPECT_EQ(pc::rfCount(f), 2);
  for (const char* same : {"A.MEN", "./A.MEN", "LINK.MEN", "SUB/../A.MEN"}) EXPECT_TRUE(pc::sameFile(same, f)) << same;
  EXPECT_TRUE(pc::sameFile((dir / "A.MEN").string(), f));
  for (const char* other : {"E.MEN", "NONE.MEN", "SUB", ""}) EXPECT_FALSE(pc::sameFile(other, f)) << other;
  pc::rfClose(f);
  EXPECT_FALSE(pc::sameFile("A.MEN", f));
}

TEST_F(Files, TextFileThroughALinkReplacesItsTarget) {
  fs::create_directory("SRC");
  ASSERT_EQ(pc::writeTextFile("SRC/REAL.PAS", {"old"}), 0);
  fs::create_symlink("SRC/REAL.PAS", "LINK.PAS");
  ASSERT_EQ(pc::writeTextFile("LINK.PAS", {"new"}), 0);
  EXPECT_TRUE(fs::is_symlink("LINK.PAS"));
  EXPECT_EQ(slurp("SRC/REAL.PAS"), "new\r\n");
}

TEST_F(Files, TextFileHasCrLfAndLeavesNoTemporary) {
  ASSERT_EQ(pc::writeTextFile("OUT.FOR", {"      PROGRAM X", "", "\xA4 END"}), 0);
  EXPECT_EQ(slurp("OUT.FOR"), "      PROGRAM X\r\n\r\n\xA4 END\r\n");
  ASSERT_EQ(pc::writeTextFile("OUT.FOR", {"short"}), 0);  // replaced whole
  EXPECT_EQ(slurp("OUT.FOR"), "short\r\n");
  EXPECT_EQ(pc::writeTextFile("OUT.FOR", {}), 0);
  EXPECT_EQ(slurp("OUT.FOR"), "");
  // A folder in the way: the error comes back and nothing is left behind.
  fs::create_directory("DIR.PAS");
  EXPECT_NE(pc::writeTextFile("DIR.PAS", {"x"}), 0);
  EXPECT_NE(pc::writeTextFile("NOFOLDER/X.PAS", {"x"}), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIR.PAS", "OUT.FOR"}));
  EXPECT_EQ(fs::status("OUT.FOR").permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F(Files, PrinterBytesReachTheFileRaw) {
  pc::printerOpen();
  EXPECT_TRUE(pc::printerIsOpen());
  EXPECT_FALSE(fs::exists("LPT1"));  // nothing printed, nothing created
  const std::string bytes("A\r\n\x0c\x1b\0\xff", 8);
  pc::printerWrite(bytes);
  pc::printerWrite("\xA4");
  pc::printerClose();
  EXPECT_FALSE(pc::printerIsOpen());
  EXPECT_EQ(slurp("LPT1"), bytes + "\xA4");  // a first printout: exactly its bytes

  EXPECT_THROW(pc::printerWrite("x"), pc::RuntimeError);  // not open
  pc::printerOpen("NOFOLDER/LPT1");  // the failure comes with the first byte
  EXPECT_THROW(pc::printerWrite("x"), pc::RuntimeError);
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
  ASSERT_GE(reader, 0);
  pc::printerOpen();
  pc::printerWrite("page\r\n");
  pc::printerClose();
  char buf[16] = {};
  EXPECT_EQ(::read(reader, buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf), "page\r\n");
  ::close(reader);
}

// The closing bytes of a printout never end the program: a failure is
// returned as its message and the channel is closed.
TEST_F(Files, PrinterLastBytesReportAFailure) {
  pc::printerOpen();
  EXPECT_EQ(pc::printerWriteLast("end\r\n"), "");
  EXPECT_FALSE(pc::printerIsOpen());
  EXPECT_EQ(slurp("LPT1"), "end\r\n");

  fs::remove("LPT1");
  fs::create_directory("LPT1");  // cannot be opened for writing
  pc::printerOpen();
  const std::string why = pc::printerWriteLast("end\r\n");
  EXPECT_NE(why.find("cannot open the printer file LPT1"), std::string::npos) << why;
  EXPECT_FALSE(pc::printerIsOpen());

  pc::printerOpen("/dev/full");
  EXPECT_NE(pc::printerWriteLast("end\r\n").find("/dev/full"), std::string::npos);
  EXPECT_FALSE(pc::printerIsOpen());
}

TEST_F(Files, DataFileFromTheCurrentFolderFirst) {
  EXPECT_EQ(pc::dataFile("NOWHERE.MEN"), "NOWHERE.MEN");
  { std::ofstream("HERE.MEN") << "x"; }
  EXPECT_EQ(pc::dataFile("HERE.MEN"), "HERE.MEN");
  fs::create_directory("SUB.MEN");
  EXPECT_EQ(pc::dataFile("SUB.MEN"), "SUB.MEN");  // a folder is not the data file
}

}  // namespace
