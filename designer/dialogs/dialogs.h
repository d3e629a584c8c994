// The designer's small dialogs: help screens, the highlight-bar menu over the
// items of a help screen, and the numeric entry field with its range check.
#pragma once

#include <cstdint>
#include <string_view>

#include "designer/session/session.h"
#include "platform/keys.h"

namespace vistel2::dialogs {

// Where the items of menu m (drawn on help screen m) lie on the screen.
struct MenuDef {
  int16_t Count;      // items in use, 0..5
  int16_t Column;     // start column of every item
  int16_t Row[5];
  int16_t Width[5];
};
extern const MenuDef MenuTable[5];

constexpr uint8_t kItemAttr = 6;       // an item without the highlight
constexpr uint8_t kHighlightAttr = 112;

// Writes text (code page 437 bytes) into the cells from (row, col), every cell
// with the attribute attr.
void putText(const session::DesignerState& st, int16_t row, int16_t col, std::string_view text, uint8_t attr);

// Help screen n (1..10), all 4070 bytes, to the page; cursor to (25, 80).
void showHelpScreen(session::DesignerState& st, const int16_t& n);

// Picks an item of menu m; choice returns 1..item count.
void chooseFromMenu(session::DesignerState& st, const int16_t& m, int16_t& choice);
// The selection loop of chooseFromMenu, the cursor already hidden.
void pickMenuItem(session::DesignerState& st, const int16_t& m, int16_t& choice);
// Reads keys until one suits a menu of count items: a digit 1..count, Enter,
// Up or Down. Any other key beeps.
pc::Key readMenuKey(const int16_t& count);

// Reads an integer of at most 4 digits at (row, col): value in min..max, or
// -1 for an empty entry. Anything else beeps and is asked again.
void readNumber(int16_t& value, const int16_t& min, const int16_t& max, const int16_t& row,
                const int16_t& col);

}  // namespace vistel2::dialogs
