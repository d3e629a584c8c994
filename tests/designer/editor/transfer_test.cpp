// ^K R and ^K W on real temporary screen files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer/editor/editor.h"
#include "designer/editor/param_form.h"
#include "designer/editor/transfer.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/designer/designer_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace hl = pc::headless;

// A record told apart by its seed: image, trailer with count entries.
sf::ScreenRecord makeRecord(int seed, uint8_t entryCount = 9) {
  sf::ScreenRecord r;
  // Defaults go in first so that trailer entries beyond entryCount also have known bytes;
  // sameRecord compares those too.
  sf::defaultRecord(r, 7);
  for (int k = 0; k < 2000; ++k) {
    // Letters and attributes both shift with the seed, so two records of the small seeds used here
    // differ in every cell, not just in their trailers.
    r.Image[2 * k] = static_cast<uint8_t>('A' + (k + seed) % 26);
    r.Image[2 * k + 1] = static_cast<uint8_t>((seed * 17 + k) % 256);
  }
  r.Trailer.EntryCount = entryCount;
  for (int e = 0; e < entryCount; ++e) {
    // The code tells seed and entry apart on the parameter page: entry 9 of seed 7 is 48 + 8 + 7 =
    // 63, shown as 0063.
    r.Trailer.Entry[e].Code = static_cast<uint8_t>(48 + e + seed);
    r.Trailer.Entry[e].Row = static_cast<uint8_t>(e + 1);
    r.Trailer.Entry[e].Col = static_cast<uint8_t>(seed);
    r.Trailer.Entry[e].Length = 5;
  }
  return r;
}

// An earlier file of the same name is replaced. A nonzero extraBytes makes the size something
// other than a whole number of records, which the tests use for the incompatible case.
void writeScreenFile(const std::string& name, const std::vector<sf::ScreenRecord>& recs,
                     int extraBytes = 0) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (const sf::ScreenRecord& r : recs) out << fixture::recordBytes(r);
  out << std::string(extraBytes, 'x');
}

bool sameRecord(const sf::ScreenRecord& a, const sf::ScreenRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The texts of the parameter page (help screen 10) at entry k's code field.
std::string pageCodeText(const vistel2::session::DesignerState& st, int k) {
  std::string s;
  // k counts from 1. Entry k stands on page row 7 + k, with its four-character code starting at
  // column 15.
  for (int j = 0; j < 4; ++j) s += char(st.HelpScreens[9].Image[sf::cellOffset(7 + k, 15 + j)]);
  return s;
}

// The tests call the two commands directly, without the editor's loop. SetUp therefore has to
// build what they rely on: an open screen file, both record counts, the parameter texts with their
// page, and a drawn screen.
class Transfer : public ::testing::Test {
 protected:
  fixture::TempDir dir;  // first: the current directory for the whole test
  vistel2::session::DesignerState st;
  vistel2::editor::EditorState ed;
  // These seeds differ from the work record's seed 7, so a record read from the open file can't be
  // confused with the one it replaces. The third has 2 entries instead of 9.
  std::vector<sf::ScreenRecord> open3 = {makeRecord(1), makeRecord(2), makeRecord(3, 2)};

  void SetUp() override {
    hl::start();
    writeScreenFile("ABIERTO.MEN", open3);
    ASSERT_TRUE(sf::openRecords(st.ScreenFile, "ABIERTO.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok());
    st.RecordCount = 3;
    // The editor has its own count beside the session's. The read command checks record numbers of
    // the open file against this one, which a later test lowers to 2.
    ed.RecordCount = 3;
    st.WorkRecord = makeRecord(7);
    sf::defaultRecord(st.HelpScreens[9], 7);
    // Blanks first, because an entry beyond the trailer's count is expected as blanks in the
    // texts. The expected texts of the first read test are built the same way.
    std::memset(ed.ParamText, ' ', sizeof ed.ParamText);
    vistel2::editor::trailerToTexts(st.WorkRecord.Trailer, ed.ParamText, vistel2::editor::ParamWidth);
    vistel2::editor::putParamTexts(ed.ParamText, vistel2::editor::ParamRow, vistel2::editor::ParamCol, vistel2::editor::ParamWidth,
                                   sf::bytes(st.HelpScreens[9]));
    // The page must hold the record before a command runs, since the tests compare page and record
    // afterwards.
    vistel2::editor::redrawRecord(st);
  }
  void TearDown() override {
    sf::closeRecords(st.ScreenFile);
    hl::stop();
  }

  // Runs a command on the scripted keys; true when it ran out of keys (it
  // was waiting for one more), false when it came back by itself.
  template <class Command>
  bool run(Command cmd, const std::string& keys) {
    // Running out of keys is the one way to stop a command at a question or message. The exception
    // leaves it in the middle, so the page still shows what it was waiting on.
    hl::keys(keys);
    try {
      cmd(st, ed);
    } catch (const hl::ScriptExhausted&) {
      return true;
    }
    // A command that returns must have used up its script. Keys left over would mean that it ended
    // earlier than the test assumes.
    EXPECT_EQ(hl::keysLeft(), 0u);
    return false;
  }
  bool read(const std::string& keys) { return run(vistel2::editor::readScreenFromFile, keys); }
  bool write(const std::string& keys) { return run(vistel2::editor::writeScreenToFile, keys); }

  // A command that waits on a message: restart the page so that the rest of
  // the test sees a fresh screen.
  void restart() {
    // This also zeroes the bell count, but st, ed and the files on disk keep their contents.
    hl::stop();
    hl::start();
    vistel2::editor::redrawRecord(st);
  }
  std::string message() { return hl::rowText(23, 41, 31); }
  void expectRow23Restored() {
    // Messages and questions cover row 23, so both the character and the attribute of its 80 cells
    // must come back from the work record. A failing ASSERT leaves this helper, not the calling
    // test.
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(hl::charAt(23, c), st.WorkRecord.Image[sf::cellOffset(23, c)]) << c;
      ASSERT_EQ(hl::attrAt(23, c), st.WorkRecord.Image[sf::cellOffset(23, c) + 1]) << c;
    }
  }
};

// ------------------------------------------------------------------- ^K R

TEST_F(Transfer, ReadAnotherFileReplacesRecordAndParameterPage) {
  writeScreenFile("OTRO.MEN", {makeRecord(4), makeRecord(5, 2), makeRecord(6)});
  ASSERT_EQ(pageCodeText(st, 9), "0063");  // entry 9 of the record before
  // The first answer is the file name, the second the record number, here the one with two
  // entries.
  ASSERT_FALSE(read("OTRO.MEN\r2\r"));
  EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(5, 2)));
  EXPECT_EQ(ed.RecordChanged, 1);
  // Only the header and entries 1 and 2 remain on the parameter page.
  EXPECT_EQ(pageCodeText(st, 1), "0053");
  EXPECT_EQ(pageCodeText(st, 2), "0054");
  // The record before had nine entries, so the texts of entries 3 to 9 must be cleared, not just
  // left unwritten.
  EXPECT_EQ(pageCodeText(st, 3), "    ");
  EXPECT_EQ(pageCodeText(st, 9), "    ");
  vistel2::editor::ParamTexts expected;
  std::memset(expected, ' ', sizeof expected);
  vistel2::editor::trailerToTexts(st.WorkRecord.Trailer, expected, vistel2::editor::ParamWidth);
  EXPECT_EQ(std::memcmp(expected, ed.ParamText, sizeof expected), 0);
  // Full redraw: the page holds the new record, trailer included.
  EXPECT_EQ(std::memcmp(pc::page(), sf::bytes(st.WorkRecord), sf::kRecordSize), 0);
  EXPECT_EQ(hl::bells(), 0);
}

TEST_F(Transfer, RecordNumberQuestion) {
  writeScreenFile("OTRO.MEN", {makeRecord(4)});
  ASSERT_TRUE(read("OTRO.MEN\r"));
  EXPECT_EQ(hl::rowText(23, 45, 31), vistel2::editor::kAskRecordNo);
  EXPECT_EQ(pc::cursorRow(), 23);
  // The question is 31 characters long from column 45, which puts the waiting cursor at 45 + 31 =
  // 76.
  EXPECT_EQ(pc::cursorCol(), 76);
  // The work record has a D in this cell, (1842 + 7) % 26 = 3, so an R shows that the command has
  // drawn its own text over row 24.
  EXPECT_EQ(hl::charAt(24, 3), 'R');
}

TEST_F(Transfer, ReadFromTheOpenFileThroughItsConnection) {
  // The open file has a stray byte at its end: opened again by its name it
  // would be refused as incompatible; its record count is the editor's.
  { std::ofstream("ABIERTO.MEN", std::ios::binary | std::ios::app) << 'x'; }
  for (const std::string name : {"ABIERTO.MEN", "./ABIERTO.MEN"}) {
    // The record is reset for both spellings of the name, or the second round could pass on what
    // the first one read.
    st.WorkRecord = makeRecord(7);
    ASSERT_FALSE(read(name + "\r3\r")) << name;
    EXPECT_TRUE(sameRecord(st.WorkRecord, open3[2])) << name;
    EXPECT_EQ(ed.RecordChanged, 1);
  }
  // Record 3 is beyond a RecordCount of 2: refused, then an empty answer.
  ed.RecordCount = 2;
  ed.RecordChanged = false;
  st.WorkRecord = makeRecord(7);
  // The screen is not restarted in this test, so the one expected beep is counted from here.
  const int bells = hl::bells();
  ASSERT_FALSE(read("ABIERTO.MEN\r3\r\r"));
  EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7)));
  EXPECT_EQ(ed.RecordChanged, 0);
  EXPECT_EQ(hl::bells(), bells + 1);
  // Reading through the open connection must leave it open, as the session goes on using it.
  EXPECT_TRUE(sf::isOpen(st.ScreenFile));
}

TEST_F(Transfer, ReadFromEmptyFileAcceptsOnlyAnEmptyNumber) {
  writeScreenFile("VACIO.MEN", {});
  // Both 1 and 0 are out of range in a file without records and beep. The empty answer then
  // cancels without a beep.
  ASSERT_FALSE(read("VACIO.MEN\r1\r0\r\r"));
  EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7)));
  EXPECT_EQ(ed.RecordChanged, 0);
  EXPECT_EQ(hl::bells(), 2);
  EXPECT_EQ(std::memcmp(pc::page(), sf::bytes(st.WorkRecord), sf::kRecordSize), 0);
}

TEST_F(Transfer, ReadRefusals) {
  writeScreenFile("MALO.MEN", {makeRecord(4)}, 1);  // 4071 bytes
  fs::create_directory("CARPETA");
  struct Case { const char* name; const char* msg; int bells; };
  // A folder is reported like a name that does not exist. The incompatible message comes without a
  // bell, the other one with it.
  for (Case c : {Case{"MALO.MEN", vistel2::editor::kMsgIncompatible, 0}, Case{"NADA.MEN", vistel2::editor::kMsgMissing, 1},
                 Case{"CARPETA", vistel2::editor::kMsgMissing, 1}}) {
    restart();
    ASSERT_TRUE(read(std::string(c.name) + "\r")) << c.name;
    EXPECT_EQ(message(), c.msg) << c.name;
    EXPECT_EQ(hl::bells(), c.bells) << c.name;
  }
  // Incompatible: one key ends the command. Missing: one key, then the name
  // again (a blank one ends it).
  for (const char* keys : {"MALO.MEN\rx", "NADA.MEN\rx\r"}) {
    restart();
    ASSERT_FALSE(read(keys)) << keys;
    EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7))) << keys;
    EXPECT_EQ(ed.RecordChanged, 0);
    expectRow23Restored();
    // Row 24 keeps its own line after the command: the work record has a B in this cell, not a
    // blank.
    EXPECT_EQ(hl::charAt(24, 1), 0x20);
    EXPECT_EQ(hl::attrAt(24, 1), 0x78);
  }
}

TEST_F(Transfer, FailedReadIsReportedAndChangesNothing) {
  // The editor counts 3 records, but the open file was cut to 2 and a half:
  // record 3 cannot be read whole.
  fs::resize_file("ABIERTO.MEN", 2 * sf::kRecordSize + 2000);
  ASSERT_TRUE(read("ABIERTO.MEN\r3\r"));
  EXPECT_EQ(message(), vistel2::editor::kMsgCantRead);
  EXPECT_EQ(hl::bells(), 1);
  restart();
  const vistel2::editor::ParamTexts& texts = ed.ParamText;
  vistel2::editor::ParamTexts before;
  std::memcpy(before, texts, sizeof before);
  // The number 3 passes the count check and the failure comes from the read itself. The x
  // dismisses the message, and the record, its flag and the parameter texts must be as before.
  ASSERT_FALSE(read("ABIERTO.MEN\r3\rx"));
  EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7)));
  EXPECT_EQ(ed.RecordChanged, 0);
  EXPECT_EQ(std::memcmp(before, ed.ParamText, sizeof before), 0);
  expectRow23Restored();
}

// ------------------------------------------------------------------- ^K W

TEST_F(Transfer, WriteToNewName) {
  ASSERT_FALSE(write("NUEVO.MEN\r"));
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("NUEVO.MEN"), fixture::recordBytes(st.WorkRecord)));
  // The literal size pins the file format: 2000 cells of two bytes are 4000 bytes, and the rest of
  // the record takes 70.
  EXPECT_EQ(fs::file_size("NUEVO.MEN"), 4070u);
  EXPECT_EQ(hl::bells(), 0);
  // Writing a copy to another file is not an edit, so the flag stays at 0.
  EXPECT_EQ(ed.RecordChanged, 0);
  EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7)));
  expectRow23Restored();
}

TEST_F(Transfer, NameTakesAtMost17Characters) {
  // The 18th and 19th characters beep and are not part of the name.
  ASSERT_FALSE(write("ABCDEFGHIJKLMNOPQRS\r"));
  EXPECT_EQ(hl::bells(), 2);
  // A to Q are the 17 characters that fit. The next two checks rule out that R or S got into the
  // name after all.
  EXPECT_EQ(fs::file_size("ABCDEFGHIJKLMNOPQ"), 4070u);
  EXPECT_FALSE(fs::exists("ABCDEFGHIJKLMNOPQR"));
  EXPECT_FALSE(fs::exists("ABCDEFGHIJKLMNOPQRS"));
}

TEST_F(Transfer, WriteExistingFileAppendOrReplace) {
  const std::vector<sf::ScreenRecord> three = {makeRecord(4), makeRecord(5), makeRecord(6)};
  std::string before;
  for (const auto& r : three) before += fixture::recordBytes(r);

  writeScreenFile("OTRO.MEN", three);
  // A appends and B replaces. The single bell comes with the question, not with the write.
  ASSERT_FALSE(write("OTRO.MEN\rA"));
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("OTRO.MEN"), before + fixture::recordBytes(st.WorkRecord)));
  EXPECT_EQ(hl::bells(), 1);

  writeScreenFile("OTRO.MEN", three);
  ASSERT_FALSE(write("OTRO.MEN\rB"));
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("OTRO.MEN"), fixture::recordBytes(st.WorkRecord)));

  // Only upper-case A and B end the choice; anything else beeps.
  writeScreenFile("OTRO.MEN", three);
  restart();
  // The question beeps once, and then a, b and Enter beep as wrong keys, which makes the four
  // bells expected below.
  ASSERT_TRUE(write("OTRO.MEN\rab\r"));
  EXPECT_EQ(message(), vistel2::editor::kMsgExists);
  EXPECT_EQ(hl::attrAt(23, 41 + 17), 0x7E);  // A
  EXPECT_EQ(hl::attrAt(23, 41 + 24), 0x7E);  // B
  EXPECT_EQ(hl::attrAt(23, 41 + 18), 0x78);
  EXPECT_EQ(hl::bells(), 4);
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("OTRO.MEN"), before));
}

TEST_F(Transfer, AppendToIncompatibleFileLeavesItUntouched) {
  writeScreenFile("MALO.MEN", {makeRecord(4)}, 1);
  const std::string before = fixture::fileBytes("MALO.MEN");
  // Appending needs a file of whole records, or the new record would start at the wrong offset.
  // The extra byte here makes 4071.
  ASSERT_TRUE(write("MALO.MEN\rA"));
  EXPECT_EQ(message(), vistel2::editor::kMsgIncompatible);
  EXPECT_EQ(hl::bells(), 2);  // the choice, then the refusal
  restart();
  ASSERT_FALSE(write("MALO.MEN\rAx"));
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("MALO.MEN"), before));
  expectRow23Restored();
}

TEST_F(Transfer, OpenFileRefusedUnderAnyName) {
  // The names cover a symbolic link, a hard link and paths with extra parts. A hard link shares no
  // path with the open file, so comparing names can't recognise it; the file's identity has to be
  // compared.
  ASSERT_EQ(::symlink("ABIERTO.MEN", "ENLACE.MEN"), 0);
  ASSERT_EQ(::link("ABIERTO.MEN", "DURO.MEN"), 0);
  fs::create_directory("SUB");
  // A relative link target is resolved from the link's own folder, hence the leading dots.
  ASSERT_EQ(::symlink("../ABIERTO.MEN", "SUB/A.MEN"), 0);
  const std::string before = fixture::fileBytes("ABIERTO.MEN");
  for (const char* name : {"ABIERTO.MEN", "./ABIERTO.MEN", "ENLACE.MEN", "DURO.MEN",
                           ".//ABIERTO.MEN", "SUB/A.MEN"}) {
    restart();
    ASSERT_TRUE(write(std::string(name) + "\r")) << name;
    EXPECT_EQ(message(), vistel2::editor::kMsgActive) << name;
    EXPECT_EQ(hl::bells(), 1) << name;
    restart();
    ASSERT_FALSE(write(std::string(name) + "\rB\r")) << name;  // B is the key to go on
    EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("ABIERTO.MEN"), before)) << name;
  }
  EXPECT_TRUE(sf::isOpen(st.ScreenFile));
}

TEST_F(Transfer, UncreatableNameReportedAndNothingChanged) {
  fs::create_directory("CARPETA");
  // Opening a pipe for writing blocks until a reader appears. Were the command to open it like a
  // plain file, this test would hang instead of failing.
  ASSERT_EQ(::mkfifo("TUBO", 0600), 0);
  for (const char* name : {"NOHAY/X.MEN", "CARPETA", "TUBO"}) {
    restart();
    ASSERT_TRUE(write(std::string(name) + "\r")) << name;
    EXPECT_EQ(message(), vistel2::editor::kMsgCantCreate) << name;
    EXPECT_EQ(hl::bells(), 1);
    restart();
    ASSERT_FALSE(write(std::string(name) + "\rx")) << name;
    EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7)));
    expectRow23Restored();
  }
  // The folder must also be free of temporary files from the attempt.
  EXPECT_TRUE(fs::is_empty("CARPETA"));
  EXPECT_TRUE(fs::is_fifo("TUBO"));
  EXPECT_FALSE(fs::exists("NOHAY"));
}

// Files may not grow past a size, as on a full disk: writes fail midway.
struct FileSizeLimit {
  rlimit old{};
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of this signal ends the process when a write passes the limit. With the
    // signal ignored, the write fails with an error that the command can report.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    // Lowering just the soft limit lets the destructor raise it again without privileges.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

TEST_F(Transfer, FailedWriteReportedAndFilesKeptWhole) {
  const std::vector<sf::ScreenRecord> three = {makeRecord(4), makeRecord(5), makeRecord(6)};
  writeScreenFile("OTRO.MEN", three);
  const std::string before = fixture::fileBytes("OTRO.MEN");
  struct Case { const char* keys; rlim_t limit; const char* file; std::string after; };
  // Three records are 12210 bytes, so the append limit of 13210 lets 1000 bytes of the fourth
  // through before the write fails, and those must be cut off again. A limit of 1000 stops the
  // other two writes inside their single record.
  const Case cases[] = {
      {"OTRO.MEN\rA", 3 * sf::kRecordSize + 1000, "OTRO.MEN", before},  // cut back to 3 records
      {"OTRO.MEN\rB", 1000, "OTRO.MEN", before},  // replaced whole or not at all
      {"NUEVO.MEN\r", 1000, nullptr, ""},      // the new file is removed again
  };
  for (const Case& c : cases) {
    restart();
    bool waiting;
    {
      // The limit holds for the whole process, so its scope ends before the checks run.
      FileSizeLimit limit(c.limit);
      waiting = write(c.keys);
    }
    ASSERT_TRUE(waiting) << c.keys;
    EXPECT_EQ(message(), vistel2::editor::kMsgCantWrite) << c.keys;
    // An existing file rings once for the append or replace question and once for the failure; a
    // new name has just the second bell.
    EXPECT_EQ(hl::bells(), c.file ? 2 : 1) << c.keys;
    if (c.file) {
      EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes(c.file), c.after)) << c.keys;
    } else {
      EXPECT_FALSE(fs::exists("NUEVO.MEN"));
    }
  }
  EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7)));
}

TEST_F(Transfer, ReplacingKeepsLinksAndModesAndRefusesReadOnlyFiles) {
  writeScreenFile("OTRO.MEN", {makeRecord(4), makeRecord(5)});
  fs::permissions("OTRO.MEN", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("OTRO.MEN", "ENLACE.MEN");
  restart();
  // The name typed is the link's. The file it points to gets the new contents and keeps its mode,
  // while the link remains a link, which would not hold if the link's own name were replaced.
  ASSERT_FALSE(write("ENLACE.MEN\rB"));
  EXPECT_TRUE(fs::is_symlink("ENLACE.MEN"));
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("OTRO.MEN"), fixture::recordBytes(st.WorkRecord)));
  EXPECT_EQ(fs::status("OTRO.MEN").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  writeScreenFile("LEER.MEN", {makeRecord(4)});
  const std::string before = fixture::fileBytes("LEER.MEN");
  fs::permissions("LEER.MEN", fs::perms::owner_read);
  restart();
  // The choice between append and replace is still offered, and the refusal comes after B.
  ASSERT_TRUE(write("LEER.MEN\rB"));
  EXPECT_EQ(message(), vistel2::editor::kMsgCantCreate);
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("LEER.MEN"), before));
}

TEST_F(Transfer, TypedNamesReachTheDiskInUtf8) {
  restart();
  ASSERT_FALSE(write("A\xA5O.MEN\r"));  // Ñ typed, as code page 437
  EXPECT_EQ(fixture::fileBytes("A\xC3\x91O.MEN").size(), size_t(sf::kRecordSize));
  EXPECT_FALSE(fs::exists("A\xA5O.MEN"));
  restart();
  // The name typed again in code page 437 must be converted for the existence check as well, or
  // the file just written would not be found.
  ASSERT_TRUE(write("A\xA5O.MEN\r"));  // found again: append or replace?
  EXPECT_EQ(message(), vistel2::editor::kMsgExists);
}

TEST_F(Transfer, BlankNameCancelsBoth) {
  // The number of directory entries is compared before and after, which would reveal a file
  // created under a blank name.
  const auto before = std::distance(fs::directory_iterator("."), fs::directory_iterator());
  ASSERT_FALSE(write("\r"));
  ASSERT_FALSE(read("  \r"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), before);
  EXPECT_TRUE(sameRecord(st.WorkRecord, makeRecord(7)));
  EXPECT_EQ(hl::bells(), 0);
  expectRow23Restored();
}

}  // namespace
