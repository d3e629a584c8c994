/*
 * Tests for reading ANSI, .bin and XBin art into screen images, first through the importers in
 * memory and then through the mentool program on files in a scratch directory. Art is written as
 * byte strings, passed through take(), and the resulting cells, dropped row and column counts,
 * notes or error message are compared. Round trips export an image and import it again, so there a
 * failure can come from either side. The program tests check exit status, text on standard error
 * and the bytes of the screen file, whose records hold a 4000-byte image followed by a 70-byte
 * trailer. Several tests reuse one result variable or one target file from step to step, so the
 * order of their steps matters.
 */
#include <sys/stat.h>

#include <random>

#include "platform/cp437.h"

#include "tests/tools/mentool_fixture.h"
#include "tools/mentool/ansi_export.h"
#include "tools/mentool/ansi_import.h"
#include "tools/mentool/bin.h"
#include "tools/mentool/encoding.h"
#include "tools/mentool/sauce.h"
#include "tools/mentool/xbin.h"

namespace {

using namespace mentool_test;
using mentool::attrAt;
using mentool::charAt;
using mentool::Image;
using mentool::Imported;

// An importer's result as the screen, or false and its message.
bool take(pc::Result<Imported> r, Imported& out, std::string& err) {
  // On failure only err is written and out keeps what it held, on success only out is. A test that
  // reuses both variables must therefore look at the return value first, or it may read the result
  // of an earlier call.
  if (!r) {
    err = r.error().message;
    return false;
  }
  out = std::move(r.value());
  return true;
}

// Row and column count from 1. The attribute is the text-mode byte: foreground in bits 0 to 3,
// background in bits 4 to 6, blink in bit 7, so 0x1E is yellow on blue.
struct Cell {
  int row, col;
  uint8_t ch, attr;
};

// Gives the 128 bytes of the record alone. Callers put the Ctrl-Z in front, and comments sets just
// the count in the record, so a test can announce comment lines and leave them out. The width
// argument lands in tinfo1; binary text (data type 5) has its width in fileType instead, as half
// the columns, and passes 0 here.
std::string sauceOf(uint8_t dataType, uint8_t fileType, uint16_t width, uint8_t flags, uint8_t comments = 0) {
  mentool::Sauce s;
  s.dataType = dataType;
  s.fileType = fileType;
  s.tinfo1 = width;
  s.tinfo2 = 25;
  s.flags = flags;
  s.comments = comments;
  return mentool::sauceBytes(s);
}

// Small pieces of ANSI art, one escape or control code each, and cells of
// the screen they give.
TEST(AnsiImport, EachEscapeAsAnsiSysDrawsIt) {
  // Only the listed cells are compared, so a case names those that would differ if its escape were
  // misread, often with one neighbour that must stay blank.
  struct Case {
    const char* name;
    std::string art;
    std::vector<Cell> cells;
  };
  // Exactly one full row, so that the next character shows where the wrap happens.
  const std::string xs(80, 'x');
  // ANSI and the attribute byte number colours differently, with red and blue swapped: 33 and 44
  // become 6 and 1, and bold adds 8 to the foreground, which gives 0x1E. Reverse swaps the two
  // halves, so 34;47 is 0x71 and then 0x17. The wrap comes at once after column 80, hence CR LF
  // after a full row leaves row 2 blank. Literals such as "A\x1a" "B" are split because B would
  // otherwise be read as another hex digit, and the one holding a NUL is given its length.
  const Case cases[] = {
      {"plain text", "AB", {{1, 1, 'A', 7}, {1, 2, 'B', 7}, {1, 3, ' ', 7}}},
      {"bold and colours", "\x1b[1;33;44mX", {{1, 1, 'X', 0x1E}}},
      {"blink", "\x1b[5;1;31;42mY", {{1, 1, 'Y', 0xAC}}},
      {"SGR 0", "\x1b[1;31mA\x1b[0mB", {{1, 1, 'A', 0x0C}, {1, 2, 'B', 7}}},
      {"SGR without parameters", "\x1b[31mA\x1b[mB", {{1, 2, 'B', 7}}},
      {"SGR 7 reverse", "\x1b[34;47;7mR", {{1, 1, 'R', 0x17}}},
      {"SGR 8 hidden", "\x1b[31;8mH", {{1, 1, 'H', 0x00}}},
      {"bright codes 90-97, 100-107", "\x1b[91;105mZ", {{1, 1, 'Z', 0xDC}}},
      {"22 25 39 49 undo", "\x1b[1;5;31;44m\x1b[22;25;39;49mQ", {{1, 1, 'Q', 7}}},
      {"256 colours skipped", "\x1b[38;5;196;32mG", {{1, 1, 'G', 0x02}}},
      {"cursor forward", "A\x1b[5CB", {{1, 7, 'B', 7}}},
      {"cursor forward stays in the row", "\x1b[200CXY", {{1, 80, 'X', 7}, {2, 1, 'Y', 7}}},
      {"cursor back", "ABCD\x1b[2DX", {{1, 3, 'X', 7}, {1, 4, 'D', 7}}},
      {"cursor back stays in the row", "AB\x1b[9DX", {{1, 1, 'X', 7}}},
      {"cursor down", "A\x1b[2BB", {{3, 2, 'B', 7}}},
      {"cursor up", "\x1b[5;1HA\x1b[3AB", {{5, 1, 'A', 7}, {2, 2, 'B', 7}}},
      {"cursor up stays on the screen", "\x1b[9AX", {{1, 1, 'X', 7}}},
      {"position H and f", "\x1b[10;20HP\x1b[3fQ", {{10, 20, 'P', 7}, {3, 1, 'Q', 7}}},
      {"position home", "\x1b[5;5HA\x1b[HB", {{1, 1, 'B', 7}}},
      {"position past column 80", "\x1b[2;99HX", {{2, 80, 'X', 7}}},
      {"save and restore", "\x1b[3;3H\x1b[sA\x1b[10;10HB\x1b[uC", {{3, 3, 'C', 7}, {10, 10, 'B', 7}}},
      {"erase display", "\x1b[44mXYZ\x1b[2JA", {{1, 1, 'A', 0x17}, {1, 2, ' ', 0x17}, {25, 80, ' ', 0x17}}},
      {"erase to the end of the line", "ABCDEF\x1b[3D\x1b[41m\x1b[K",
       {{1, 3, 'C', 7}, {1, 4, ' ', 0x47}, {1, 80, ' ', 0x47}, {2, 1, ' ', 7}}},
      {"erase to the start of the line", "ABCDEF\x1b[3D\x1b[1K", {{1, 4, ' ', 7}, {1, 5, 'E', 7}}},
      {"tab", "\x1b[44mA\tB", {{1, 1, 'A', 0x17}, {1, 5, ' ', 0x17}, {1, 9, 'B', 0x17}}},
      {"CR LF", "AB\r\nC", {{2, 1, 'C', 7}}},
      {"LF alone", "AB\nC", {{2, 3, 'C', 7}}},
      {"backspace", "AB\bC", {{1, 2, 'C', 7}}},
      {"wrap after column 80", xs + "y", {{1, 80, 'x', 7}, {2, 1, 'y', 7}}},
      {"a full row and CR LF leave a blank row", xs + "\r\ny", {{2, 1, ' ', 7}, {3, 1, 'y', 7}}},
      {"NUL and bell not shown", std::string("A\0\aB", 4), {{1, 2, 'B', 7}}},
      {"Ctrl-Z ends the art", "A\x1a" "B", {{1, 2, ' ', 7}}},
      {"Esc without [", "A\x1b" "B", {{1, 2, 'B', 7}}},
      {"other control codes are glyphs", "\x01\x1f\x7f", {{1, 1, 1, 7}, {1, 2, 31, 7}, {1, 3, 127, 7}}},
      {"modes of other terminals", "\x1b[?7hA", {{1, 1, 'A', 7}}},
      {"a minus is an intermediate byte, not a sign", "A\x1b[-5CB", {{1, 2, 'B', 7}, {1, 7, ' ', 7}}},
      {"an intermediate byte before the final", "\x1b[5 CX\x1b[3;1 HY", {{1, 1, 'X', 7}, {1, 2, 'Y', 7}}},
      {"a sequence with an intermediate byte sets no colour", "\x1b[1;31!mZ", {{1, 1, 'Z', 7}}},
      {"a SAUCE record", "A\x1a" + sauceOf(1, 1, 80, 0), {{1, 1, 'A', 7}, {1, 2, ' ', 7}}},
  };
  // A fresh result for each case keeps cells and counts from leaking into the next. The trace puts
  // the case's name in a failure, which otherwise shows just row and column.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported im;
    std::string err;
    ASSERT_TRUE(take(mentool::ansiImport(c.art), im, err)) << err;
    for (const Cell& cell : c.cells) {
      EXPECT_EQ(charAt(im.image, cell.row, cell.col), cell.ch) << cell.row << "," << cell.col;
      EXPECT_EQ(attrAt(im.image, cell.row, cell.col), cell.attr) << cell.row << "," << cell.col;
    }
    // Cursor moves beyond an edge are clamped to it and not counted as lost art, so both counts
    // stay 0 even for the cases that push past column 80 or above row 1.
    EXPECT_EQ(im.droppedRows, 0);
    EXPECT_EQ(im.droppedCols, 0);
  }
}

TEST(AnsiImport, WhatDoesNotFitIsCountedAndTheSauceWidthWraps) {
  Imported im;
  std::string err;
  ASSERT_TRUE(take(mentool::ansiImport("\x1b[30;1HX\x1b[27;1HY"), im, err)) << err;
  // The count runs to the lowest row drawn, 30 - 25 = 5, and does not depend on how many of those
  // rows hold something: here just rows 27 and 30 do.
  EXPECT_EQ(im.droppedRows, 5);
  EXPECT_EQ(charAt(im.image, 25, 1), ' ');

  // 160 columns: the 81st character stays on row 1, the 161st wraps.
  const std::string wide = std::string(100, 'a') + "b" + std::string(59, 'c') + "d\x1a";
  // The string is 100 + 1 + 59 = 160 characters before the d, so d is the 161st and lands on row
  // 2, column 1. With a wrap at 80 columns, row 2 would begin with an a.
  ASSERT_TRUE(take(mentool::ansiImport(wide + sauceOf(1, 1, 160, 0)), im, err)) << err;
  EXPECT_EQ(charAt(im.image, 1, 80), 'a');
  EXPECT_EQ(charAt(im.image, 2, 1), 'd');
  // The art is 160 columns wide and the screen 80, so half of each row is lost. The 5 rows dropped
  // by the previous import must be gone from the result as well.
  EXPECT_EQ(im.droppedCols, 80);
  EXPECT_EQ(im.droppedRows, 0);
  EXPECT_TRUE(im.notes.empty());

  // iCE colour: the bright background keeps bit 7, with a note.
  ASSERT_TRUE(take(mentool::ansiImport("\x1b[5;41mI\x1a" + sauceOf(1, 1, 80, 0x03)), im, err)) << err;
  // Blink gives 0x80, red background 0x40 and the default foreground 7, together 0xC7. The iCE bit
  // in the record's flags adds the note and leaves the attribute alone.
  EXPECT_EQ(attrAt(im.image, 1, 1), 0xC7);
  ASSERT_EQ(im.notes.size(), 1u);
  EXPECT_NE(im.notes[0].find("iCE colour"), std::string::npos);

  // Comments before the record.
  const std::string comments = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
  // The record announces 2 comments, which matches the two 64-byte lines after COMNT. The blank
  // second cell shows that neither the comment block nor the record was drawn as art.
  ASSERT_TRUE(take(mentool::ansiImport("K\x1a" + comments + sauceOf(1, 1, 80, 0, 2)), im, err)) << err;
  EXPECT_EQ(charAt(im.image, 1, 1), 'K');
  EXPECT_EQ(charAt(im.image, 1, 2), ' ');
}

// A sequence with a byte such as '-' or a space before its final letter is consumed whole and has
// no effect on the screen. All of them share one note that gives their number and where the first
// one starts.
TEST(AnsiImport, MalformedSequencesAreSkippedWithANote) {
  Imported im;
  std::string err;
  ASSERT_TRUE(take(mentool::ansiImport("AB\x1b[-5CC\x1b[2 q"), im, err)) << err;
  // A and B fill columns 1 and 2. The sequence ends with its own C, so the second C is text and
  // goes to column 3; if the move by 5 had been obeyed, it would stand further right.
  EXPECT_EQ(charAt(im.image, 1, 3), 'C');
  ASSERT_EQ(im.notes.size(), 1u);
  // Byte positions in messages count from 0: A is 0, B is 1 and the first escape is 2.
  EXPECT_EQ(im.notes[0], "2 escape sequences with intermediate bytes (the first at byte 2) ignored as malformed");
}

// Art written in UTF-8 and in code page 437, read with each --encoding.
TEST(AnsiImport, EncodingsOfTheText) {
  using mentool::Encoding;
  struct Case {
    const char* name;
    std::string art;
    Encoding encoding;
    std::string row1;  // code page 437 bytes from column 1
    std::string note;  // one of the notes; empty: none
  };
  const Case cases[] = {
      {"blocks in UTF-8, auto", "\u2588\u2580\u2584\u2591\u2592\u2593", Encoding::Auto, "\xDB\xDF\xDC\xB0\xB1\xB2",
       "read as UTF-8 (--encoding auto"},
      {"frames and letters, utf8", "\u2554\u2550\u2557 a\u00F1o \u00E9", Encoding::Utf8, "\xC9\xCD\xBB a\xA4o \x82", ""},
      {"glyphs of control codes stay glyphs", "\u263A\u266A\u25D9\u2190\u2302.", Encoding::Utf8,
       std::string("\x01\x0D\x0A\x1B\x7F."), ""},
      {"look-alikes", "\u03B2\u03BC\u2126\u2211", Encoding::Utf8, "\xE1\xE6\xEA\xE4", ""},
      {"escapes between UTF-8 characters", "\x1b[1;33m\u2588\x1b[0m\u2580", Encoding::Auto, "\xDB\xDF", ""},
      {"UTF-8 read as code page 437", "\u2588\u2580", Encoding::Cp437, "\xE2\x96\x88\xE2\x96\x80", ""},
      {"code page 437 art, auto", "\xDB\xDF\xB0 \xC9\xCD", Encoding::Auto, "\xDB\xDF\xB0 \xC9\xCD",
       "read as code page 437 (--encoding auto)"},
      {"plain ASCII, auto", "hola", Encoding::Auto, "hola", "read as code page 437 (--encoding auto)"},
      {"UTF-8 up to Ctrl-Z, other bytes after it, auto", "\u2588\u2580\x1a\xFF\xFE", Encoding::Auto, "\xDB\xDF",
       "read as UTF-8"},
      {"UTF-8 mostly outside code page 437, auto", "\u65E5\u672C\u8A9E", Encoding::Auto,
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "read as code page 437"},
      {"a character without a glyph", "A\u2603B\U0001F600C", Encoding::Utf8, "A?B?C",
       "2 characters have no code page 437 glyph (the first U+2603 at byte 1): drawn as ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported im;
    std::string err;
    ASSERT_TRUE(take(mentool::ansiImport(c.art, c.encoding), im, err)) << err;
    std::string row;
    // Built from the cells themselves, because the expected row may hold control codes such as
    // 0x0D or 0x1B, which are ordinary glyphs on the screen.
    for (int col = 1; col <= static_cast<int>(c.row1.size()); ++col) row += static_cast<char>(charAt(im.image, 1, col));
    EXPECT_EQ(row, c.row1);
    // The cell after the expected text must be blank. This catches a multibyte character that took
    // more than one cell.
    EXPECT_EQ(charAt(im.image, 1, static_cast<int>(c.row1.size()) + 1), ' ');
    if (c.note.empty()) {
      // With a named encoding, no note may appear; with auto this branch asserts nothing, since
      // auto reports its choice. Reading notes[0] in the message is fine, as it is evaluated on
      // failure only, and then the list has an entry.
      EXPECT_TRUE(c.encoding == Encoding::Auto || im.notes.empty()) << im.notes[0];
    } else {
      bool seen = false;
      for (const auto& n : im.notes) seen = seen || n.find(c.note) != std::string::npos;
      EXPECT_TRUE(seen) << (im.notes.empty() ? std::string("no notes") : im.notes[0]);
    }
  }
  // Not UTF-8 where UTF-8 is asked for.
  Imported im;
  std::string err;
  // "ok " takes bytes 0 to 2, so the first byte that is not UTF-8 is number 3. The request for
  // UTF-8 is binding: there is no fallback to code page 437 as with auto.
  EXPECT_FALSE(take(mentool::ansiImport("ok \xDB\xDF", Encoding::Utf8), im, err));
  EXPECT_EQ(err, "byte 3 is not part of a UTF-8 character (try --encoding cp437)");
}

// Every code of code page 437 written as its glyph in UTF-8 (the blank of
// code 0 as the symbol for null) comes back as that code, with auto too.
TEST(AnsiImport, EveryGlyphInUtf8GivesItsCode) {
  for (mentool::Encoding e : {mentool::Encoding::Utf8, mentool::Encoding::Auto}) {
    std::string art;
    for (int c = 0; c < 256; ++c) {
      // Starts a new row after 64 glyphs, which spreads the 256 codes over rows 1 to 4. Code 0 is
      // left out of the test, or the art would begin with an empty row.
      if (c > 0 && c % 64 == 0) art += "\r\n";
      const char32_t u = c == 0 ? U'\u2400' : pc::cp437Glyph(static_cast<uint8_t>(c));
      pc::appendUtf8(art, u);
    }
    Imported im;
    std::string err;
    ASSERT_TRUE(take(mentool::ansiImport(art, e), im, err)) << err;
    // The same division as above finds the cell: code 200 is 3 * 64 + 8 and stands at row 4,
    // column 9. Codes 10, 13, 26 and 27 must arrive here as glyphs; if one acted as a control, the
    // cells after it would shift or vanish.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(charAt(im.image, 1 + c / 64, 1 + c % 64), c) << "code " << c;
  }
}

TEST(AnsiImport, MalformedArtIsRefused) {
  struct Case {
    const char* name;
    std::string art;
    const char* message;
  };
  const std::string sauce = sauceOf(1, 1, 80, 0);
  // The messages are parts of the full text and are searched for. In the second case the escape
  // takes bytes 0 to 4, so the carriage return that breaks it is byte 13 at position 5. The last
  // record announces 3 comments with none in front of it.
  const Case cases[] = {
      {"escape at the end", "AB\x1b[31", "the escape sequence at byte 2 never ends (the art ends inside it)"},
      {"escape with a line end", "\x1b[1;3\r\nAB", "the escape sequence at byte 0 never ends (byte 13 at 5"},
      {"escape cut by Ctrl-Z", "\x1b[1;3\x1a", "never ends"},
      {"SAUCE cut short", "A\x1a" + sauce.substr(0, 100), "the SAUCE record at byte 2 is cut short (100 of 128 bytes)"},
      {"comments missing", "A\x1a" + sauceOf(1, 1, 80, 0, 3), "announces 3 comment lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported im;
    std::string err;
    EXPECT_FALSE(take(mentool::ansiImport(c.art), im, err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// A varied but repeatable image: the formula writes all 4000 bytes, characters and attributes
// alike. Row 7 then gets 50 equal cells in columns 10 to 59, so that the compressed XBin tests
// have long runs as well as data that hardly compresses.
Image patterned() {
  Image im;
  for (size_t i = 0; i < im.size(); ++i) im[i] = static_cast<uint8_t>((i * 37 + i / 160) % 256);
  for (int c = 10; c < 60; ++c) charAt(im, 7, c) = 'r', attrAt(im, 7, c) = 0x1E;  // runs to compress
  return im;
}

TEST(BinImport, WidthsSauceAndLengths) {
  const Image im = patterned();
  Imported out;
  std::string err;
  ASSERT_TRUE(take(mentool::binImport(mentool::binExport(im)), out, err)) << err;
  EXPECT_EQ(bytesOf(out.image), bytesOf(im));

  // 100 columns by SAUCE (binary text: the file type is half the width),
  // 30 rows; the end-of-file byte and the record are stripped.
  std::string wide;
  // The letter tells the row (B is row 2, Y is row 25) and the attribute tells whether a column is
  // inside the screen. If the width were misread, rows would slip and 0x4F or a wrong letter would
  // show up in the cells checked below.
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 100; ++c) wide += static_cast<char>('A' + r % 26), wide += static_cast<char>(c < 80 ? 0x1F : 0x4F);
  // File type 50 means 100 columns, which leaves 100 - 80 = 20 columns and 30 - 25 = 5 rows that
  // do not fit.
  ASSERT_TRUE(take(mentool::binImport(wide + "\x1a" + sauceOf(5, 50, 0, 0)), out, err)) << err;
  EXPECT_EQ(charAt(out.image, 2, 80), 'B');
  EXPECT_EQ(attrAt(out.image, 2, 80), 0x1F);
  EXPECT_EQ(charAt(out.image, 25, 1), 'Y');
  EXPECT_EQ(out.droppedCols, 20);
  EXPECT_EQ(out.droppedRows, 5);

  // A short file fills the first cells.
  ASSERT_TRUE(take(mentool::binImport("Q\x2e"), out, err)) << err;
  EXPECT_EQ(charAt(out.image, 1, 1), 'Q');
  EXPECT_EQ(attrAt(out.image, 1, 1), 0x2e);
  // Cells that the file does not reach are left as the blank screen has them, with attribute 7.
  EXPECT_EQ(attrAt(out.image, 1, 2), 7);

  EXPECT_FALSE(take(mentool::binImport(std::string(3999, 'a')), out, err));
  EXPECT_NE(err.find("3999 bytes of character/attribute pairs is an odd length"), std::string::npos) << err;
  // The length is checked without the SAUCE record.
  EXPECT_FALSE(take(mentool::binImport(std::string(4001, 'a') + sauceOf(5, 40, 0, 0)), out, err));
  // Record included, the file has 4001 + 128 = 4129 bytes, which is odd too. The number in the
  // message is what proves that the record was taken off first.
  EXPECT_NE(err.find("4001 bytes"), std::string::npos) << err;
}

TEST(XbinImport, PlainCompressedPaletteAndFont) {
  const Image im = patterned();
  for (bool compress : {false, true}) {
    Imported out;
    std::string err;
    // Both forms must give the same image. The picture has the size of the screen and no palette
    // or font, so there is nothing to put in a note.
    ASSERT_TRUE(take(mentool::xbinImport(mentool::xbinExport(im, {compress, false})), out, err)) << err;
    EXPECT_EQ(bytesOf(out.image), bytesOf(im)) << compress;
    EXPECT_TRUE(out.notes.empty());
  }
  // A run that goes on across rows (allowed by the format), and a palette
  // and a font that are skipped with notes.
  std::string x = std::string("XBIN\x1a\x02\x00\x02\x00\x08", 10) + '\x07';
  // The header above declares 2 x 2 cells, a font height of 8 and flags 7: palette, font and
  // compression. So 16 colours of 3 bytes and 256 glyphs of 8 bytes come before the cells and have
  // to be stepped over exactly, or the runs are read from the wrong place.
  x += std::string(48, '\x3f') + std::string(8 * 256, '\x55');
  // The top two bits of a run byte give its kind and the low six its length less one. 0xC2 repeats
  // one character and attribute 3 times, which fills row 1 and the first cell of row 2; 0x00 is a
  // single plain cell.
  x += std::string("\xC2\x41\x1E" "\x00\x42\x1F", 6);  // three cells A on yellow-blue, then one B
  x += "\x1a" + sauceOf(6, 0, 2, 0);
  Imported out;
  std::string err;
  ASSERT_TRUE(take(mentool::xbinImport(x), out, err)) << err;
  EXPECT_EQ(charAt(out.image, 1, 2), 'A');
  EXPECT_EQ(charAt(out.image, 2, 1), 'A');
  EXPECT_EQ(attrAt(out.image, 2, 1), 0x1E);
  EXPECT_EQ(charAt(out.image, 2, 2), 'B');
  // Outside the 2 x 2 picture the screen stays blank.
  EXPECT_EQ(charAt(out.image, 1, 3), ' ');
  ASSERT_EQ(out.notes.size(), 2u);
  // The notes come in the order of the blocks in the file, the palette before the font.
  EXPECT_NE(out.notes[0].find("palette is not carried over"), std::string::npos);
  EXPECT_NE(out.notes[1].find("font is not carried over"), std::string::npos);
}

TEST(XbinImport, BrokenFilesAreRefused) {
  const std::string good = mentool::xbinExport(patterned(), {true, false});
  const std::string plain = mentool::xbinExport(patterned(), {false, false});
  // Gives a changed copy, since s is taken by value, so good can be reused and calls can be
  // nested. The positions used below are 4 for Ctrl-Z, 5 and 7 for the low bytes of width and
  // height, 9 for the font height and 10 for the flags.
  auto with = [](std::string s, size_t at, char c) { return s[at] = c, s; };
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  // Each file is spoiled in one place and must be refused for that reason. Flags 0x24 are 36, an
  // unknown bit beside the compression bit. The plain file cut at 3000 bytes has 2989 left after
  // its 11-byte header, which is 1494 whole cells and one odd byte.
  const Case cases[] = {
      {"wrong signature", "XBIM" + good.substr(4), "not an XBin file"},
      {"no Ctrl-Z", with(good, 4, 'x'), "not an XBin file"},
      {"header cut short", good.substr(0, 9), "not an XBin file"},
      {"width 0", with(good, 5, 0), "a picture of 0 x 25 cells"},
      {"height 0", with(good, 7, 0), "a picture of 80 x 0 cells"},
      {"font height 0", with(with(good, 10, 0x02), 9, 0), "font height of 0"},
      {"unknown flags", with(good, 10, '\x24'), "flags 36"},
      {"font cut short", with(good, 10, '\x06'), "ends inside its palette or font"},
      {"plain data cut short", plain.substr(0, 3000), "ends after 1494 of 2000 cells"},
      {"compressed data cut short", good.substr(0, good.size() - 10), "compressed XBin data ends"},
      {"SAUCE cut short", good + "\x1aSAUCE00" + std::string(30, ' '), "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported out;
    std::string err;
    EXPECT_FALSE(take(mentool::xbinImport(c.file), out, err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// A screen whose last cells spell a SAUCE record, whole or cut short, is
// exported so that it reads back as it was.
TEST(RoundTrip, ScreensThatEndLikeASauceRecord) {
  // Three ways to look like a record: whole has a complete one in its last 128 bytes, cut has just
  // the start of one 40 bytes before the end, and plainRun spells that start in the characters of
  // neighbouring cells.
  Image whole = patterned(), cut = patterned(), plainRun = mentool::blankImage();
  const std::string record = sauceOf(5, 8, 0, 0);
  std::copy(record.begin(), record.end(), whole.end() - 128);  // bytes 3872.. as a record of 16 columns
  const std::string tail = "\x1aSAUCE00";
  std::copy(tail.begin(), tail.end(), cut.end() - 40);
  // One attribute over columns 61 to 69 makes a run that a compressed XBin can store as the
  // attribute once and then the characters side by side. The text is then contiguous in that file,
  // while in a .bin the 0x1E bytes stand between the letters.
  for (int c = 1; c <= 9; ++c) attrAt(plainRun, 25, 60 + c) = 0x1E;
  for (int c = 0; c < 8; ++c) charAt(plainRun, 25, 61 + c) = static_cast<uint8_t>(tail[c]);
  for (const Image* im : {&whole, &cut, &plainRun}) {
    Imported out;
    std::string err;
    const std::string bin = mentool::binExport(*im);
    ASSERT_TRUE(take(mentool::binImport(bin), out, err)) << err;
    EXPECT_EQ(bytesOf(out.image), bytesOf(*im));
    for (bool compress : {false, true}) {
      ASSERT_TRUE(take(mentool::xbinImport(mentool::xbinExport(*im, {compress, false})), out, err)) << err;
      EXPECT_EQ(bytesOf(out.image), bytesOf(*im)) << compress;
    }
  }
  // Other screens are exported as they were.
  EXPECT_EQ(mentool::binExport(patterned()).size(), 4000u);
}

// Damaged files (bytes changed, cut, repeated) are read or refused with a
// reason, never more.
TEST(Readers, DamagedFilesAreReadOrRefused) {
  const Image im = patterned();
  // The order is tied to i % 3 in the loop: 0 is ANSI, 1 is XBin, 2 is .bin. A seed that is moved
  // has to be moved in the choice of importer too.
  const std::string seeds[] = {
      mentool::ansiExport(im, {"t", "20260101", true}).bytes,
      mentool::xbinExport(im, {true, false}) + "\x1a" + sauceOf(6, 0, 80, 0),
      mentool::binExport(im) + "\x1a" + sauceOf(5, 40, 0, 0),
  };
  // The seed is fixed and the generator's sequence is set by the standard, so a failing i can be
  // reproduced.
  std::mt19937 rng(17);
  for (int i = 0; i < 3000; ++i) {
    std::string f = seeds[i % 3];
    const int edits = 1 + static_cast<int>(rng() % 8);
    // A cut at position 0 leaves an empty string, and rng() % f.size() would then divide by zero;
    // the loop stops there, and the empty file is still given to the importer.
    for (int e = 0; e < edits && !f.empty(); ++e) {
      const size_t at = rng() % f.size();
      // The four edits are a random byte, a cut, a repeat of up to 299 bytes in place, and a byte
      // that matters to the ANSI and SAUCE readers. The last literal has 21 characters, so index
      // 21 picks its closing NUL.
      switch (rng() % 4) {
        case 0: f[at] = static_cast<char>(rng()); break;
        case 1: f.resize(at); break;
        case 2: f.insert(at, f.substr(at, rng() % 300)); break;
        default: f[at] = "\x1b[;0123456789HJKmsu\x1a\xff"[rng() % 22]; break;
      }
    }
    Imported out;
    std::string err;
    const bool ok = i % 3 == 0 ? take(mentool::ansiImport(f), out, err)
                    : i % 3 == 1 ? take(mentool::xbinImport(f), out, err)
                                 : take(mentool::binImport(f), out, err);
    // Either outcome is accepted, but a refusal has to give its reason. A crash or a hang is what
    // this loop is there to expose.
    if (!ok) {
      EXPECT_FALSE(err.empty()) << i;
    }
    EXPECT_GE(out.droppedRows, 0);
    EXPECT_GE(out.droppedCols, 0);
  }
}

// Every record of both delivered screen files goes out and comes back: the
// whole image through .bin and .xb, every cell but the control codes
// through .ans.
TEST(RoundTrip, EveryRecordOfTheDeliveredScreenFiles) {
  for (const char* name : {VISTEL2_MEN, PERCOLA_MEN}) {
    const std::string file = deliveredFile(name);
    // Records count from 1, as on the command line and in imageOf().
    for (size_t n = 1; n <= file.size() / sf::kRecordSize; ++n) {
      SCOPED_TRACE(std::string(name) + " record " + std::to_string(n));
      const Image im = imageOf(file, n);
      Imported out;
      std::string err;
      ASSERT_TRUE(take(mentool::binImport(mentool::binExport(im)), out, err)) << err;
      EXPECT_EQ(bytesOf(out.image), bytesOf(im));
      for (bool compress : {false, true}) {
        ASSERT_TRUE(take(mentool::xbinImport(mentool::xbinExport(im, {compress, false})), out, err)) << err;
        EXPECT_EQ(bytesOf(out.image), bytesOf(im));
      }
      Image want = im;
      int controls = 0;
      // A step of 2 visits the characters and skips the attributes, so a replaced control code
      // keeps its colour. The count must equal what the exporter reports as replaced.
      for (size_t i = 0; i < want.size(); i += 2)
        if (mentool::isAnsiControl(want[i])) want[i] = ' ', ++controls;
      const mentool::AnsiExport a = mentool::ansiExport(im, {"", "20260101", false});
      EXPECT_EQ(a.replaced, controls);
      ASSERT_TRUE(take(mentool::ansiImport(a.bytes), out, err)) << err;
      EXPECT_EQ(bytesOf(out.image), bytesOf(want));
      EXPECT_EQ(out.droppedRows, 0);
    }
  }
}

class ImportProgram : public ToolDir {};

TEST_F(ImportProgram, RoundTripsThroughTheProgram) {
  for (const char* name : {VISTEL2_MEN, PERCOLA_MEN}) {
    const std::string file = deliveredFile(name);
    const size_t count = file.size() / sf::kRecordSize;
    for (const char* ext : {"bin", "xb", "ans"}) {
      SCOPED_TRACE(std::string(name) + " " + ext);
      // Imports without a record number append, so a file left by the previous format would shift
      // the numbers and make the size check fail.
      fs::remove(dir / "BACK.MEN");
      ToolResult r = mentool({"export", name, "--all", at(ext), "--format", ext});
      ASSERT_EQ(r.status, 0) << r.err;
      for (size_t n = 1; n <= count; ++n) {
        // Exported names are padded to two digits once there are ten records or more: record 3 of
        // 12 is 03, record 3 of 5 is 3.
        const std::string num = (count >= 10 && n < 10 ? "0" : "") + std::to_string(n);
        r = mentool({"import", (dir / ext / (num + "." + ext)).string(), at("BACK.MEN")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("is record " + std::to_string(n) + " of " + at("BACK.MEN") + " (added)"), std::string::npos) << r.err;
      }
      const std::string back = slurp(at("BACK.MEN"));
      // Must hold before the records are cut out below, as the offsets run up to the size of the
      // original.
      ASSERT_EQ(back.size(), file.size());
      for (size_t n = 1; n <= count; ++n) {
        Image want = imageOf(file, n);
        // Compares text: ext is a char pointer, and == on it alone would compare addresses.
        if (std::string(ext) == "ans")
          for (size_t i = 0; i < want.size(); i += 2)
            if (mentool::isAnsiControl(want[i])) want[i] = ' ';
        EXPECT_EQ(bytesOf(imageOf(back, n)), bytesOf(want)) << "record " << n;
        // The trailer is the last 70 bytes of a record, for record 1 bytes 4000 to 4069. An added
        // record gets zeros there, since art formats carry the image and not the trailer of the
        // screen it came from.
        EXPECT_EQ(back.substr(n * sf::kRecordSize - sf::kTrailerSize, sf::kTrailerSize), std::string(70, '\0'));
      }
    }
  }
}

TEST_F(ImportProgram, ReplacesKeepingTheTrailerOrAppends) {
  const std::string percola = deliveredFile(PERCOLA_MEN);
  spit(at("P.MEN"), percola);
  spit(at("a.ans"), "\x1b[1;33;44mHOLA");
  ToolResult r = mentool({"import", at("a.ans"), at("P.MEN"), "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string now = slurp(at("P.MEN"));
  ASSERT_EQ(now.size(), percola.size());
  // The import replaces the whole image: apart from HOLA all cells must be blank, with nothing
  // left of the old screen.
  Image want = mentool::blankImage();
  for (int c = 0; c < 4; ++c) charAt(want, 1, c + 1) = static_cast<uint8_t>("HOLA"[c]), attrAt(want, 1, c + 1) = 0x1E;
  EXPECT_EQ(bytesOf(imageOf(now, 3)), bytesOf(want));
  // Record 3 starts at 2 * 4070 and its trailer 4000 bytes later. The two checks after this one
  // cover the records before and behind it.
  EXPECT_EQ(now.substr(2 * sf::kRecordSize + sf::kImageSize, sf::kTrailerSize),
            percola.substr(2 * sf::kRecordSize + sf::kImageSize, sf::kTrailerSize));  // a form's fields
  EXPECT_EQ(now.substr(0, 2 * sf::kRecordSize), percola.substr(0, 2 * sf::kRecordSize));
  EXPECT_EQ(now.substr(3 * sf::kRecordSize), percola.substr(3 * sf::kRecordSize));

  // Past the end: the next record, not a gap.
  r = mentool({"import", at("a.ans"), at("P.MEN"), "99"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The file has five records, so asking for 99 adds number 6 and the message tells the number
  // really used.
  EXPECT_NE(r.err.find("is record 6 of"), std::string::npos) << r.err;
  now = slurp(at("P.MEN"));
  ASSERT_EQ(now.size(), 6u * sf::kRecordSize);
  EXPECT_EQ(bytesOf(imageOf(now, 6)), bytesOf(want));
  EXPECT_EQ(now.substr(5 * sf::kRecordSize + sf::kImageSize), std::string(70, '\0'));
  // A number too long for any file is past the end too.
  r = mentool({"import", at("a.ans"), at("P.MEN"), "123456789012345678901234567890"});
  // Thirty digits do not fit in 64 bits. The number has to count as past the end and must not wrap
  // round to a small one, which would overwrite an existing record.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("is record 7 of"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(at("P.MEN")).size(), 7u * sf::kRecordSize);

  // A new file; the art read from standard input; rows cut with a message.
  spit(at("tall.ans"), std::string(30 * 80, 'T'));
  // The last argument is the file fed to standard input. "-" has no extension to tell the format
  // from, so --format is needed here.
  r = mentool({"import", "-", at("NEW.MEN"), "--format", "ans"}, "", at("tall.ans"));
  ASSERT_EQ(r.status, 0) << r.err;
  // 30 * 80 characters fill 30 rows exactly. The cursor has then wrapped to row 31, but that row
  // is empty and not counted.
  EXPECT_NE(r.err.find("5 rows below the 25th did not fit the screen and were dropped"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(at("NEW.MEN")).size(), 4070u);

  // An XBin with its own palette: imported, with a note.
  std::string x = std::string("XBIN\x1a\x01\x00\x01\x00\x10\x01", 11) + std::string(48, '\x10') + "Z\x1e";
  // The picture is a single cell with flag 1, a palette of 48 bytes and no font; Z must be found
  // behind the palette.
  spit(at("p.xb"), x);
  r = mentool({"import", at("p.xb"), at("NEW.MEN"), "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("palette is not carried over"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(at("NEW.MEN"))[0], 'Z');
}

// iCE colour in each format that can say so: the same notice.
TEST_F(ImportProgram, IceColourNoticeForEachFormat) {
  Image im = mentool::blankImage();
  // 0xC7 has the top bit set, which is a bright background under iCE colour and blinking
  // otherwise. Three such cells give the 3 in the notice.
  for (int c = 1; c <= 3; ++c) charAt(im, 2, c) = 'I', attrAt(im, 2, c) = 0xC7;
  spit(at("ICE.MEN"), screenFileOf({im}));
  ASSERT_EQ(mentool({"export", at("ICE.MEN"), "1", at("i.ans"), "--ice"}).status, 0);
  ASSERT_EQ(mentool({"export", at("ICE.MEN"), "1", at("i.xb"), "--ice"}).status, 0);
  ASSERT_EQ(mentool({"export", at("ICE.MEN"), "1", at("c.xb"), "--ice", "--uncompressed"}).status, 0);
  // Put together by hand, with bit 0 of the record's flags marking iCE colour, as a .bin has no
  // header of its own to say it.
  spit(at("i.bin"), bytesOf(im) + "\x1a" + sauceOf(5, 40, 0, 0x01));
  ASSERT_EQ(mentool({"export", at("ICE.MEN"), "1", at("plain.xb")}).status, 0);
  const std::string notice =
      "the art uses iCE colour: its 3 cells with a bright background keep the blink bit, which the programs show as blinking";
  struct Case {
    const char* art;
    bool ice;
  };
  // plain.xb holds the same cells but was exported without --ice, so it must bring no notice: the
  // notice follows the file's flag, not the bright cells.
  for (const Case& c : {Case{"i.ans", true}, Case{"i.xb", true}, Case{"c.xb", true}, Case{"i.bin", true},
                        Case{"plain.xb", false}}) {
    SCOPED_TRACE(c.art);
    // Without this the import would append, and record 1 checked below would still be that of the
    // first file.
    fs::remove(dir / "BACK.MEN");
    ToolResult r = mentool({"import", at(c.art), at("BACK.MEN")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(at(c.art) + ": " + notice) != std::string::npos, c.ice) << r.err;
    // The attributes come back unchanged with or without the notice.
    EXPECT_EQ(bytesOf(imageOf(slurp(at("BACK.MEN")), 1)), bytesOf(im));
  }
}

// --encoding on the command line: UTF-8 art found and converted, the choice
// said; the encoding named; refused for formats without text.
TEST_F(ImportProgram, EncodingOfAnsiArt) {
  // The colour sequence takes bytes 0 to 6, the two blocks 7 to 12 and the space 13, so the
  // character without a glyph starts at byte 14. Bold cyan is attribute 0x0B.
  spit(at("u.ans"), "\x1b[1;36m\u2588\u2580 \u2603");
  ToolResult r = mentool({"import", at("u.ans"), at("U.MEN")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(at("u.ans") + ": read as UTF-8"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(at("u.ans") + ": 1 character has no code page 437 glyph (the first U+2603 at byte 14)"),
            std::string::npos) << r.err;
  EXPECT_EQ(slurp(at("U.MEN")).substr(0, 8), std::string("\xDB\x0B\xDF\x0B \x0B?\x0B", 8));
  // The same file over record 1, now a cell per byte: the three bytes of the full block become E2,
  // 96 and 88. A named encoding leaves no choice to report, hence no "read as".
  r = mentool({"import", at("u.ans"), at("U.MEN"), "1", "--encoding", "cp437"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("read as"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(at("U.MEN")).substr(0, 6), std::string("\xE2\x0B\x96\x0B\x88\x0B", 6));
  r = mentool({"import", at("u.ans"), at("U.MEN"), "1", "--encoding", "utf8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(at("U.MEN")).substr(0, 2), "\xDB\x0B");

  // Taken after the last good import, to show that the refused ones below change nothing.
  const std::string before = slurp(at("U.MEN"));
  spit(at("c.ans"), "\xDB\xDB");
  spit(at("x.bin"), "AB");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"import", at("u.ans"), at("U.MEN"), "--encoding", "latin1"}, "unknown encoding 'latin1' (cp437, utf8 or auto)"},
      {{"import", at("x.bin"), at("U.MEN"), "--encoding", "utf8"}, "--encoding applies to .ans"},
      {{"import", at("c.ans"), at("U.MEN"), "--encoding", "utf8"}, at("c.ans") + ": byte 0 is not part of a UTF-8 character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    r = mentool(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(slurp(at("U.MEN")), before);
}

// Input that cannot be used: a message, status 2, and the screen file as it was.
TEST_F(ImportProgram, BadInputLeavesTheScreenFileAsItWas) {
  const std::string percola = deliveredFile(PERCOLA_MEN);
  spit(at("P.MEN"), percola);
  spit(at("ODD.MEN"), std::string(5000, 'o'));
  spit(at("good.ans"), "OK");
  spit(at("cut.ans"), "A\x1aSAUCE00" + std::string(40, ' '));
  spit(at("open.ans"), "AB\x1b[1;3");
  spit(at("odd.bin"), std::string(4001, 'b'));
  spit(at("bad.xb"), "XBIN-" + std::string(4000, 'x'));
  fs::create_directories(dir / "folder.ans");
  struct stat before {};
  ASSERT_EQ(::stat(at("P.MEN").c_str(), &before), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each entry needs its own reason, so that one general refusal could not pass for all. good.txt
  // does not exist, and yet the complaint is about its format: that is settled from the name
  // before anything is read.
  const Case cases[] = {
      {{"import", at("cut.ans"), at("P.MEN")}, at("cut.ans") + ": the SAUCE record at byte 2 is cut short"},
      {{"import", at("open.ans"), at("P.MEN"), "1"}, at("open.ans") + ": the escape sequence at byte 2 never ends"},
      {{"import", at("odd.bin"), at("P.MEN")}, "4001 bytes of character/attribute pairs is an odd length"},
      {{"import", at("bad.xb"), at("P.MEN")}, "not an XBin file"},
      {{"import", at("good.ans"), at("P.MEN"), "0"}, "record number 0 is not valid"},
      {{"import", at("good.ans"), at("P.MEN"), "-4"}, "record number -4 is not valid"},
      {{"import", at("good.ans"), at("P.MEN"), "3x"}, "record number '3x' is not a number"},
      {{"import", at("good.ans"), at("ODD.MEN")}, "5000 bytes is not a whole number of 4070-byte records"},
      {{"import", at("none.ans"), at("P.MEN")}, "cannot read " + at("none.ans") + ": No such file or directory"},
      {{"import", at("folder.ans"), at("P.MEN")}, "cannot read " + at("folder.ans") + ": Is a directory"},
      {{"import", at("good.txt"), at("P.MEN")}, "cannot tell the format of " + at("good.txt")},
      {{"import", at("good.ans"), at("P.MEN"), "--format", "png"}, "cannot read the format 'png'"},
      {{"import", at("good.ans")}, "usage"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    ToolResult r = mentool(c.args);
    EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_EQ(slurp(at("P.MEN")), percola);
  EXPECT_EQ(slurp(at("ODD.MEN")), std::string(5000, 'o'));
  struct stat after {};
  ASSERT_EQ(::stat(at("P.MEN").c_str(), &after), 0);
  // A file rewritten with the same bytes would pass the comparison above. One replaced through a
  // temporary file would have another inode, and one written in place another time.
  EXPECT_EQ(after.st_ino, before.st_ino);  // never rewritten
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // Eight of the ten entries are made at the top of this test, so an input file added there
  // changes this number too.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 10);  // no temporary left

  // A write that fails is status 1 and leaves nothing.
  ToolResult r = mentool({"import", at("good.ans"), at("missing/NEW.MEN")});
  // The directory "missing" does not exist; the art itself is fine, so this is a failure of
  // writing and not of input.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write " + at("missing/NEW.MEN")), std::string::npos) << r.err;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro. Clang is asked through __has_feature, which
// is tested for first because other compilers may not have it.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A compressed XBin that declares a huge picture is read with memory for the
// rows that reach the screen, not for the whole picture: 4.5 MB of runs
// would unpack to 192 MB. (The address sanitizer's own reservations do not
// fit under a memory limit, so there the file is read without one.)
TEST_F(ImportProgram, HugeXbinTakesMemoryForTheScreenOnly) {
  // Width and height are both 65535, which makes 4294836225 cells, close to the limit of 32 bits.
  // Flag 4 means compressed, with no palette or font to skip.
  std::string x = std::string("XBIN\x1a\xff\xff\xff\xff\x10\x04", 11);
  // 0xFF is a run of 64 equal cells in 3 bytes, so 1500000 of them give the 96000000 cells named
  // in the message. The literal is split because A would be read as part of the hex escape.
  for (int k = 0; k < 1500000; ++k) x += "\xff" "A\x07";
  spit(at("huge.xb"), x);
  // The second argument goes in front of the command in the shell. ulimit -v counts in KiB, so the
  // limit is about 123 MB, less than the 192 MB of the unpacked cells.
  ToolResult r = mentool({"import", at("huge.xb"), at("H.MEN")}, kSanitized ? "" : "ulimit -v 120000;");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("ends after 96000000 of 4294836225 cells"), std::string::npos) << r.err;
  // The picture ends too early, so the import is refused although the rows for the screen were
  // there, and no file is made.
  EXPECT_FALSE(fs::exists(at("H.MEN")));

  // Whole, and taller than the screen: the rows below are counted.
  x = std::string("XBIN\x1a\x50\x00\xe8\x03\x10\x04", 11);
  // 80 x 1000 cells in runs of 64 are 1250 runs. Since 80 is not a multiple of 64, runs cross the
  // ends of rows, also where the screen's last row ends and the dropped ones begin.
  for (int k = 0; k < 1000 * 80 / 64; ++k) x += "\xff" "B\x1e";
  spit(at("tall.xb"), x);
  r = mentool({"import", at("tall.xb"), at("H.MEN")}, kSanitized ? "" : "ulimit -v 120000;");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("975 rows below the 25th did not fit"), std::string::npos) << r.err;
  const std::string h = slurp(at("H.MEN"));
  ASSERT_EQ(h.size(), 4070u);
  // Bytes 3998 and 3999 are the last cell of the image, row 25, column 80, so the screen was
  // filled to its end.
  EXPECT_EQ(h.substr(3998, 2), "B\x1e");
}

// A screen file without write permission is left alone, even for root, and
// so is a read-only file that export would replace.
TEST_F(ImportProgram, ReadOnlyFilesAreNotReplaced) {
  const std::string percola = deliveredFile(PERCOLA_MEN);
  spit(at("RO.MEN"), percola);
  spit(at("good.ans"), "OK");
  spit(at("old.bin"), "old");
  ::chmod(at("RO.MEN").c_str(), 0444);
  ::chmod(at("old.bin").c_str(), 0444);
  struct stat before {};
  ASSERT_EQ(::stat(at("RO.MEN").c_str(), &before), 0);
  // target is the file the message must name. For the export it is the output file, not the screen
  // file that is read.
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  // Replacing a record, adding one and exporting over an old file all have to be refused. RO.MEN
  // can still be read with mode 0444, so the export fails on its target.
  const Case cases[] = {
      {{"import", at("good.ans"), at("RO.MEN"), "1"}, at("RO.MEN")},
      {{"import", at("good.ans"), at("RO.MEN")}, at("RO.MEN")},
      {{"export", at("RO.MEN"), "1", at("old.bin")}, at("old.bin")},
  };
  for (const Case& c : cases) {
    ToolResult r = mentool(c.args);
    // The files are usable and the write is refused, hence status 1. Root may write in spite of
    // the mode, so the refusal cannot rest on the system's own answer alone.
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.target << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot write " + c.target + ": Permission denied"), std::string::npos) << r.err;
  }
  struct stat after {};
  ASSERT_EQ(::stat(at("RO.MEN").c_str(), &after), 0);
  // Replacing a file by renaming another over it needs write permission on the directory, not on
  // the file, and would succeed here. The unchanged inode shows that it did not happen.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // A plain comparison, so that a failure does not print the whole binary file.
  EXPECT_TRUE(slurp(at("RO.MEN")) == percola);
  EXPECT_TRUE(slurp(at("old.bin")) == "old");
}

}  // namespace
