/*
 * Exercises choosing from a menu by keyboard. A test loads a menu record onto the page, queues its
 * keys with script and calls selectMenuItem or menuChoice, which take keys from that queue until
 * one ends the choice. The outcome is spread over the return value, currentField, menuCode, the
 * last key byte and the bell count. The highlight is drawn in the page's own attributes and must
 * be undone on return, so load keeps the record's image for comparison.
 */
#include "fixture.h"

namespace {

using namespace fx;
namespace hl = pc::headless;

// Items 1-6 in a grid of perRow columns, hot keys '1'..'6'; item 7 ('x') and
// item 8 (F2) beyond MoveCount; item 9 repeats the hot key '2'.
sf::ScreenRecord menuRecord(int perRow, int moveCount) {
  sf::ScreenRecord r = blankRecord(0x17);
  for (int k = 1; k <= 6; ++k) {
    // With two per row, item 4 falls on row 6, column 40: (4 - 1) / 2 = 1 row down and (4 - 1) % 2
    // = 1 column across.
    int row = 5 + (k - 1) / perRow, col = 10 + 30 * ((k - 1) % perRow);
    setEntry(r, k, '0' + k, row, col, 12);
    writeText(r, row, col, "Opcion " + std::to_string(k));
  }
  setEntry(r, 7, 'x', 20, 10, 5);
  setEntry(r, 8, -pc::scan::F2, 21, 10, 5);
  setEntry(r, 9, '2', 22, 10, 5);
  setHeader(r, 9, perRow, moveCount, 0x70);
  return r;
}

struct MenuTest : FormsTest {
  std::vector<uint8_t> image;
  void load(int perRow, int moveCount) {
    sf::ScreenRecord r = menuRecord(perRow, moveCount);
    show(r);
    image.assign(r.Image, r.Image + sf::kImageSize);
  }
  int16_t select(std::initializer_list<int> keys, bool returnCode = false) {
    script(keys);
    uint8_t key = 0;
    return percola::forms::selectMenuItem(u, u.screenPage, percola::forms::keySet({13}), returnCode, 100, key);
  }
  bool imageAttributes() {
    // Odd offsets are attribute bytes, so only colours are compared, not characters.
    for (int i = 1; i < sf::kImageSize; i += 2)
      if (u.screenPage[i] != image[i]) return false;
    return true;
  }
};

TEST_F(MenuTest, ArrowsWalkTheGrid) {
  struct Case { int perRow, moveCount, key; std::vector<int> walk; };
  // Down runs to the foot of a column and then to the top of the next: with two per row 1, 3, 5,
  // 2, 4, 6 and back to 1. Up is the same walk reversed. Right and Left ignore the columns and
  // follow the item numbers, wrapping at both ends.
  const Case cases[] = {
      {2, 6, Down, {3, 5, 2, 4, 6, 1}},
      {2, 6, Up, {6, 4, 2, 5, 3, 1}},
      {2, 6, Right, {2, 3, 4, 5, 6, 1}},
      {2, 6, Left, {6, 5, 4, 3, 2, 1}},
      {1, 6, Down, {2, 3, 4, 5, 6, 1}},
      {1, 6, Up, {6, 5, 4, 3, 2, 1}},
      {3, 6, Down, {4, 2, 5, 3, 6, 1}},
      {3, 6, Up, {6, 3, 5, 2, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.perRow << " per row, key " << c.key);
    load(c.perRow, c.moveCount);
    u.currentField = 1;
    // currentField is set once per case; a later step starts from the item the previous one chose.
    for (int want : c.walk) {
      EXPECT_EQ(select({c.key, Enter}), want);
      EXPECT_EQ(u.currentField, want);
      EXPECT_EQ(u.menuCode, '0' + want);
      EXPECT_TRUE(imageAttributes());
    }
  }
  EXPECT_EQ(hl::bells(), 0);
}

TEST_F(MenuTest, HighlightFollowsTheCurrentItem) {
  load(2, 6);
  u.currentField = 1;
  // No end key follows, so the next read throws and leaves the page as it looks in the middle of a
  // choice.
  script({Down});
  uint8_t key = 0;
  EXPECT_THROW(percola::forms::selectMenuItem(u, u.screenPage, percola::forms::keySet({13}), false, 100, key),
               hl::ScriptExhausted);
  // Item 3 (row 6, column 10) is highlighted, item 1 has its own attributes back.
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(hl::attrAt(6, 10 + c), 0x70);
    EXPECT_EQ(hl::attrAt(5, 10 + c), 0x17);
  }
  EXPECT_FALSE(pc::cursorVisible());
  EXPECT_EQ(pc::cursorRow(), 25);
  EXPECT_EQ(pc::cursorCol(), 80);
  // The key byte is stored as soon as it is read, before the choice ends.
  EXPECT_EQ(key, pc::scan::Down);
}

TEST_F(MenuTest, HotKeysChooseAtOnce) {
  // Negative keys are extended ones. The code keeps the sign while lastKey has the bare scan code,
  // so F2 gives -60 and 60.
  struct Case { std::vector<int> keys; int item; int16_t code; uint8_t lastKey; int bells; };
  const Case cases[] = {
      {{'4'}, 4, '4', '4', 0},
      {{'x'}, 7, 'x', 'x', 0},                  // beyond the arrows' reach
      {{-pc::scan::F2}, 8, -pc::scan::F2, pc::scan::F2, 0},
      {{'2'}, 2, '2', '2', 0},                  // item 9 has it too: the lower wins
      {{'X', Enter}, 1, '1', 13, 1},            // case matters
      {{F3, Enter}, 1, '1', 13, 1},
      {{'<', -'4', Enter}, 1, '1', 13, 2},      // code 60 is F2's only as an extended key
      {{Down, '6'}, 6, '6', '6', 0},
  };
  for (const Case& c : cases) {
    // A fresh start sets the bell and pause counts back, so those below belong to this case alone.
    hl::start(3);
    percola::forms::initScreenUnit(u);
    load(2, 6);
    u.currentField = 5;  // menuChoice starts on item 1 anyway
    for (int k : c.keys) script({k});
    EXPECT_EQ(percola::forms::menuChoice(u), c.item);
    EXPECT_EQ(u.currentField, c.item);
    EXPECT_EQ(u.menuCode, c.code);
    EXPECT_EQ(hl::bells(), c.bells);
    EXPECT_EQ(hl::pausedMs(), 100);
    EXPECT_TRUE(imageAttributes());
    EXPECT_TRUE(pc::cursorVisible());
    EXPECT_EQ(pc::cursorShapeStart(), 6);
    EXPECT_EQ(pc::cursorShapeEnd(), 7);
  }
  // The last key byte read, and the code instead of the number.
  load(2, 6);
  u.currentField = 1;
  script({-pc::scan::F2});
  uint8_t key = 0;
  // With no end keys at all a hot key still ends the choice, and currentField gets the item number
  // even when the code is returned.
  EXPECT_EQ(percola::forms::selectMenuItem(u, u.screenPage, percola::forms::KeySet{}, true, 0, key), -pc::scan::F2);
  EXPECT_EQ(key, pc::scan::F2);
  EXPECT_EQ(u.currentField, 8);
}

TEST_F(MenuTest, MoveCountZeroAnswersToHotKeysOnly) {
  hl::start(7);
  percola::forms::initScreenUnit(u);
  load(2, 0);
  // Without items for the arrows there is no current item to accept, so Enter beeps just as the
  // four arrows do: five bells.
  script({Enter, Down, Up, Left, Right, '3'});
  EXPECT_EQ(percola::forms::menuChoice(u), 3);
  EXPECT_EQ(hl::bells(), 5);
  EXPECT_EQ(pc::cursorShapeStart(), 12);
  EXPECT_EQ(pc::cursorShapeEnd(), 13);
  EXPECT_TRUE(imageAttributes());
}

TEST_F(MenuTest, ExtendedEndKeysAndNoColumns) {
  // An extended end key ends on the current item; a zero column count
  // steps like one column.
  load(1, 3);
  percola::forms::descriptor(u).ItemsPerRow = 0;
  u.currentField = 1;
  script({Down, Down, F3});
  uint8_t key = 0;
  EXPECT_EQ(percola::forms::selectMenuItem(u, u.screenPage, percola::forms::keySet({percola::forms::extMember(pc::scan::F3)}),
                                  false, 100, key),
            3);
  // The caller gets the scan code 61, not the set member 125.
  EXPECT_EQ(key, pc::scan::F3);
}

}  // namespace
