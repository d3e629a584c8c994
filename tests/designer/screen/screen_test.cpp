/*
 * Checks the screen, keyboard, memory, file and bit routines of designer/screen/screen.h without a
 * real display. The screen and keyboard tests start a headless PC, queue keys or call a drawing
 * routine, and then compare the bytes of its video page or its cursor state. The file tests work
 * in a temporary folder that is the current folder while they run. The memory and bit tests act on
 * plain buffers and numbers and need no setup. Many tests walk a table of cases, so a new edge
 * case is usually one more row.
 */
#include "designer/screen/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
namespace hl = pc::headless;
using namespace vistel2::screen;

const uint16_t kColour = 0xB800;
const uint16_t kMono = 0xB000;

// Byte offset of a cell, with rows and columns counted from 1. A row takes 160 bytes, 80 cells of
// a character byte and then an attribute byte, so off(2, 1) is 160 and off(25, 80) is 3998. Add 1
// to reach the attribute.
int off(int row, int col) { return (row - 1) * 160 + (col - 1) * 2; }

// Gives each test a headless PC in mode 3. Some tests call hl::start again halfway, so the one
// stop at the end may follow several starts.
class ScreenPrimitives : public ::testing::Test {
 protected:
  void SetUp() override { hl::start(3); }
  void TearDown() override { hl::stop(); }
};

// ----------------------------------------------------------------- keyboard
TEST_F(ScreenPrimitives, KeysArriveAsScanCodeAndCharacter) {
  // An extended key must give its scan code with character 0, an ordinary key scan code 0 with its
  // character.
  struct Case { bool ext; uint8_t key; bool withBreak; int16_t wantExt, wantCh; };
  const Case cases[] = {
      {true, pc::scan::PgDn, true, 81, 0},  {false, 'A', true, 0, 65},
      {true, pc::scan::F1, false, 59, 0},   {true, pc::scan::Up, false, 72, 0},
      {false, 3, false, 0, 3},  // Ctrl-C is an ordinary key without break checking
      {false, 0xA4, true, 0, 0xA4}, {false, 13, false, 0, 13},
  };
  for (const Case& c : cases) {
    if (c.ext) hl::ext(c.key); else hl::key(c.key);
    // No case expects -1, so a reader that leaves either result unset fails.
    int16_t e = -1, ch = -1;
    if (c.withBreak) readKeyPair(e, ch); else readKeyPairNoBreak(e, ch);
    EXPECT_EQ(e, c.wantExt) << int(c.key);
    EXPECT_EQ(ch, c.wantCh) << int(c.key);
  }
  // Each case must use up the key it queued, or a later case would read a stale one.
  EXPECT_EQ(hl::keysLeft(), 0u);
}

TEST_F(ScreenPrimitives, LineInputIsBlankPadded) {
  // max limits what may be typed and len is the width of the field. With max 5 and len 7, typing
  // 12345 keeps four characters and adds three blanks; the carriage return is not stored.
  struct Case { const char* typed; int16_t max, len; const char* want; };
  const Case cases[] = {
      {"DATOS.MEN\r", 18, 20, "DATOS.MEN           "},
      {"\r", 5, 7, "       "},
      {"12345\r", 5, 7, "1234   "},  // at most max-1 characters
      {"AB\bC\r", 5, 7, "AC     "},  // Backspace corrects
  };
  for (const Case& c : cases) {
    hl::start(3);
    hl::keys(c.typed);
    // The four extra bytes are a guard. The same filler inside the field shows up as a mismatch if
    // the routine fails to pad it.
    std::vector<char> buf(c.len + 4, '#');
    readLine(buf.data(), c.max, c.len);
    EXPECT_EQ(std::string(buf.data(), c.len), c.want) << c.typed;
    EXPECT_EQ(buf[c.len], '#') << "wrote past len for " << c.typed;
  }
}

// ------------------------------------------------------------------- screen
TEST_F(ScreenPrimitives, CopyToVideoAtRowAndColumn) {
  std::vector<uint8_t> img(4070);
  // The pattern differs between neighbouring bytes and between rows, so a shifted copy is noticed.
  // Byte 4000 of the image is 99, so the check for 0 below really detects a copy that runs too
  // far.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * 7 + 3);
  copyToVideo(1, 1, img.data(), 4000, kColour);
  EXPECT_EQ(0, std::memcmp(pc::page(), img.data(), 4000));
  EXPECT_EQ(pc::page()[4000], 0) << "4000 bytes must not reach the hidden part";

  copyToVideo(1, 1, img.data(), 4070, kMono);  // both segments denote page 0
  EXPECT_EQ(0, std::memcmp(pc::page(), img.data(), 4070));

  const uint8_t cell[2] = {'Z', 0x4F};
  // The last visible cell, at offset 3998. The cell before it must still hold the image.
  copyToVideo(25, 80, cell, 2, kColour);
  EXPECT_EQ(hl::charAt(25, 80), 'Z');
  EXPECT_EQ(hl::attrAt(25, 80), 0x4F);
  EXPECT_EQ(hl::charAt(25, 79), img[off(25, 79)]);

  copyToVideo(3, 3, cell, 0, kColour);  // a count of 0 writes nothing
  EXPECT_EQ(hl::charAt(3, 3), img[off(3, 3)]);

  const uint8_t text[4] = {'a', 1, 'b', 2};
  copyToVideo(2, 80, text, 4, kColour);  // runs on into the next row
  EXPECT_EQ(hl::charAt(2, 80), 'a');
  EXPECT_EQ(hl::charAt(3, 1), 'b');
  EXPECT_EQ(hl::attrAt(3, 1), 2);
}

TEST_F(ScreenPrimitives, FillCharactersOrAttributes) {
  // firstCell and lastCell are byte offsets, both inclusive; -1 means that no cell may change.
  struct Case { bool chars; int16_t row, col, n, val; int firstCell, lastCell; };
  const Case cases[] = {
      {true, 24, 5, 53, 32, off(24, 5), off(24, 57)},
      {false, 1, 79, 3, 0x1E, off(1, 79), off(2, 1)},
      {true, 25, 80, 1, 0x141, off(25, 80), off(25, 80)},  // low 8 bits: 'A'
      {true, 10, 10, 0, 'X', -1, -1},
  };
  for (const Case& c : cases) {
    hl::start(3);
    uint8_t* p = pc::page();
    // Both halves of every cell get a known value, so a routine that writes the wrong half is
    // caught as well as one that writes too many cells.
    for (int i = 0; i < 4000; ++i) p[i] = static_cast<uint8_t>(i % 2 ? 0x07 : 'q');
    if (c.chars) fillVideoChars(c.row, c.col, c.n, c.val, kColour);
    else fillVideoAttrs(c.row, c.col, c.n, c.val, kColour);
    for (int cell = 0; cell < 4000; cell += 2) {
      bool in = c.firstCell >= 0 && cell >= c.firstCell && cell <= c.lastCell;
      uint8_t wantCh = (in && c.chars) ? static_cast<uint8_t>(c.val) : 'q';
      uint8_t wantAt = (in && !c.chars) ? static_cast<uint8_t>(c.val) : 0x07;
      ASSERT_EQ(p[cell], wantCh) << "row " << c.row << " cell " << cell / 2;
      ASSERT_EQ(p[cell + 1], wantAt) << "row " << c.row << " cell " << cell / 2;
    }
  }
}

TEST_F(ScreenPrimitives, PutCharsWritesCharactersOfAnImage) {
  std::vector<uint8_t> img(4000, 0x70);
  // H takes the last cell of row 1 and the other three letters go on in row 2, columns 1 to 3. The
  // attributes between them must keep 0x70.
  putCharsInImage(1, 80, "HOLA", 4, img.data());
  EXPECT_EQ(img[off(1, 80)], 'H');
  EXPECT_EQ(img[off(2, 1)], 'O');
  EXPECT_EQ(img[off(2, 3)], 'A');
  EXPECT_EQ(img[off(2, 3) + 1], 0x70);
  EXPECT_EQ(img[off(2, 4)], 0x70);
}

TEST_F(ScreenPrimitives, CursorModeAndBell) {
  setCursorPos(23, 38);
  EXPECT_EQ(pc::cursorRow(), 23);
  EXPECT_EQ(pc::cursorCol(), 38);
  // A start line of 32 hides the cursor; the next call must bring it back with its new shape.
  setCursorLines(32, 0);
  EXPECT_FALSE(pc::cursorVisible());
  setCursorLines(6, 7);
  EXPECT_TRUE(pc::cursorVisible());
  EXPECT_EQ(pc::cursorShapeStart(), 6);
  EXPECT_EQ(pc::cursorShapeEnd(), 7);
  int16_t cols = 0;
  EXPECT_EQ(currentVideoMode(cols), 3);
  EXPECT_EQ(cols, 80);
  hl::start(7);
  EXPECT_EQ(currentVideoMode(cols), 7);

  // Dirties a visible cell and a byte beyond the 4000 visible ones. The reset has to clear both
  // and home the cursor, yet stay in mode 7 instead of falling back to 3.
  pc::page()[off(5, 5)] = 'X';
  pc::page()[4010] = 9;
  setCursorPos(5, 5);
  resetVideoMode();
  EXPECT_EQ(hl::charAt(5, 5), ' ');
  EXPECT_EQ(pc::page()[4010], 0);
  EXPECT_EQ(pc::cursorRow(), 1);
  EXPECT_EQ(pc::videoMode(), 7);

  ringBell();
  ringBell();
  EXPECT_EQ(hl::bells(), 2);
}

// ------------------------------------------------------------------- memory
TEST(MemoryRoutines, MoveBytesOverlapsBothWays) {
  std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6, 7, 8};
  // A plain forward copy would read bytes it had already overwritten and give 1 2 1 2 1 2 1 8.
  moveBytes(a.data(), a.data() + 2, 5);  // source below destination
  EXPECT_EQ(a, (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 8}));
  a = {1, 2, 3, 4, 5, 6, 7, 8};
  // Here a backward copy would be the wrong one and give 7 6 7 6 7 6 7 8.
  moveBytes(a.data() + 2, a.data(), 5);  // source above destination
  EXPECT_EQ(a, (std::vector<uint8_t>{3, 4, 5, 6, 7, 6, 7, 8}));
  // a[0] is 3 and a[1] is 4, so copying even one byte would show.
  moveBytes(a.data(), a.data() + 1, 0);
  EXPECT_EQ(a[1], 4);
}

TEST(MemoryRoutines, FillBytesAndEveryOtherByte) {
  std::vector<uint8_t> img(4002, 0xEE);
  // The low 8 bits of the value are used, so 0x120 stores 0x20.
  fillBytes(img.data(), 0x120, 3);
  EXPECT_EQ(img[0], 0x20);
  EXPECT_EQ(img[2], 0x20);
  EXPECT_EQ(img[3], 0xEE);
  // 2000 steps of two bytes from offset 1 end at 3999, and from offset 0 at 3998. The last two
  // bytes of the buffer are a guard.
  fillEveryOtherByte(img.data() + 1, 0x1E, 2000);  // every attribute
  fillEveryOtherByte(img.data(), 'x', 2000);       // every character
  for (int i = 0; i < 4000; i += 2) {
    ASSERT_EQ(img[i], 'x') << i;
    ASSERT_EQ(img[i + 1], 0x1E) << i;
  }
  EXPECT_EQ(img[4000], 0xEE);
  EXPECT_EQ(img[4001], 0xEE);
}

TEST(MemoryRoutines, FirstAndLastNonBlank) {
  // last is an ordinary column, but first is counted from the right edge: a leftmost 'x' in column
  // 5 gives 81 - 5 = 76. A blank row gives 0 for both.
  struct Case { int col1, col2; int16_t last, first; };  // columns holding 'x', 0 = none
  const Case cases[] = {{1, 0, 1, 80}, {0, 0, 0, 0}, {80, 0, 80, 1}, {5, 60, 60, 76}};
  for (const Case& c : cases) {
    std::vector<uint8_t> img(4000);
    for (int i = 0; i < 4000; i += 2) { img[i] = ' '; img[i + 1] = 'x'; }  // attributes never count
    img[off(7, 1)] = img[off(9, 80)] = 'y';  // neighbouring rows never count
    if (c.col1) img[off(8, c.col1)] = 'x';
    if (c.col2) img[off(8, c.col2)] = 'x';
    EXPECT_EQ(lastNonBlankCol(8, img.data()), c.last) << c.col1 << "," << c.col2;
    EXPECT_EQ(firstNonBlankFromRight(8, img.data()), c.first) << c.col1 << "," << c.col2;
  }
}

// -------------------------------------------------------------------- files
class FileRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time in separate folders.
    dir = fs::temp_directory_path() / ("dsfiles_" + std::to_string(::getpid()));
    fs::create_directories(dir / "SUBDIR");
    old = fs::current_path();
    fs::current_path(dir);
    std::ofstream("DATOS.MEN", std::ios::binary) << std::string(8140, 'a');
    std::ofstream("VACIO.MEN", std::ios::binary);
    std::ofstream(" LEAD", std::ios::binary) << "xy";
  }
  void TearDown() override {
    // Leave the folder before deleting it, so that the process does not stay in one that is gone.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  fs::path dir, old;
};

TEST_F(FileRoutines, ExistenceAndSizeOfBlankPaddedNames) {
  // The size is 0 for an empty file and for a missing one alike, so only findFile tells them
  // apart.
  struct Case { std::string field; bool exists; int32_t size; };
  const Case cases[] = {
      {"DATOS.MEN           ", true, 8140},
      {"DATOS.MEN", true, 8140},
      {"VACIO.MEN    ", true, 0},
      {"FALTA.MEN           ", false, 0},
      {"                    ", false, 0},
      {"SUBDIR              ", false, 0},  // a directory is not an ordinary file
      {" LEAD  ", true, 2},                  // leading blanks stay part of the name
      {"DATOS.MEN X", false, 0},             // inner blanks too
  };
  for (const Case& c : cases) {
    int16_t len = static_cast<int16_t>(c.field.size());
    // 0 means found; for a missing file the test accepts any other value.
    if (c.exists) EXPECT_EQ(findFile(c.field.data(), len), 0) << '"' << c.field << '"';
    else EXPECT_NE(findFile(c.field.data(), len), 0) << '"' << c.field << '"';
    // The size reported for a directory is left open here.
    if (c.field != "SUBDIR              ") {
      EXPECT_EQ(sizeOfFile(c.field.data(), len), c.size) << '"' << c.field << '"';
    }
  }
  // Only len characters of the field count.
  const char* longer = "DATOS.MENXYZ";
  EXPECT_EQ(findFile(longer, 9), 0);
  EXPECT_EQ(sizeOfFile(longer, 9), 8140);
}

// ---------------------------------------------------------- bits and digits
TEST(BitsAndDigits, BitTestAndSet) {
  // Bits are numbered from 1, the lowest, to 16, the sign bit.
  struct Case { int16_t n, w, want; };
  for (Case c : {Case{1, 1, 1}, Case{16, int16_t(0x8000), 1}, Case{2, 1, 0}, Case{16, 0x7FFF, 0},
                 Case{9, 0x0100, 1}, Case{8, 0x0100, 0}}) {
    EXPECT_EQ(testBit(c.n, c.w), c.want) << c.n << " of " << c.w;
  }
  int16_t w = 0;
  for (int16_t n : {int16_t(1), int16_t(5), int16_t(16)}) setBit(n, w);
  EXPECT_EQ(static_cast<uint16_t>(w), 0x8011);
  // Setting a bit that is already set must change nothing; toggling or adding would show here.
  setBit(int16_t{5}, w);
  EXPECT_EQ(static_cast<uint16_t>(w), 0x8011);
}

TEST(BitsAndDigits, HexAndSign) {
  // hex4 is the two's complement pattern and hexabs the magnitude, so -2 gives FFFE and 0002. The
  // magnitude of -32768 does not fit a positive 16-bit number and stays 8000.
  struct Case { int16_t v; const char* hex4; const char* hexabs; char sign; };
  const Case cases[] = {
      {-2, "FFFE", "0002", '-'},   {-1, "FFFF", "0001", '-'}, {int16_t(-32768), "8000", "8000", '-'},
      {0, "0000", "0000", '+'},    {0x2041, "2041", "2041", '+'}, {32767, "7FFF", "7FFF", '+'},
      {int16_t(0xB800), "B800", "4800", '-'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hexWord(c.v), c.hex4) << c.v;
    EXPECT_EQ(hexMagnitude(c.v), c.hexabs) << c.v;
    EXPECT_EQ(signChar(c.v), c.sign) << c.v;
  }
}

}  // namespace
