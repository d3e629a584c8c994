// The editor's longer commands: prompts on row 23, blocks, frames, centring,
// attribute replacement and the help pages.
#include "designer/editor/commands.h"
#include "designer/screen/screen.h"
#include "tests/designer/editor/editor_fixture.h"

namespace {

using namespace edfix;
namespace hl = pc::headless;
using namespace fixture;

using Commands = Editor;

// ------------------------------------------------------------ prompts
TEST_F(Commands, GotoRowAndColumn) {
  // The keys run as editor commands and typed then answers the prompt they open. Each refused
  // answer rings once, so 24 and 25 make two bells before 7 is taken.
  struct Case { const char* what; std::vector<int> keys; std::string typed; int row, col, bells; };
  const Case cases[] = {
      {"row 5", {CtrlR}, "5\r", 5, 1, 0},
      {"empty row answer keeps the row", {Down, Down, CtrlR}, "\r", 3, 1, 0},
      {"rows 24 and 25 refused with the status lines", {CtrlR}, "24\r25\r7\r", 7, 1, 2},
      {"row 25 without the status lines", {F4, CtrlR}, "25\r", 25, 1, 0},
      {"column 40", {CtrlC}, "40\r", 1, 40, 0},
      {"column 81 refused", {CtrlC}, "81\r\r", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    // The cases share st, and one of them presses F4, so the status lines are switched on again
    // before each run.
    st->StatusShown = true;
    // Row 23 needs text of its own: over a blank row, a prompt that was wiped instead of restored
    // would pass unnoticed.
    text(img, 23, 1, "row twenty-three");
    for (int k : c.keys) script({k});
    hl::keys(c.typed);
    editUntilEnd();
    cursorIs(c.row, c.col);
    EXPECT_EQ(hl::bells(), c.bells);
    EXPECT_EQ(hl::rowBytes(23), recRow(23));  // row 23 restored
  }
}

TEST_F(Commands, PromptTextsOnRow23) {
  struct Case { int key; const char* prompt; };
  const Case cases[] = {
      {CtrlR, " INDIQUE EL NUMERO DE RENGLON: "}, {CtrlC, " INDIQUE EL NUMERO DE COLUMNA: "},
      {CtrlE, "INDIQE EL CODIGO DEL CARACTER: "}, {CtrlL, "INDIQE EL CODIGO DEL ATRIBUTO: "},
  };
  for (const Case& c : cases) {
    hl::start(3);
    // A row full of w shows how far the prompt reaches: 31 characters of text and 9 blanks for the
    // answer cover columns 1 to 40, and column 41 is still w.
    text(img, 23, 1, std::string(80, 'w'));
    script({c.key});
    // No answer is queued, so the run ends with the prompt still open and its text can be read
    // from the page.
    editUntilEnd();
    EXPECT_EQ(hl::rowText(23, 1, 40), std::string(c.prompt) + std::string(9, ' '));
    EXPECT_EQ(hl::attrAt(23, 1), 0x78);
    EXPECT_EQ(hl::rowText(23, 41, 1), "w");
    cursorIs(23, 32);
  }
}

TEST_F(Commands, ShowCode) {
  struct Case { uint8_t c; const char* shown; };
  for (Case c : {Case{32, " 32"}, Case{0, "  0"}, Case{65, " 65"}, Case{200, "200"}}) {
    hl::start(3);
    // Byte 0 is the character of cell (1,1), where the cursor starts. Its code is shown
    // right-aligned in three places, so 0 becomes two blanks and a 0.
    img[0] = c.c;
    script({CtrlD});
    editUntilEnd();
    EXPECT_EQ(hl::rowText(23, 1, 31), std::string("CODIGO =") + c.shown + "        OPRIMA <ESC>");
    hl::start(3);
    script({CtrlD, 'k'});  // any key restores row 23
    editUntilEnd();
    EXPECT_EQ(hl::rowBytes(23), recRow(23));
  }
}

TEST_F(Commands, TypeByCode) {
  struct Case { std::string typed; std::vector<int> before; uint8_t cell; int col, changed; };
  const Case cases[] = {
      {"65\r", {}, 'A', 2, 1},
      {"\r", {}, ' ', 1, 0},
      {"256\r1\r", {}, 1, 2, 1},
      {"66\r", {CtrlA, Ins}, 'B', 2, 1},  // attribute and insert mode make no difference
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    hl::start(3);
    // The record outlives a case, so without this the A typed by the first case would still be in
    // the cell when the empty answer expects a blank.
    sf::defaultRecord(st->WorkRecord, 7);
    for (int k : c.before) script({k});
    script({CtrlE});
    hl::keys(c.typed);
    // Leaving with Ctrl-Q q makes edit return a Result, from which the changed flag is read.
    script({CtrlQ, 'q'});
    Result r = edit();
    EXPECT_EQ(ch(1, 1), c.cell);
    // The character has to reach both the record and the page; checking one alone would miss an
    // editor that updates only the other.
    EXPECT_EQ(hl::charAt(1, 1), c.cell);
    EXPECT_EQ(r.changed, c.changed);
  }
}

TEST_F(Commands, TypedCodeOnRow23ShowsAfterTheRestore) {
  script({CtrlR});
  hl::keys("23\r");
  // The prompt for the code covers the very cell being typed into. If row 23 were put back as it
  // was before the prompt, without the new character, the page would show a blank where the record
  // has B.
  script({CtrlE});
  hl::keys("66\r");
  editUntilEnd();
  EXPECT_EQ(hl::charAt(23, 1), 'B');
  EXPECT_EQ(hl::rowBytes(23), recRow(23));
}

TEST_F(Commands, ChooseAttribute) {
  // Byte 1 is the attribute of cell (1,1). 0x1E is 30, the value an empty answer must pick up from
  // under the cursor.
  img[1] = 0x1E;
  struct Case { std::string typed; int16_t want; };
  for (Case c : {Case{"112\r", 112}, Case{"\r", 30}, Case{"300\r0\r", 0}}) {
    SCOPED_TRACE(c.typed);
    hl::start(3);
    // No case expects 7, so a command that leaves the attribute alone is noticed.
    st->CurrentAttr = 7;
    script({CtrlA, CtrlL});
    hl::keys(c.typed);
    script({CtrlQ, 'q'});
    Result r = edit();
    EXPECT_EQ(st->CurrentAttr, c.want);
    // Choosing an attribute only sets the one for later typing; the record stays as it was and the
    // flag stays 0.
    EXPECT_EQ(r.changed, 0);
  }
  hl::start(3);
  script({CtrlA, CtrlL});
  hl::keys("45\r");
  editUntilEnd();
  EXPECT_EQ(hl::rowText(24, 55, 9), "Atr.= 45 ");
}

// ------------------------------------------------------------ blocks
TEST_F(Commands, BlockBeginAndEndKeepTheRectangleOrdered) {
  // Moves the cursor through the two prompts, row first and then column, so block corners can be
  // given as plain coordinates.
  auto go = [](int row, int col) {
    script({CtrlR});
    hl::keys(std::to_string(row) + "\r");
    script({CtrlC});
    hl::keys(std::to_string(col) + "\r");
  };
  go(5, 20);
  script({CtrlK, 'k'});  // 1,1 - 5,20
  go(10, 50);
  // The old end (5,20) lies before the new beginning (10,50), so the end is pulled along and the
  // block shrinks to one cell.
  script({CtrlK, 'B'});  // 10,50 - 10,50
  editUntilEnd();
  EXPECT_EQ(hl::rowText(24, 64, 13), "(10,50-10,50)");
  EXPECT_EQ(hl::rowText(24, 1, 3), "   ");
  hl::start(3);
  go(5, 20);
  script({CtrlK, 'k'});
  go(10, 50);
  script({CtrlK, 'b'});
  go(12, 60);
  script({CtrlK, 'K'});
  editUntilEnd();
  EXPECT_EQ(hl::rowText(24, 64, 13), "(10,50-12,60)");
  hl::start(3);
  go(5, 20);
  script({CtrlK, 'k'});
  go(10, 50);
  script({CtrlK, 'b'});
  go(12, 60);
  script({CtrlK, 'K'});
  go(3, 5);
  // The reverse case: an end at (3,5) lies before the beginning (10,50), so the beginning moves up
  // to it.
  script({CtrlK, 'K'});
  editUntilEnd();
  EXPECT_EQ(hl::rowText(24, 64, 13), "( 3, 5- 3, 5)");
}

TEST_F(Commands, BlockPaintAndFill) {
  struct Case { const char* what; std::vector<int> keys; uint8_t inChar, inAttr; int changed; };
  const Case cases[] = {
      {"paint", {CtrlK, 'a'}, ' ', 0x4E, 1},
      {"fill with x", {CtrlK, 'C', 'x'}, 'x', 7, 1},
      {"fill with Enter", {CtrlK, 'c', Enter}, 13, 7, 1},
      {"an extended key fills nothing", {CtrlK, 'c', F1}, ' ', 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    // 0x4E differs from the record's 7, which tells the commands apart: painting changes
    // attributes and keeps characters, filling changes characters and keeps attribute 7.
    st->CurrentAttr = 0x4E;
    // block rows 2-3, columns 3-4
    script({Down, Right, Right, CtrlK, 'b', Down, Right, CtrlK, 'k'});
    for (int k : c.keys) script({k});
    script({CtrlQ, 'q'});
    Result r = edit();
    // The loops go one cell beyond the block on each side, so a command that spills over its edge
    // is caught.
    for (int row = 1; row <= 4; ++row)
      for (int col = 2; col <= 5; ++col) {
        bool in = row >= 2 && row <= 3 && col >= 3 && col <= 4;
        EXPECT_EQ(ch(row, col), in ? c.inChar : ' ') << row << "," << col;
        EXPECT_EQ(at(row, col), in ? c.inAttr : 7) << row << "," << col;
        EXPECT_EQ(hl::charAt(row, col), ch(row, col));
        EXPECT_EQ(hl::attrAt(row, col), at(row, col));
      }
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(hl::bells(), 0);
  }
}

TEST_F(Commands, FillPromptShowsItsLetterAndText) {
  script({CtrlK, 'c'});
  editUntilEnd();
  // The second letter is shown as a capital although a small c was typed.
  EXPECT_EQ(hl::rowText(24, 1, 3), "^KC");
  EXPECT_EQ(hl::rowText(23, 1, 31), "INDIQE EL CARACTER DE LLENADO: ");
  cursorIs(23, 32);
}

// ------------------------------------------------------------ frames
TEST_F(Commands, FramesOfEachStyle) {
  struct Case { int style; uint8_t tl, tr, bl, br, h, v; };
  const Case cases[] = {
      {1, 201, 187, 200, 188, 205, 186},
      {2, 219, 219, 223, 223, 223, 219},
      {0, 32, 32, 32, 32, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    sf::defaultRecord(st->WorkRecord, 7);
    // Row 6 is filled with i across all 80 columns, so a stray write inside the frame or beside
    // its walls shows up.
    for (int col = 1; col <= 80; ++col) img[off(6, col)] = 'i';
    // The frame has its corners at (5,10) and (7,20). Style 0 draws blanks, which is how a frame
    // is erased.
    vistel2::editor::drawFrame(*st, 5, 10, 7, 20, static_cast<int16_t>(c.style));
    EXPECT_EQ(ch(5, 10), c.tl);
    EXPECT_EQ(ch(5, 20), c.tr);
    EXPECT_EQ(ch(7, 10), c.bl);
    EXPECT_EQ(ch(7, 20), c.br);
    for (int col = 11; col <= 19; ++col) {
      EXPECT_EQ(ch(5, col), c.h);
      EXPECT_EQ(ch(7, col), c.h);
      EXPECT_EQ(ch(6, col), 'i');  // inside untouched
    }
    EXPECT_EQ(ch(6, 10), c.v);
    EXPECT_EQ(ch(6, 20), c.v);
    EXPECT_EQ(ch(6, 9), 'i');
    EXPECT_EQ(ch(6, 21), 'i');
    EXPECT_EQ(at(5, 10), 7);
  }
}

TEST_F(Commands, FramesOfThinBlocks) {
  // A block one cell thick has no room for corners: a single cell gets 254 even in style 0, one
  // row takes the horizontal character up to its ends, and one column takes the vertical one.
  struct Case { int16_t t, l, b, r; int style; std::vector<std::pair<int, int>> cells; uint8_t c; };
  const Case cases[] = {
      {3, 3, 3, 3, 1, {{3, 3}}, 254},
      {3, 3, 3, 3, 0, {{3, 3}}, 254},
      {3, 3, 3, 6, 1, {{3, 3}, {3, 6}}, 205},
      {3, 3, 6, 3, 2, {{3, 3}, {6, 3}}, 219},
  };
  for (const Case& c : cases) {
    sf::defaultRecord(st->WorkRecord, 7);
    vistel2::editor::drawFrame(*st, c.t, c.l, c.b, c.r, static_cast<int16_t>(c.style));
    for (auto [row, col] : c.cells) EXPECT_EQ(ch(row, col), c.c) << row << "," << col;
  }
}

TEST_F(Commands, FrameCommandUsesTheBlockAndRedraws) {
  // Ctrl-O 1 draws style 1 around the marked block, here a single cell, hence 254 rather than a
  // corner.
  script({CtrlK, 'k', CtrlO, '1', CtrlQ, 'q'});  // block (1,1)-(1,1)
  Result r = edit();
  EXPECT_EQ(ch(1, 1), 254);
  EXPECT_EQ(hl::charAt(1, 1), 254);
  EXPECT_EQ(r.changed, 1);
}

// ------------------------------------------------------------ centring
TEST_F(Commands, Centring) {
  // The first column is half the blanks, rounded down, plus 1: abc leaves 77, so 38 go before it
  // and it starts at 39. The cursor then stands after the text, at 42, but no further than 80. A
  // wantFirst of 0 marks the blank row, which has no text to check.
  struct Case { const char* what; std::string row; int at; int wantFirst, col, changed; };
  const Case cases[] = {
      {"two characters at the left", "ab", 1, 40, 42, 1},
      {"a row full of text", std::string(80, 'x'), 1, 1, 80, 0},
      {"a blank row", "", 1, 0, 1, 0},
      {"text at the right moves left", "abc", 78, 39, 42, 1},
      {"inner blanks are part of the text", "a  b", 1, 39, 43, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    text(img, 1, c.at, c.row);
    // The text gets its own attribute, to show that attributes travel with the characters.
    for (int col = c.at; col < c.at + static_cast<int>(c.row.size()); ++col) img[off(1, col) + 1] = 0x1F;
    script({End, CtrlO, 'c'});
    editUntilEnd();
    if (c.wantFirst) {
      EXPECT_EQ(recRow(1, c.wantFirst, static_cast<int>(c.row.size())), c.row);
      EXPECT_EQ(at(1, c.wantFirst), 0x1F);
      // Measures the text from its two ends, so remains of the old position would make it too
      // wide. For ab in columns 40 and 41 the count from the right is 41, giving 41 - (81 - 41) +
      // 1 = 2.
      EXPECT_EQ(vistel2::screen::lastNonBlankCol(1, img) - (81 - vistel2::screen::firstNonBlankFromRight(1, img)) + 1, static_cast<int>(c.row.size()));
    }
    cursorIs(1, c.col);
    EXPECT_EQ(hl::rowBytes(1), recRow(1));
    EXPECT_EQ(hl::rowText(24, 1, 3), "   ");
    // The same row again, leaving at once: the flag says whether the text moved.
    hl::start(3);
    // The first run has already centred the text, so it must be put back at its old place for this
    // run to have something to move.
    sf::defaultRecord(st->WorkRecord, 7);
    text(img, 1, c.at, c.row);
    script({End, CtrlO, 'C', CtrlQ, 'q'});
    EXPECT_EQ(edit().changed, c.changed);
  }
}

// ------------------------------------------------------------ attribute replacement
TEST_F(Commands, ReplaceAttribute) {
  // The answers are, in order, the attribute to look for, the one to write and how many cells to
  // replace.
  struct Case { const char* what; std::vector<int> moves; std::string answers; int changedCells; int firstRow, firstCol; int changed; };
  const Case cases[] = {
      {"three from the cursor", {Right}, "7\r112\r3\r", 3, 1, 2, 1},
      {"from (25, 79) only two cells", {F4, CtrlEnd, Left}, "7\r112\r3\r", 2, 25, 79, 1},
      {"n empty changes nothing", {}, "7\r112\r\r", 0, 1, 1, 0},
      {"n zero changes nothing", {}, "7\r112\r0\r", 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
    // Cell (25,79) starts at byte 3996, so a third cell from there would be bytes 4000 and 4001,
    // the start of the trailer. The copy shows that a count too large for the image leaves the
    // trailer alone.
    sf::ScreenTrailer before = st->WorkRecord.Trailer;
    for (int k : c.moves) script({k});
    script({CtrlQ, 'a'});
    hl::keys(c.answers);
    script({CtrlQ, 'q'});
    Result r = edit();
    int n = 0;
    for (int p = 0; p < 2000; ++p) n += img[2 * p + 1] == 112;
    EXPECT_EQ(n, c.changedCells);
    if (c.changedCells) {
      EXPECT_EQ(at(c.firstRow, c.firstCol), 112);
    }
    EXPECT_EQ(std::memcmp(&before, &st->WorkRecord.Trailer, sizeof before), 0);
    EXPECT_EQ(r.changed, c.changed);
  }
}

TEST_F(Commands, ReplaceAttributeSkipsOtherAttributesAndEmptyAnswersMean255) {
  // This cell does not match 7 and does not use up the count: with a count of 2, cells 1 and 3
  // become 9 and cell 4 keeps its 7.
  img[off(1, 2) + 1] = 0x1E;
  script({CtrlQ, 'A'});
  hl::keys("7\r9\r2\r");
  script({CtrlQ, 'q'});
  edit();
  EXPECT_EQ(at(1, 1), 9);
  EXPECT_EQ(at(1, 2), 0x1E);
  EXPECT_EQ(at(1, 3), 9);
  EXPECT_EQ(at(1, 4), 7);
  hl::start(3);
  img[1] = 255;
  script({CtrlQ, 'A'});
  hl::keys("\r\r5\r");  // looks for 255 and writes 255
  script({CtrlQ, 'q'});
  Result r = edit();
  EXPECT_EQ(at(1, 1), 255);
  // The flag is set even though 255 was written over 255, so it reports a replacement, not a
  // difference in the bytes.
  EXPECT_EQ(r.changed, 1);
}

// ------------------------------------------------------------ help pages
TEST_F(Commands, HelpPages) {
  // Each key opens its own run of pages, and a move past either end rings and stays. F2 opens at
  // 3, so three PgDn reach 6 and PgUp goes back to 5; F3 has page 7 alone, so both moves ring.
  struct Case { int key; std::vector<int> moves; const char* shown; int bells; };
  const Case cases[] = {
      {F3, {}, "HELP 7", 0},
      {F3, {PgUp, PgDn}, "HELP 7", 2},
      {F1, {PgDn}, "HELP 9", 0},
      {F1, {PgDn, PgDn, 'x'}, "HELP 9", 2},
      {F2, {PgDn, PgDn, PgDn, PgUp}, "HELP 5", 0},
      {F2, {PgUp}, "HELP 3", 1},
  };
  for (const Case& c : cases) {
    hl::start(3);
    script({c.key});
    for (int k : c.moves) script({k});
    editUntilEnd();
    EXPECT_EQ(hl::rowText(1, 1, 6), c.shown);
    EXPECT_EQ(hl::bells(), c.bells);
    // While a help page is up the cursor is hidden as well as parked in the last cell.
    EXPECT_FALSE(pc::cursorVisible());
    cursorIs(25, 80);
  }
  hl::start(3);
  // Text in the record tells the edited screen from a help page, so its return after Esc proves
  // that the page was redrawn.
  text(img, 1, 1, "mine");
  script({F2, PgDn, Esc});
  editUntilEnd();
  EXPECT_EQ(hl::rowText(1, 1, 4), "mine");
  EXPECT_TRUE(pc::cursorVisible());
  EXPECT_EQ(pc::cursorShapeStart(), 7);
  EXPECT_EQ(pc::cursorShapeEnd(), 8);
  EXPECT_EQ(hl::rowText(24, 1, 8), "   Archi");
  // On a monochrome display the cursor comes back with lines 11-12.
  hl::start(7);
  script({F1, Esc});
  editUntilEnd();
  EXPECT_TRUE(pc::cursorVisible());
  EXPECT_EQ(pc::cursorShapeStart(), 11);
  EXPECT_EQ(pc::cursorShapeEnd(), 12);
}

}  // namespace
