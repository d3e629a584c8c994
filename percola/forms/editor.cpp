// The form editor over the fields of the screen on display, and the help
// pages it shows on F1.
#include <algorithm>
#include <cstring>
#include <vector>

#include "percola/forms/editing.h"
#include "percola/forms/forms.h"

namespace forms {

namespace {

// The cursor is the bottom two scan lines of the character cell: 8 lines high in colour text mode,
// 14 in monochrome.
void restoreCursorShape(const ScreenUnit& u) {
  if (u.videoSegment == pc::kSegColour)
    pc::setCursorShape(6, 7);
  else
    pc::setCursorShape(12, 13);
}

// Only the character byte is written, so the highlight of the field stays. The cursor is 0-based
// and adds directly to the first column.
void writeAtCursor(const ScreenUnit& u, const FieldEntry& e, int cursor, uint8_t ch) {
  putBytes(&ch, 1, e.Row, e.Col + cursor, 80, 0, u.videoSegment);
}

}  // namespace

void showHelpPages(ScreenUnit& u, int first, int last, ScreenFile& f) {
  // A first page below 1 means there is no help; nothing is touched, not even the cursor.
  if (first < 1) return;
  // Bit 5 of the start line switches the hardware cursor off while help is shown.
  pc::setCursorShape(0x20, 0);
  int page = first;
  int shown = 0;  // no page shown yet (pages are numbered from 1)
  for (;;) {
    // Redraws only after a page change, so a refused key sounds the bell without loading the
    // record again.
    if (page != shown) {
      showScreen(u, page, f);
      shown = page;
    }
    uint8_t c = pc::readKey(false);
    if (c == 0) {
      uint8_t s = pc::readKey(false);
      // The page limits are part of the conditions, so PgUp on the first page and PgDn on the last
      // fall through to the bell.
      if (s == pc::scan::PgUp && page > first)
        --page;
      else if (s == pc::scan::PgDn && page < last)
        ++page;
      else
        pc::bell();
    } else if (c == 27) {
      break;
    } else {
      pc::bell();
    }
  }
  // Only the cursor shape is put back here; the last help page stays on display until the caller
  // restores its own screen.
  restoreCursorShape(u);
}

void editForm(ScreenUnit& u, const KeySet& endKeys, int helpFirst, int helpLast, ScreenFile& f,
              int16_t& key) {
  const uint16_t seg = u.videoSegment;
  // Holds the attributes of the highlighted field as they were, one byte per cell. The typed
  // characters are not in it, so putting it back keeps them.
  uint8_t saved[255] = {};
  int previous = 0;
  int cursor = 0;
  bool done = false;
  bool extended = false;
  uint8_t code = 0;
  FieldEntry none{};  // stands for a field number outside the descriptor

  auto field = [&](int k) -> FieldEntry& {
    FieldEntry* e = entryAt(u, k);
    if (e) return *e;
    none = FieldEntry{};
    return none;
  };

  while (!done) {
    if (u.currentField != previous) {
      if (previous != 0) {
        // The old field gets its colours back before saved is reused for the new one; the other
        // way round they would be lost.
        const FieldEntry& p = field(previous);
        putBytes(saved, p.Length, p.Row, p.Col, 80, 1, seg);
      }
      FieldEntry& e = field(u.currentField);
      // The attributes must be saved before the highlight overwrites them.
      getBytes(saved, e.Length, e.Row, e.Col, 80, 1, seg);
      fillAttributes(descriptor(u).HighlightAttr, e.Length, e.Row, e.Col, 80, seg);
      previous = u.currentField;
      if (e.TextLength > e.Length) e.TextLength = e.Length;
      // Editing starts behind the last character of the field.
      cursor = e.TextLength;
    }

    bool changed = false;
    while (!changed && !done) {
      // Entry pointers are taken afresh: help pages rewrite the descriptor.
      FieldEntry& e = field(u.currentField);
      const int length = e.Length;
      // In a full field the cursor stands one cell past the end, which may be column 81; the clamp
      // keeps it on the screen.
      int row = e.Row, col = e.Col + std::min(cursor, length);
      pc::setCursor(std::clamp(row, 1, 25), std::clamp(col, 1, 80));

      code = pc::readKey(true);
      extended = code == 0;
      if (extended) code = pc::readKey(true);
      // End keys are tested before anything else, so a key in the set never reaches the field,
      // even one that the field would accept.
      if ((!extended && code < 64 && inSet(endKeys, code)) ||
          (extended && inSet(endKeys, extMember(code)))) {
        done = true;
        break;
      }
      const int moveCount = descriptor(u).MoveCount;
      const int width = std::max(1, length);
      int textLength = e.TextLength;

      if (extended) {
        switch (code) {
          case pc::scan::Down:
            // Only fields 1 to MoveCount are reached, in a ring: with three, Down goes from 3 to 1
            // and Up from 1 to 3.
            u.currentField = static_cast<int16_t>(u.currentField + 1 > moveCount ? 1 : u.currentField + 1);
            changed = true;
            break;
          case pc::scan::Up:
            u.currentField = static_cast<int16_t>(u.currentField - 1 < 1 ? moveCount : u.currentField - 1);
            changed = true;
            break;
          case pc::scan::F1:
            if (helpFirst >= 1) {
              // Help is drawn on the same page, so the form with its typed text and highlight is
              // copied first and put back afterwards.
              std::vector<uint8_t> copy(u.screenPage, u.screenPage + kPageCopy);
              showHelpPages(u, helpFirst, helpLast, f);
              std::memcpy(u.screenPage, copy.data(), kPageCopy);
              pc::present();
            }
            break;
          case pc::scan::Home:
          // Swallowed without a bell; the cursor does not move.
          case pc::scan::End:
            break;
          default:
            if (sharedExtendedKey(u, code, cursor, textLength, e.Row, e.Col, width))
              e.TextLength = static_cast<uint8_t>(textLength);
            else
              pc::bell();
        }
        continue;
      }

      if (code == 13) {
        u.currentField = static_cast<int16_t>(u.currentField + 1 > moveCount ? 1 : u.currentField + 1);
        changed = true;
      } else if (sharedOrdinaryKey(u, code, cursor, textLength, e.Row, e.Col, width)) {
        e.TextLength = static_cast<uint8_t>(textLength);
      } else if (fieldAccepts(u, e, code, cursor)) {
        if (u.insertMode == 1) {
          if (textLength < length) {
            // In the middle of the text the tail is shifted right to make room; at its end a plain
            // write is enough.
            if (cursor < textLength)
              insertCells(code, cursor + 1, 1, e.Row, e.Col, width, textLength, seg);
            else
              writeAtCursor(u, e, cursor, code);
            ++cursor;
            ++e.TextLength;
          } else {
            pc::bell();
          }
        } else if (cursor < length) {
          writeAtCursor(u, e, cursor, code);
          ++cursor;
          // Overtyping lengthens the text only when it passes the end: in "123" a key at position
          // 1 leaves the length at 3, one at position 3 makes it 4.
          if (cursor > textLength) e.TextLength = static_cast<uint8_t>(cursor);
        } else {
          pc::bell();
        }
      } else {
        pc::bell();
      }
    }
  }

  const FieldEntry& e = field(u.currentField);
  // Takes the highlight off the last field. The text stays on the page, and its length in the
  // entry, for getFields to read.
  putBytes(saved, e.Length, e.Row, e.Col, 80, 1, seg);
  // Extended keys come back negative, so Esc, 27, cannot be confused with a key whose scan code is
  // 27.
  key = extended ? static_cast<int16_t>(-code) : static_cast<int16_t>(code);
}

}  // namespace forms
