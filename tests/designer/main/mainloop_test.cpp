// The designer's main loop run whole on scripted keys: start-up, the file
// question, the record menu and the edit loop, checked on the page, the
// bells and the bytes of real screen files.
#include "designer/main/mainloop.h"

#include <cstdio>

#include "designer/main/dialogs.h"
#include "tests/designer/main/designer_fixture.h"

namespace {

namespace hl = pc::headless;
using namespace fixture;

constexpr uint8_t kCtrlQ = 17, kCtrlW = 23, kCtrlL = 12, kEsc = 27;

struct Outcome {
  bool exited = false;  // ended through the program end (not a run-time error)
  int status = -1;
  std::string error;
};

class MainLoop : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<dm::DesignerState> st = std::make_unique<dm::DesignerState>();

  void SetUp() override {
    hl::start(3);
    writeHelpFile(dm::kHelpScreens);
  }
  void TearDown() override {
    pc::rfClose(st->ScreenFile);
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
    Outcome o;
    try {
      dm::runDesigner(*st, "VISTEL2.MEN");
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
  static void quitEditor() { hl::key(kCtrlQ); hl::key('q'); }
  static void endMenu() { hl::keys("5"); }
};

// ---------------------------------------------------------------- start-up
TEST_F(MainLoop, HelpFileThatCannotServeStopsWithReportNamingIt) {
  struct Case { const char* what; int screens; bool present; };
  const Case cases[] = {{"missing", 0, false}, {"empty", 0, true}, {"nine screens", 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
  bytes[2 * 1999] = static_cast<char>(bytes[2 * 1999] ^ 1);  // one character of screen 1
  writeBytes("VISTEL2.MEN", bytes);
  hl::keys("X.MEN\r");
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, dm::kIntegrityStatus);
  EXPECT_EQ(hl::keysLeft(), 6u);  // no key was read
  EXPECT_EQ(hl::rowText(1), std::string(80, ' '));
}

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
        dm::runDesigner(*st, "VISTEL2.MEN");
      },
      ::testing::ExitedWithCode(dm::kIntegrityStatus), "");
  EXPECT_EQ(fileBytes(out), dm::kFarewell);
}

TEST_F(MainLoop, StartUpChoosesTheVideoSegmentByTheMode) {
  struct Case { int mode; uint16_t seg; };
  for (Case c : {Case{3, 0xB800}, Case{7, 0xB000}}) {
    SCOPED_TRACE(c.mode);
    hl::start(c.mode);
    st->VideoSeg = 0;
    st->CurrentAttr = 99;
    st->StatusShown = 0;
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
  EXPECT_EQ(std::string(st->FileName, 7), "OLD.MEN");
}

TEST_F(MainLoop, NewFileMessageShowsItsLettersInTheirColours) {
  hl::keys("NEW.MEN\r");
  // The script ends at the question: look at the page then.
  EXPECT_THROW(run(), hl::ScriptExhausted);
  EXPECT_EQ(hl::rowText(24, 5, 53), "EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)");
  EXPECT_EQ(hl::attrAt(24, 5), 0x20);
  EXPECT_EQ(hl::attrAt(24, 5 + 39), 0x78);  // S of Si
  EXPECT_EQ(hl::attrAt(24, 5 + 40), 0x20);
  EXPECT_EQ(hl::attrAt(24, 5 + 42), 0x78);  // N of No
  EXPECT_EQ(hl::attrAt(24, 5 + 45), 0x78);  // T of Termina
  EXPECT_EQ(hl::attrAt(24, 5 + 13), 0x20);  // the E of EXISTE keeps the message colour
}

TEST_F(MainLoop, BlankNameIsRefusedAndNoFileIsCreated) {
  hl::keys("\r");
  hl::keys("   \r");
  hl::keys("NEW.MEN\rS");
  endMenu();
  Outcome o = run();
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(hl::bells(), 2);
  EXPECT_TRUE(fs::exists("NEW.MEN"));
  EXPECT_EQ(fs::file_size("NEW.MEN"), 0u);
  for (const auto& e : fs::directory_iterator(".")) {
    std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "NEW.MEN" || n == "VISTEL2.MEN") << "unexpected file '" << n << "'";
  }
}

TEST_F(MainLoop, FileOfWrongSizeIsRefusedUntilAnyKey) {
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
  writeBytes("BAD.MEN", std::string(4069, 'x'));
  hl::keys("BAD.MEN\r");
  EXPECT_THROW(run(), hl::ScriptExhausted);
  EXPECT_EQ(hl::rowText(24, 5, 31), "ARCH. INCOMPATIBLE OPRIMA <ESC>");
  EXPECT_EQ(hl::attrAt(24, 5), 0x78);
}

TEST_F(MainLoop, FileNameGoesIntoTheStatusLines) {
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
    fs::remove("NEW.MEN");
    hl::start(3);
    pc::rfClose(st->ScreenFile);
    hl::keys("NEW.MEN\rS");
    hl::keys("1");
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
    pc::rfClose(st->ScreenFile);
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
  ASSERT_EQ(bytes.size(), 7u * 4070);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(recordBytes(recordOf(bytes, i)), recordBytes(five[i - 1]));
  sf::ScreenRecord six{}, seven{};
  sf::defaultRecord(six, 7);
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
  EXPECT_EQ(st->CurrentRecord, 2);
  EXPECT_EQ(hl::rowText(1, 1, 3), "two");
  EXPECT_EQ(hl::rowText(24, 31, 6), "Reg: 2");
}

TEST_F(MainLoop, ChangesBeforeARefusedMoveAreWrittenByTheNextMove) {
  struct Case { const char* what; uint8_t refused; bool pageUpAfter; };
  const Case cases[] = {
      {"PgDn on the last record, then PgUp", pc::scan::PgDn, true},
      {"PgUp on record 1, then PgDn", pc::scan::PgUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    pc::rfClose(st->ScreenFile);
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
    EXPECT_EQ(recordOf(bytes, 3 - changedRec).Image[0], changedRec == 2 ? 'o' : 't');
  }
}

TEST_F(MainLoop, ScreenFileThatFailsIsReportedWithItsNameAndKeepsWhatIsStored) {
  struct Case { const char* what; pc::OpenMode mode; int16_t count, record; const char* keys; };
  const Case cases[] = {
      // the file holds 2 records but 3 are counted: record 3 cannot be read
      {"read", pc::OpenMode::Existing, 3, 3, "\x11q"},
      // the connection cannot write: saving record 1 fails
      {"write", pc::OpenMode::ReadOnly, 2, 1, "A\x17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    auto s = state();
    screenFile("F.MEN", {labelled("one"), labelled("two")});
    std::string before = fileBytes("F.MEN");
    std::memcpy(s->FileName, "F.MEN", 5);
    ASSERT_EQ(pc::rfOpen(s->ScreenFile, "F.MEN", sf::kRecordSize, c.mode), 0);
    s->RecordCount = c.count;
    s->CurrentRecord = c.record;
    hl::keys(c.keys);
    try {
      dm::editLoop(*s);
      ADD_FAILURE() << "the failure went unreported";
    } catch (const pc::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("F.MEN"), std::string::npos) << e.what();
    }
    pc::rfClose(s->ScreenFile);
    EXPECT_EQ(fileBytes("F.MEN"), before);
  }
}

TEST_F(MainLoop, RecordLabelsAboveEightyCannotBeMistaken) {
  struct Case { int16_t n; const char* want; };
  const Case cases[] = {{1, " 1  "}, {80, "80  "}, {81, "81  "}, {123, "123 "}, {9999, "9999"},
                        {10000, "****"}};
  for (const Case& c : cases) {
    char out[4];
    de::recordLabel(c.n, out);
    EXPECT_EQ(std::string(out, 4), c.want) << c.n;
  }
}

}  // namespace
