// The menu selector: a grid of items moved over with the arrow keys, chosen
// with Enter or directly with an item's hot key.
#include <algorithm>

#include "percola/forms/forms.h"

namespace forms {

namespace {

// An index outside 1..16 gives an all-zero entry, whose Length of 0 makes saving and painting the
// highlight do nothing.
FieldEntry entryOf(const ScreenDescriptor& d, int k) {
  if (k < 1 || k > kEntries) return FieldEntry{};
  return d.Entry[k - 1];
}

}  // namespace

// page supplies only the descriptor; the highlight is painted on the page of u.videoSegment. The
// arrows use MoveCount but hot keys search EntryCount entries, so an item may be reachable by hot
// key alone.
int16_t selectMenuItem(ScreenUnit& u, uint8_t* page, const KeySet& endKeys, bool returnCode,
                       int pauseMs, uint8_t& key) {
  const uint16_t seg = u.videoSegment;
  const ScreenDescriptor& d = *reinterpret_cast<const ScreenDescriptor*>(page + kDescriptorOffset);
  const int moveCount = d.MoveCount;
  const int perRow = std::max<int>(1, d.ItemsPerRow);
  const int entries = std::min<int>(d.EntryCount, kEntries);
  uint8_t saved[255] = {};

  pc::setCursor(25, 80);
  pc::setCursorShape(0x20, 0);

  int highlighted = u.currentField;
  FieldEntry h = entryOf(d, highlighted);
  getBytes(saved, h.Length, h.Row, h.Col, 80, 1, seg);
  fillAttributes(d.HighlightAttr, h.Length, h.Row, h.Col, 80, seg);

  auto hotKey = [&](bool negative, uint8_t c) {
    for (int k = 1; k <= entries; ++k)
      if (negativeCode(d, k) == negative && d.Entry[k - 1].Code == c) return k;
    return 0;
  };

  bool done = false;
  while (!done) {
    uint8_t c = pc::readKey(false);
    key = c;
    // Members from 64 up stand for extended keys: an ordinary 'K' (75) would match scan code 11.
    if (c != 0 && c < 64 && inSet(endKeys, c)) {
      done = true;
    } else if (c == 0) {
      uint8_t s = pc::readKey(false);
      key = s;
      const bool arrow = s == pc::scan::Left || s == pc::scan::Right || s == pc::scan::Up ||
                         s == pc::scan::Down;
      int cf = u.currentField;
      // Tested before the arrows, so an arrow listed in endKeys ends the menu instead of moving.
      if (inSet(endKeys, extMember(s))) {
        done = true;
      } else if (arrow && moveCount == 0) {
        pc::bell();
      } else if (s == pc::scan::Left) {
        cf = cf - 1 < 1 ? moveCount : cf - 1;
      } else if (s == pc::scan::Right) {
        cf = cf + 1 > moveCount ? 1 : cf + 1;
      } else if (s == pc::scan::Up) {
        cf -= perRow;
        // Wraps to the bottom of the column to the left. With 6 items in rows of 3, item 2 gives
        // -1 and then 4; item 1 gives -2, then 3, which the next test turns into 6.
        if (cf < 1) {
          cf = moveCount + cf - 1;
          if (perRow + cf == moveCount) cf = moveCount;
        }
      } else if (s == pc::scan::Down) {
        int next = cf + perRow;
        // Wraps to the top of the next column: in the same grid 4 goes to 2 and 6 to 1.
        cf = next > moveCount ? cf % perRow + 1 : next;
      } else if (int k = hotKey(true, s)) {
        cf = k;
        done = true;
      } else {
        pc::bell();
      }
      u.currentField = static_cast<int16_t>(cf);
    } else if (int k = hotKey(false, c)) {
      u.currentField = static_cast<int16_t>(k);
      done = true;
    } else {
      pc::bell();
    }

    // One buffer serves both items, so the old attributes go back before it is refilled. A hot key
    // choice passes here too and stays highlighted during the final pause.
    if (u.currentField != highlighted) {
      putBytes(saved, h.Length, h.Row, h.Col, 80, 1, seg);
      highlighted = u.currentField;
      h = entryOf(d, highlighted);
      getBytes(saved, h.Length, h.Row, h.Col, 80, 1, seg);
      fillAttributes(d.HighlightAttr, h.Length, h.Row, h.Col, 80, seg);
    }
  }

  if (u.videoSegment == pc::kSegColour)
    pc::setCursorShape(6, 7);
  else
    pc::setCursorShape(12, 13);
  const int chosen = u.currentField;
  const FieldEntry ce = entryOf(d, chosen);
  // An extended key's scan code is negated, so scan code 59 gives -59 and differs from character
  // 59.
  u.menuCode = negativeCode(d, chosen) ? static_cast<int16_t>(-ce.Code) : ce.Code;
  pc::pauseMs(pauseMs);
  putBytes(saved, h.Length, h.Row, h.Col, 80, 1, seg);
  return returnCode ? u.menuCode : static_cast<int16_t>(chosen);
}

int16_t menuChoice(ScreenUnit& u) {
  u.currentField = 1;
  KeySet endKeys{};
  // With no items for the arrows to move over, Enter does not end the menu.
  if (descriptor(u).MoveCount > 0) include(endKeys, 13);
  uint8_t key = 0;
  return selectMenuItem(u, u.screenPage, endKeys, false, 100, key);
}

}  // namespace forms
