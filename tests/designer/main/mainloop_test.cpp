// The designer's main loop run whole on scripted keys: start-up, the file
// question, the record menu and the edit loop, checked on the page, the
// bells and the bytes of real screen files.
#include "designer/main/mainloop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "designer/dialogs/dialogs.h"
#include "designer/editor/status_line.h"
#include "platform/write_fault.h"
#include "tests/designer/designer_fixture.h"

namespace {

namespace hl = pc::headless;
using namespace fixture;

// A control key's code is the letter's place in the alphabet: Q is 17, W is 23 and L is 12.
constexpr uint8_t kCtrlQ = 17, kCtrlW = 23, kCtrlL = 12, kEsc = 27;

// A normal program end sets exited and its status; a run-time error leaves exited false and brings
// its code and text.
struct Outcome {
  bool exited = false;  // ended through the program end (not a run-time error)
  int status = -1;
  std::string error;
};

class MainLoop : public ::testing::Test {
 protected:
  TempDir dir;
  // The state is held by pointer so that a test can replace it with a new one between runs. The
  // old file has to be closed before that.
  std::unique_ptr<vistel2::session::DesignerState> st = std::make_unique<vistel2::session::DesignerState>();

  void SetUp() override {
    hl::start(3);
    // Start-up needs its help file, so each test begins with a full one. Tests of a bad help file
    // alter or remove it.
    writeHelpFile(vistel2::session::kHelpScreens);
  }
  void TearDown() override {
    sf::closeRecords(st->ScreenFile);
    hl::stop();
  }

  void writeHelpFile(int screens) {
    std::string bytes;
    for (int n = 1; n <= screens; ++n) {
      sf::ScreenRecord r{};
      helpScreen(r, n);
      bytes += recordBytes(r);
    }
    writeBytes("VISTEL2.MEN", bytes);
  }

  Outcome run() {
    // ScriptExhausted is not caught here. It passes on to tests that expect it, which then look at
    // the page as the designer left it.
    Outcome o;
    try {
      vistel2::main::runDesigner(*st, "VISTEL2.MEN");
    } catch (const pc::ProgramExit& e) {
      o.exited = true;
      o.status = e.status;
    } catch (const pc::RuntimeError& e) {
      o.status = e.code;
      o.error = e.what();
    }
    return o;
  }

  // A screen file of the given records.
  static void screenFile(const std::string& name, const std::vector<sf::ScreenRecord>& recs) {
    std::string bytes;
    for (const auto& r : recs) bytes += recordBytes(r);
    writeBytes(name, bytes);
  }

  // Types the name of an existing file at the file question.
  static void open(const std::string& name) { hl::keys(name + "\r"); }
  // Ctrl-Q q leaves the editor without saving and returns to the record menu.
  static void quitEditor() { hl::key(kCtrlQ); hl::key('q'); }
  static void endMenu() { hl::keys("5"); }
};

// ---------------------------------------------------------------- start-up
TEST_F(MainLoop, HelpFileThatCannotServeStopsWithReportNamingIt) {
  struct Case { const char* what; int screens; bool present; };
  const Case cases[] = {{"missing", 0, false}, {"empty", 0, true}, {"nine screens", 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp has already written a full help file, so it must go first for the case without one.
    fs::remove("VISTEL2.MEN");
    if (c.present) writeHelpFile(c.screens);
    Outcome o = run();
    EXPECT_FALSE(o.exited);
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.error.find("VISTEL2.MEN"), std::string::npos) << o.error;
  }
}

TEST_F(MainLoop, AlteredHelpScreenOneEndsSilentlyBeforeShowingAnything) {
  std::string bytes = fileBytes("VISTEL2.MEN");
  // Cell 1999 is the last of the screen's 2000, so a check that stopped short of the end would not
  // notice this flipped bit.
  bytes[2 * 1999] = static_cast<char>(bytes[2 * 1999] ^ 1);  // one character of screen 1
  writeBytes("VISTEL2.MEN", bytes);
  hl::keys("X.MEN\r");
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, vistel2::main::kIntegrityStatus);
  EXPECT_EQ(hl::keysLeft(), 6u);  // no key was read
  EXPECT_EQ(hl::rowText(1), std::string(80, ' '));
}

// The exit runs in a child process, since the real program end would take the test program with
// it. Standard output goes to a file there, and status 99 would tell that the redirection failed.
TEST_F(MainLoop, AlteredHelpScreenOneStillSaysGoodbyeOnTheConsole) {
  std::string bytes = fileBytes("VISTEL2.MEN");
  bytes[0] = static_cast<char>(bytes[0] ^ 1);
  writeBytes("VISTEL2.MEN", bytes);
  const std::string out = dir.path + "/console.txt";
  // The real program end (not the scripted one): it writes to standard output.
  EXPECT_EXIT(
      {
        hl::stop();
        if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
        vistel2::main::runDesigner(*st, "VISTEL2.MEN");
      },
      ::testing::ExitedWithCode(vistel2::main::kIntegrityStatus), "");
  EXPECT_EQ(fileBytes(out), vistel2::main::kFarewell);
}

TEST_F(MainLoop, StartUpChoosesTheVideoSegmentByTheMode) {
  struct Case { int mode; uint16_t seg; };
  for (Case c : {Case{3, 0xB800}, Case{7, 0xB000}}) {
    SCOPED_TRACE(c.mode);
    hl::start(c.mode);
    // These three start with wrong values, so the checks pass only if start-up sets them itself.
    st->VideoSeg = 0;
    st->CurrentAttr = 99;
    st->StatusShown = false;
    // T at the new-file question ends the program, which is enough here because the video set-up
    // is already done. Colour text memory is at segment B800, monochrome at B000.
    hl::keys("NEW.MEN\rT");
    Outcome o = run();
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(st->VideoSeg, c.seg);
    EXPECT_EQ(st->CurrentAttr, 7);
    EXPECT_EQ(st->StatusShown, 1);
  }
}

// ------------------------------------------------------------ file question
TEST_F(MainLoop, NewFileQuestionAnswers) {
  // Three answers are covered across these tests: S creates the file, N asks for another name and
  // T ends. Another key, such as x, beeps and leaves the question up.
  hl::keys("NEW.MEN\r");
  hl::keys("x");  // refused
  hl::keys("T");
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(hl::bells(), 1);
  EXPECT_FALSE(fs::exists("NEW.MEN"));
  EXPECT_EQ(hl::rowText(24), std::string(80, ' '));  // the screen was cleared
}

TEST_F(MainLoop, NewFileMessageAndNoAnswerAskAgain) {
  // N clears the message and the name; the second name is an existing file.
  screenFile("OLD.MEN", {labelled("one")});
  hl::keys("NEW.MEN\r");
  // The lower-case letter is taken as well as the upper-case one.
  hl::keys("n");
  open("OLD.MEN");
  hl::keys("2");
  hl::keys("1\r");
  // Inside the editor on record 1: the message row is clear again.
  quitEditor();
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_FALSE(fs::exists("NEW.MEN"));
  // FileName is compared over the seven characters of the name. It must hold the second answer,
  // with NEW.MEN fully replaced.
  EXPECT_EQ(std::string(st->FileName, 7), "OLD.MEN");
}

TEST_F(MainLoop, NewFileMessageShowsItsLettersInTheirColours) {
  hl::keys("NEW.MEN\r");
  // The script ends at the question: look at the page then.
  EXPECT_THROW(run(), hl::ScriptExhausted);
  EXPECT_EQ(hl::rowText(24, 5, 53), "EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)");
  EXPECT_EQ(hl::attrAt(24, 5), 0x20);
  // Offsets count from the message start at column 5: the opening bracket is at 38, so S is at 39,
  // N at 42 and T at 45. Only these capitals are highlighted.
  EXPECT_EQ(hl::attrAt(24, 5 + 39), 0x78);  // S of Si
  EXPECT_EQ(hl::attrAt(24, 5 + 40), 0x20);
  EXPECT_EQ(hl::attrAt(24, 5 + 42), 0x78);  // N of No
  EXPECT_EQ(hl::attrAt(24, 5 + 45), 0x78);  // T of Termina
  EXPECT_EQ(hl::attrAt(24, 5 + 13), 0x20);  // the E of EXISTE keeps the message colour
}

TEST_F(MainLoop, BlankNameIsRefusedAndNoFileIsCreated) {
  hl::keys("\r");
  // A name made up of blanks counts as blank and beeps like an empty one.
  hl::keys("   \r");
  hl::keys("NEW.MEN\rS");
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(hl::bells(), 2);
  EXPECT_TRUE(fs::exists("NEW.MEN"));
  EXPECT_EQ(fs::file_size("NEW.MEN"), 0u);
  // The folder may hold the help file and the new file and nothing else. A file created under a
  // blank name would show up here.
  for (const auto& e : fs::directory_iterator(".")) {
    std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "NEW.MEN" || n == "VISTEL2.MEN") << "unexpected file '" << n << "'";
  }
}

TEST_F(MainLoop, FileOfWrongSizeIsRefusedUntilAnyKey) {
  // One byte more than a record's 4070. A file of zero bytes is a whole number of records and
  // opens with a count of 0.
  writeBytes("BAD.MEN", std::string(4071, 'x'));
  screenFile("ZERO.MEN", {});
  hl::keys("BAD.MEN\r");
  hl::keys("q");  // any key dismisses the message
  open("ZERO.MEN");
  hl::keys("2\r");  // edit: an empty answer returns to the menu
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(st->RecordCount, 0);
  EXPECT_EQ(fileBytes("BAD.MEN").size(), 4071u);
  EXPECT_EQ(hl::bells(), 0);
}

TEST_F(MainLoop, WrongSizeMessageOnThePage) {
  // One byte short is refused like one byte over.
  writeBytes("BAD.MEN", std::string(4069, 'x'));
  hl::keys("BAD.MEN\r");
  EXPECT_THROW(run(), hl::ScriptExhausted);
  EXPECT_EQ(hl::rowText(24, 5, 31), "ARCH. INCOMPATIBLE OPRIMA <ESC>");
  EXPECT_EQ(hl::attrAt(24, 5), 0x78);
}

TEST_F(MainLoop, FileNameGoesIntoTheStatusLines) {
  // A name of the full 17 characters fills the status line's field: 8 for the label plus 17 makes
  // the 25 compared below, and the record number at column 31 must not be overwritten.
  hl::keys("ABCDEFGHIJKLMNOPQ\rS");  // 17 characters
  hl::keys("1");
  EXPECT_THROW(run(), hl::ScriptExhausted);  // waiting in the editor
  EXPECT_EQ(hl::rowText(24, 4, 25), "Archivo:ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(hl::rowText(24, 31, 6), "Reg: 1");
}

// ------------------------------------------------------------ record menu
TEST_F(MainLoop, NewFileAddQuitLeavesItEmptySaveWritesOneRecord) {
  struct Case { bool save; size_t size; };
  for (Case c : {Case{false, 0}, Case{true, 4070}}) {
    SCOPED_TRACE(c.save);
    // Both the file and the open connection of the case before must go, since st is used again.
    // With the file still there, S would not answer the new-file question.
    fs::remove("NEW.MEN");
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    hl::keys("NEW.MEN\rS");
    hl::keys("1");
    // Answering S already creates an empty file. Ctrl-W adds the record to it even without a
    // change, and quitting leaves it at 0 bytes.
    if (c.save) hl::key(kCtrlW);
    else quitEditor();
    endMenu();
    Outcome o = run();
    EXPECT_TRUE(o.exited);
    std::string bytes = fileBytes("NEW.MEN");
    ASSERT_EQ(bytes.size(), c.size);
    if (c.save) {
      sf::ScreenRecord want{};
      sf::defaultRecord(want, 7);
      EXPECT_EQ(bytes, recordBytes(want));
    }
  }
}

TEST_F(MainLoop, EmptyFileAcceptsNoRecordNumber) {
  hl::keys("NEW.MEN\rS");
  for (char option : {'2', '3', '4'}) {
    hl::key(static_cast<uint8_t>(option));
    // Editing, deleting and inserting all ask for an existing number, so 1 beeps once for each of
    // the three options.
    hl::keys("1\r");  // refused: the range is empty
    hl::keys("\r");   // the empty answer returns to the menu
  }
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(hl::bells(), 3);
  EXPECT_EQ(fs::file_size("NEW.MEN"), 0u);
}

TEST_F(MainLoop, DeleteAndInsertShiftRecords) {
  const sf::ScreenRecord r1 = labelled("one"), r2 = labelled("two"), r3 = labelled("three");
  sf::ScreenRecord fresh{};
  sf::defaultRecord(fresh, 7);
  struct Case {
    const char* keys;
    std::vector<sf::ScreenRecord> want;
  };
  // The first digit is the menu option, 3 to delete and 4 to insert, and the next is the record
  // number. Inserting goes before the given record. In the last case the second 32 removes what
  // was record 3, as the records have moved up.
  const Case cases[] = {
      {"32\r", {r1, r3}},
      {"33\r", {r1, r2}},
      {"41\r", {fresh, r1, r2, r3}},
      {"43\r", {r1, r2, fresh, r3}},
      {"32\r32\r31\r", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    screenFile("F.MEN", {r1, r2, r3});
    open("F.MEN");
    hl::keys(c.keys);
    endMenu();
    Outcome o = run();
    EXPECT_TRUE(o.exited);
    std::string want;
    for (const auto& r : c.want) want += recordBytes(r);
    EXPECT_EQ(fileBytes("F.MEN"), want);
  }
}

TEST_F(MainLoop, RecordNumberPromptOnRow21) {
  screenFile("F.MEN", {labelled("one")});
  open("F.MEN");
  hl::keys("2");
  EXPECT_THROW(run(), hl::ScriptExhausted);
  EXPECT_EQ(hl::rowText(21, 22, 31), "INDIQUE EL NUMERO DE REGISTRO: ");
  EXPECT_EQ(hl::attrAt(21, 22), 0x78);
  EXPECT_EQ(pc::cursorRow(), 21);
  // The prompt takes 31 characters from column 22, so the answer starts at 22 + 31 = 53.
  EXPECT_EQ(pc::cursorCol(), 53);
}

// ------------------------------------------------------------ edit loop
TEST_F(MainLoop, PagingAtTheEndsAndPastTheLastRecord) {
  std::vector<sf::ScreenRecord> five;
  for (int i = 1; i <= 5; ++i) five.push_back(labelled("rec" + std::to_string(i)));
  screenFile("F.MEN", five);
  open("F.MEN");
  hl::keys("1");                   // add: record 6, a default record
  hl::ext(pc::scan::PgDn);         // past the last stored record: bell
  hl::ext(pc::scan::PgUp);         // unchanged: to record 5, record 6 not written
  quitEditor();
  hl::keys("1");                   // record 6 again
  hl::key(kCtrlL);
  hl::keys("30\r");                // paint with attribute 30 from now on
  hl::keys("x\r");                 // a change, Enter: writes 6, opens a default 7
  hl::key(kCtrlW);                 // saves record 7 unchanged
  hl::keys("21\r");                // edit record 1
  hl::ext(pc::scan::PgUp);         // before record 1: bell, same buffer
  quitEditor();
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(hl::bells(), 2);
  std::string bytes = fileBytes("F.MEN");
  // Five old records, record 6 written by Enter and record 7 written by Ctrl-W. The first,
  // unchanged record 6 added nothing.
  ASSERT_EQ(bytes.size(), 7u * 4070);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(recordBytes(recordOf(bytes, i)), recordBytes(five[i - 1]));
  sf::ScreenRecord six{}, seven{};
  sf::defaultRecord(six, 7);
  // Typing replaced just the character, and its attribute byte is still 7. The attribute 30
  // appears in record 7, which was made after it was chosen.
  six.Image[0] = 'x';
  sf::defaultRecord(seven, 30);
  EXPECT_EQ(recordBytes(recordOf(bytes, 6)), recordBytes(six));
  EXPECT_EQ(recordBytes(recordOf(bytes, 7)), recordBytes(seven));
}

TEST_F(MainLoop, EnterWalksForwardAndBeepsOnUnchangedLast) {
  screenFile("F.MEN", {labelled("one"), labelled("two")});
  open("F.MEN");
  hl::keys("21\r");
  hl::keys("\r");  // unchanged record 1: on to record 2
  hl::keys("\r");  // unchanged last: bell, editor again
  EXPECT_THROW(run(), hl::ScriptExhausted);
  EXPECT_EQ(hl::bells(), 1);
  // The refused step leaves the current record where it was, with its number on the status line.
  EXPECT_EQ(st->CurrentRecord, 2);
  EXPECT_EQ(hl::rowText(1, 1, 3), "two");
  EXPECT_EQ(hl::rowText(24, 31, 6), "Reg: 2");
}

// After a refused move the editor starts again on the same buffer and sees no new change. The loop
// has to remember the earlier one, or the next move would drop it.
TEST_F(MainLoop, ChangesBeforeARefusedMoveAreWrittenByTheNextMove) {
  struct Case { const char* what; uint8_t refused; bool pageUpAfter; };
  const Case cases[] = {
      {"PgDn on the last record, then PgUp", pc::scan::PgDn, true},
      {"PgUp on record 1, then PgDn", pc::scan::PgUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    screenFile("F.MEN", {labelled("one"), labelled("two")});
    open("F.MEN");
    hl::keys(c.pageUpAfter ? "22\r" : "21\r");
    hl::keys("Z");                      // a change
    hl::ext(c.refused);                 // refused: bell
    hl::ext(c.pageUpAfter ? pc::scan::PgUp : pc::scan::PgDn);  // moves, writing the change
    quitEditor();
    endMenu();
    Outcome o = run();
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(hl::bells(), 1);
    std::string bytes = fileBytes("F.MEN");
    int changedRec = c.pageUpAfter ? 2 : 1;
    EXPECT_EQ(recordOf(bytes, changedRec).Image[0], 'Z');
    // The other record keeps its first letter, o of one or t of two, which shows that the change
    // went to the right place.
    EXPECT_EQ(recordOf(bytes, 3 - changedRec).Image[0], changedRec == 2 ? 'o' : 't');
  }
}

TEST_F(MainLoop, ScreenFileThatCannotBeReadIsReportedWithItsNameAndKeepsWhatIsStored) {
  // The file holds 2 records but 3 are counted: record 3 cannot be read.
  hl::start(3);
  // The edit loop is entered directly with a state built by hand, because opening the file through
  // the question would count its 2 records correctly.
  auto s = state();
  screenFile("F.MEN", {labelled("one"), labelled("two")});
  std::string before = fileBytes("F.MEN");
  std::memcpy(s->FileName, "F.MEN", 5);
  ASSERT_TRUE(sf::openRecords(s->ScreenFile, "F.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok());
  s->RecordCount = 3;
  s->CurrentRecord = 3;
  // Were the read to succeed, Ctrl-Q q would leave the editor and editLoop would return, which is
  // recorded as a failure.
  hl::keys("\x11q");
  try {
    vistel2::main::editLoop(*s);
    ADD_FAILURE() << "the failure went unreported";
  } catch (const pc::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("F.MEN"), std::string::npos) << e.what();
  }
  // This state is local to the test, and TearDown closes the file of st only.
  sf::closeRecords(s->ScreenFile);
  EXPECT_EQ(fileBytes("F.MEN"), before);
}

TEST_F(MainLoop, RecordLabelsAboveEightyCannotBeMistaken) {
  struct Case { int16_t n; const char* want; };
  const Case cases[] = {{1, " 1  "}, {80, "80  "}, {81, "81  "}, {123, "123 "}, {9999, "9999"},
                        {10000, "****"}};
  for (const Case& c : cases) {
    // The label is exactly four characters without a terminating zero, so the string is built with
    // its length. Numbers right-align in two columns, longer ones run on to the right, and five
    // digits become asterisks.
    char out[4];
    vistel2::editor::recordLabel(c.n, out);
    EXPECT_EQ(std::string(out, 4), c.want) << c.n;
  }
}

}  // namespace

// ------------------------------------------------------------ file safety
namespace {

// Runs the designer until the script runs out; the page is then as the
// program left it waiting for a key.
void runUntilWaiting(vistel2::session::DesignerState& st) {
  EXPECT_THROW(vistel2::main::runDesigner(st, "VISTEL2.MEN"), hl::ScriptExhausted);
}

// Runs the edit loop of an open file until the script runs out.
void editUntilWaiting(vistel2::session::DesignerState& st) { EXPECT_THROW(vistel2::main::editLoop(st), hl::ScriptExhausted); }

// Write faults are global. The destructor ends them even when a failed ASSERT leaves the test
// early, so they can't reach the next test.
struct NoWriteFaults {
  ~NoWriteFaults() { pc::stopFailingWrites(); }
};

std::vector<sf::ScreenRecord> numbered(int n) {
  std::vector<sf::ScreenRecord> recs;
  // The digit is the fifth character of the label, at cell 4, and is therefore found in Image[8].
  for (int i = 1; i <= n; ++i) recs.push_back(labelled("rec " + std::to_string(i)));
  return recs;
}

int filesIn(const char* folder) {
  return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST_F(MainLoop, FullDiskCutsBackToWholeRecordsAndKeepsTheScreenInTheEditor) {
  NoWriteFaults guard;
  screenFile("T.MEN", numbered(4));
  const std::string four = fileBytes("T.MEN");
  // Room for record 5 and 130 bytes of record 6; then one write fails, as a
  // full disk does until the user makes room.
  pc::failWritesAfter(sf::kRecordSize + 130, ENOSPC, 1);
  open("T.MEN");
  hl::keys("1Z");
  hl::key(kCtrlW);  // record 5 fits
  hl::keys("1Y");
  hl::key(kCtrlW);  // record 6 does not
  runUntilWaiting(*st);
  EXPECT_EQ(hl::rowText(24, 5, 66), "DISCO LLENO, NO SE GRABO. HAGA LUGAR Y GRABE OTRA VEZ OPRIMA <ESC>");
  std::string bytes = fileBytes("T.MEN");
  // The 130 bytes that did reach the disk must be cut off again, or the file would be refused as
  // incompatible at the next start.
  ASSERT_EQ(bytes.size(), 5u * sf::kRecordSize);  // no part of record 6
  EXPECT_EQ(bytes.substr(0, four.size()), four);
  EXPECT_EQ(recordOf(bytes, 5).Image[0], 'Z');
  EXPECT_EQ(hl::bells(), 1);

  // A key: back in the editor with the unsaved screen, free to save again
  // once there is room.
  for (bool saveAgain : {false, true}) {
    SCOPED_TRACE(saveAgain);
    hl::start(3);
    // The old state still has the file open, so it is closed before the state is replaced.
    sf::closeRecords(st->ScreenFile);
    st = state();
    screenFile("T.MEN", numbered(4));
    pc::failWritesAfter(sf::kRecordSize + 130, ENOSPC, 1);
    open("T.MEN");
    hl::keys("1Z");
    hl::key(kCtrlW);
    hl::keys("1Y");
    hl::key(kCtrlW);
    hl::key(kEsc);  // the message goes
    if (!saveAgain) {
      runUntilWaiting(*st);
      EXPECT_EQ(hl::charAt(1, 1), 'Y');
      EXPECT_EQ(hl::rowText(24, 4, 8), "Archivo:");
      EXPECT_EQ(hl::rowText(24, 31, 6), "Reg: 6");
      // Running out of keys has already unwound this run, so saving again is tried in a new one.
      continue;
    }
    // The second Ctrl-W needs no retyping, because the editor still holds the changed screen.
    hl::key(kCtrlW);
    endMenu();
    Outcome o = run();
    EXPECT_TRUE(o.exited) << o.error;
    bytes = fileBytes("T.MEN");
    ASSERT_EQ(bytes.size(), 6u * sf::kRecordSize);
    EXPECT_EQ(recordOf(bytes, 6).Image[0], 'Y');
  }
}

TEST_F(MainLoop, FailedInsertOrDeleteLeavesTheFileAsItWas) {
  NoWriteFaults guard;
  struct Case { const char* keys; };
  // Deleting writes a copy of 5 records and inserting one of 7, so an allowance of two records and
  // 100 bytes fails inside both. Inserting before record 6 fails as well, though just one record
  // moves.
  for (const Case& c : {Case{"31\r"}, Case{"41\r"}, Case{"46\r"}}) {
    SCOPED_TRACE(c.keys);
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    st = state();
    screenFile("F.MEN", numbered(6));
    const std::string before = fileBytes("F.MEN");
    pc::failWritesAfter(2 * sf::kRecordSize + 100);  // the new copy fails midway
    open("F.MEN");
    hl::keys(c.keys);
    runUntilWaiting(*st);
    pc::stopFailingWrites();
    EXPECT_EQ(hl::rowText(24, 5, 66), "DISCO LLENO, NO SE GRABO. HAGA LUGAR Y GRABE OTRA VEZ OPRIMA <ESC>");
    EXPECT_TRUE(sameBytes(fileBytes("F.MEN"), before));
    // The count in memory has to agree with the untouched file, or later record numbers would be
    // wrong.
    EXPECT_EQ(st->RecordCount, 6);
    EXPECT_EQ(filesIn("."), 2) << "a temporary copy was left behind";
  }
}

TEST_F(MainLoop, InsertAndDeleteReplaceTheFileWholeAndKeepItsMode) {
  screenFile("F.MEN", numbered(3));
  ::chmod("F.MEN", 0640);
  open("F.MEN");
  // Deleting record 1 leaves rec 2 and rec 3; inserting before number 2 then puts a default record
  // between them.
  hl::keys("31\r42\r");
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  const std::string bytes = fileBytes("F.MEN");
  ASSERT_EQ(bytes.size(), 3u * sf::kRecordSize);
  EXPECT_EQ(recordOf(bytes, 1).Image[8], '2');
  EXPECT_EQ(recordOf(bytes, 2).Image[0], ' ');  // the inserted default record
  EXPECT_EQ(recordOf(bytes, 3).Image[8], '3');
  // The new copy takes the old file's place, so the mode 0640 has to be carried over to it.
  EXPECT_EQ(fs::status("F.MEN").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The help file and F.MEN are the two; a leftover temporary copy would make three.
  EXPECT_EQ(filesIn("."), 2);
}

TEST_F(MainLoop, FileReplacedOrCutByAnotherProgramIsNoticedBeforeSaving) {
  struct Case {
    const char* what;
    bool replace;    // replaced by a new file under the name, else cut to one record
    char answer;
  };
  const Case cases[] = {{"replaced, S", true, 'S'}, {"replaced, N", true, 'N'},
                        {"cut, S", false, 'S'},     {"cut, N", false, 'N'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    auto s = state();
    screenFile("T.MEN", numbered(3));
    std::memcpy(s->FileName, "T.MEN", 5);
    ASSERT_TRUE(sf::openRecords(s->ScreenFile, "T.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok());
    s->RecordCount = 3;
    // The record being edited exists in the file before and after the outside change, so the save
    // has a place to go once it is confirmed.
    s->CurrentRecord = c.replace ? 2 : 1;  // a record that is still there after the cut
    if (c.replace) {
      screenFile("T.MEN.new", {labelled("new 1"), labelled("new 2")});
      // After the rename the open connection still refers to the old file, while the name leads to
      // the new one. Saving through the old connection would lose the screen without an error.
      fs::rename("T.MEN.new", "T.MEN");
    } else {
      fs::resize_file("T.MEN", sf::kRecordSize);
    }
    const std::string before = fileBytes("T.MEN");
    hl::keys("Q");
    hl::key(kCtrlW);
    hl::key(static_cast<uint8_t>(c.answer));
    // N writes nothing and goes back to the editor with the typed Q; S writes the record into the
    // file as it now is.
    if (c.answer == 'N') {
      editUntilWaiting(*s);  // back in the editor
      EXPECT_TRUE(sameBytes(fileBytes("T.MEN"), before));
      EXPECT_EQ(hl::charAt(1, 1), 'Q');  // still editing the screen
      EXPECT_EQ(hl::rowText(24, 4, 8), "Archivo:");
    } else {
      EXPECT_NO_THROW(vistel2::main::editLoop(*s));  // saved: back to the menu
      const std::string after = fileBytes("T.MEN");
      // Saving overwrites a record in place, so the replaced file keeps its 2 records and the cut
      // one its single record. The old third record must not come back.
      ASSERT_EQ(after.size(), (c.replace ? 2u : 1u) * sf::kRecordSize);
      if (c.replace) {
        EXPECT_EQ(recordBytes(recordOf(after, 1)), recordBytes(recordOf(before, 1)));
      }
      EXPECT_EQ(recordOf(after, s->CurrentRecord).Image[0], 'Q');
    }
    sf::closeRecords(s->ScreenFile);
  }
  // The question itself, on row 24 with its answer letters highlighted.
  hl::start(3);
  auto s = state();
  screenFile("T.MEN", numbered(2));
  std::memcpy(s->FileName, "T.MEN", 5);
  ASSERT_TRUE(sf::openRecords(s->ScreenFile, "T.MEN", sf::Access::ReadWrite, sf::SizeRule::WholeRecords).ok());
  s->RecordCount = 2;
  fs::resize_file("T.MEN", sf::kRecordSize);
  hl::keys("Q");
  hl::key(kCtrlW);
  editUntilWaiting(*s);
  EXPECT_EQ(hl::rowText(24, 5, 61), "EL ARCH. FUE CAMBIADO POR OTRO PROGRAMA. GRABAR EN EL (Si/No)");
  // Offset 54 is the opening bracket, so the S is at 55 and the N at 58.
  EXPECT_EQ(hl::attrAt(24, 5 + 55), 0x78);  // S
  EXPECT_EQ(hl::attrAt(24, 5 + 58), 0x78);  // N
  sf::closeRecords(s->ScreenFile);
}

TEST_F(MainLoop, MoreRecordsThanTheDesignerCanNumberIsIncompatible) {
  struct Case { const char* what; int64_t size; bool opens; };
  // The sizes are whole numbers of records, so the count alone decides. Cut to 32 bits, the last
  // size would leave 1954 bytes, which shows why sizes and counts need wider arithmetic before
  // they are checked.
  const Case cases[] = {
      {"32766 records", 32766LL * sf::kRecordSize, true},
      {"32767 records", 32767LL * sf::kRecordSize, false},
      {"over 2 GiB", 527638LL * sf::kRecordSize, false},
      {"over 4 GiB", 1055275LL * sf::kRecordSize, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    st = state();
    fs::remove("BIG.MEN");
    { std::ofstream("BIG.MEN", std::ios::binary); }
    ASSERT_EQ(::truncate("BIG.MEN", c.size), 0);  // sparse: no disk space used
    open("BIG.MEN");
    runUntilWaiting(*st);
    if (c.opens) {
      EXPECT_EQ(st->RecordCount, 32766);
      // The script ends at the menu here, so row 24 must not carry the refusal.
      EXPECT_NE(hl::rowText(24, 5, 31), "ARCH. INCOMPATIBLE OPRIMA <ESC>");
    } else {
      EXPECT_EQ(hl::rowText(24, 5, 31), "ARCH. INCOMPATIBLE OPRIMA <ESC>");
      EXPECT_FALSE(sf::isOpen(st->ScreenFile));
    }
    EXPECT_EQ(static_cast<int64_t>(fs::file_size("BIG.MEN")), c.size);
  }
  // A full file takes no more records: neither added nor inserted.
  for (const char* keys : {"1Z\x17", "41\r"}) {
    SCOPED_TRACE(keys);
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    st = state();
    fs::remove("BIG.MEN");
    { std::ofstream("BIG.MEN", std::ios::binary); }
    ASSERT_EQ(::truncate("BIG.MEN", 32766LL * sf::kRecordSize), 0);
    open("BIG.MEN");
    hl::keys(keys);
    runUntilWaiting(*st);
    EXPECT_EQ(hl::rowText(24, 5, 46), "EL ARCH. YA TIENE 32766 REGISTROS OPRIMA <ESC>");
    EXPECT_EQ(static_cast<int64_t>(fs::file_size("BIG.MEN")), 32766LL * sf::kRecordSize);
  }
  fs::remove("BIG.MEN");
}

TEST_F(MainLoop, TypedNamesGoToTheDiskInUtf8) {
  // Ñ is 0xA5 in code page 437.
  screenFile("DISE\xC3\x91O.MEN", {labelled("uno")});
  hl::keys("DISE\xA5O.MEN\r1");  // an existing file with a UTF-8 name, a new record
  runUntilWaiting(*st);
  EXPECT_EQ(st->RecordCount, 1);
  // The 18 compared are screen cells, 8 for the label and 10 for the name. The expected string has
  // 19 bytes, as the text comes back in UTF-8, where Ñ takes two.
  EXPECT_EQ(hl::rowText(24, 4, 18), "Archivo:DISE\xC3\x91O.MEN");  // shown as the glyph Ñ

  hl::start(3);
  sf::closeRecords(st->ScreenFile);
  st = state();
  hl::keys("A\xA5O.MEN\rS");
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_TRUE(fs::exists("A\xC3\x91O.MEN"));
  EXPECT_FALSE(fs::exists("A\xA5O.MEN"));
}

TEST_F(MainLoop, FileQuestionRefusalsAskAgain) {
  fs::create_directory("CARPETA");
  screenFile("BIEN.MEN", {labelled("uno")});
  struct Case { const char* what; const char* keys; const char* message; };
  // A folder or a device is refused right after the name. The other two names don't exist, so the
  // creation question comes first and S leads to the failure.
  const Case cases[] = {
      {"a folder", "CARPETA\r", "NO ES UN ARCHIVO OPRIMA <ESC>"},
      {"a device", "/dev/null\r", "NO ES UN ARCHIVO OPRIMA <ESC>"},
      {"a missing folder", "NOHAY/X.MEN\rS", "NO SE PUEDE CREAR EL ARCHIVO OPRIMA <ESC>"},
      {"an unwritable folder", "/sys/X.MEN\rS", "NO SE PUEDE CREAR EL ARCHIVO OPRIMA <ESC>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    st = state();
    hl::keys(c.keys);
    runUntilWaiting(*st);
    EXPECT_EQ(hl::rowText(24, 5, static_cast<int>(std::strlen(c.message))), c.message);
    // A key: the question again, where another name opens.
    hl::start(3);
    st = state();
    // The same keys are played again with Esc added, since running out of keys ended the first run
    // at the message.
    hl::keys(c.keys);
    hl::key(kEsc);
    open("BIEN.MEN");
    endMenu();
    Outcome o = run();
    EXPECT_TRUE(o.exited) << o.error;
    EXPECT_EQ(std::string(st->FileName, 8), "BIEN.MEN");
  }
  // The refused names must leave nothing behind: no file in the folder and no folder made for the
  // path.
  EXPECT_TRUE(fs::is_empty("CARPETA"));
  EXPECT_FALSE(fs::exists("NOHAY"));
}

TEST_F(MainLoop, ReadOnlyFileOpensForViewingAndRefusesToSave) {
  screenFile("LEER.MEN", {labelled("uno"), labelled("dos")});
  ::chmod("LEER.MEN", 0444);
  const std::string before = fileBytes("LEER.MEN");
  hl::keys("LEER.MEN\r");
  // The file opens despite its mode 0444, and a notice that waits for a key says so before the
  // menu appears.
  runUntilWaiting(*st);
  EXPECT_EQ(hl::rowText(24, 5, 52), "ARCH. DE SOLO LECTURA: SE ABRE PARA VER OPRIMA <ESC>");

  struct Case { const char* what; const char* keys; bool editor; };
  // The editor flag marks the cases where the refusal comes up while a screen is being edited.
  // Deleting and inserting are refused from the menu.
  const Case cases[] = {
      {"save", "22\rZ\x17", true},   // edit record 2, ^W
      {"add", "1Z\x17", true},
      {"delete", "31\r", false},
      {"insert", "41\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::closeRecords(st->ScreenFile);
    st = state();
    hl::keys("LEER.MEN\r");
    hl::key(kEsc);
    hl::keys(c.keys);
    runUntilWaiting(*st);
    EXPECT_EQ(hl::rowText(24, 5, 47), "ARCH. DE SOLO LECTURA, NO SE GRABA OPRIMA <ESC>");
    EXPECT_TRUE(sameBytes(fileBytes("LEER.MEN"), before));
    if (c.editor) {
      hl::key(kEsc);
      hl::start(3);
      sf::closeRecords(st->ScreenFile);
      st = state();
      hl::keys("LEER.MEN\r");
      hl::key(kEsc);
      hl::keys(c.keys);
      // This second Esc dismisses the refusal. The first one, before the menu keys, dismissed the
      // notice shown at opening.
      hl::key(kEsc);
      runUntilWaiting(*st);
      EXPECT_EQ(hl::charAt(1, 1), 'Z');  // still in the editor with the screen
    }
  }
}
