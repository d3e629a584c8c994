/*
 * Drives keyboard, page and console through the headless screen, where keys come from a script and
 * bells, pauses and page presents are counted. Tests write keys or cells, call the platform
 * functions, then read the page back as text, raw bytes or attributes. Calling start again inside
 * a test gives a blank page and fresh counters, which the case tables rely on. A cell is a
 * character byte and an attribute byte, 80 cells a row, and rows and columns count from 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/platform.h"

namespace {

namespace hl = pc::headless;

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { hl::start(3); }
  void TearDown() override { hl::stop(); }
};

// ------------------------------------------------------------- keys
TEST_F(Headless, ScriptedKeysArriveAsDosDeliversThem) {
  hl::keys("A");
  hl::ext(pc::scan::PgDn);
  hl::key(3);
  hl::ext(pc::scan::CtrlHome);
  // An ordinary key counts as one byte and an extended key as two, a 0 and its scan code: 1 + 2 +
  // 1 + 2 = 6.
  EXPECT_EQ(hl::keysLeft(), 6u);
  EXPECT_EQ(pc::readKey(true), 'A');
  EXPECT_EQ(pc::readKey(true), 0);
  EXPECT_EQ(hl::keysLeft(), 4u);  // the scan code still counts as unread
  EXPECT_EQ(pc::readKey(true), 81);
  EXPECT_EQ(pc::readKey(false), 3);  // without break checking Ctrl-C is a key
  EXPECT_EQ(pc::readKey(false), 0);
  EXPECT_EQ(pc::readKey(false), 119);
  EXPECT_EQ(hl::keysLeft(), 0u);
  // An empty script throws, so a test that asks for one key too many fails instead of waiting for
  // ever.
  EXPECT_THROW(pc::readKey(false), hl::ScriptExhausted);
  EXPECT_GE(hl::presents(), 4);  // the page is shown before each wait
}

TEST_F(Headless, CtrlCBreaksOnlyWithBreakChecking) {
  hl::ext(3);  // an extended key whose scan code is 3 is no break
  EXPECT_EQ(pc::readKey(true), 0);
  EXPECT_EQ(pc::readKey(true), 3);
  hl::key(3);
  try {
    pc::readKey(true);
    FAIL() << "Ctrl-C did not end the program";
  } catch (const pc::ProgramExit& e) {
    EXPECT_NE(e.status, 0);
  }
  // The break also leaves its mark on the page before the exception is thrown.
  EXPECT_EQ(hl::rowText(1, 1, 2), "^C");
}

TEST_F(Headless, BellsPausesAndProgramEnd) {
  pc::bell();
  // The bell character is counted but takes no cell, so x and y end up side by side.
  pc::consoleWrite("x\ay");
  EXPECT_EQ(hl::bells(), 2);
  EXPECT_EQ(hl::rowText(1, 1, 3), "xy ");
  // Read after the console writes, so that the difference of 2 comes from the two pauses alone.
  int shown = hl::presents();
  pc::pauseMs(100);
  pc::pauseMs(25);
  EXPECT_EQ(hl::pausedMs(), 125);
  EXPECT_EQ(hl::presents(), shown + 2);

  try {
    pc::exitProgram(4, "bye");
    FAIL();
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.status, 4);
    EXPECT_EQ(e.farewell, "bye");
  }
  try {
    pc::runtimeError(pc::rte::DiskWrite, "cannot write X.MEN");
    FAIL();
  } catch (const pc::RuntimeError& e) {
    // Fixes the number behind the name DiskWrite.
    EXPECT_EQ(e.code, 101);
    EXPECT_STREQ(e.what(), "cannot write X.MEN");
  }
}

// ------------------------------------------------------------- page
TEST_F(Headless, PageAsTextAndAttributes) {
  uint8_t* p = pc::page();
  const char cells[] = {'\x01', '\x1f', 'A', '\x1e', '\xa4', '\x4e', '\xc9', '\x70', '\0', '\x07'};
  // Row 25 starts at 24 * 160 and column 76 lies 75 cells of 2 bytes further on. The ten bytes
  // fill five cells, up to the right edge.
  std::memcpy(p + 24 * 160 + 75 * 2, cells, sizeof cells);  // row 25, columns 76..80
  EXPECT_EQ(hl::rowText(25, 76, 5), "☺Añ╔ ");
  EXPECT_EQ(hl::charAt(25, 78), 0xA4);
  EXPECT_EQ(hl::attrAt(25, 78), 0x4E);
  // The literal is split after 01 because the A would otherwise be read as another hex digit.
  // rowBytes keeps code 0, which rowText shows as a blank.
  EXPECT_EQ(hl::rowBytes(25).substr(75), std::string("\x01" "A" "\xa4\xc9", 4) + std::string(1, '\0'));
  EXPECT_EQ(hl::rowBytes(25).size(), 80u);
  EXPECT_EQ(hl::rowText(25, 79, 10), "╔ ");  // clipped at column 80
  // A position outside the page gives 0 or an empty text, not an error.
  EXPECT_EQ(hl::charAt(26, 1), 0);
  EXPECT_EQ(hl::rowText(0), "");
}

// The page as the text written after the program ends: a line a row, the
// blanks at the ends (code 0 among them) and the blank rows at the bottom
// left out, blank rows between kept.
TEST_F(Headless, PageText) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;  // row, code page 437 bytes from column 1
    std::string text;
  };
  // In the third case row 2 keeps its leading blank and loses the two behind the glyphs, row 3
  // stays as an empty line, and row 4 loses its two zero bytes. In the fourth, 79 blanks stay
  // because a glyph follows them.
  const Case cases[] = {
      {"a blank page", {}, ""},
      {"one row", {{1, "hola"}}, "hola\n"},
      {"blank rows between, blanks at the end", {{2, " \xc9\xcd  "}, {4, std::string("x\0\0", 3)}}, "\n ╔═\n\nx\n"},
      {"row 25, column 80", {{25, std::string(79, ' ') + "\x01"}}, std::string(24, '\n') + std::string(79, ' ') + "☺\n"},
      {"glyphs of control codes", {{1, "\x0d\x0a\x1b\x7f"}}, "♪◙←⌂\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hl::start(3);
    for (const auto& [row, bytes] : c.rows)
      for (size_t i = 0; i < bytes.size(); ++i) pc::page()[(row - 1) * 160 + 2 * i] = static_cast<uint8_t>(bytes[i]);
    EXPECT_EQ(pc::pageText(), c.text);
  }
}

TEST_F(Headless, BothSegmentsAreTheSamePage) {
  EXPECT_EQ(pc::pageAt(pc::kSegColour), pc::page());
  EXPECT_EQ(pc::pageAt(pc::kSegMono), pc::page());
  // The visible screen takes 25 * 160 = 4000 bytes, so offset 4000 is the first hidden one.
  pc::pageAt(pc::kSegMono)[4000] = 0x5A;  // beyond the visible screen
  EXPECT_EQ(pc::pageAt(pc::kSegColour)[4000], 0x5A);
  EXPECT_THROW(pc::pageAt(0xB900), pc::RuntimeError);
}

TEST_F(Headless, SetVideoModeClearsAndHomes) {
  for (int mode : {3, 7}) {
    // Fills the whole page with a value that no cleared cell has, so any byte left over is
    // noticed.
    std::memset(pc::page(), 0xEE, pc::kPageBytes);
    pc::setCursor(12, 40);
    // A start line of 32 hides the cursor; setting the mode has to bring it back.
    pc::setCursorShape(32, 0);
    EXPECT_FALSE(pc::cursorVisible());
    pc::setVideoMode(mode);
    EXPECT_EQ(pc::videoMode(), mode);
    EXPECT_EQ(pc::cursorRow(), 1);
    EXPECT_EQ(pc::cursorCol(), 1);
    EXPECT_TRUE(pc::cursorVisible());
    // Start below end + 1 means start at or above the end line, a shape that can be seen.
    EXPECT_LT(pc::cursorShapeStart(), pc::cursorShapeEnd() + 1);
    for (int i = 0; i < pc::kScreenBytes; i += 2) {
      ASSERT_EQ(pc::page()[i], ' ') << i;
      ASSERT_EQ(pc::page()[i + 1], 7) << i;
    }
    // The hidden rest is cleared to zero bytes, not to blanks with an attribute.
    for (int i = pc::kScreenBytes; i < pc::kPageBytes; ++i) ASSERT_EQ(pc::page()[i], 0) << i;
  }
  hl::start(7);
  EXPECT_EQ(pc::videoMode(), 7);
}

// ------------------------------------------------------------- console
TEST_F(Headless, ConsoleLineEndsWrapAndBackspace) {
  pc::setConsoleAttr(0x1E);
  pc::consoleWrite("ab\r\ncd");
  EXPECT_EQ(hl::rowText(1, 1, 3), "ab ");
  EXPECT_EQ(hl::rowText(2, 1, 3), "cd ");
  EXPECT_EQ(hl::attrAt(2, 1), 0x1E);
  EXPECT_EQ(hl::attrAt(2, 3), 7);  // cells not written keep theirs
  EXPECT_EQ(pc::cursorRow(), 2);
  EXPECT_EQ(pc::cursorCol(), 3);
  // From column 3 the backspace goes to column 2, X replaces d, the return goes to column 1 and Y
  // replaces c.
  pc::consoleWrite("\bX\rY");
  EXPECT_EQ(hl::rowText(2, 1, 2), "YX");

  pc::setCursor(3, 1);
  pc::consoleWrite(std::string(80, '-') + "+");  // column 80 written: wrap at once
  EXPECT_EQ(hl::rowBytes(3), std::string(80, '-'));
  EXPECT_EQ(hl::charAt(4, 1), '+');
  EXPECT_EQ(pc::cursorRow(), 4);
  EXPECT_EQ(pc::cursorCol(), 2);
}

TEST_F(Headless, ConsoleScrollsPastRow25) {
  // Marks the 96 bytes just behind the visible screen, which scrolling must neither move nor pull
  // into row 25.
  std::memset(pc::page() + 4000, 0xAB, 96);
  pc::setConsoleAttr(0x1F);
  for (int n = 1; n <= 26; ++n) {
    char line[8];
    std::snprintf(line, sizeof line, "L%02d\r\n", n);
    pc::consoleWrite(line);
  }
  // 26 lines and 26 line feeds: two rows went off the top.
  EXPECT_EQ(hl::rowText(1, 1, 3), "L03");
  EXPECT_EQ(hl::rowText(24, 1, 3), "L26");
  EXPECT_EQ(hl::rowBytes(25), std::string(80, ' '));
  EXPECT_EQ(hl::attrAt(25, 1), 0x1F);   // the new row is in the console attribute
  EXPECT_EQ(hl::attrAt(25, 80), 0x1F);
  EXPECT_EQ(pc::cursorRow(), 25);
  EXPECT_EQ(pc::cursorCol(), 1);
  for (int i = 4000; i < 4096; ++i) ASSERT_EQ(pc::page()[i], 0xAB) << i;  // hidden bytes stay

  pc::setCursor(25, 80);
  pc::consoleWrite("Z");  // the last cell: the screen scrolls under the cursor
  EXPECT_EQ(hl::charAt(24, 80), 'Z');
  EXPECT_EQ(pc::cursorRow(), 25);
  EXPECT_EQ(pc::cursorCol(), 1);
}

TEST_F(Headless, ConsoleClear) {
  std::memset(pc::page(), 'x', pc::kPageBytes);
  pc::setCursor(9, 9);
  pc::setConsoleAttr(0x17);
  pc::consoleClear();
  EXPECT_EQ(hl::rowBytes(1), std::string(80, ' '));
  EXPECT_EQ(hl::rowBytes(25), std::string(80, ' '));
  EXPECT_EQ(hl::attrAt(13, 40), 0x17);
  EXPECT_EQ(pc::cursorRow(), 1);
  EXPECT_EQ(pc::cursorCol(), 1);
  // Clearing stops at the end of the visible screen.
  EXPECT_EQ(pc::page()[4001], 'x');
}

// ------------------------------------------------------------- line input
struct LineCase {
  const char* what;
  std::vector<int> keys;  // negative: an extended key with that scan code
  // One more than the number of characters accepted: 4 takes three.
  int max;
  std::string text;
  std::string echo;       // the cells from the start column on (code page 437)
  int bells;
};

TEST_F(Headless, LineInputEditing) {
  // For the case with max 3, a and b fill the line, Backspace frees one place for c, and d is
  // refused with a bell.
  const std::vector<LineCase> cases = {
      {"plain", {'a', 'b', 'c', 13}, 10, "abc", "abc ", 0},
      {"max-1 characters, then the bell", {'a', 'b', 'c', 'd', 'e', 13}, 4, "abc", "abc ", 2},
      {"Backspace corrects", {'a', 'b', 8, 'c', 13}, 10, "ac", "ac  ", 0},
      {"Backspace at the start does nothing", {8, 8, 'x', 13}, 10, "x", "x ", 0},
      {"Backspace frees room under the limit", {'a', 'b', 8, 'c', 'd', 13}, 3, "ac", "ac  ", 1},
      {"Esc starts the line again", {'a', 'b', 'c', 27, 'x', 'y', 13}, 10, "xy", "xy  ", 0},
      {"extended keys are ignored", {'a', -75, -83, 'b', 13}, 10, "ab", "ab ", 0},
      {"control keys are ignored", {'a', 1, 'b', 13}, 10, "ab", "ab ", 0},
      {"code page letters", {0xA4, 0x82, 13}, 10, "\xA4\x82", "\xA4\x82 ", 0},
      {"max 1 takes nothing", {'a', 13}, 1, "", " ", 1},
      {"empty line", {13}, 5, "", " ", 0},
  };
  for (const LineCase& c : cases) {
    hl::start(3);
    // The attribute byte of row 5, column 10, where the input will start.
    pc::page()[4 * 160 + 9 * 2 + 1] = 0x78;  // a prompt colour under the first cell
    for (int k : c.keys) {
      // The sign only marks the kind of key; its scan code is the positive value.
      if (k < 0) hl::ext(static_cast<uint8_t>(-k));
      else hl::key(static_cast<uint8_t>(k));
    }
    pc::setCursor(5, 10);
    EXPECT_EQ(pc::lineInput(c.max), c.text) << c.what;
    // Column 10 is index 9 of the row. The expected echo includes the cells behind the text, so
    // characters erased by Backspace must be gone.
    EXPECT_EQ(hl::rowBytes(5).substr(9, c.echo.size()), c.echo) << c.what;
    EXPECT_EQ(hl::bells(), c.bells) << c.what;
    EXPECT_EQ(hl::keysLeft(), 0u) << c.what;
    EXPECT_EQ(pc::cursorRow(), 5) << c.what;
    // Enter leaves the cursor where the input began, not behind the text.
    EXPECT_EQ(pc::cursorCol(), 10) << c.what;
    EXPECT_EQ(hl::rowText(5, 1, 9), std::string(9, ' ')) << c.what;
    EXPECT_EQ(hl::attrAt(5, 10), 0x78) << c.what;  // the echo keeps the cell's colour
  }
}

TEST_F(Headless, LineInputEchoWrapsAndErasesBack) {
  pc::setCursor(1, 78);
  // a, b and c fill columns 78 to 80, and d and e wrap to row 2. The three backspaces erase e, d
  // and then c, going back over the row end to column 80.
  hl::keys("abcde\b\b\b");
  EXPECT_THROW(pc::lineInput(20), hl::ScriptExhausted);  // no Enter in the script
  EXPECT_EQ(hl::rowText(1, 78, 3), "ab ");
  EXPECT_EQ(hl::rowText(2, 1, 2), "  ");
  EXPECT_EQ(pc::cursorRow(), 1);
  EXPECT_EQ(pc::cursorCol(), 80);
}

TEST_F(Headless, LineInputBreakAndReadLine) {
  hl::keys("ab\x03");
  EXPECT_THROW(pc::lineInput(10), pc::ProgramExit);

  hl::start(3);
  pc::setCursor(3, 1);
  hl::keys("hola\r");
  EXPECT_EQ(pc::consoleReadLine(), "hola");
  EXPECT_EQ(hl::rowText(3, 1, 5), "hola ");
  // Unlike lineInput, this call ends the line and leaves the cursor at the start of the next row.
  EXPECT_EQ(pc::cursorRow(), 4);
  EXPECT_EQ(pc::cursorCol(), 1);
}

TEST_F(Headless, ConsoleTranscriptKeepsOnlyWrittenTextWhileOn) {
  pc::consoleWrite("before\r\n");
  pc::keepConsoleTranscript(true);
  pc::consoleWrite("uno\r\n");
  hl::keys("typed\r");
  pc::consoleReadLine();  // neither the answer nor its line end is kept
  pc::consoleClear();     // clearing the page keeps what was written
  pc::consoleWrite("dos\r\n");
  pc::keepConsoleTranscript(false);
  pc::consoleWrite("after\r\n");
  EXPECT_EQ(pc::consoleTranscript(), "uno\r\ndos\r\n");
  // Starting again empties the transcript, while switching it off keeps what was collected.
  hl::start(3);
  EXPECT_EQ(pc::consoleTranscript(), "");
}

}  // namespace
