// Texts written over the screen and the data-error notice.
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"

namespace {

using afx::AppTest;

// Checks where text lands on the 80-column screen and how the data-error notice waits for the
// keyboard. Keys are queued before each call, because the headless PC has nobody to type them.
// Cells, attributes, cursor and leftover keys are read back afterwards.
TEST_F(AppTest, WriteAtPlacesTextAndAttribute) {
  pc::setCursor(7, 9);
  const std::string before = pc::headless::rowBytes(3) + pc::headless::rowBytes(4);

  percola::app::writeAt(a, "", 3, 10, 0x4E);  // nothing at all
  EXPECT_EQ(pc::headless::rowBytes(3) + pc::headless::rowBytes(4), before);
  EXPECT_EQ(pc::headless::attrAt(3, 10), 7);

  percola::app::writeAt(a, "ABCDEFGHIJ", 3, 75, 0x4E);  // runs on to the next row
  EXPECT_EQ(pc::headless::rowText(3, 75, 6), "ABCDEF");
  EXPECT_EQ(pc::headless::rowText(4, 1, 4), "GHIJ");
  EXPECT_EQ(pc::headless::attrAt(3, 74), 7);
  EXPECT_EQ(pc::headless::attrAt(3, 75), 0x4E);
  EXPECT_EQ(pc::headless::attrAt(3, 80), 0x4E);
  EXPECT_EQ(pc::headless::attrAt(4, 4), 0x4E);
  EXPECT_EQ(pc::headless::attrAt(4, 5), 7);
  EXPECT_EQ(pc::headless::charAt(4, 5), ' ');

  // At most 255 characters are taken.
  percola::app::writeAt(a, std::string(300, 'x'), 10, 1, 0x1F);
  // 255 cells from row 10, column 1 are three full rows and 15 more, so the last one is at row 13,
  // column 15.
  EXPECT_EQ(pc::headless::charAt(13, 15), 'x');
  EXPECT_EQ(pc::headless::attrAt(13, 15), 0x1F);
  EXPECT_EQ(pc::headless::charAt(13, 16), ' ');
  EXPECT_EQ(pc::headless::attrAt(13, 16), 7);

  // The cursor set at the start must survive all three writes.
  EXPECT_EQ(pc::cursorRow(), 7);
  EXPECT_EQ(pc::cursorCol(), 9);
}

TEST_F(AppTest, DataErrorNoticeWaitsForEnterEachTime) {
  // The a and b are swallowed; only the Enter ends the wait.
  pc::headless::keys("ab\r");
  percola::app::showDataError(a);
  EXPECT_EQ(pc::headless::keysLeft(), 0u);
  EXPECT_EQ(row(10).substr(0, 14), "HELP TWO FRAME");
  EXPECT_EQ(pc::headless::rowText(12, 20, 43), "Tenga cuidado, ya que existe error de datos");
  EXPECT_EQ(pc::headless::attrAt(12, 20), 26);
  EXPECT_EQ(pc::headless::attrAt(12, 62), 26);
  EXPECT_EQ(pc::headless::attrAt(2, 6), 26);

  pc::headless::keys("\r");
  percola::app::showDataError(a);
  EXPECT_EQ(pc::headless::keysLeft(), 0u);
  // Without a line it waits (here: the script runs out).
  EXPECT_THROW(percola::app::showDataError(a), pc::headless::ScriptExhausted);
}

TEST_F(AppTest, CtrlCAtTheNoticeEndsTheProgram) {
  // A plain key first shows that Ctrl-C also works in the middle of a line.
  pc::headless::keys("x\x03");
  EXPECT_EQ(afx::exitStatusOf([&] { percola::app::showDataError(a); }), 130);
}

}  // namespace
