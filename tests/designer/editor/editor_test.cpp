// The screen editor on scripted keys: typing, cursor movement, row and
// character operations, status lines, the prefix commands and leaving.
#include "designer/editor/editor.h"
#include "designer/editor/status_line.h"

#include "tests/designer/editor/editor_fixture.h"

namespace {

using namespace edfix;
namespace hl = pc::headless;
using namespace fixture;

// ---------------------------------------------------------------- leaving
TEST_F(Editor, LeavingCodes) {
  // A key in the list is a character when positive and an extended key when negative. The key
  // column holds the scan code that ended the editor, 73 for PgUp and 81 for PgDn, and 0 for
  // ordinary keys.
  struct Case { const char* what; std::vector<int> keys; int16_t code, key, changed; };
  const Case cases[] = {
      {"Enter", {Enter}, 0, 0, 0},
      {"Ctrl-W", {CtrlW}, 2, 0, 0},
      {"PgUp", {PgUp}, 3, 73, 0},
      {"PgDn after a change", {'x', PgDn}, 3, 81, 1},
      {"Ctrl-Q Q", {CtrlQ, 'Q'}, 1, 0, 0},
      {"Ctrl-Q q after a change", {'x', CtrlQ, 'q'}, 1, 0, 1},
      {"moves change nothing", {Right, Down, Home, End, CtrlHome, CtrlEnd, Ins, F4, F4, Enter}, 0, 0, 0},
      {"an unknown extended key is ignored", {-68, Enter}, 0, 0, 0},
  };
  // The record is not reset between cases, so an 'x' typed in one is still there in the next. The
  // changed value must therefore speak for the current call alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    for (int k : c.keys) script({k});
    Result r = edit();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(hl::bells(), 0);
  }
}

// Leaving with Enter rebuilds the trailer from its texts, and with two entries counted Entry[5]
// comes out as 0. Ctrl-Q q skips that step, so the stray 99 stays.
TEST_F(Editor, LeavingFoldsTheParameterTextsOnlyWhenTheRecordIsKept) {
  // A trailer with stray bytes past its entries: folding rebuilds it.
  st->WorkRecord.Trailer.EntryCount = 2;
  st->WorkRecord.Trailer.Entry[5].Code = 99;
  for (int quit : {0, 1}) {
    SCOPED_TRACE(quit);
    // Set again on each pass because the Enter pass has just cleared it.
    st->WorkRecord.Trailer.Entry[5].Code = 99;
    if (quit) script({CtrlQ, 'q'});
    else script({Enter});
    edit();
    EXPECT_EQ(st->WorkRecord.Trailer.Entry[5].Code, quit ? 99 : 0);
    // The parameter page is clean again for the next record.
    EXPECT_EQ(st->HelpScreens[9].Image[off(4, 17)], ' ');
    // Row 4, column 17 is the first header text and row 8, column 15 the code of entry 1, the
    // first places the page fills.
    EXPECT_EQ(st->HelpScreens[9].Image[off(8, 15)], ' ');
  }
}

// The first call leaves off at (2, 2) with insert on and attribute mode active, where the 'x'
// paints nothing. None of this may reach the second call.
TEST_F(Editor, EntryStartsFreshEachCall) {
  script({Down, Right, Ins, CtrlA, 'x', Enter});
  edit();
  script({'y'});
  editUntilEnd();
  // Back at (1, 1), text mode, overwrite: 'y' typed over row 1, column 1.
  EXPECT_EQ(ch(1, 1), 'y');
  // The mode label fills columns 55 to 63, so "Texto" is padded to nine characters to wipe out a
  // longer "Atr.=" label.
  EXPECT_EQ(hl::rowText(24, 55, 9), "Texto    ");
  // Columns 78 to 80 read "Ins" in insert mode and are blank in overwrite mode.
  EXPECT_EQ(hl::rowText(24, 78, 3), "   ");
  cursorIs(1, 2);
}

// ---------------------------------------------------------------- typing
TEST_F(Editor, Typing) {
  struct Case {
    const char* what;
    std::string row1;          // row 1 before
    std::vector<int> keys;
    std::string want;          // row 1 after (first characters)
    int bells, row, col;       // and the cursor
  };
  // With column 80 taken, an insertion would push a character off the row, so it is refused and
  // neither the row nor the cursor moves.
  const std::string full(80, '#');
  const Case cases[] = {
      {"overwrite", "", {'a', 'b'}, "ab ", 0, 1, 3},
      {"Esc and Tab are typed", "", {Esc, 9}, "\x1b\t", 0, 1, 3},
      {"insert pushes the row right", "abc", {Ins, 'X'}, "Xabc", 0, 1, 2},
      {"insert with column 80 taken beeps", full, {Ins, 'X'}, full, 1, 1, 1},
      {"Backspace at column 1 beeps", "abc", {BS}, "abc", 1, 1, 1},
      {"Backspace pulls the row left", "abc", {Right, Right, BS}, "ac ", 0, 1, 2},
      {"Del pulls the row left", "abc", {Del}, "bc ", 0, 1, 1},
      {"Del at column 80 blanks only it", full, {End, Del}, std::string(79, '#') + " ", 0, 1, 80},
      {"typing at the last cell wraps to (1, 1)", "", {CtrlEnd, 'z'}, "", 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    // Each case needs a blank record, or the text typed by the one before would show up after
    // row1.
    sf::defaultRecord(st->WorkRecord, 7);
    text(img, 1, 1, c.row1);
    for (int k : c.keys) script({k});
    editUntilEnd();
    // Only as many characters as want holds are compared. For the wrapping case that is none, and
    // its result is checked after the loop instead.
    EXPECT_EQ(recRow(1, 1, static_cast<int>(c.want.size())), c.want);
    EXPECT_EQ(hl::rowBytes(1), recRow(1));  // the page shows the record
    EXPECT_EQ(hl::bells(), c.bells);
    cursorIs(c.row, c.col);
  }
  // This holds only while the wrapping case stays last, since each case starts by resetting the
  // record. Ctrl-End stops at row 23 because the status lines cover rows 24 and 25.
  EXPECT_EQ(ch(23, 80), 'z');
}

TEST_F(Editor, InsertAndBackspaceCarryAttributes) {
  text(img, 1, 1, "ab");
  img[off(1, 1) + 1] = 0x1E;
  // Column 80 has its own colour but a blank character. Only the character decides whether the row
  // is full, so the insertion goes ahead and 0x4F is lost.
  img[off(1, 80) + 1] = 0x4F;
  img[off(1, 79)] = 'q';
  img[off(1, 79) + 1] = 0x2A;
  script({Ins, 'X'});  // column 80 blank: pushed out and lost
  editUntilEnd();
  EXPECT_EQ(recRow(1, 1, 3), "Xab");
  EXPECT_EQ(at(1, 1), 0x1E);  // the typed character keeps the cell's attribute
  EXPECT_EQ(at(1, 2), 0x1E);  // "a" moved with its attribute
  // The 'q' moved from column 79 to 80 and took 0x2A with it.
  EXPECT_EQ(ch(1, 80), 'q');
  EXPECT_EQ(at(1, 80), 0x2A);
  // Backspace at column 80: cell 80 into 79, the character of 80 blank, its attribute kept.
  hl::start(3);
  script({End, BS});
  editUntilEnd();
  EXPECT_EQ(ch(1, 79), 'q');
  EXPECT_EQ(at(1, 79), 0x2A);
  EXPECT_EQ(ch(1, 80), ' ');
  EXPECT_EQ(at(1, 80), 0x2A);
  // The page is checked as well as the record, since a shift must redraw the cells it moves.
  EXPECT_EQ(hl::attrAt(1, 79), 0x2A);
}

// The space paints (1, 1) and steps to (1, 2). The 'x' beeps without moving, so after Ctrl-T the
// 'c' replaces the 'b' there and leaves its attribute at 7.
TEST_F(Editor, AttributeModePaintsWithSpaceOnly) {
  st->CurrentAttr = 0x1E;
  text(img, 1, 1, "ab");
  script({CtrlA, ' ', 'x', CtrlT, 'c'});
  editUntilEnd();
  EXPECT_EQ(recRow(1, 1, 3), "ac ");
  EXPECT_EQ(at(1, 1), 0x1E);
  EXPECT_EQ(ch(1, 1), 'a');
  EXPECT_EQ(at(1, 2), 7);
  EXPECT_EQ(hl::attrAt(1, 1), 0x1E);
  EXPECT_EQ(hl::bells(), 1);
}

// ---------------------------------------------------------------- movement
TEST_F(Editor, CursorMovesAndWraps) {
  struct Case { const char* what; std::vector<int> keys; int row, col; };
  const Case cases[] = {
      {"Right at (23, 80) to (1, 1)", {CtrlEnd, Right}, 1, 1},
      {"Left at (1, 1) to (23, 80)", {Left}, 23, 80},
      {"Left at column 1 to the row above", {Down, Left}, 1, 80},
      {"Right at column 80 to the row below", {End, Right}, 2, 1},
      {"Up from row 1 to 23", {Up}, 23, 1},
      {"Down from 23 to 1", {Up, Down}, 1, 1},
      {"Home and End", {Down, End, Home, Right}, 2, 2},
      {"Ctrl-Home", {Down, Right, CtrlHome}, 1, 1},
      {"without status lines the last row is 25", {F4, Up}, 25, 1},
      {"without status lines Ctrl-End is (25, 80)", {F4, CtrlEnd}, 25, 80},
      {"status lines back on bring row 25 to 23", {F4, CtrlEnd, F4}, 23, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    // F4 changes a setting that outlives the call, so it is put back before each case. Otherwise
    // the last row would depend on the case before.
    st->StatusShown = true;
    for (int k : c.keys) script({k});
    editUntilEnd();
    cursorIs(c.row, c.col);
    char lab[2];
    // The label is two characters without a terminator, right-aligned, so row 3 gives " 3". That
    // is why the string is built with an explicit length.
    vistel2::editor::numberLabel(static_cast<int16_t>(c.row), lab);
    // With the status lines hidden, row 24 shows the record and has no row number to compare.
    if (st->StatusShown) {
      EXPECT_EQ(hl::rowText(24, 43, 2), std::string(lab, 2));
    }
  }
}

// ---------------------------------------------------------------- rows
TEST_F(Editor, DeleteAndInsertRows) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string r1, r2, r25;   // rows 1, 2 and 25 after
    int bells;
  };
  // Typing '!' at (25, 80) wraps the cursor to (1, 1), so the Ctrl-Y case needs a second Ctrl-End
  // to get back to row 25. F4 comes first because row 25 can't be reached while the status lines
  // show.
  const Case cases[] = {
      {"Ctrl-Y on row 1 pulls the rows up", {CtrlY}, "two", "", "", 0},
      {"Ctrl-N on row 1 pushes the rows down", {CtrlN}, "", "one", "", 0},
      {"Ctrl-N with a character on row 25 beeps", {F4, CtrlEnd, '!', CtrlHome, CtrlN}, "one", "two", "!", 1},
      {"Ctrl-Y on row 25 blanks it", {F4, CtrlEnd, '!', CtrlEnd, CtrlY}, "one", "two", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    st->StatusShown = true;
    // Differs from the record's attribute 7, so a row filled by the editor can be told from one
    // that was merely moved.
    st->CurrentAttr = 0x30;
    sf::defaultRecord(st->WorkRecord, 7);
    text(img, 1, 1, "one");
    text(img, 2, 1, "two");
    for (int k : c.keys) script({k});
    editUntilEnd();
    // The expected texts are padded to three characters, so an empty one means the row must be
    // blank there.
    EXPECT_EQ(recRow(1, 1, 3), c.r1 + std::string(3 - c.r1.size(), ' '));
    EXPECT_EQ(recRow(2, 1, 3), c.r2 + std::string(3 - c.r2.size(), ' '));
    EXPECT_EQ(recRow(25, 80, 1), c.r25.empty() ? " " : c.r25);
    EXPECT_EQ(hl::bells(), c.bells);
  }
  // The last case: row 25 blanked in the painting attribute.
  EXPECT_EQ(at(25, 1), 0x30);
}

TEST_F(Editor, InsertedRowTakesThePaintingAttribute) {
  st->CurrentAttr = 0x47;
  script({Down, CtrlN});
  editUntilEnd();
  // The new row 2 has the painting attribute from end to end, while the old row 2 moves down to
  // row 3 and keeps its 7.
  EXPECT_EQ(at(2, 1), 0x47);
  EXPECT_EQ(at(2, 80), 0x47);
  EXPECT_EQ(at(3, 1), 7);
  EXPECT_EQ(hl::attrAt(2, 40), 0x47);
}

// ---------------------------------------------------------------- status lines
TEST_F(Editor, StatusLinesShowTheLiveValues) {
  // The name as the main loop puts it.
  for (int i = 0; i < 8; ++i) st->StatusTemplate[22 + 2 * i] = static_cast<uint8_t>("DEMO.MEN"[i]);
  // The label prints this in decimal. It also differs from 0x78, the status line's own attribute,
  // which must not follow the painting attribute.
  st->CurrentAttr = 112;
  // Two steps down and one right from (1, 1) give row 3, column 2 in the line below.
  script({Down, Down, Right, Ins, CtrlA});
  editUntilEnd(12);
  std::string row = hl::rowText(24);
  EXPECT_EQ(row.substr(3, 8), "Archivo:");
  // Template offset 22 is column 12, as each cell takes two bytes and 2 * 11 = 22. The name
  // therefore starts at index 11 of the row text.
  EXPECT_EQ(row.substr(11, 8), "DEMO.MEN");
  EXPECT_EQ(row.substr(30, 6), "Reg:12");
  EXPECT_EQ(row.substr(38, 6), "Ren: 3");
  EXPECT_EQ(row.substr(46, 6), "Col: 2");
  EXPECT_EQ(row.substr(54, 9), "Atr.=112 ");
  EXPECT_EQ(row.substr(63, 13), "( 1, 1-25,80)");
  EXPECT_EQ(row.substr(77, 3), "Ins");
  // The text fills exactly 80 columns but takes 81 bytes in UTF-8, because the accented letter
  // needs two.
  EXPECT_EQ(hl::rowText(25), "F1-Ayuda   F2-Tabla Ascii   F3-Atributos   F4-Quita/Pone Mensajes  F5-Par\u00e1metros");
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(hl::attrAt(24, c), 0x78) << c;
}

TEST_F(Editor, StatusLinesHiddenShowTheRecord) {
  text(img, 24, 1, "row24");
  text(img, 25, 1, "row25");
  script({F4});
  editUntilEnd();
  EXPECT_EQ(hl::rowText(24, 1, 5), "row24");
  EXPECT_EQ(hl::rowText(25, 1, 5), "row25");
  EXPECT_FALSE(st->StatusShown);
  // The hidden state carries over to the next call.
  hl::start(3);
  // Enter alone, with no F4, so the hidden state can only come from the call before.
  script({Enter});
  edit();
  EXPECT_EQ(hl::rowText(24, 1, 5), "row24");
}

TEST_F(Editor, ModeLabelFollowsTheAttribute) {
  struct Case { int16_t attr; const char* want; };
  for (Case c : {Case{7, "Atr.=  7 "}, Case{30, "Atr.= 30 "}, Case{112, "Atr.=112 "}}) {
    hl::start(3);
    st->CurrentAttr = c.attr;
    script({CtrlA});
    editUntilEnd();
    EXPECT_EQ(hl::rowText(24, 55, 9), c.want);
  }
}

// ---------------------------------------------------------------- prefixes
TEST_F(Editor, PrefixIndicatorShowsWhileTheSecondKeyIsAwaited) {
  for (int p : {CtrlK, CtrlO, CtrlQ, CtrlS}) {
    hl::start(3);
    script({p});
    editUntilEnd();
    // A control code is its letter minus 64, so Ctrl-K, 11, gives '@' + 11 = 'K' and the indicator
    // "^K".
    std::string want = std::string("^") + static_cast<char>('@' + p);
    EXPECT_EQ(hl::rowText(24, 1, 2), want);
  }
}

TEST_F(Editor, RefusedSecondKeysBeepAndClearTheIndicator) {
  struct Case { int prefix, second; };
  const Case cases[] = {{CtrlK, 'z'}, {CtrlK, -pc::scan::F1}, {CtrlO, '3'}, {CtrlO, 'x'},
                        {CtrlQ, 'z'}, {CtrlS, '0'}, {CtrlS, 'H'}, {CtrlS, 'h'}};
  // With the lines shown, the indicator must be wiped from row 24. With them hidden, that row
  // belongs to the record, and its "abc" must be what the page shows afterwards.
  for (int shown : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.prefix << " " << c.second << " shown " << shown);
      hl::start(3);
      st->StatusShown = static_cast<int16_t>(shown);
      sf::defaultRecord(st->WorkRecord, 7);
      text(img, 24, 1, "abc");
      script({c.prefix, c.second});
      editUntilEnd();
      EXPECT_EQ(hl::bells(), 1);
      EXPECT_EQ(hl::rowText(24, 1, 3), shown ? "   " : "abc");
      // The indicator is a matter of the page only and must never be written into the record.
      EXPECT_EQ(recRow(24, 1, 3), "abc");
    }
  }
}

}  // namespace
