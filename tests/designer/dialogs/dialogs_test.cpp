// The designer's dialogs: help screens, the record menu's bar, readNumber.
#include "designer/dialogs/dialogs.h"

#include "tests/designer/designer_fixture.h"

namespace {

namespace hl = pc::headless;
using namespace fixture;

// Drives the dialogs with queued keys on a headless display and checks the chosen value, the
// bells, the page and the cursor. SetUp starts a mode 3 display for each test, and the
// table-driven tests start it again for each case. The designer state with its help screens is
// built once per test, so the cases of one test share it.
class Dialogs : public ::testing::Test {
 protected:
  std::unique_ptr<vistel2::session::DesignerState> st = state();
  void SetUp() override { hl::start(3); }
  void TearDown() override { hl::stop(); }
};

TEST_F(Dialogs, ShowHelpCopiesTheWholeRecordAndParksTheCursor) {
  // This differs from the default 112 and lies at byte 4003, so the comparison also covers the
  // trailer behind the 4000 image bytes.
  st->HelpScreens[1].Trailer.HighlightAttr = 0x5A;
  vistel2::dialogs::showHelpScreen(*st, 2);
  EXPECT_EQ(std::memcmp(pc::page(), &st->HelpScreens[1], sf::kRecordSize), 0);
  EXPECT_EQ(pc::cursorRow(), 25);
  EXPECT_EQ(pc::cursorCol(), 80);
}

TEST_F(Dialogs, RecordMenuChoices) {
  struct Case { const char* what; std::vector<int> keys; int16_t choice; int bells; };
  // Negative numbers mark extended keys in the table; the loop below turns the sign back and
  // queues them with ext instead of key.
  const int up = -pc::scan::Up, down = -pc::scan::Down;
  const Case cases[] = {
      {"digit 4 at once", {'4'}, 4, 0},
      {"Enter on the first item", {13}, 1, 0},
      {"Up from item 1 wraps to 5", {up, 13}, 5, 0},
      {"Down twice", {down, down, 13}, 3, 0},
      {"Down from 5 wraps to 1", {up, down, 13}, 1, 0},
      {"6, 0 and a letter beep", {'6', '0', 'a', '2'}, 2, 3},
      {"other extended keys beep", {-pc::scan::F1, '5'}, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hl::start(3);
    // The help screen must be on the page first: it supplies attribute 6 for the items that the
    // bar does not cover.
    vistel2::dialogs::showHelpScreen(*st, 2);
    for (int k : c.keys) {
      if (k < 0) hl::ext(static_cast<uint8_t>(-k));
      else hl::key(static_cast<uint8_t>(k));
    }
    int16_t choice = 0;
    vistel2::dialogs::chooseFromMenu(*st, 2, choice);
    EXPECT_EQ(choice, c.choice);
    EXPECT_EQ(hl::bells(), c.bells);
    EXPECT_EQ(hl::keysLeft(), 0u);
    const vistel2::dialogs::MenuDef& m = vistel2::dialogs::MenuTable[1];
    for (int i = 1; i <= 5; ++i) {
      uint8_t want = i == c.choice ? 112 : 6;
      EXPECT_EQ(hl::attrAt(m.Row[i - 1], 22), want) << "item " << i;
      EXPECT_EQ(hl::attrAt(m.Row[i - 1], 22 + m.Width[i - 1] - 1), want) << "item " << i;
      // The cell just past the item must keep the background. Item 1 is 40 cells wide in the
      // fixture, so columns 22 and 61 follow the bar and column 62 stays 7.
      EXPECT_EQ(hl::attrAt(m.Row[i - 1], 22 + m.Width[i - 1]), 7) << "item " << i;
    }
    EXPECT_TRUE(pc::cursorVisible());
    EXPECT_EQ(pc::cursorShapeStart(), 7);
    EXPECT_EQ(pc::cursorShapeEnd(), 8);
  }
}

TEST_F(Dialogs, MenuShowsMonochromeCursorShapeAfterwards) {
  hl::start(7);
  hl::keys("1");
  int16_t choice = 0;
  vistel2::dialogs::chooseFromMenu(*st, 2, choice);
  EXPECT_EQ(pc::cursorShapeStart(), 11);
  EXPECT_EQ(pc::cursorShapeEnd(), 12);
}

TEST_F(Dialogs, NumberEntry) {
  struct Case { const char* keys; int16_t min, max, want; int bells; };
  const Case cases[] = {
      {"12\r", 1, 12, 12, 0},
      {"012\r", 1, 12, 12, 0},
      {"13\r12\r", 1, 12, 12, 1},
      {"1 2\r12\r", 1, 12, 12, 1},
      {" 12\r12\r", 1, 12, 12, 1},
      {"12 \r", 1, 12, 12, 0},
      {"\r", 1, 12, -1, 0},
      {"   \r", 1, 12, -1, 0},
      {"x\r\r", 1, 12, -1, 1},
      {"-1\r0\r", 0, 255, 0, 1},
      {"1\r\r", 1, 0, -1, 1},            // an empty range takes no number
      {"99999\r", 0, 32767, 9999, 1},  // the fifth digit is refused by the line input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    hl::start(3);
    hl::keys(c.keys);
    // No case expects 77, so a call that leaves v alone fails, also where an empty answer should
    // give -1.
    int16_t v = 77;
    vistel2::dialogs::readNumber(v, c.min, c.max, 21, 53);
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(hl::bells(), c.bells);
    EXPECT_EQ(hl::keysLeft(), 0u);
  }
}

TEST_F(Dialogs, NumberEntryAsksAgainAtTheSamePlace) {
  hl::keys("77\r5\r");
  int16_t v = 0;
  vistel2::dialogs::readNumber(v, 1, 9, 21, 53);
  // The result is 5 although the row shows 57: the 7 left from the refused answer is not part of
  // the new one.
  EXPECT_EQ(v, 5);
  EXPECT_EQ(hl::rowText(21, 53, 2), "57");  // the refused text stays until typed over
  EXPECT_EQ(pc::cursorRow(), 21);
  EXPECT_EQ(pc::cursorCol(), 53);
}

}  // namespace
