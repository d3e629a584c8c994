// The trailer parameters: the parameter page (F5) and Ctrl-S.
#include "designer/editor/param_form.h"
#include "tests/designer/editor/editor_fixture.h"

namespace {

using namespace edfix;
namespace hl = pc::headless;
using namespace fixture;

using Params = Editor;

// Where text i (1..68) sits on the parameter page.
std::pair<int, int> fieldAt(int i) { return {vistel2::editor::ParamRow[i - 1], vistel2::editor::ParamCol[i - 1]}; }

// Fields 1 to 4 are the header and each entry then takes four, in the order Code, Row, Col,
// Length. Entry k starts at field 4k + 1, so with 9 entries the last line starts at 37 and the
// last field is 40.
TEST_F(Params, FieldNavigation) {
  struct Case { const char* what; int entries; std::vector<int> keys; int field; };
  // With no entries the four header fields wrap among themselves. In the last two cases field 1
  // takes 12, Enter moves to field 2 and Left returns to 1, so the next Left wraps to 4 + 4 * 12 =
  // 52 and Up lands on the last line's Code, 49.
  const Case cases[] = {
      {"starts on field 1", 9, {}, 1},
      {"Right goes on to the first entry", 9, {Right, Right, Right, Right}, 5},
      {"Enter unchanged moves like Right", 9, {Enter, Enter}, 3},
      {"Up from field 1 to the last line", 9, {Up}, 37},
      {"Left from field 1 to the last field", 9, {Left}, 40},
      {"Down from the last Length to HighlightAttr", 9, {Left, Down}, 4},
      {"Down from the last Code to field 1", 9, {Up, Down}, 1},
      {"Down moves one entry", 9, {Right, Down}, 6},
      {"no entries: Up stays on the header", 0, {Right, Up}, 2},
      {"no entries: Down stays on the header", 0, {Right, Right, Down}, 3},
      {"no entries: Right from field 4 to 1", 0, {Right, Right, Right, Right}, 1},
      {"a raised count lengthens the wrap", 2, {'1', '2', Enter, Left, Left}, 52},
      {"a raised count lengthens Up", 2, {'1', '2', Enter, Left, Up}, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    // The count goes into the record before the script runs, because F5 takes the page's texts
    // from it. The entries themselves stay as defaultRecord made them.
    st->WorkRecord.Trailer.EntryCount = static_cast<uint8_t>(c.entries);
    script({F5});
    for (int k : c.keys) script({k});
    editUntilEnd();
    auto [row, col] = fieldAt(c.field);
    cursorIs(row, col);
    EXPECT_EQ(hl::bells(), 0);
    EXPECT_EQ(hl::rowText(1, 1, 7), "HELP 10");  // the parameter page is on display
  }
}

TEST_F(Params, PageShowsTheTextsOfTheRecord) {
  st->WorkRecord.Trailer.Entry[1].Row = 12;
  // The sign is kept apart from the unsigned Code: the value 2 makes entry 2, whose Code is 50,
  // read -050 on page row 9, which is 7 plus the entry number.
  sf::setNegativeCodes(st->WorkRecord.Trailer, 2);
  script({F5});
  editUntilEnd();
  EXPECT_EQ(hl::rowText(4, 17, 2), "09");
  EXPECT_EQ(hl::rowText(4, 74, 3), "112");
  EXPECT_EQ(hl::rowText(9, 15, 4), "-050");
  EXPECT_EQ(hl::rowText(9, 26, 2), "12");
}

// Each case runs twice. The first pass leaves the page with Esc and stays in the editor to look at
// the folded text, the second also leaves the editor to get its changed flag.
TEST_F(Params, FieldEdits) {
  struct Case {
    const char* what;
    std::vector<int> keys;  // after F5, ending on the page
    std::string typed;
    int bells, changed;
    int field;              // a field to look at afterwards, and its text
    std::string text;
  };
  // In the last case 256 is refused with a beep, Backspace leaves 25, and the added 1 makes 251,
  // which is in range and shows as 0251. In the 99 case two Backspaces empty the field, so the Esc
  // that follows gives up and 00 stays.
  const Case cases[] = {
      {"a minus sign goes first", {Right, Right, Right, Right}, "-5\r", 0, 1, 5, "-005"},
      {"a short value is zero-filled", {Right, Right, Right, Right, Right}, "7\r", 0, 1, 6, "07"},
      {"minus in a Row field is refused", {Right, Right, Right, Right, Right}, "-\r\b", 1, 0, 6, "00"},
      {"out of range, corrected with Backspace, given up", {Right, Right, Right, Right, Right}, "99\r\b\b", 1, 0, 6, "00"},
      {"too many digits beep", {}, "123\r", 1, 1, 1, "12"},
      {"Esc while typing beeps", {}, "1\x1b\b", 1, 0, 1, "09"},
      {"Code within -255..255", {Right, Right, Right, Right}, "256\r\b1\r", 1, 1, 5, "0251"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting the headless screen again also sets the bell count back to zero, which is why the
    // cases can expect absolute counts.
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    script({F5});
    for (int k : c.keys) script({k});
    hl::keys(c.typed);
    script({Esc});
    editUntilEnd();  // back in the editor
    EXPECT_EQ(hl::bells(), c.bells);
    // The text as it will be folded, seen on the parameter page in memory.
    auto [row, col] = fieldAt(c.field);
    // The page is no longer on display here, so the text is read from the stored image of help
    // screen 10, index 9. Cells there are character and attribute pairs, hence one off() per
    // column.
    std::string page;
    for (size_t j = 0; j < c.text.size(); ++j)
      page.push_back(static_cast<char>(st->HelpScreens[9].Image[off(row, col + static_cast<int>(j))]));
    EXPECT_EQ(page, c.text);
    // The same edit on a fresh record, leaving with Enter: only an accepted
    // value counts as a change.
    hl::start(3);
    // The first pass worked on this same WorkRecord, so it is put back to defaults. Otherwise the
    // second pass would not start from the same texts.
    sf::defaultRecord(st->WorkRecord, 7);
    script({F5});
    for (int k : c.keys) script({k});
    hl::keys(c.typed);
    script({Esc, Enter});
    EXPECT_EQ(edit().changed, c.changed);
  }
}

TEST_F(Params, ChangedFlagAndFoldedTrailer) {
  script({F5, Right, Right, Right, Right});
  hl::keys("-5\r");
  script({Esc, PgDn});
  Result r = edit();
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.changed, 1);  // a change on the parameter page alone counts
  // Code is a byte holding the magnitude 5, and the minus sign shows up in negativeCodes, where
  // entry 1 gives 1. This split is what lets a Code run from -255 to 255.
  EXPECT_EQ(st->WorkRecord.Trailer.Entry[0].Code, 5);
  EXPECT_EQ(sf::negativeCodes(st->WorkRecord.Trailer), 1);
  // Given up edits leave the flag alone.
  hl::start(3);
  script({F5, Right, Right, Right, Right, Right});
  hl::keys("99\r\b\b");
  script({Esc, Enter});
  r = edit();
  EXPECT_EQ(r.changed, 0);
}

// Three entries end at field 4 + 4 * 3 = 16, so fields 17 to 40, the former entries 4 to 9, must
// go blank.
TEST_F(Params, LoweringTheEntryCountBlanksTheFieldsItDrops) {
  script({F5});
  hl::keys("3\r");
  script({Left, Left});  // Right now wraps after field 16, so Left from 1 is 16
  editUntilEnd();
  auto [row, col] = fieldAt(16);
  cursorIs(row, col);
  // Both copies are checked: the displayed page and the image in memory. Were the image left
  // alone, the dropped values would come back with the next F5.
  for (int i = 17; i <= 40; ++i) {
    auto [r, c] = fieldAt(i);
    EXPECT_EQ(hl::charAt(r, c), ' ') << i;
    EXPECT_EQ(st->HelpScreens[9].Image[off(r, c)], ' ') << i;
  }
  EXPECT_EQ(hl::rowText(10, 15, 4), "0051");  // entry 3 stays
}

// The parameter texts must come from the record being edited. Raising a count from 2 to 12 must
// give empty entries 3 to 12, not codes left from an earlier edit or from beyond the old count.
TEST_F(Params, EntryCountFoldsIntoTheTrailer) {
  struct Case { uint8_t before; std::string typed; uint8_t count; };
  for (Case c : {Case{9, "3\r", 3}, Case{2, "12\r", 12}, Case{2, "4\r", 4}}) {
    SCOPED_TRACE(c.typed);
    // A record with 9 entries edited first leaves nothing behind.
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    script({Enter});
    edit();
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    st->WorkRecord.Trailer.EntryCount = c.before;
    script({F5});
    hl::keys(c.typed);
    script({Esc, Enter});
    Result r = edit();
    EXPECT_EQ(r.changed, 1);
    const sf::ScreenTrailer& t = st->WorkRecord.Trailer;
    EXPECT_EQ(t.EntryCount, c.count);
    for (int k = 1; k <= 16; ++k) {
      // A code survives if its entry lies within the old count, the new count and the nine default
      // entries. For 2 raised to 12 that leaves 49 and 50 and then zeros; for 9 lowered to 3 it
      // leaves 49, 50 and 51.
      uint8_t want = (k <= c.count && k <= c.before && k <= 9) ? static_cast<uint8_t>(48 + k) : 0;
      EXPECT_EQ(t.Entry[k - 1].Code, want) << "entry " << k;
    }
  }
}

// ------------------------------------------------------------ Ctrl-S
TEST_F(Params, TakePlaceMeasuresTheTextUnderTheCursor) {
  struct Case { const char* what; int row, col; std::string text; int textCol; int len; };
  // A text ends where two blanks meet, or at column 80. Ten characters from column 75 therefore
  // measure 80 - 75 + 1 = 6, although the rest continues on the next row.
  const Case cases[] = {
      {"seven characters then blanks", 5, 10, "abcdefg", 10, 7},
      {"single blanks belong to the text", 5, 10, "ab cd e", 10, 7},
      {"a blank followed by a blank", 5, 10, "", 10, 0},
      {"a character in column 80", 5, 80, "x", 80, 1},
      {"text up to column 80 stops there", 5, 75, "abcdefghij", 75, 6},
      {"the last cell of the screen", 23, 80, "x", 80, 1},
      {"a blank last cell: nothing follows it, which counts as text", 25, 80, "", 80, 1},
      {"a blank at row end before a blank next row", 5, 80, "", 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    // Row 24 is where the status line is drawn, so the case on row 25 runs with it switched off.
    st->StatusShown = c.row <= 23;
    // At most the cells up to column 80 are filled here, and the remainder goes to column 1 of the
    // next row. That gives the measuring code something to run into if it fails to stop at the
    // row's end.
    text(img, c.row, c.textCol, c.text.substr(0, 81 - c.textCol));
    if (c.textCol + static_cast<int>(c.text.size()) > 81)
      text(img, c.row + 1, 1, c.text.substr(81 - c.textCol));
    script({CtrlR});
    hl::keys(std::to_string(c.row) + "\r");
    script({CtrlC});
    hl::keys(std::to_string(c.col) + "\r");
    // The key after Ctrl-S names the entry, here 2. Leaving with Ctrl-Q q still folds the taken
    // place into the trailer and reports a change.
    script({CtrlS, '2', CtrlQ, 'q'});
    Result r = edit();
    const sf::TrailerEntry& e = st->WorkRecord.Trailer.Entry[1];
    EXPECT_EQ(e.Row, c.row);
    EXPECT_EQ(e.Col, c.col);
    EXPECT_EQ(e.Length, c.len);
    EXPECT_EQ(e.Code, 50);  // untouched
    EXPECT_EQ(st->WorkRecord.Trailer.EntryCount, 9);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(hl::bells(), 0);
  }
}

TEST_F(Params, TakePlaceShowsOnThePageAndFolds) {
  st->WorkRecord.Trailer.EntryCount = 11;
  text(img, 3, 4, "hello");
  // Two Downs and three Rights take the cursor from row 1, column 1 to row 3, column 4, where
  // hello starts. The letter b stands for entry 11, shown on page row 7 + 11 = 18.
  script({Down, Down, Right, Right, Right, CtrlS, 'b'});
  script({F5});
  editUntilEnd();
  EXPECT_EQ(hl::rowText(18, 26, 2), "03");  // entry 11: row 3
  EXPECT_EQ(hl::rowText(18, 36, 2), "04");
  EXPECT_EQ(hl::rowText(18, 46, 2), "05");
}

TEST_F(Params, TakePlaceBeyondTheEntryCountBeeps) {
  struct Case { uint8_t count; int key; int bells; };
  // Digits name entries 1 to 9 and letters of either case go on from A = 10, so g is 16. An entry
  // beyond the count beeps and leaves the changed flag at 0.
  for (Case c : {Case{9, 'A', 1}, Case{10, 'A', 0}, Case{10, 'a', 0}, Case{10, 'B', 1}, Case{16, 'g', 0},
                 Case{0, '1', 1}}) {
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    st->WorkRecord.Trailer.EntryCount = c.count;
    script({CtrlS, c.key, CtrlQ, 'q'});
    Result r = edit();
    EXPECT_EQ(hl::bells(), c.bells) << c.count << " " << char(c.key);
    EXPECT_EQ(r.changed, c.bells ? 0 : 1);
  }
  // The count on the parameter page is the one that counts, not the trailer's.
  struct Change { std::string count; int key; int bells; };
  // The default count is 9, so key 5 would pass if the trailer were asked, yet a typed 3 refuses
  // it. A typed 12 likewise admits c, entry 12, before the fold.
  for (Change c : {Change{"3\r", '5', 1}, Change{"3\r", '3', 0}, Change{"12\r", 'c', 0},
                   Change{"12\r", 'd', 1}}) {
    SCOPED_TRACE(c.count + char(c.key));
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    script({F5});
    hl::keys(c.count);
    script({Esc, CtrlS, c.key, Enter});
    edit();
    EXPECT_EQ(hl::bells(), c.bells);
    int m = c.key <= '9' ? c.key - '0' : c.key - 'a' + 10;
    // The cursor stays at column 1, so an accepted entry gets Col 1, while a refused one ends with
    // 0.
    EXPECT_EQ(st->WorkRecord.Trailer.Entry[m - 1].Col, c.bells ? 0 : 1);
  }
}

}  // namespace
