// The menu selector: a grid of items moved over with the arrow keys, chosen
// with Enter or directly with an item's hot key.
#include <algorithm>

#include "percola/forms/editing.h"
#include "percola/forms/menu.h"
#include "percola/forms/window.h"

namespace percola::forms {

namespace {

// A number outside 1..16 gives an all-zero entry, whose zero length leaves nothing to highlight or
// restore.
FieldEntry entryOf(const ScreenDescriptor& d, int k) {
  if (k < 1 || k > kEntries) return FieldEntry{};
  return d.Entry[k - 1];
}

// The highlighted item of a grid of moveCount items, perRow to a row.
struct MenuMove {
  int field;
  int moveCount, perRow;
};

void itemLeft(MenuMove& m) { m.field = m.field - 1 < 1 ? m.moveCount : m.field - 1; }
void itemRight(MenuMove& m) { m.field = m.field + 1 > m.moveCount ? 1 : m.field + 1; }

// Going up from the top row lands at the bottom of the column to the left, and from item 1 on the
// last item. With 6 items, 3 to a row, 2 goes to 4; item 1 gives -2, then 3, which the last test
// turns into 6.
void itemUp(MenuMove& m) {
  m.field -= m.perRow;
  if (m.field < 1) {
    m.field = m.moveCount + m.field - 1;
    if (m.perRow + m.field == m.moveCount) m.field = m.moveCount;
  }
}

// Past the last row the move goes on at the top of the next column: with 6 items, 3 to a row, 4
// goes to 2 and 6 to 1. perRow must not be 0 here.
void itemDown(MenuMove& m) {
  int next = m.field + m.perRow;
  m.field = next > m.moveCount ? m.field % m.perRow + 1 : next;
}

using MenuCommand = KeyCommand<MenuMove>;
constexpr MenuCommand kMenuKeys[] = {
    {pc::key::Left, itemLeft}, {pc::key::Right, itemRight},
    {pc::key::Up, itemUp},     {pc::key::Down, itemDown},
};

const MenuCommand* arrowCommand(pc::Key key) {
  for (const MenuCommand& c : kMenuKeys)
    if (c.key == key) return &c;
  return nullptr;
}

}  // namespace

namespace {

// Entry k shown highlighted, the bytes it covered kept in saved.
FieldEntry highlightEntry(const ScreenDescriptor& d, int k, uint8_t* saved, uint16_t seg) {
  // Only the attribute plane is saved and changed, so the item's characters stay as they are.
  const FieldEntry h = entryOf(d, k);
  getBytes(saved, h.Length, h.Row, h.Col, 80, 1, seg);
  fillAttributes(d.HighlightAttr, h.Length, h.Row, h.Col, 80, seg);
  return h;
}

// The entry whose hot key c is (an extended key for an entry of negative
// code); 0 when none.
int hotKeyEntry(const ScreenDescriptor& d, int entries, bool negative, uint8_t c) {
  // Code and kind must both match, because a scan code can equal a character code. Of duplicate
  // hot keys the lowest entry wins.
  for (int k = 1; k <= entries; ++k)
    if (negativeCode(d, k) == negative && d.Entry[k - 1].Code == c) return k;
  return 0;
}

}  // namespace

int16_t selectMenuItem(ScreenUnit& u, uint8_t* page, const KeySet& endKeys, bool returnCode,
                       int pauseMs, uint8_t& key) {
  const uint16_t seg = u.videoSegment;
  const ScreenDescriptor& d = *reinterpret_cast<const ScreenDescriptor*>(page + kDescriptorOffset);
  const int moveCount = d.MoveCount;
  // The limit keeps hotKeyEntry inside the 16 entries of the table.
  const int entries = std::min<int>(d.EntryCount, kEntries);
  // Length is a single byte, so 255 attributes are enough for the longest item.
  uint8_t saved[255] = {};

  pc::setCursor(25, 80);
  pc::setCursorShape(0x20, 0);

  int highlighted = u.currentField;
  FieldEntry h = highlightEntry(d, highlighted, saved, seg);
  MenuMove move{u.currentField, moveCount, std::max<int>(1, d.ItemsPerRow)};

  bool done = false;
  while (!done) {
    const pc::Key typed = pc::getKey(false);
    const uint8_t code = typed.extended() ? typed.scan : typed.ch;
    key = code;  // the last byte read
    move.field = u.currentField;
    // End keys are tested first, so an arrow or hot key that is also in endKeys ends the menu on
    // the current item.
    if (isEndKey(endKeys, typed)) {
      done = true;
    } else if (const MenuCommand* c = arrowCommand(typed)) {
      // With no items to move over, the wrap in itemLeft would give item 0.
      if (moveCount == 0) pc::bell();
      else c->run(move);
    } else if (int k = hotKeyEntry(d, entries, typed.extended(), code)) {
      // A hot key searches all entries, so it can also choose one beyond MoveCount that the arrows
      // don't reach.
      move.field = k;
      done = true;
    } else {
      pc::bell();
    }
    u.currentField = static_cast<int16_t>(move.field);

    if (u.currentField != highlighted) {
      // saved holds one item's attributes, so the old item is restored before the new one is read
      // into it.
      putBytes(saved, h.Length, h.Row, h.Col, 80, 1, seg);
      highlighted = u.currentField;
      h = highlightEntry(d, highlighted, saved, seg);
    }
  }

  if (u.videoSegment == pc::kSegColour)
    pc::setCursorShape(6, 7);
  else
    pc::setCursorShape(12, 13);
  const int chosen = u.currentField;
  const FieldEntry ce = entryOf(d, chosen);
  // An extended hot key is reported as minus its scan code, so scan code 59 gives -59.
  u.menuCode = negativeCode(d, chosen) ? static_cast<int16_t>(-ce.Code) : ce.Code;
  pc::pauseMs(pauseMs);
  putBytes(saved, h.Length, h.Row, h.Col, 80, 1, seg);
  return returnCode ? u.menuCode : static_cast<int16_t>(chosen);
}

int16_t menuChoice(ScreenUnit& u) {
  u.currentField = 1;
  KeySet endKeys{};
  // Without movable items Enter is left out, and only a hot key ends the menu.
  if (descriptor(u).MoveCount > 0) include(endKeys, keyMember(pc::key::Enter));
  uint8_t key = 0;
  return selectMenuItem(u, u.screenPage, endKeys, false, 100, key);
}

}  // namespace percola::forms
