// The delivered screen files: what the programs rely on when they show them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "designer/editor/param_form.h"
#include "designer/session/helpcheck.h"
#include "percola/forms/editor.h"
#include "percola/forms/fields.h"
#include "percola/forms/indicator.h"
#include "percola/forms/key_sets.h"
#include "percola/forms/load.h"
#include "percola/forms/menu.h"
#include "percola/forms/screen_unit.h"
#include "percola/forms/text_field.h"
#include "percola/forms/window.h"
#include "screenfile/screenfile.h"

namespace {

// A screen file in memory, addressed by record, row and column, each counted from 1 as on the
// screen. A record is its image followed by its trailer. The accessors do not check their
// arguments, so the tests assert the record count before using them.
struct MenFile {
  std::vector<uint8_t> bytes;
  // A partial record at the end is dropped by the division, so the exact size has a test of its
  // own.
  size_t count() const { return bytes.size() / sf::kRecordSize; }
  // Record 3, for example, starts at byte 2 * 4070 = 8140.
  const uint8_t* image(int n) const { return bytes.data() + (n - 1) * sf::kRecordSize; }
  // Copied out with memcpy because the trailer lies at an arbitrary byte offset, where a cast
  // pointer might be misaligned.
  sf::ScreenTrailer trailer(int n) const {
    sf::ScreenTrailer t;
    std::memcpy(&t, image(n) + sf::kImageSize, sizeof t);
    return t;
  }
  // A cell is two bytes, the character and then its attribute, which is why at() reads one byte
  // further.
  uint8_t ch(int n, int row, int col) const { return image(n)[sf::cellOffset(row, col)]; }
  uint8_t at(int n, int row, int col) const { return image(n)[sf::cellOffset(row, col) + 1]; }
  // Column c ends up at index c - 1 of the string, so callers subtract 1 when they cut a piece
  // out.
  std::string rowText(int n, int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(ch(n, row, c));
    return s;
  }
  // Wants real spaces: a zero byte counts as occupied even if it looks empty, and the attributes
  // are not considered. The range must end by column 80.
  bool blank(int n, int row, int col, int count) const {
    for (int c = col; c < col + count; ++c)
      if (ch(n, row, c) != ' ') return false;
    return true;
  }
};

// The failed expectation does not stop the caller; an unreadable file yields no bytes and so no
// records, and the tests' ASSERT on the count ends them before an accessor reads.
MenFile load(const char* path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f.good()) << "cannot open " << path;
  return {std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {})};
}

// Loaded on first use and then shared by the tests, which is why it is const: a test that alters
// an image works on a copy.
const MenFile& vistel() {
  static const MenFile f = load(VISTEL2_MEN);
  return f;
}
const MenFile& percola() {
  static const MenFile f = load(PERCOLA_MEN);
  return f;
}

// Bytes from 128 up count as letters too, so an accented letter touching a field is caught.
bool isAlnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}

// -------------------------------------------------------------- both files
TEST(ScreenFiles, HoldWholeRecordsOfTheRightCount) {
  // Compares bytes and not count(), so a partial record at the end would fail as well.
  EXPECT_EQ(vistel().bytes.size(), 10u * sf::kRecordSize);
  EXPECT_EQ(percola().bytes.size(), 5u * sf::kRecordSize);
}

// ---------------------------------------------------------------- VISTEL2
TEST(Vistel2Men, HelpScreenOnePassesTheIntegrityCheckAndAChangeFails) {
  ASSERT_EQ(vistel().count(), 10u);
  std::vector<uint8_t> img(vistel().image(1), vistel().image(1) + sf::kImageSize);
  EXPECT_EQ(vistel2::session::helpCheckValue(img.data()), vistel2::session::kHelpCheck);

  std::vector<uint8_t> changed = img;
  // Flips the lowest bit of one character, the smallest change the check has to notice.
  changed[sf::cellOffset(3, 40)] ^= 0x01;
  EXPECT_NE(vistel2::session::helpCheckValue(changed.data()), vistel2::session::kHelpCheck);

  // Two different characters swapped: the weights tell them apart.
  changed = img;
  int a = sf::cellOffset(3, 34), b = sf::cellOffset(4, 30);
  // Swapping equal characters would change nothing, so the two cells must differ for the next
  // check to mean something. A plain sum would stay the same after the swap.
  ASSERT_NE(changed[a], changed[b]);
  std::swap(changed[a], changed[b]);
  EXPECT_NE(vistel2::session::helpCheckValue(changed.data()), vistel2::session::kHelpCheck);

  // Attributes are not part of the check.
  changed = img;
  changed[sf::cellOffset(3, 40) + 1] ^= 0x77;
  EXPECT_EQ(vistel2::session::helpCheckValue(changed.data()), vistel2::session::kHelpCheck);
}

TEST(Vistel2Men, StartScreenLeavesTheNameAndMessagePlacesFree) {
  const MenFile& v = vistel();
  ASSERT_EQ(v.count(), 10u);
  // The name (20-cell field) at row 23 from column 38; messages of 53 cells
  // at row 24 from column 5, cleared back to attribute 7 by the program.
  EXPECT_TRUE(v.blank(1, 23, 38, 20));
  EXPECT_TRUE(v.blank(1, 24, 5, 53));
  // Attributes are checked apart from blank(), which looks at characters alone.
  for (int c = 5; c < 58; ++c) EXPECT_EQ(v.at(1, 24, c), 7) << "column " << c;
  for (int c = 38; c < 58; ++c) EXPECT_EQ(v.at(1, 23, c), 7) << "column " << c;
  // A label stands before the name.
  EXPECT_NE(v.rowText(1, 23).substr(0, 36).find_first_not_of(' '), std::string::npos);
}

TEST(Vistel2Men, RecordMenuItemsLieAtTheMenuPlacesInAttributeSix) {
  const MenFile& v = vistel();
  ASSERT_EQ(v.count(), 10u);
  // Rows and bar widths of the five items, which start at column 22. They are repeated here as
  // plain numbers, so moving an item on the screen must be matched here.
  const int rows[5] = {9, 11, 13, 15, 18}, widths[5] = {40, 21, 20, 30, 17};
  const char* words[5] = {"Agrega", "Edita", "Borra", "Inserta", "Termina"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("item " + std::to_string(i + 1));
    // Index 21 is column 22. The item's first character must be its number, '1' to '5'.
    std::string item = v.rowText(2, rows[i]).substr(21, widths[i]);
    EXPECT_EQ(item[0], '1' + i);
    EXPECT_NE(item.find(words[i]), std::string::npos) << item;
    for (int c = 22; c < 22 + widths[i]; ++c) EXPECT_EQ(v.at(2, rows[i], c), 6) << "column " << c;
    // The bar's text does not run on past its width.
    EXPECT_FALSE(isAlnum(v.ch(2, rows[i], 22 + widths[i])));
  }
  // Row 21 from column 22: the record-number question and its answer.
  EXPECT_TRUE(v.blank(2, 21, 22, 40));
}

TEST(Vistel2Men, CharacterTableShowsEveryCodeWithItsNumber) {
  const MenFile& v = vistel();
  ASSERT_EQ(v.count(), 10u);
  for (int code = 0; code < 256; ++code) {
    // 64 codes to a record, starting at record 3: code 200 is looked for in record 3 + 3 = 6.
    int page = 3 + code / 64;
    char num[8];
    std::snprintf(num, sizeof num, "%d", code);
    bool found = false;
    for (int r = 1; r <= 25 && !found; ++r) {
      std::string row = v.rowText(page, r);
      for (size_t p = row.find(num); p != std::string::npos && !found; p = row.find(num, p + 1)) {
        size_t end = p + std::strlen(num);
        // A match counts when no digit touches it, so 6 is not found inside 65 or 16. The search
        // then goes on from the next position in the row.
        bool token = (p == 0 || !std::isdigit(static_cast<unsigned char>(row[p - 1]))) &&
                     (end == row.size() || !std::isdigit(static_cast<unsigned char>(row[end])));
        if (!token) continue;
        // The glyph cell follows the number on the same row.
        for (size_t k = end; k < end + 12 && k < row.size(); ++k)
          if (static_cast<uint8_t>(row[k]) == code) found = true;
      }
    }
    EXPECT_TRUE(found) << "code " << code << " on help screen " << page;
  }
}

TEST(Vistel2Men, AttributeTableShowsEveryAttributeInItselfWithItsNumber) {
  const MenFile& v = vistel();
  ASSERT_EQ(v.count(), 10u);
  std::set<int> shown;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      // Starts at the first digit of a run and skips the rest, so 123 is not read again as 23 and
      // 3.
      if (!std::isdigit(v.ch(7, r, c)) || (c > 1 && std::isdigit(v.ch(7, r, c - 1)))) continue;
      int n = 0, k = c;
      bool same = true;
      // Reads the whole number and notes whether its digits share one attribute. The number 23
      // counts if both digits are drawn in attribute 23.
      for (; k <= 80 && std::isdigit(v.ch(7, r, k)); ++k) {
        n = n * 10 + (v.ch(7, r, k) - '0');
        same = same && v.at(7, r, k) == v.at(7, r, c);
      }
      if (same && n == v.at(7, r, c)) shown.insert(n);
    }
  // The set drops duplicates and attributes are single bytes, so a size of 256 means that 0 to 255
  // are all there.
  EXPECT_EQ(shown.size(), 256u);
}

TEST(Vistel2Men, EditorHelpNamesEveryKeyOfTheEditor) {
  const MenFile& v = vistel();
  ASSERT_EQ(v.count(), 10u);
  std::string text;
  // The help takes up records 8 and 9. The newline keeps the end of one row from joining the start
  // of the next into a key name that is not on the screen.
  for (int n = 8; n <= 9; ++n)
    for (int r = 1; r <= 25; ++r) text += v.rowText(n, r) + "\n";
  const char* keys[] = {
      "Enter", "Ctrl-W", "Ctrl-R", "Ctrl-C", "Ctrl-D", "Ctrl-T", "Ctrl-A", "Ctrl-E", "Ctrl-L",
      "Backspace", "Ctrl-K B", "Ctrl-K K", "Ctrl-K A", "Ctrl-K C", "Ctrl-K R", "Ctrl-K W",
      "Ctrl-K F", "Ctrl-K P", "Ctrl-O C", "Ctrl-O 1", "Ctrl-Q A", "Ctrl-Q Q", "Ctrl-S", "Ctrl-Y",
      "Ctrl-N", "Ctrl-Home", "Ctrl-End", "Home", "End", "PgUp", "PgDn", "F1", "F2", "F3", "F4",
      "F5", "Ins", "Del", "Esc"};
  for (const char* k : keys) EXPECT_NE(text.find(k), std::string::npos) << k;
}

TEST(Vistel2Men, ParameterPageFieldsAreFreeAndApart) {
  const MenFile& v = vistel();
  ASSERT_EQ(v.count(), 10u);
  // Cells taken so far, as row * 100 + column; columns end at 80, so two cells cannot share a
  // number. A failed insert means that two fields overlap.
  std::set<int> cells;
  for (int i = 0; i < vistel2::editor::kParamTexts; ++i) {
    int row = vistel2::editor::ParamRow[i], col = vistel2::editor::ParamCol[i], w = vistel2::editor::ParamWidth[i];
    SCOPED_TRACE("text " + std::to_string(i + 1));
    EXPECT_TRUE(v.blank(10, row, col, w));
    // A field's digits must not run into a label.
    EXPECT_FALSE(isAlnum(v.ch(10, row, col - 1)));
    // A field that ends in column 80 has no cell to its right in the row.
    if (col + w <= 80) {
      EXPECT_FALSE(isAlnum(v.ch(10, row, col + w)));
    }
    for (int c = col; c < col + w; ++c) {
      EXPECT_TRUE(cells.insert(row * 100 + c).second) << "overlap at " << row << "," << c;
      // Digits must show: foreground differs from background.
      uint8_t a = v.at(10, row, c);
      // The low four bits are the foreground and bits 4 to 6 the background. Bit 7 is left out
      // because it is not part of the background colour here.
      EXPECT_NE(a & 0x0F, (a >> 4) & 0x07);
    }
  }
  // The page as the editor shows it for a full trailer: every text lands in
  // its place, nothing else of the page changes.
  sf::ScreenRecord r;
  std::memcpy(sf::bytes(r), v.image(10), sf::kRecordSize);
  sf::ScreenTrailer t{};
  t.EntryCount = 16;
  // The values have as many digits as they can need, three for the codes 200 to 215 and two for
  // the rest, to fill the fields completely.
  for (int k = 0; k < 16; ++k) t.Entry[k] = {uint8_t(200 + k), 25, 80, 80};
  vistel2::editor::ParamTexts texts;
  vistel2::editor::trailerToTexts(t, texts, vistel2::editor::ParamWidth);
  std::vector<uint8_t> before(r.Image, r.Image + sf::kImageSize);
  vistel2::editor::putParamTexts(texts, vistel2::editor::ParamRow, vistel2::editor::ParamCol, vistel2::editor::ParamWidth, r.Image);
  int changedCells = 0;
  // Compares characters only, at the even offsets of the 2000 cells.
  for (int i = 0; i < 2000; ++i) changedCells += r.Image[2 * i] != before[2 * i];
  int width = 0;
  for (int i = 0; i < vistel2::editor::kParamTexts; ++i) width += vistel2::editor::ParamWidth[i];
  // The fields were found blank and apart above, so a full set of texts must change exactly as
  // many cells as the widths add up to. More would mean a text outside its field, fewer one that
  // did not fill it.
  EXPECT_EQ(changedCells, width);
  // Clearing must bring back the page byte for byte, attributes included.
  vistel2::editor::clearParamTexts(texts, vistel2::editor::ParamRow, vistel2::editor::ParamCol, vistel2::editor::ParamWidth, r.Image);
  EXPECT_EQ(std::vector<uint8_t>(r.Image, r.Image + sf::kImageSize), before);
}

// ---------------------------------------------------------------- PERCOLA
// The text a real field of the given length shows, as the program puts it.
using percola::forms::realFieldText;

TEST(PercolaMen, RealFieldTextFollowsTheFieldRules) {
  // Digits that do not fit are cut and not rounded: ten cells show ...277 where rounding would
  // give ...278, and eleven hold the whole value. A whole number keeps its point if there is room,
  // as in "1.", but 100 in three cells loses it.
  EXPECT_EQ(realFieldText(0.000002777, 10), "0.00000277");
  EXPECT_EQ(realFieldText(0.000002777, 11), "0.000002777");
  EXPECT_EQ(realFieldText(1.0, 6), "1.");
  EXPECT_EQ(realFieldText(0.1, 8), "0.1");
  EXPECT_EQ(realFieldText(100, 3), "100");
  EXPECT_EQ(realFieldText(-0.3237, 11), "-0.3237");
}

// Program texts written over the screens: row, column, length.
struct Place {
  int row, col, len;
};

// Checks that the screen leaves room for texts the program writes later. The background is taken
// from bits 4 to 6: attribute 30 is 0x1E, which gives 1, blue.
void expectFreeAndBlue(const MenFile& p, int n, std::initializer_list<Place> places) {
  for (const Place& pl : places) {
    SCOPED_TRACE("record " + std::to_string(n) + " row " + std::to_string(pl.row) + " col " +
                 std::to_string(pl.col));
    EXPECT_TRUE(p.blank(n, pl.row, pl.col, pl.len));
    // The program's attributes 26, 30, 31 are on blue; the cells around them too.
    for (int c = pl.col; c < pl.col + pl.len; ++c) EXPECT_EQ((p.at(n, pl.row, c) >> 4) & 7, 1) << c;
  }
}

// Checks the first count trailer entries as input fields: on the screen, blank, readable and
// apart. The program's texts are entered in the cell set first, so a field lying over a prompt is
// reported as an overlap too.
void expectFieldsPlaced(const MenFile& p, int n, int count, std::initializer_list<Place> programTexts) {
  sf::ScreenTrailer t = p.trailer(n);
  std::set<int> cells;
  for (const Place& pl : programTexts)
    for (int c = pl.col; c < pl.col + pl.len; ++c) cells.insert(pl.row * 100 + c);
  for (int k = 0; k < count; ++k) {
    const sf::TrailerEntry& e = t.Entry[k];
    SCOPED_TRACE("field " + std::to_string(k + 1));
    // These bounds are fatal because the cell reads below would otherwise leave the row or the
    // record. A failure returns from this helper, not from the test that called it.
    ASSERT_GE(e.Row, 1);
    ASSERT_LE(e.Row, 25);
    ASSERT_GE(e.Col, 1);
    ASSERT_GE(e.Length, 1);
    // The last cell is Col + Length - 1: a field of 3 at column 78 ends exactly at 80.
    ASSERT_LE(e.Col + e.Length - 1, 80);
    EXPECT_TRUE(p.blank(n, e.Row, e.Col, e.Length));
    for (int c = e.Col; c < e.Col + e.Length; ++c) {
      EXPECT_TRUE(cells.insert(e.Row * 100 + c).second) << "overlap at column " << c;
      uint8_t a = p.at(n, e.Row, c);
      EXPECT_NE(a & 0x0F, (a >> 4) & 0x07) << "text of the field would not show";
      // The current field is shown in HighlightAttr, so its ordinary cells must have another
      // attribute.
      EXPECT_NE(a, t.HighlightAttr) << "the current field would not stand out";
    }
  }
  uint8_t h = t.HighlightAttr;
  EXPECT_NE(h & 0x0F, (h >> 4) & 0x07);
  // The top bit must be clear, since in text mode it can mean blinking.
  EXPECT_EQ(h & 0x80, 0);
  EXPECT_EQ(sf::negativeCodes(t), 0);
  // Entries after the last field must carry no code, so nothing is left over in the unused part of
  // the trailer.
  for (int k = count; k < sf::kEntries; ++k) EXPECT_EQ(t.Entry[k].Code, 0);
}

// Places used by several screens: the title in columns 6 to 73 of row 2, and two texts on row 24
// in columns 8 to 24 and 57 to 73.
const Place kTitle{2, 6, 68}, kContinue{24, 8, 17}, kCancel{24, 57, 17};

TEST(PercolaMen, HelpPagesAndNoticeFrameLeaveTheProgramsPlacesFree) {
  const MenFile& p = percola();
  ASSERT_EQ(p.count(), 5u);
  // Record 2: the title, the print question (row 12, columns 26-50, answer
  // at 52) and the data-error notice (row 12, columns 20-62).
  expectFreeAndBlue(p, 2, {kTitle, {12, 20, 43}});
  // The answer is typed on blue, so its foreground must not be colour 1, or it could not be seen.
  EXPECT_NE(p.at(2, 12, 52) & 0x0F, 1);
  // The help pages explain the forms' keys and the help keys.
  std::string text;
  for (int r = 1; r <= 25; ++r) text += p.rowText(1, r) + "\n";
  for (const char* k : {"F1", "F3", "Esc", "Enter", "Ins", "PgUp", "PgDn"})
    EXPECT_NE(text.find(k), std::string::npos) << k;
}

TEST(PercolaMen, FirstFormHasThirteenFieldsOfTheRightKindsThatHoldTheDefaults) {
  const MenFile& p = percola();
  ASSERT_EQ(p.count(), 5u);
  sf::ScreenTrailer t = p.trailer(3);
  EXPECT_EQ(t.EntryCount, 13);
  EXPECT_EQ(t.MoveCount, 13);
  // The defaults of the twelve real fields in the order of the trailer entries; the thirteenth
  // field is a whole number and is checked after the loop.
  const double defaults[12] = {0.1, 0.45, 0.05, 0.000002777, -0.3237, 4.1738,
                               0.01, 0.01, 1.0, 0.6, 0.3, 0.5};
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE("field " + std::to_string(k + 1));
    int code = t.Entry[k].Code;
    if (defaults[k] < 0)
      EXPECT_EQ(code, 30);  // digits, point and minus
    else
      EXPECT_TRUE(code == 21 || code == 26 || code == 28 || code == 30) << code;
    // The default is turned into the text its field shows and read back, which must give exactly
    // the same number. A field of 10 cells would turn 0.000002777 into 0.00000277 and fail, so
    // this sets the shortest usable length.
    std::string shown = realFieldText(defaults[k], t.Entry[k].Length);
    char* end = nullptr;
    double back = std::strtod(shown.c_str(), &end);
    // Parsing must reach the end of the text, so no stray character is passed over.
    EXPECT_EQ(*end, '\0') << shown;
    EXPECT_EQ(back, defaults[k]) << shown;
  }
  EXPECT_EQ(t.Entry[12].Code, 16);       // pondDepth: unsigned 8-bit
  EXPECT_GE(t.Entry[12].Length, 3);      // 25, and up to 255
  // The same places go to both helpers: this one keeps the fields off them, the next one wants
  // them blank and on blue.
  expectFieldsPlaced(p, 3, 13, {kTitle, {4, 24, 29}, kContinue, kCancel});
  expectFreeAndBlue(p, 3, {kTitle, {4, 24, 29}, kContinue, kCancel});
}

TEST(PercolaMen, PrintMenuHasTwoItemsWithHotKeysOneAndTwo) {
  const MenFile& p = percola();
  ASSERT_EQ(p.count(), 5u);
  sf::ScreenTrailer t = p.trailer(4);
  EXPECT_EQ(t.EntryCount, 2);
  EXPECT_EQ(t.ItemsPerRow, 1);
  EXPECT_EQ(t.MoveCount, 2);
  // 49 and 50 are the characters '1' and '2', the keys that choose the items directly.
  EXPECT_EQ(sf::signedCode(t, 1), 49);
  EXPECT_EQ(sf::signedCode(t, 2), 50);
  const Place prompt{6, 15, 49};
  expectFreeAndBlue(p, 4, {kTitle, prompt});
  // The items carry their texts: 1 the screen, 2 the printer.
  sf::ScreenTrailer tr = p.trailer(4);
  // Cuts out exactly the cells the trailer gives to the item, so a label outside its bar is not
  // found.
  std::string one = p.rowText(4, tr.Entry[0].Row).substr(tr.Entry[0].Col - 1, tr.Entry[0].Length);
  std::string two = p.rowText(4, tr.Entry[1].Row).substr(tr.Entry[1].Col - 1, tr.Entry[1].Length);
  EXPECT_NE(one.find("pantalla"), std::string::npos) << one;
  EXPECT_NE(two.find("impresora"), std::string::npos) << two;
  for (const auto& e : {tr.Entry[0], tr.Entry[1]}) {
    EXPECT_FALSE(e.Row == prompt.row) << "an item on the prompt's row";
    uint8_t h = tr.HighlightAttr;
    // The highlighted item must look different from its normal state and be readable in itself.
    EXPECT_NE(h, p.at(4, e.Row, e.Col));
    EXPECT_NE(h & 0x0F, (h >> 4) & 0x07);
  }
}

TEST(PercolaMen, SecondFormHasOnePeriodPerRowInSigned16BitFields) {
  const MenFile& p = percola();
  ASSERT_EQ(p.count(), 5u);
  sf::ScreenTrailer t = p.trailer(5);
  EXPECT_EQ(t.EntryCount, 8);
  EXPECT_EQ(t.MoveCount, 8);
  // Pairs of step and minutes for four periods: 60 and 11, 115 and 49, 120 and 108, 135 and 195.
  const int defaults[8] = {60, 11, 115, 49, 120, 108, 135, 195};
  int lastRow = 0;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE("field " + std::to_string(k + 1));
    const sf::TrailerEntry& e = t.Entry[k];
    EXPECT_TRUE(e.Code == 19 || e.Code == 24) << int(e.Code);
    // The field must have a cell for each digit of its default, so 115 needs at least three.
    EXPECT_GE(e.Length, static_cast<int>(std::to_string(defaults[k]).size()));
    // An even k starts a period and the odd one after it must be on the same row, further right.
    // lastRow starts at 0, so the first period may use row 1 or a later one.
    if (k % 2 == 0) {
      EXPECT_GT(e.Row, lastRow);  // each period on a row of its own, in order
      lastRow = e.Row;
    } else {
      EXPECT_EQ(e.Row, t.Entry[k - 1].Row);
      EXPECT_GT(e.Col, t.Entry[k - 1].Col);  // the step, then the minutes
    }
  }
  const Place prompt{4, 15, 49};
  // Includes the prompt on row 4, so neither a period's fields nor the screen's own text may reach
  // into columns 15 to 63 there.
  expectFieldsPlaced(p, 5, 8, {kTitle, prompt, kContinue, kCancel});
  expectFreeAndBlue(p, 5, {kTitle, prompt, kContinue, kCancel});
}

}  // namespace
