// Screen files on disk: the two size rules, reading and writing records,
// a failed append cut back, insert and delete through a new copy, and a file
// changed under the open connection.
#include "screenfile/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/write_fault.h"

namespace {

namespace fs = std::filesystem;
// 4070 bytes: the screen image followed by its trailer.
constexpr size_t kRec = sf::kRecordSize;

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the next line looks at it. An existing file is emptied first.
void spit(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}
// A record filled with one character, so the order of records in a file can be read off by
// comparing strings.
std::string rec(char c) { return std::string(kRec, c); }
pc::Result<void> openToRead(sf::RecordFile& f, const char* name) {
  return sf::openRecords(f, name, sf::Access::Read, sf::SizeRule::WholeRecords);
}

// Runs each test inside a fresh temporary directory made current, so bare names like T.MEN refer
// to files of that test alone. The connection f is a member so that TearDown closes it even when
// an assertion leaves the test early.
class RecordFiles : public ::testing::Test {
 protected:
  fs::path dir, oldCwd;
  sf::RecordFile f;
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/sf_records_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    oldCwd = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    // Fault injection is set through a free function and not through f, so it is ended here for
    // tests that stopped before doing so. Then the file is closed and the directory left before it
    // is removed.
    pc::stopFailingWrites();
    sf::closeRecords(f);
    fs::current_path(oldCwd);
    fs::remove_all(dir);
  }
  // Counts what is in the directory, which reveals a temporary file left behind.
  int entries() const {
    return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
};

TEST_F(RecordFiles, OpeningFollowsEachProgramsSizeRule) {
  // Two whole records and 4 bytes more, 8144 in total: one rule counts 2 records, the other
  // refuses the file.
  spit("P.MEN", rec('1') + rec('2') + "stub");
  struct Case { sf::Access access; sf::SizeRule rule; sf::Fault fault; int64_t count; };
  const Case cases[] = {
      {sf::Access::Read, sf::SizeRule::IgnorePartial, sf::Fault::None, 2},
      {sf::Access::Read, sf::SizeRule::WholeRecords, sf::Fault::NotScreenFile, 0},
      {sf::Access::ReadWrite, sf::SizeRule::WholeRecords, sf::Fault::NotScreenFile, 0},
  };
  for (const Case& c : cases) {
    // f is still open from the first case when the second one is refused, so this also requires a
    // refused open to leave the connection closed.
    const pc::Result<void> r = sf::openRecords(f, "P.MEN", c.access, c.rule);
    EXPECT_EQ(sf::faultOf(r), c.fault);
    EXPECT_EQ(sf::isOpen(f), r.ok());
    if (r) {
      EXPECT_EQ(f.count, c.count);
    }
  }
  const pc::Result<int64_t> count = sf::measureRecords("P.MEN", sf::SizeRule::IgnorePartial);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value(), 2);
  EXPECT_EQ(sf::faultOf(sf::measureRecords("P.MEN", sf::SizeRule::WholeRecords)), sf::Fault::NotScreenFile);
  EXPECT_EQ(sf::faultOf(sf::measureRecords("NONE.MEN", sf::SizeRule::IgnorePartial)), sf::Fault::Missing);

  fs::create_directory("D.MEN");
  spit("RO.MEN", rec('r'));
  ::chmod("RO.MEN", 0444);
  // Refusals by name and access. A missing folder on creating counts as Missing, and a device is
  // refused as not a file although it can be opened.
  struct Refusal { const char* name; sf::Access access; sf::Fault fault; };
  const Refusal refusals[] = {
      {"NONE.MEN", sf::Access::Read, sf::Fault::Missing},
      {"NOHAY/X.MEN", sf::Access::Create, sf::Fault::Missing},
      {"D.MEN", sf::Access::Read, sf::Fault::NotAFile},
      {"D.MEN", sf::Access::Create, sf::Fault::NotAFile},
      {"/dev/null", sf::Access::Read, sf::Fault::NotAFile},
      {"RO.MEN", sf::Access::ReadWrite, sf::Fault::NoAccess},  // read only, even for root
      {"/sys/X.MEN", sf::Access::Create, sf::Fault::NoAccess},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(sf::faultOf(sf::openRecords(f, r.name, r.access, sf::SizeRule::WholeRecords)), r.fault) << r.name;
    EXPECT_FALSE(sf::isOpen(f)) << r.name;
  }
  ASSERT_TRUE(sf::openRecords(f, "RO.MEN", sf::Access::Read, sf::SizeRule::WholeRecords).ok());
  EXPECT_FALSE(f.writable);
  // The connection was opened for reading, so the write is refused and the file on disk keeps its
  // bytes.
  EXPECT_EQ(sf::faultOf(sf::writeRecord(f, 1, rec('x').data())), sf::Fault::NoAccess);
  EXPECT_EQ(slurp("RO.MEN"), rec('r'));
}

TEST_F(RecordFiles, ReadWriteAppendAndNoGaps) {
  ASSERT_TRUE(sf::openRecords(f, "S.MEN", sf::Access::Create, sf::SizeRule::WholeRecords).ok());
  EXPECT_EQ(f.count, 0);
  std::string buf(kRec, '?');
  // Records count from 1, and a new file has none, so even record 1 cannot be read.
  EXPECT_EQ(sf::faultOf(sf::readRecord(f, 1, buf.data())), sf::Fault::ReadFailed);
  EXPECT_TRUE(sf::writeRecord(f, 1, rec('a').data()).ok());
  EXPECT_TRUE(sf::writeRecord(f, 2, rec('b').data()).ok());  // count+1 adds one
  EXPECT_FALSE(sf::writeRecord(f, 4, rec('d').data()).ok());  // no gap of empty records
  EXPECT_FALSE(sf::writeRecord(f, 0, rec('z').data()).ok());
  EXPECT_TRUE(sf::writeRecord(f, 1, rec('A').data()).ok());  // in place
  EXPECT_EQ(f.count, 2);
  // The refused writes to records 4 and 0 must have left no trace, and rewriting record 1 must not
  // have moved record 2.
  EXPECT_EQ(slurp("S.MEN"), rec('A') + rec('b'));
  EXPECT_TRUE(sf::readRecord(f, 2, buf.data()).ok());
  EXPECT_EQ(buf, rec('b'));
  EXPECT_FALSE(sf::readRecord(f, 3, buf.data()).ok());
  EXPECT_TRUE(sf::checkUnchanged(f).ok());
  sf::closeRecords(f);
  EXPECT_FALSE(sf::isOpen(f));
  EXPECT_FALSE(sf::writeRecord(f, 1, rec('x').data()).ok());
}

TEST_F(RecordFiles, FailedAppendIsCutBackToTheLastWholeRecord) {
  spit("T.MEN", rec('1') + rec('2'));
  ASSERT_TRUE(sf::openRecords(f, "T.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok());
  // 130 bytes are less than one record, so the failure falls inside record 3 and leaves a partial
  // one to be cut off.
  pc::failWritesAfter(130);
  const pc::Result<void> r = sf::writeRecord(f, 3, rec('3').data());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(sf::faultOf(r), sf::Fault::WriteFailed);
  EXPECT_EQ(r.error().kind, pc::ErrorKind::DiskFull);
  EXPECT_EQ(r.error().message, "No space left on device");
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(slurp("T.MEN"), rec('1') + rec('2'));
  // The count stayed at 2, so record 3 is still the next one to append and the same write succeeds
  // once the disk accepts it.
  pc::stopFailingWrites();
  EXPECT_TRUE(sf::checkUnchanged(f).ok());
  EXPECT_TRUE(sf::writeRecord(f, 3, rec('3').data()).ok());
  EXPECT_EQ(slurp("T.MEN"), rec('1') + rec('2') + rec('3'));
}

TEST_F(RecordFiles, InsertAndDeleteBuildANewFileBesideTheOld) {
  spit("T.MEN", rec('1') + rec('2') + rec('3'));
  ::chmod("T.MEN", 0604);
  // Opened through a link, so replacing the file has to follow the link to its target; renaming a
  // new file over LINK.MEN would leave T.MEN as it was.
  fs::create_symlink("T.MEN", "LINK.MEN");
  ASSERT_TRUE(sf::openRecords(f, "LINK.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok());
  // The new record takes place 2 and the later ones move up: 1 2 3 becomes 1 n 2 3. Deleting
  // record 1 gives n 2 3, and inserting at 4, one past the count, gives n 2 3 e.
  EXPECT_TRUE(sf::insertRecord(f, 2, rec('n').data()).ok());
  EXPECT_EQ(slurp("T.MEN"), rec('1') + rec('n') + rec('2') + rec('3'));
  EXPECT_EQ(f.count, 4);
  EXPECT_TRUE(sf::deleteRecord(f, 1).ok());
  EXPECT_TRUE(sf::insertRecord(f, 4, rec('e').data()).ok());  // after the last
  EXPECT_EQ(slurp("T.MEN"), rec('n') + rec('2') + rec('3') + rec('e'));
  EXPECT_TRUE(fs::is_symlink("LINK.MEN"));  // the link stays, its target is replaced
  // 0604 is an unusual mode, so a new file that merely took default permissions would be noticed.
  EXPECT_EQ(fs::status("T.MEN").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_TRUE(sf::checkUnchanged(f).ok());  // open on the new file
  // With 4 records, 4 is the last place to delete and 5 the last place to insert.
  EXPECT_FALSE(sf::deleteRecord(f, 5).ok());
  EXPECT_FALSE(sf::insertRecord(f, 6, rec('x').data()).ok());

  // A failure midway leaves the old file and no temporary.
  const std::string before = slurp("T.MEN");
  // 4077 bytes let one whole record through and stop inside the next, so the copy is already under
  // way when the write fails.
  pc::failWritesAfter(kRec + 7);
  EXPECT_EQ(sf::faultOf(sf::deleteRecord(f, 1)), sf::Fault::WriteFailed);
  EXPECT_EQ(sf::faultOf(sf::insertRecord(f, 1, rec('x').data())), sf::Fault::WriteFailed);
  pc::stopFailingWrites();
  EXPECT_EQ(slurp("T.MEN"), before);
  EXPECT_EQ(f.count, 4);
  // T.MEN and LINK.MEN, with no unfinished copy beside them.
  EXPECT_EQ(entries(), 2);
}

TEST_F(RecordFiles, FileChangedUnderTheConnectionIsNoticed) {
  struct Case { const char* what; void (*change)(); };
  // The lambdas capture nothing, so they convert to plain function pointers. The grown file still
  // has a whole number of records, so the size rule alone would not notice it; the size has to be
  // compared with the one at opening.
  const Case cases[] = {
      {"replaced", [] { spit("N.MEN", rec('n')); fs::rename("N.MEN", "T.MEN"); }},
      {"cut", [] { fs::resize_file("T.MEN", kRec + 10); }},
      {"grown", [] { fs::resize_file("T.MEN", 3 * kRec); }},
      {"removed", [] { fs::remove("T.MEN"); }},
  };
  for (const Case& c : cases) {
    // Written anew for each case, because the change before it replaced, resized or removed the
    // file.
    spit("T.MEN", rec('1') + rec('2'));
    ASSERT_TRUE(sf::openRecords(f, "T.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok());
    EXPECT_TRUE(sf::checkUnchanged(f).ok()) << c.what;
    // Another spelling of the path must still be recognised as the open file, so the names cannot
    // simply be compared.
    EXPECT_TRUE(sf::namesOpenFile(f, "./T.MEN")) << c.what;
    c.change();
    EXPECT_EQ(sf::faultOf(sf::checkUnchanged(f)), sf::Fault::Changed) << c.what;
    sf::closeRecords(f);
  }
}

TEST_F(RecordFiles, FailuresDescribeThemselves) {
  // Real failures of the calls, each with the kind the system gave and the
  // words the message is made of; a fault of the format has neither.
  spit("X.MEN", rec('1') + "stub");
  spit("T.MEN", rec('1'));
  fs::create_directory("D.MEN");
  // One failure with its expected fault, system kind and message. fail provokes it on the
  // connection it is given; action and name are the words that describe puts into the message.
  struct Case {
    const char* what;
    pc::Result<void> (*fail)(sf::RecordFile&);
    sf::Fault fault;
    pc::ErrorKind kind;
    const char* action;
    const char* name;
    const char* says;
  };
  const Case cases[] = {
      {"missing", [](sf::RecordFile& f) { return openToRead(f, "NONE.MEN"); },
       sf::Fault::Missing, pc::ErrorKind::Missing, "open", "NONE.MEN", "cannot open NONE.MEN: No such file or directory"},
      {"folder", [](sf::RecordFile& f) { return openToRead(f, "D.MEN"); },
       sf::Fault::NotAFile, pc::ErrorKind::IsFolder, "open", "D.MEN", "cannot open D.MEN: Is a directory"},
      {"partial", [](sf::RecordFile& f) { return openToRead(f, "X.MEN"); },
       sf::Fault::NotScreenFile, pc::ErrorKind::None, "open", "X.MEN", "cannot open X.MEN: its size is not a whole number of 4070-byte records"},
      {"device", [](sf::RecordFile& f) { return openToRead(f, "/dev/null"); },
       sf::Fault::NotAFile, pc::ErrorKind::NoDevice, "read", "/dev/null", "cannot read /dev/null: not a regular file"},
      {"not open", [](sf::RecordFile& f) { char b[kRec]; return sf::readRecord(f, 1, b); },
       sf::Fault::ReadFailed, pc::ErrorKind::NotOpen, "read record 1 of", "X.MEN", "cannot read record 1 of X.MEN: Bad file descriptor"},
      {"disk full", [](sf::RecordFile& f) {
         // If the opening itself fails, a successful result is returned, which the loop's
         // ASSERT_FALSE then reports instead of mistaking it for the failure wanted here.
         if (!sf::openRecords(f, "T.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok()) return pc::Result<void>{};
         pc::failWritesAfter(10);
         return sf::writeRecord(f, 2, rec('2').data()); },
       sf::Fault::WriteFailed, pc::ErrorKind::DiskFull, "write record 2 of", "T.MEN",
       "cannot write record 2 of T.MEN: No space left on device"},
      {"changed", [](sf::RecordFile& f) {
         if (!sf::openRecords(f, "T.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok()) return pc::Result<void>{};
         // The failed append of the case before was cut back, so T.MEN has one record here and
         // growing it to two does change its size. The order of these cases matters.
         fs::resize_file("T.MEN", 2 * kRec);
         return sf::checkUnchanged(f); },
       sf::Fault::Changed, pc::ErrorKind::None, "write", "T.MEN",
       "cannot write T.MEN: the file was replaced or its size changed meanwhile"},
  };
  for (const Case& c : cases) {
    // A fresh connection for each case; the "not open" case depends on having one that was never
    // opened.
    sf::RecordFile g;
    const pc::Result<void> r = c.fail(g);
    // Cleaned up before the assertions, since ASSERT_FALSE leaves the test at once and would skip
    // it.
    pc::stopFailingWrites();
    sf::closeRecords(g);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(sf::faultOf(r), c.fault) << c.what;
    EXPECT_EQ(r.error().kind, c.kind) << c.what;
    EXPECT_EQ(sf::describe(r.error(), c.action, c.name), c.says) << c.what;
  }
  // A fault the system gave no words for still says which way it failed.
  EXPECT_EQ(sf::describe(sf::faultError(sf::Fault::ReadFailed), "read", "X.MEN"), "cannot read X.MEN: read failed");
  // With no system kind in the error, the words after the colon come from the fault itself.
  EXPECT_EQ(sf::describe(sf::faultError(sf::Fault::WriteFailed), "write", "X.MEN"), "cannot write X.MEN: write failed");
  // An error from elsewhere carries no fault of a screen file.
  EXPECT_EQ(sf::faultOf(pc::systemError(pc::ErrorKind::Missing, "X.MEN")), sf::Fault::None);
  // The fault travels inside the general error and is read back from it.
  EXPECT_EQ(sf::faultOf(sf::faultError(sf::Fault::Changed)), sf::Fault::Changed);
}

}  // namespace
