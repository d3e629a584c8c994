/*
 * Checks the picture exporters for screens of 80 by 25 character cells, each a code and an
 * attribute byte, on two levels. The first tests call the export functions directly and compare
 * the result with bytes or page text spelled out by hand. The later ones run the program inside
 * the fixture's directory and compare its files with those functions' results, with PNG pixels
 * worked out from glyphs and colours, or with expected messages and exit statuses. Pictures come
 * from a record of a delivered file, or from a blank image changed cell by cell and written out as
 * a screen file first. Rows, columns and record numbers count from 1, while pixels and byte
 * offsets count from 0.
 */
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "tests/tools/mentool_fixture.h"
#include "tools/mentool/ansi_export.h"
#include "tools/mentool/html.h"
#include "tools/mentool/psf.h"
#include "tools/mentool/sauce.h"
#include "tools/mentool/show.h"
#include "tools/mentool/xbin.h"

namespace {

using namespace mentool_test;
using mentool::attrAt;
using mentool::charAt;
using mentool::Image;

// Spells out repeated rows in the expected output; a count of zero or less gives an empty string.
std::string times(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Each byte goes through uint8_t first because char may be signed: a byte such as 0xD0 would
// otherwise widen to a negative number and set the high bits of the result. The bytes 0x50 0x00
// give 80. The caller must make sure that at + 1 is still inside the string.
uint16_t le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// Row 1: two bright cells, a blinking frame corner, a non-blinking cell
// after it, then blanks; row 3 full; row 4 two control codes in black on
// grey.
Image ansiSample() {
  // The cells are chosen so that each change of attribute needs a different escape. Row 3 changes
  // only its characters and keeps the blank image's attribute 7, which forces a reset after the
  // colours of row 1.
  Image im = mentool::blankImage();
  charAt(im, 1, 1) = 'A', attrAt(im, 1, 1) = 0x1F;
  charAt(im, 1, 2) = 'B', attrAt(im, 1, 2) = 0x1F;
  charAt(im, 1, 3) = 0xC9, attrAt(im, 1, 3) = 0x9E;
  charAt(im, 1, 4) = 'x', attrAt(im, 1, 4) = 0x1E;
  for (int c = 1; c <= 80; ++c) charAt(im, 3, c) = 'z';
  charAt(im, 4, 1) = 0x07, attrAt(im, 4, 1) = 0x70;
  charAt(im, 4, 2) = 0x1B, attrAt(im, 4, 2) = 0x70;
  return im;
}

TEST(AnsiExport, EscapesRowEndsAndSauce) {
  // The options are the title, the date and the iCE flag, in that order.
  const mentool::AnsiExport e = mentool::ansiExport(ansiSample(), {"Forma 1", "20261224", false});
  // The art is built from differences: a sequence names only what changes from the cell before.
  // From 0x1F to 0x9E only blink (5) and the foreground (33) change, so bold and the blue
  // background are not sent again. Turning blink off has no short form here, so the next cell
  // starts from 0 and names everything anew.
  const std::string art =
      "\x1b[0;1;44mAB"       // bright white on blue (white is what 0 leaves)
      "\x1b[5;33m\xC9"       // blink and yellow added, the rest stays
      "\x1b[0;1;33;44mx"     // blink off needs a reset
      "\r\n"                 // the tail of row 1 is blank in attribute 7
      "\r\n"                 // row 2 is all blank
      "\x1b[0m" + std::string(80, 'z') +  // a full row moves on by itself
      "\x1b[30;47m  \r\n"    // bell and Esc written as blanks in their colours
      + times("\r\n", 20) +  // rows 5 to 24; row 25 ends the art
      "\x1b[0m";
  // One byte for the end-of-file mark and 128 for the SAUCE record. This has to be an ASSERT: the
  // fixed offsets used below are only valid at this length.
  ASSERT_EQ(e.bytes.size(), art.size() + 1 + 128);
  EXPECT_EQ(e.bytes.substr(0, art.size()), art);
  EXPECT_EQ(e.replaced, 2);
  EXPECT_EQ(e.bytes[art.size()], '\x1a');

  // From here on the offsets count from the start of the SAUCE record, past the 0x1A byte.
  const std::string s = e.bytes.substr(art.size() + 1);
  EXPECT_EQ(s.substr(0, 7), "SAUCE00");
  EXPECT_EQ(s.substr(7, 35), "Forma 1" + std::string(28, ' '));
  EXPECT_EQ(s.substr(42, 40), std::string(40, ' '));  // author, group
  EXPECT_EQ(s.substr(82, 8), "20261224");
  // The size is a 32-bit number read as two halves, low half first. The shift binds tighter than
  // the bitwise or, so only the upper half is moved. It counts the art alone, without the 0x1A
  // byte and the record.
  EXPECT_EQ(le16(s, 90) | le16(s, 92) << 16, static_cast<int>(art.size()));
  EXPECT_EQ(s[94], 1);  // character data
  EXPECT_EQ(s[95], 1);  // ANSI
  EXPECT_EQ(le16(s, 96), 80);
  EXPECT_EQ(le16(s, 98), 25);
  EXPECT_EQ(le16(s, 100), 0);
  EXPECT_EQ(le16(s, 102), 0);
  EXPECT_EQ(s[104], 0);     // no comments
  EXPECT_EQ(s[105], 0x02);  // 8-pixel letters, blink bit blinks
  EXPECT_EQ(s.substr(106), std::string("IBM VGA") + std::string(15, '\0'));

  // With iCE colours the 0x80 bit means a bright background instead of blink. The escapes cannot
  // say which is meant, so the flags byte, at offset 105 of the last 128 bytes, goes from 0x02 to
  // 0x03.
  const mentool::AnsiExport ice = mentool::ansiExport(ansiSample(), {"", "20261224", true});
  EXPECT_EQ(ice.bytes.substr(0, art.size()), art);  // the bytes are the same; the flag tells
  EXPECT_EQ(ice.bytes[ice.bytes.size() - 128 + 105], 0x03);
}

TEST(XbinExport, HeaderPlainAndCompressedRuns) {
  Image im = mentool::blankImage();
  for (int c = 1; c <= 4; ++c) charAt(im, 1, c) = static_cast<uint8_t>('A' + c - 1), attrAt(im, 1, c) = 0x1F;
  // The lengths are passed explicitly because the second literal holds zero bytes, at which a
  // plain conversion would stop. It reads as width 0x0050 = 80, height 0x0019 = 25 and letter
  // height 0x10 = 16, with the low byte first in the two sizes.
  const std::string header = std::string("XBIN\x1a", 5) + std::string("\x50\x00\x19\x00\x10", 5);

  // The two options are compression and iCE. They show in the flags byte at offset 10, right after
  // the ten header bytes: 0x04 for compressed, 0x08 for iCE, 0x0C for both.
  const std::string plain = mentool::xbinExport(im, {false, false});
  EXPECT_EQ(plain, header + '\x00' + bytesOf(im));
  EXPECT_EQ(mentool::xbinExport(im, {false, true})[10], 0x08);

  // Row 1: four characters in one attribute, then 76 blanks as a run of 64
  // and one of 12; each other row 64 + 16 blanks.
  const std::string row1 = "\x83\x1F" "ABCD" "\xFF \x07" "\xCB \x07";
  // In a run's first byte the top two bits give its kind and the low six its length less one. 0xFF
  // is a run of one repeated cell, 63 + 1 = 64 long; 0xCF is 15 + 1 = 16, and together they fill
  // the 80 columns. In row 1, 0x83 is four characters that share an attribute, and 0xCB a run of
  // 11 + 1 = 12.
  const std::string blankRow = "\xFF \x07" "\xCF \x07";
  // Each row is compressed by itself: the blanks at the end of row 1 do not join those of row 2,
  // although they are equal. That is why one row's bytes can simply be repeated 24 times.
  EXPECT_EQ(mentool::xbinExport(im, {true, false}), header + '\x04' + row1 + times(blankRow, 24));
  EXPECT_EQ(mentool::xbinExport(im, {true, true})[10], 0x0C);
}

TEST(HtmlExport, OneSpanPerRunOnAnEightBySixteenGrid) {
  Image im = mentool::blankImage();
  // The attribute 0x9F has the 0x80 bit set, so the same cell serves for the three readings tested
  // here: ignored, blinking, and bright background.
  charAt(im, 1, 1) = '<', attrAt(im, 1, 1) = 0x9F;
  charAt(im, 1, 2) = '&', attrAt(im, 1, 2) = 0x9F;
  charAt(im, 1, 3) = 0xC9, attrAt(im, 1, 3) = 0x1B;
  // The options are the title, iCE and blink, in that order.
  const std::string page = mentool::htmlPage(im, {"P & Q", false, false});
  EXPECT_NE(page.find("<title>P &amp; Q</title>"), std::string::npos);
  EXPECT_NE(page.find("line-height: 16px"), std::string::npos);
  // Without iCE only three bits choose the background: 0x9 without its top bit is 1, blue. The
  // class is still named after the whole attribute byte, so 0x9F and 0x1F would have separate
  // classes with the same colours.
  EXPECT_NE(page.find(".a9f { color: #ffffff; background: #0000aa; }"), std::string::npos) << page;
  EXPECT_NE(page.find(".a1b { color: #55ffff; background: #0000aa; }"), std::string::npos);
  EXPECT_NE(page.find(".a07 { color: #aaaaaa; background: #000000; }"), std::string::npos);
  // A span's width is its number of cells times 8: 2 cells give 16, 1 gives 8 and the remaining 77
  // give 616. The escaped characters still count as one cell each, and code 0xC9 is written as the
  // UTF-8 form of its box corner.
  const std::string row1 = "<pre class=\"screen\"><span class=\"a9f\" style=\"width:16px\">&lt;&amp;</span>"
                           "<span class=\"a1b\" style=\"width:8px\">\xE2\x95\x94</span>"
                           "<span class=\"a07\" style=\"width:616px\">" + std::string(77, ' ') + "</span>\n"
                           "<span class=\"a07\" style=\"width:640px\">";
  EXPECT_NE(page.find(row1), std::string::npos) << page;
  // The word must not occur anywhere in the page, style sheet included, although two cells have
  // the blink bit set.
  EXPECT_EQ(page.find("blink"), std::string::npos);
  std::smatch m;
  const std::regex span("<span ");
  // Row 1 has three runs of equal attributes and each of the other 24 rows has one. Runs end with
  // their row, so equal blanks in neighbouring rows stay separate spans.
  EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), span), std::sregex_iterator()), 3 + 24);

  const std::string blinking = mentool::htmlPage(im, {"", false, true});
  EXPECT_NE(blinking.find("<span class=\"a9f blink\""), std::string::npos);
  EXPECT_NE(blinking.find("@keyframes blink"), std::string::npos);
  // When both options are on, iCE wins: the bit gives background 9, bright blue, and the cell gets
  // no blink class.
  const std::string ice = mentool::htmlPage(im, {"", true, true});
  EXPECT_NE(ice.find(".a9f { color: #ffffff; background: #5555ff; }"), std::string::npos);
  EXPECT_EQ(ice.find("a9f blink"), std::string::npos);
}

// Needs nothing beyond ToolDir; the separate type only gives these tests a suite name of their
// own, since TEST_F takes it from the class.
class ExportProgram : public ToolDir {};

// The program must write the same bytes as the library functions called here on the same record,
// so this test covers the choice of format and the passing on of options rather than the formats
// themselves.
TEST_F(ExportProgram, EachFormatOfAKnownRecord) {
  const std::string file = deliveredFile(PERCOLA_MEN);
  const Image im = imageOf(file, 2);
  ASSERT_EQ(mentool({"export", PERCOLA_MEN, "2", at("p.bin")}).status, 0);
  EXPECT_EQ(slurp(at("p.bin")), bytesOf(im));
  ASSERT_EQ(mentool({"export", PERCOLA_MEN, "2", at("p.txt")}).status, 0);
  EXPECT_EQ(slurp(at("p.txt")), mentool::sgrText(im, {true, false, false}));
  // Writes to the same p.txt as before, so it also shows that an existing regular file is
  // replaced.
  ASSERT_EQ(mentool({"export", PERCOLA_MEN, "2", at("p.txt"), "--truecolor"}).status, 0);
  EXPECT_EQ(slurp(at("p.txt")), mentool::sgrText(im, {true, true, false}));
  // The capital suffix is deliberate: the format is recognised whatever the case of the letters.
  ASSERT_EQ(mentool({"export", PERCOLA_MEN, "2", at("p.XB"), "--uncompressed"}).status, 0);
  EXPECT_EQ(slurp(at("p.XB")), mentool::xbinExport(im, {false, false}));
  ASSERT_EQ(mentool({"export", PERCOLA_MEN, "2", at("p.html")}).status, 0);
  EXPECT_NE(slurp(at("p.html")).find(std::string("<title>") + PERCOLA_MEN + " record 2</title>"), std::string::npos);
  // With "-" the picture goes to standard output, which the fixture keeps in stdout.txt. There is
  // no suffix to go by, so --format has to name the format.
  ASSERT_EQ(mentool({"export", PERCOLA_MEN, "2", "-", "--format", "bin"}).status, 0);
  EXPECT_EQ(slurp(at("stdout.txt")), bytesOf(im));

  // The environment setting fixes the date in the SAUCE record, so that the file can be compared
  // whole. The title arrives as UTF-8 and is stored in code page 437, where the accented o is the
  // single byte 0xA2.
  ToolResult r = mentool({"export", PERCOLA_MEN, "2", at("p.ans"), "--title", "Percolación"}, "SOURCE_DATE_EPOCH=1766534400");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ans = slurp(at("p.ans"));
  EXPECT_EQ(ans, mentool::ansiExport(im, {"Percolaci\xA2n", "20251224", false}).bytes);
  EXPECT_TRUE(r.err.empty()) << r.err;

  // VISTEL2.MEN's record 3 holds eight cells of control codes.
  r = mentool({"export", VISTEL2_MEN, "3", at("v.ans")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Replaced control codes are only reported on the error stream; the export still succeeds with
  // status 0.
  EXPECT_NE(r.err.find("record 3: 8 cells hold control codes"), std::string::npos) << r.err;
}

TEST_F(ExportProgram, AllRecordsIntoAFolder) {
  const std::string file = deliveredFile(VISTEL2_MEN);
  const size_t count = file.size() / sf::kRecordSize;
  // Below ten records the names would have no leading zero, and the names built in the loop would
  // be wrong.
  ASSERT_GE(count, 10u);  // two digits
  ToolResult r = mentool({"export", VISTEL2_MEN, "--all", at("out"), "--format", "bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (size_t n = 1; n <= count; ++n) {
    // Numbers are padded to the width of the highest one: 7 becomes 07.bin while 10 stays 10.bin.
    // The expression here holds for 10 to 99 records.
    const std::string name = (n < 10 ? "0" : "") + std::to_string(n) + ".bin";
    EXPECT_EQ(slurp(dir / "out" / name), bytesOf(imageOf(file, n))) << name;
  }
  // An exact count of the folder's entries, so that no stray or temporary file may be left beside
  // the records.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), static_cast<long>(count));
}

// export --all writes only regular files into its folder: a link, FIFO or
// folder of an output's name is refused with its name and left as it is.
TEST_F(ExportProgram, AllRefusesForeignKindsInItsFolder) {
  // The target of the link case. If the export wrote through the link, this text would be lost,
  // which the last check of the test would show.
  std::ofstream(at("victim")) << "precious";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"link", [&](const fs::path& p) { fs::create_symlink(at("victim"), p); }, "it is a symbolic link; left as it is"},
      {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, "not a regular file; left as it is"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder; left as it is"},
  };
  for (const Case& c : cases) {
    // A folder for each case, so that what one case leaves behind cannot affect the next.
    const fs::path out = dir / (std::string("all-") + c.what);
    fs::create_directory(out);
    // Occupies the name of the second output before the run. The name has no leading zero because
    // this screen file has fewer than ten records.
    c.make(out / "2.bin");
    ToolResult r = mentool({"export", PERCOLA_MEN, "--all", out.string(), "--format", "bin"});
    // Status 1 stands for an output that could not be written; wrong arguments and unusable input
    // files give 2 elsewhere in these tests.
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("cannot write " + (out / "2.bin").string() + ": " + c.says), std::string::npos)
        << c.what << ": " << r.err;
    // The expected type is found by making the same kind of entry at a free path and asking for
    // its type. symlink_status does not follow links, so a link counts as a link and not as the
    // regular file it points to. The probe is removed again because the next case makes its own at
    // the same path; removing a link leaves its target alone.
    EXPECT_EQ(fs::symlink_status(out / "2.bin").type(), [&] {
      const fs::path probe = dir / "probe";
      c.make(probe);
      const auto t = fs::symlink_status(probe).type();
      fs::remove(probe);
      return t;
    }()) << c.what;
  }
  EXPECT_EQ(slurp(at("victim")), "precious");
}

// The frame corner of PERCOLA.MEN's record 2 (bright cyan on blue) and the
// light shade of VISTEL2.MEN's record 5 (white on black), drawn with the
// console font's glyphs.
TEST_F(ExportProgram, PngCellsShowTheirGlyphsInTheirColours) {
  ASSERT_EQ(mentool({"export", PERCOLA_MEN, "2", at("p.png")}).status, 0);
  ASSERT_EQ(mentool({"export", VISTEL2_MEN, "5", at("v.png")}).status, 0);
  ASSERT_EQ(mentool({"export", VISTEL2_MEN, "5", at("v2.png"), "--scale", "2"}).status, 0);
  const Picture p = readPng(at("p.png")), v = readPng(at("v.png")), v2 = readPng(at("v2.png"));
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 400);
  ASSERT_EQ(v.width, 640);
  ASSERT_EQ(v2.width, 1280);
  ASSERT_EQ(v2.height, 800);

  // One string for each pixel row, '#' for the foreground: the double lines start at pixel row 5
  // and run out through the right and bottom edges of the cell.
  const char* corner[16] = {"........", "........", "........", "........", "........", "..######",
                            "..##....", "..##.###", "..##.##.", "..##.##.", "..##.##.", "..##.##.",
                            "..##.##.", "..##.##.", "..##.##.", "..##.##."};
  const char* shade[16] = {"...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#..",
                           "...#...#", ".#...#..", "...#...#", ".#...#..", "...#...#", ".#...#..",
                           "...#...#", ".#...#..", "...#...#", ".#...#.."};
  // Refers to the decoded pictures instead of copying them, so they must outlive the table of
  // cells.
  struct Cell {
    const Picture& pic;
    int row, col, scale;
    const char** glyph;
    uint32_t fg, bg;
  };
  const Cell cells[] = {
      {p, 1, 1, 1, corner, 0x55FFFF, 0x0000AA},
      {v, 6, 74, 1, shade, 0xFFFFFF, 0x000000},
      {v2, 6, 74, 2, shade, 0xFFFFFF, 0x000000},
  };
  for (const Cell& c : cells) {
    for (int y = 0; y < 16 * c.scale; ++y) {
      for (int x = 0; x < 8 * c.scale; ++x) {
        // Division by the scale maps each enlarged pixel back to its glyph pixel: at scale 2 the
        // pixels 6 and 7 both read glyph column 3.
        const uint32_t want = c.glyph[y / c.scale][x / c.scale] == '#' ? c.fg : c.bg;
        // A cell starts at its zero-based column and row times the scaled cell size. For row 6,
        // column 74 at scale 2 that is x = 73 * 16 = 1168 and y = 5 * 32 = 160. The ASSERT stops
        // at the first wrong pixel instead of reporting hundreds.
        ASSERT_EQ(c.pic.at((c.col - 1) * 8 * c.scale + x, (c.row - 1) * 16 * c.scale + y), want)
            << "cell " << c.row << "," << c.col << " scale " << c.scale << " pixel " << x << "," << y;
      }
    }
  }
}

// A full block that blinks, white on red: drawn visible; with --ice the
// background is bright red.
TEST_F(ExportProgram, PngBlinkingCellsAreDrawnVisible) {
  Image im = mentool::blankImage();
  // In binary 0xCF is 1 100 1111: the blink bit, background 4 (red) and foreground 15 (bright
  // white). Read as iCE, the upper four bits together give background 12, bright red.
  charAt(im, 2, 3) = 0xDB, attrAt(im, 2, 3) = 0xCF;
  charAt(im, 2, 4) = ' ', attrAt(im, 2, 4) = 0xCF;
  spit(at("B.MEN"), screenFileOf({im}));
  ASSERT_EQ(mentool({"export", at("B.MEN"), "1", at("b.png")}).status, 0);
  ASSERT_EQ(mentool({"export", at("B.MEN"), "1", at("i.png"), "--ice"}).status, 0);
  const Picture b = readPng(at("b.png")), i = readPng(at("i.png"));
  ASSERT_EQ(b.width, 640);
  ASSERT_EQ(i.width, 640);
  // Samples the middle of the cell: column 3 starts at x = 2 * 8 and row 2 at y = 16, and 4 and 8
  // are half a cell's width and height.
  EXPECT_EQ(b.at(2 * 8 + 4, 16 + 8), 0xFFFFFFu);  // the block in white
  EXPECT_EQ(b.at(3 * 8 + 4, 16 + 8), 0xAA0000u);  // the blank in red
  EXPECT_EQ(i.at(3 * 8 + 4, 16 + 8), 0xFF5555u);  // bright red
  EXPECT_EQ(b.at(0, 0), 0x000000u);
}

// A PSF2 font made here: two glyphs, found through its Unicode table (a
// sequence entry is not a character of its own); cells without a glyph are
// drawn blank and counted.
TEST_F(ExportProgram, PngWithAFontOfVersion2) {
  // Appends the number with its lowest byte first, as the PSF2 header stores it. The shift is done
  // before the mask, so each round picks out one byte.
  auto u32 = [](uint32_t v) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
    return b;
  };
  // The eight header fields of four bytes each: magic number, version, header size (32, these
  // fields themselves), flags (1: a Unicode table follows the glyphs), 2 glyphs, 16 bytes for
  // each, height 16 and width 8.
  std::string font = u32(0x864ab572) + u32(0) + u32(32) + u32(1) + u32(2) + u32(16) + u32(16) + u32(8);
  font += std::string(1, '\xFF') + std::string(15, '\0');  // glyph 0: the top row
  font += std::string(16, '\x81');                          // glyph 1: both edges
  // The table has one entry per glyph, ended by 0xFF. Within an entry, 0xFE begins a sequence of
  // several code points. Glyph 1 thus stands for the box corner and for B followed by a combining
  // accent, but not for B alone. The literal is split before B because B would be read as another
  // hex digit of \xFE.
  font += "A\xFF" "\xE2\x95\x94\xFE" "B\xCC\x81\xFF";       // A; the corner, and B with an accent
  spit(at("two.psf"), font);
  Image im = mentool::blankImage();
  charAt(im, 1, 1) = 'A', attrAt(im, 1, 1) = 0x1F;
  charAt(im, 1, 2) = 0xC9, attrAt(im, 1, 2) = 0x1F;
  charAt(im, 1, 3) = 'B', attrAt(im, 1, 3) = 0x1F;
  spit(at("F.MEN"), screenFileOf({im}));
  ToolResult r = mentool({"export", at("F.MEN"), "1", at("f.png"), "--font", at("two.psf")});
  ASSERT_EQ(r.status, 0) << r.err;
  // All 2000 cells but two: only the A and the corner have glyphs. The count includes the blank
  // cells, as this font has no glyph for the space either, and the plain B.
  EXPECT_NE(r.err.find("the font has no glyph for 1998 cells; drawn blank"), std::string::npos) << r.err;
  const Picture p = readPng(at("f.png"));
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 400);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(p.at(x, 0), 0xFFFFFFu) << x;
    EXPECT_EQ(p.at(x, 1), 0x0000AAu) << x;
    // 0x81 sets the first and last bit of a row, so only the outer pixel columns of the second
    // cell are white.
    EXPECT_EQ(p.at(8 + x, 5), x == 0 || x == 7 ? 0xFFFFFFu : 0x0000AAu) << x;
    EXPECT_EQ(p.at(16 + x, 0), 0x0000AAu) << x;  // B: no glyph
  }
}

// The value of an option may look like a negative number; only a record
// number is refused for it.
TEST_F(ExportProgram, OptionValuesThatStartWithAMinus) {
  ToolResult r = mentool({"export", PERCOLA_MEN, "2", at("t.ans"), "--title", "-5 grados"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ans = slurp(at("t.ans"));
  ASSERT_GT(ans.size(), 128u);
  // The seven characters of the SAUCE mark and version, then the nine of the title: 16 bytes from
  // the start of the record.
  EXPECT_EQ(ans.substr(ans.size() - 128, 16), "SAUCE00-5 grados");
  r = mentool({"export", PERCOLA_MEN, "-2", at("t.ans"), "--title", "-5"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("record number -2 is not valid"), std::string::npos) << r.err;
  // The value is taken as the option's number and fails on its range, instead of being mistaken
  // for another option.
  r = mentool({"export", PERCOLA_MEN, "2", at("t.png"), "--scale", "-3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--scale -3 is not 1 to 8"), std::string::npos) << r.err;
}

TEST_F(ExportProgram, RefusesWhatItCannotUse) {
  // Inputs for the cases below: a file of a length no screen file has, a font without a PSF
  // header, and a plain file where --all expects a folder.
  spit(at("ODD.MEN"), std::string(4071, 'x'));
  spit(at("bad.psf"), "not a font at all");
  spit(at("out"), "a file");
  const std::string font = slurp(mentool::kDefaultFont);
  // Besides telling of a missing font package, this keeps size() - 100 below from wrapping around
  // for an empty string.
  ASSERT_GT(font.size(), 1000u) << mentool::kDefaultFont << " is missing: install console-data";
  // Only the tail is missing, so the compressed data starts correctly and the fault shows only
  // when it is unpacked to the end.
  spit(at("cut.psf.gz"), font.substr(0, font.size() - 100));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Some cases also fix which check comes first: bad.psf with an .ans output must be refused
  // because the option does not apply, not because the font is bad. Only the write to the full
  // device gives status 1. The title of 36 letters is one over the limit.
  const Case cases[] = {
      {{"export", PERCOLA_MEN, "6", at("x.bin")}, 2, "record 6 is past the end"},
      {{"export", PERCOLA_MEN, "0", at("x.bin")}, 2, "record number 0 is not valid"},
      {{"export", PERCOLA_MEN, "-1", at("x.bin")}, 2, "record number -1 is not valid"},
      {{"export", at("ODD.MEN"), "1", at("x.bin")}, 2, "not a screen file"},
      {{"export", PERCOLA_MEN, "1", at("x.doc")}, 2, "cannot tell the format of " + at("x.doc")},
      {{"export", PERCOLA_MEN, "1", at("x"), "--format", "gif"}, 2, "unknown format 'gif'"},
      {{"export", PERCOLA_MEN, "1", at("x.ans"), "--font", at("bad.psf")}, 2, "--font does not apply to .ans"},
      {{"export", PERCOLA_MEN, "1", at("x.bin"), "--ice"}, 2, "--ice does not apply to .bin"},
      {{"export", PERCOLA_MEN, "1", at("x.png"), "--scale", "9"}, 2, "--scale 9 is not 1 to 8"},
      {{"export", PERCOLA_MEN, "1", at("x.png"), "--columns", "10"}, 2, "--columns 10 is not 8 or 9"},
      {{"export", PERCOLA_MEN, "1", at("x.ans"), "--columns", "7"}, 2, "--columns 7 is not 8 or 9"},
      {{"export", PERCOLA_MEN, "1", at("x.bin"), "--columns", "9"}, 2, "--columns does not apply to .bin"},
      {{"export", PERCOLA_MEN, "1", at("x.png"), "--sauce"}, 2, "--sauce does not apply to .png"},
      {{"export", PERCOLA_MEN, "1", at("x.png"), "--font", at("bad.psf")}, 2, at("bad.psf") + ": not a PSF font"},
      {{"export", PERCOLA_MEN, "1", at("x.png"), "--font", at("none.psf")}, 2, "cannot read " + at("none.psf")},
      {{"export", PERCOLA_MEN, "1", at("x.png"), "--font", at("cut.psf.gz")}, 2, "cannot read " + at("cut.psf.gz") + ": the compressed data is cut short"},
      {{"export", PERCOLA_MEN, "1", at("x.ans"), "--title", std::string(36, 'T')}, 2, "longer than the 35"},
      {{"export", PERCOLA_MEN, "1", at("x.ans"), "--title", "\xE2\x82\xAC"}, 2, "code page 437"},
      {{"export", PERCOLA_MEN, "--all", at("d")}, 2, "--all needs --format"},
      {{"export", PERCOLA_MEN, "1", "--all", at("d"), "--format", "bin"}, 2, "with --all give the screen file alone"},
      {{"export", PERCOLA_MEN, "--all", at("out"), "--format", "bin"}, 2, at("out") + " is not a folder"},
      {{"export", PERCOLA_MEN, "1"}, 2, "give the screen file, the record number and the output file"},
      {{"export", PERCOLA_MEN, "1", dir.string(), "--format", "bin"}, 2, "export: " + dir.string() + " is a folder"},
      {{"export", PERCOLA_MEN, "1", "/dev/full", "--format", "bin"}, 1, "cannot write /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    std::string line;
    // The whole command line goes into the failure message, since the cases differ only in their
    // arguments.
    for (const auto& a : c.args) line += a + " ";
    ToolResult r = mentool(c.args);
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << line << "\n" << r.err;
  }
  // A refusal must come before the output is created, so no empty or partial file may remain, nor
  // the folder for --all.
  EXPECT_FALSE(fs::exists(dir / "x.bin"));
  EXPECT_FALSE(fs::exists(dir / "x.png"));
  EXPECT_FALSE(fs::exists(dir / "x.ans"));
  EXPECT_FALSE(fs::exists(dir / "d"));
}

// Every code once, drawn with 8- and with 9-pixel columns: the first eight
// pixels of a cell are the same; the ninth repeats the eighth for the
// line-drawing codes 0xC0-0xDF and is the background for all others.
TEST_F(ExportProgram, PngNinePixelColumnsRepeatTheEighthForLineDrawings) {
  Image im = mentool::blankImage();
  // Puts 32 codes in a row, in every second column: 0xC4 = 196 lands in row 7, column 9. The cells
  // between stay black, so a ninth pixel wrongly taken from the neighbour would differ from the
  // blue background.
  auto cellOf = [](int code, int& row, int& col) { row = 1 + code / 32, col = 1 + (code % 32) * 2; };
  for (int code = 0; code < 256; ++code) {
    int row, col;
    cellOf(code, row, col);
    charAt(im, row, col) = static_cast<uint8_t>(code), attrAt(im, row, col) = 0x1E;
  }
  spit(at("ALL.MEN"), screenFileOf({im}));
  ToolResult r = mentool({"export", at("ALL.MEN"), "1", at("eight.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = mentool({"export", at("ALL.MEN"), "1", at("nine.png"), "--columns", "9"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = mentool({"export", at("ALL.MEN"), "1", at("nine2.png"), "--columns", "9", "--scale", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture eight = readPng(at("eight.png")), nine = readPng(at("nine.png")), nine2 = readPng(at("nine2.png"));
  ASSERT_EQ(eight.width, 640);
  // 80 columns of 9 pixels; the height stays at 25 * 16.
  ASSERT_EQ(nine.width, 720);
  ASSERT_EQ(nine.height, 400);
  ASSERT_EQ(nine2.width, 1440);
  int repeated = 0;
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    int row, col;
    cellOf(code, row, col);
    const bool lineDrawing = code >= 0xC0 && code <= 0xDF;
    int differ = 0, ninthWrong = 0;
    for (int y = (row - 1) * 16; y < row * 16; ++y) {
      // The same glyph pixel lies at different places in the two pictures, as the cells start
      // every 8 pixels in one and every 9 in the other.
      for (int x = 0; x < 8; ++x) differ += eight.at((col - 1) * 8 + x, y) != nine.at((col - 1) * 9 + x, y);
      const uint32_t ninth = nine.at((col - 1) * 9 + 8, y);
      const uint32_t want = lineDrawing ? nine.at((col - 1) * 9 + 7, y) : 0x0000AAu;
      ninthWrong += ninth != want;
      // Counts the repeated pixels that are really yellow. Without this, line-drawing cells with
      // nothing in their eighth column would satisfy the comparison with background alone.
      repeated += lineDrawing && ninth == 0xFFFF55u;
      // Glyph pixel (x, y) becomes a block of 2 by 2 at scale 2; the + 1 picks the block's lower
      // right pixel, which shows that the ninth column is enlarged too.
      EXPECT_EQ(nine2.at(2 * ((col - 1) * 9 + 8) + 1, 2 * y + 1), ninth);
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(ninthWrong, 0);
  }
  EXPECT_GT(repeated, 60);  // the lines do run on
}

// The SAUCE record's letter spacing: 9 with --columns 9 in .ans and .xb,
// 8 in .ans otherwise; an .xb without the option has no record to carry it.
// .bin gets a record with --sauce: binary text, 80 columns.
TEST_F(ExportProgram, SauceLetterSpacingAndBinarySauce) {
  const std::string file = deliveredFile(PERCOLA_MEN);
  const Image im = imageOf(file, 2);
  struct Case {
    std::string out;
    std::vector<std::string> options;
    int flags;  // -1: no SAUCE record
  };
  // The flags add up: 0x01 for iCE, 0x02 for letters 8 pixels wide, 0x04 for 9. Options --columns
  // 9 and --ice together give 0x05.
  const Case cases[] = {
      {"a.ans", {}, 0x02},
      {"b.ans", {"--columns", "9"}, 0x04},
      {"c.ans", {"--columns", "9", "--ice"}, 0x05},
      {"d.ans", {"--columns", "8"}, 0x02},
      {"e.xb", {}, -1},
      {"f.xb", {"--columns", "9"}, 0x04},
      {"g.xb", {"--columns", "8", "--uncompressed"}, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = {"export", PERCOLA_MEN, "2", at(c.out)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult r = mentool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = slurp(at(c.out));
    mentool::Sauce s;
    size_t end = 0;
    // A readable file without a record is not an error: the result is then ok with the value
    // false, so both have to be checked.
    const pc::Result<bool> found = mentool::findSauce(bytes, s, end);
    ASSERT_TRUE(found.ok()) << found.error().message;
    if (c.flags < 0) {
      EXPECT_FALSE(found.value());
      continue;
    }
    ASSERT_TRUE(found.value());
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(s.tinfo1, 80);
    // The size stored in the record must agree with the end of the picture data that findSauce
    // reports.
    EXPECT_EQ(s.fileSize, end);
    // Read back, the picture is the record's.
    r = mentool({"import", at(c.out), at("BACK.MEN")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The import succeeds and only mentions the letter width on the error stream; bit 0x04 decides
    // between 9 and 8.
    EXPECT_NE(r.err.find("its SAUCE record asks for letters " + std::to_string(c.flags & 0x04 ? 9 : 8) + " pixels wide"),
              std::string::npos) << r.err;
  }

  for (bool sauce : {false, true}) {
    SCOPED_TRACE(sauce ? "--sauce" : "plain");
    std::vector<std::string> args = {"export", PERCOLA_MEN, "2", at("p.bin")};
    if (sauce) args.push_back("--sauce");
    ToolResult r = mentool(args, "SOURCE_DATE_EPOCH=1766534400");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = slurp(at("p.bin"));
    // The picture is 80 * 25 cells of two bytes, 4000 in all, and comes first and unchanged with
    // or without the record.
    EXPECT_EQ(bytes.substr(0, 4000), bytesOf(im));
    if (!sauce) {
      EXPECT_EQ(bytes.size(), 4000u);
      continue;
    }
    ASSERT_EQ(bytes.size(), 4000u + 1 + 128);
    EXPECT_EQ(bytes[4000], '\x1a');
    mentool::Sauce s;
    size_t end = 0;
    const pc::Result<bool> found = mentool::findSauce(bytes, s, end);
    ASSERT_TRUE(found.ok()) << found.error().message;
    ASSERT_TRUE(found.value());
    EXPECT_EQ(s.dataType, 5);
    EXPECT_EQ(s.fileType, 40);  // binary text: half the width
    // The file type holds half the width, 40, so sauceWidth has to double it to give the 80
    // columns.
    EXPECT_EQ(mentool::sauceWidth(s), 80);
    EXPECT_EQ(s.fileSize, 4000u);
    EXPECT_EQ(s.date, "20251224");
    // The picture ends before the 0x1A byte, so neither that byte nor the record counts as cells.
    EXPECT_EQ(end, 4000u);
    r = mentool({"import", at("p.bin"), at("BIN.MEN")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The full round trip: the import must leave out the 129 extra bytes and give back the same
    // cells.
    EXPECT_EQ(bytesOf(imageOf(slurp(at("BIN.MEN")), 1)), bytesOf(im));
  }
}

}  // namespace
