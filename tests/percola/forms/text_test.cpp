/*
 * Covers text entry from its building blocks up to whole editing sessions. The window routines
 * address the video page by row, column and width, with positions that count from 1 and wrap to
 * the next row at the width. On top of them come the shifting of cells, the insert indicator and
 * editTextField, which takes queued keys, changes the caller's string and reports the key that
 * ended it. Insert mode belongs to the unit, not to a field, so it carries over from one edit to
 * the next.
 */
#include "fixture.h"

namespace {

using namespace fx;
namespace hl = pc::headless;

TEST(KeySets, OrdinaryAndExtendedMembers) {
  percola::forms::KeySet s = percola::forms::keySet({27, 13, percola::forms::extMember(pc::scan::F3)});
  // F3's scan code 61 becomes 61 + 64 = 125, which is also the character '}'. A set alone cannot
  // tell the two apart; the reader must know whether the key was extended.
  EXPECT_EQ(percola::forms::extMember(pc::scan::F3), 125);
  EXPECT_EQ(percola::forms::extMember(200), 8);  // (s + 64) mod 256
  for (int m = 0; m < 256; ++m)
    EXPECT_EQ(percola::forms::inSet(s, static_cast<uint8_t>(m)), m == 27 || m == 13 || m == 125) << m;
  // Member 125 is bit 5 of byte 15, as 125 = 15 * 8 + 5.
  EXPECT_EQ(s.bits[125 / 8], 1 << (125 % 8));
  // A cancel set has less room than a key set: 40 is dropped without an error.
  percola::forms::CancelKeySet c = percola::forms::cancelKeySet({27, 3, 40});
  for (int m = 0; m < 256; ++m) EXPECT_EQ(percola::forms::inSet(c, static_cast<uint8_t>(m)), m == 27 || m == 3) << m;
}

TEST_F(FormsTest, WindowWritesWrapAtTheWidthAndStayOnThePage) {
  const uint16_t seg = u.videoSegment;
  percola::forms::fillAttributes(0x5A, 7, 2, 5, 3, seg);
  const std::string chars = "abcdefg";
  // The number before the segment selects the plane: 0 for characters, 1 for attributes.
  percola::forms::putBytes(reinterpret_cast<const uint8_t*>(chars.data()), 7, 2, 5, 3, 0, seg);
  // Positions 1-3 on row 2, 4-6 on row 3, 7 on row 4, all from column 5.
  EXPECT_EQ(hl::rowText(2, 4, 5), " abc ");
  EXPECT_EQ(hl::rowText(3, 4, 5), " def ");
  EXPECT_EQ(hl::rowText(4, 4, 5), " g   ");
  EXPECT_EQ(hl::attrAt(4, 5), 0x5A);
  EXPECT_EQ(hl::attrAt(4, 6), 7);
  // Column 8 is the first one right of a window that starts at column 5 and is 3 wide.
  EXPECT_EQ(hl::attrAt(2, 8), 7);
  uint8_t back[7];
  percola::forms::getBytes(back, 7, 2, 5, 3, 0, seg);
  EXPECT_EQ(std::string(back, back + 7), chars);
  percola::forms::getBytes(back, 2, 2, 5, 3, 1, seg);
  EXPECT_EQ(back[0], 0x5A);
  percola::forms::fillCharacters('#', 2, 4, 5, 80, seg);
  EXPECT_EQ(hl::rowText(4, 5, 3), "## ");
  EXPECT_EQ(hl::attrAt(4, 5), 0x5A);  // characters only

  // Count 0 writes nothing; cells past row 25 never reach the descriptor.
  std::vector<uint8_t> before = pageBytes(u, pc::kPageBytes);
  percola::forms::fillAttributes(1, 0, 1, 1, 80, seg);
  EXPECT_EQ(pageBytes(u, pc::kPageBytes), before);
  // Eleven of the 50 cells fit in columns 70 to 80; the other 39 would run on into the bytes
  // behind the image.
  percola::forms::fillCharacters('Z', 50, 25, 70, 80, seg);
  EXPECT_EQ(hl::rowText(25, 70, 11), "ZZZZZZZZZZZ");
  for (int i = sf::kImageSize; i < pc::kPageBytes; ++i) ASSERT_EQ(u.screenPage[i], before[i]) << i;
}

TEST_F(FormsTest, DeleteAndInsertCellsShiftTheCharacterPlane) {
  struct Case { bool insert; int position, count, textLength; const char* want; };
  // The text length limits what moves. Deleting position 2 with length 4 shifts C and D left and
  // blanks position 4, while E and F stay: "ACD EF". Inserting two at position 1 with length 5
  // pushes A to E up to positions 3 to 7, over the F.
  const Case cases[] = {
      {false, 2, 1, 6, "ACDEF  "},  // middle
      {false, 1, 2, 6, "CDEF   "},  // from the start
      {false, 6, 1, 6, "ABCDE  "},  // the last character
      {false, 3, 4, 6, "AB     "},  // to the end
      {false, 2, 1, 4, "ACD EF "},  // only the text moves
      {true, 2, 1, 6, "A*BCDEF"},
      {true, 1, 2, 5, "**ABCDE"},
      {true, 7, 1, 6, "ABCDEF*"},  // after the text: just written
  };
  for (const Case& c : cases) {
    show(blankRecord(0x17));
    const std::string text = "ABCDEF";
    // At width 4 the letters A to D are on row 10 and E and F on row 11, so the shifts have to
    // cross from one row to the other.
    percola::forms::putBytes(reinterpret_cast<const uint8_t*>(text.data()), 6, 10, 20, 4, 0, u.videoSegment);
    if (c.insert)
      percola::forms::insertCells('*', c.position, c.count, 10, 20, 4, c.textLength, u.videoSegment);
    else
      percola::forms::deleteCells(c.position, c.count, 10, 20, 4, c.textLength, u.videoSegment);
    uint8_t got[7];
    percola::forms::getBytes(got, 7, 10, 20, 4, 0, u.videoSegment);
    EXPECT_EQ(std::string(got, got + 7), c.want) << c.insert << c.position << c.count;
    // The attributes stay where they are; only characters shift.
    EXPECT_EQ(hl::attrAt(10, 20), 0x17);
    EXPECT_EQ(hl::charAt(10, 24), ' ');  // the window is 4 wide
  }
}

TEST_F(FormsTest, InsertIndicatorShowsAndPutsBackTheCells) {
  sf::ScreenRecord r = blankRecord(0x1E);
  // Two letters stand left of the indicator's nine cells (columns 70 to 78) and one right of them,
  // so a write too wide on either side would show.
  writeText(r, 25, 68, "abcdefghijkl");
  show(r);
  std::vector<uint8_t> before = pageBytes(u);
  percola::forms::toggleInsert(u);
  EXPECT_EQ(u.insertMode, 1);
  EXPECT_EQ(hl::rowText(25, 68, 12), "abInserciónl");
  EXPECT_EQ(hl::attrAt(25, 70), 112);
  EXPECT_EQ(hl::attrAt(25, 78), 112);
  EXPECT_EQ(hl::attrAt(25, 79), 0x1E);
  // The second toggle has to bring back both the characters and the attributes it covered.
  percola::forms::toggleInsert(u);
  EXPECT_EQ(u.insertMode, 0);
  EXPECT_EQ(pageBytes(u), before);

  // A text over 40 characters is cut; the indicator can be moved.
  percola::forms::setIndicator(u, 1, 1, 0x4F, std::string(50, 'x'));
  EXPECT_EQ(u.indicator.length, 40);
  percola::forms::toggleInsert(u);
  // Reading 41 columns shows that the cell after the cut text was left alone.
  EXPECT_EQ(hl::rowText(1, 1, 41), std::string(40, 'x') + " ");
  percola::forms::toggleInsert(u);
  EXPECT_EQ(pageBytes(u), before);
}

// One editTextField session: the field is at row 5, column 10.
struct EditCase {
  const char* name;
  std::string initial;
  // The window has as many rows as maxLength needs at this width: 6 characters at width 3 take two
  // rows.
  int maxLength, width;
  bool insertMode;
  std::vector<int> keys;
  std::string wantText;
  // An ordinary key is reported by its code, an extended one by minus its scan code: 13 for Enter,
  // -61 for F3.
  int16_t wantKey;
  std::string wantCells;  // the first maxLength (+1) cells of the window, row-major
  int wantBells;
};

TEST_F(FormsTest, EditTextFieldKeys) {
  // The cursor can stand one place past the text. With "hello" and maxLength 5 that place is
  // outside the field, so a character typed there beeps even when overwriting. In insert mode a
  // full field refuses characters at every position, since nothing may be pushed out.
  const EditCase cases[] = {
      {"type into empty", "", 8, 8, false, {'a', 'b', 'c', Enter}, "abc", 13, "abc.....", 0},
      {"overwrite", "hello", 8, 8, false, {'X', 'Y', Enter}, "XYllo", 13, "XYllo...", 0},
      {"insert at start", "hello", 8, 8, true, {'X', 'Y', Enter}, "XYhello", 13, "XYhello.", 0},
      {"insert appends at end", "hello", 8, 8, true, {CtrlEnd, '!', Enter}, "hello!", 13, "hello!..", 0},
      {"insert with field full", "hello", 5, 5, true, {'X', Enter}, "hello", 13, "hello", 1},
      {"overwrite at maxLength", "hello", 5, 5, false, {CtrlEnd, 'X', Enter}, "hello", 13, "hello", 1},
      {"overwrite before maxLength", "hell", 5, 5, false, {CtrlEnd, 'o', 'X', Enter}, "hello", 13, "hello", 1},
      {"left wraps to end", "abc", 8, 8, false, {Left, 'X', Enter}, "abcX", 13, "abcX....", 0},
      {"right wraps to start", "abc", 8, 8, false, {CtrlEnd, Right, 'X', Enter}, "Xbc", 13, "Xbc.....", 0},
      {"left then right", "abc", 8, 8, false, {Right, Right, Left, 'X', Enter}, "aXc", 13, "aXc.....", 0},
      {"ctrl-home", "abc", 8, 8, false, {Right, Right, CtrlHome, 'X', Enter}, "Xbc", 13, "Xbc.....", 0},
      {"ctrl-y cuts the rest", "hello", 8, 8, false, {Right, Right, CtrlY, Enter}, "he", 13, "he   ...", 0},
      {"ctrl-y at end", "hello", 8, 8, false, {CtrlEnd, CtrlY, Enter}, "hello", 13, "hello...", 0},
      {"del at start", "hello", 8, 8, false, {Del, Enter}, "ello", 13, "ello ...", 0},
      {"del at end beeps", "hello", 8, 8, false, {CtrlEnd, Del, Enter}, "hello", 13, "hello...", 1},
      {"backspace at start beeps", "hello", 8, 8, false, {BS, Enter}, "hello", 13, "hello...", 1},
      {"backspace in middle", "hello", 8, 8, false, {Right, Right, BS, Enter}, "hllo", 13, "hllo ...", 0},
      {"backspace at end", "hello", 8, 8, false, {CtrlEnd, BS, BS, Enter}, "hel", 13, "hel  ...", 0},
      {"cancel restores", "abc", 8, 8, false, {'X', 'Y', 'Z', 'W', 'V', Esc}, "abc", 27, "abc  ...", 0},
      {"cancel after delete", "abcd", 8, 8, false, {Del, Del, Esc}, "abcd", 27, "abcd....", 0},
      {"keys from 64 never end", "", 8, 8, false, {'A', '}', 'e', Enter}, "A}e", 13, "A}e.....", 0},
      {"extended end key", "ab", 8, 8, false, {'X', F3}, "Xb", -61, "Xb......", 0},
      {"quiet and noisy keys", "ab", 8, 8, false, {Up, Down, Home, End, F5, PgDn, Enter}, "ab", 13, "ab......", 2},
      {"refused character", "ab", 8, 8, false, {1, 200, Enter}, "ab", 13, "ab......", 2},
      {"ins toggles", "ab", 8, 8, false, {Ins, 'X', Ins, 'Y', Enter}, "XYb", 13, "XYb.....", 0},
      {"window of two rows", "abcdef", 6, 3, true, {CtrlHome, Del, '1', Enter}, "1bcdef", 13, "1bcdef", 0},
      {"initial text cut to maxLength", "abcdefgh", 4, 4, false, {Enter}, "abcd", 13, "abcd", 0},
  };
  // 'A' (65) and '}' (125, also F3's member) are end keys only as extended keys.
  const percola::forms::KeySet endKeys = percola::forms::keySet({13, 65, 125});
  const percola::forms::KeySet allowed = percola::forms::keyRange(32, 127);
  // Escape is not among the end keys, so being in the cancel set is enough to end the edit; it
  // also puts the initial text back.
  const percola::forms::CancelKeySet cancel = percola::forms::cancelKeySet({27});
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting afresh clears the bells and the insert mode that an earlier case may have left on,
    // so the toggle below turns it on for certain.
    hl::start(3);
    percola::forms::initScreenUnit(u);
    sf::ScreenRecord r = blankRecord();
    // The dots show which cells were written: an untouched cell keeps its dot and a cleared one
    // turns blank. Five characters typed over "abc" and then cancelled leave "abc  ...", two
    // blanks where the longer text had been.
    for (int i = 0; i < 16; ++i) writeText(r, 5 + i / 8, 10 + i % 8, ".");
    show(r);
    if (c.insertMode) percola::forms::toggleInsert(u);
    for (int k : c.keys) script({k});
    std::string text = c.initial;
    int16_t key = 0;
    percola::forms::editTextField(u, text, 5, 10, c.maxLength, c.width, allowed, endKeys, cancel, key);
    EXPECT_EQ(text, c.wantText);
    EXPECT_EQ(key, c.wantKey);
    EXPECT_EQ(hl::bells(), c.wantBells);
    // An edit that ended too early, say on the plain character 'A', would leave keys in the queue.
    EXPECT_EQ(hl::keysLeft(), 0u);
    std::string cells;
    // p counts from 0: at width 3, p = 4 is row 6, column 11.
    for (int p = 0; p < static_cast<int>(c.wantCells.size()); ++p)
      cells += static_cast<char>(hl::charAt(5 + p / c.width, 10 + p % c.width));
    EXPECT_EQ(cells, c.wantCells);
  }
}

TEST_F(FormsTest, EditTextFieldPlacesCursorAfterAFullWindow) {
  show(blankRecord());
  struct Case { std::vector<int> keys; int row, col; };
  // Width 3, 6 positions: position 5 is row 6, column 11; at maxLength the
  // cursor stands just right of the last row.
  const Case cases[] = {{{Enter}, 5, 10}, {{Right, Right, Right, Right, Enter}, 6, 11},
                        {{CtrlEnd, Enter}, 6, 13}};
  // By the usual wrap, position 7 would be row 7, column 10, outside the window; the last case
  // expects row 6, column 13 instead.
  for (const Case& c : cases) {
    for (int k : c.keys) script({k});
    std::string text = "abcdef";
    int16_t key = 0;
    percola::forms::editTextField(u, text, 5, 10, 6, 3, percola::forms::keyRange(32, 127), percola::forms::keySet({13}),
                         percola::forms::CancelKeySet{}, key);
    EXPECT_EQ(pc::cursorRow(), c.row);
    EXPECT_EQ(pc::cursorCol(), c.col);
  }
}

TEST_F(FormsTest, InsertModeOutlivesTheFieldAndTheIndicatorStays) {
  show(blankRecord());
  // Keys for both fields are queued together. Ins is pressed only in the first, yet 'b' is
  // inserted before "zw" rather than replacing the z.
  script({Ins, 'a', Enter, 'b', Enter});
  std::string t1 = "xy", t2 = "zw";
  int16_t key = 0;
  const auto all = percola::forms::keyRange(32, 127);
  percola::forms::editTextField(u, t1, 3, 1, 10, 10, all, percola::forms::keySet({13}), {}, key);
  percola::forms::editTextField(u, t2, 4, 1, 10, 10, all, percola::forms::keySet({13}), {}, key);
  EXPECT_EQ(t1, "axy");
  EXPECT_EQ(t2, "bzw");
  EXPECT_EQ(u.insertMode, 1);
  EXPECT_EQ(hl::rowText(25, 70, 9), "Inserción");
}

}  // namespace
