// Direct writes into the text page, key sets, the insert indicator and the
// editor of a single text field.
#include <algorithm>
#include <cstring>

#include "percola/forms/editing.h"
#include "percola/forms/forms.h"

namespace forms {

// ---------------------------------------------------------------- key sets
bool inSet(const KeySet& s, uint8_t m) { return (s.bits[m / 8] >> (m % 8)) & 1; }
void include(KeySet& s, uint8_t m) { s.bits[m / 8] |= static_cast<uint8_t>(1u << (m % 8)); }

KeySet keySet(std::initializer_list<uint8_t> members) {
  KeySet s{};
  for (uint8_t m : members) include(s, m);
  return s;
}

KeySet keyRange(uint8_t from, uint8_t to) {
  KeySet s{};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never pass a limit of
  // 255. A from above to gives an empty set.
  for (int m = from; m <= to; ++m) include(s, static_cast<uint8_t>(m));
  return s;
}

// The set has only 4 bytes, so the range test must come before the lookup.
bool inSet(const CancelKeySet& s, uint8_t c) { return c < 32 && ((s.bits[c / 8] >> (c % 8)) & 1); }

CancelKeySet cancelKeySet(std::initializer_list<uint8_t> codes) {
  CancelKeySet s{};
  for (uint8_t c : codes)
    if (c < 32) s.bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  return s;
}

// ------------------------------------------------------------ the window
namespace {

// Page offset of the cell at window position p, or -1 outside the 80x25 page.
int cellAt(int p, int row, int col, int width) {
  // Guards the division and remainder below against a zero width.
  if (width < 1) return -1;
  // A window at row 5, column 10 with width 20 puts position 23 at row 6, column 12, since 22 div
  // 20 is 1 and 22 mod 20 is 2.
  int r = row + (p - 1) / width;
  int c = col + (p - 1) % width;
  int off = sf::cellOffset(r, c);
  if (r < 1 || c < 1 || off < 0 || off + 1 >= sf::kImageSize) return -1;
  return off;
}

uint8_t getChar(uint8_t* page, int p, int row, int col, int width) {
  int off = cellAt(p, row, col, width);
  return off < 0 ? ' ' : page[off];
}

// Only the character byte changes, so text moved or typed in a field takes on the attributes of
// the cells it lands in.
void setChar(uint8_t* page, int p, int row, int col, int width, uint8_t ch) {
  int off = cellAt(p, row, col, width);
  if (off >= 0) page[off] = ch;
}

void fill(uint8_t value, int count, int row, int col, int width, int plane, uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  for (int p = 1; p <= count; ++p) {
    int off = cellAt(p, row, col, width);
    if (off >= 0) page[off + plane] = value;
  }
}

}  // namespace

void fillAttributes(uint8_t value, int count, int row, int col, int width, uint16_t segment) {
  fill(value, count, row, col, width, 1, segment);
}

void fillCharacters(uint8_t value, int count, int row, int col, int width, uint16_t segment) {
  fill(value, count, row, col, width, 0, segment);
}

void putBytes(const uint8_t* source, int count, int row, int col, int width, int plane,
              uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  for (int p = 1; p <= count; ++p) {
    int off = cellAt(p, row, col, width);
    // A cell off the page still uses up its source byte, which keeps the remaining bytes in their
    // own cells.
    if (off >= 0) page[off + (plane & 1)] = source[p - 1];
  }
}

void getBytes(uint8_t* destination, int count, int row, int col, int width, int plane,
              uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  for (int p = 1; p <= count; ++p) {
    int off = cellAt(p, row, col, width);
    destination[p - 1] = off < 0 ? (plane & 1 ? 0 : ' ') : page[off + (plane & 1)];
  }
}

// Closes the gap by moving the tail left, then blanks the last count cells: deleting 2 at position
// 2 of ABCDE gives ADE and two blanks. The deleted range must end within textLength, because the
// blanking does not look at position.
void deleteCells(int position, int count, int row, int col, int width, int textLength,
                 uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  // Runs upward so that each character is read before a later copy overwrites it.
  for (int p = position + count; p <= textLength; ++p)
    setChar(page, p - count, row, col, width, getChar(page, p, row, col, width));
  for (int p = std::max(1, textLength - count + 1); p <= textLength; ++p)
    setChar(page, p, row, col, width, ' ');
}

// The tail ends up at textLength + count, and nothing here checks the field's size, so the caller
// must make sure there is room.
void insertCells(uint8_t character, int position, int count, int row, int col, int width,
                 int textLength, uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  // Runs downward, since an upward copy would overwrite characters not yet moved.
  for (int p = textLength; p >= position; --p)
    setChar(page, p + count, row, col, width, getChar(page, p, row, col, width));
  for (int p = position; p < position + count; ++p) setChar(page, p, row, col, width, character);
}

// ---------------------------------------------------------- insert indicator
void setIndicator(ScreenUnit& u, int row, int col, uint8_t attr, const std::string& text) {
  InsertIndicator& in = u.indicator;
  in.row = static_cast<uint8_t>(row);
  in.col = static_cast<uint8_t>(col);
  in.attr = attr;
  // Text beyond the 40-byte buffer is cut off. Nothing is drawn until toggleInsert shows the
  // indicator.
  in.length = static_cast<uint8_t>(std::min<size_t>(text.size(), sizeof in.text));
  std::memcpy(in.text, text.data(), in.length);
}

void toggleInsert(ScreenUnit& u) {
  InsertIndicator& in = u.indicator;
  uint8_t* page = pc::pageAt(u.videoSegment);
  // The indicator's cells as consecutive page bytes, kept within the visible page.
  int start = sf::cellOffset(in.row, in.col);
  // Two bytes per cell, character and attribute, so the 40-character limit matches the 80 bytes of
  // saved.
  int bytes = in.length * 2;
  if (start < 0) start = 0;
  bytes = std::max(0, std::min(bytes, sf::kImageSize - start));
  u.insertMode = u.insertMode == 0 ? 1 : 0;
  if (u.insertMode == 1) {
    // The save must come before the painting, or switching insert mode off would put the indicator
    // itself back.
    std::memcpy(in.saved, page + start, bytes);
    fillAttributes(in.attr, in.length, in.row, in.col, 40, u.videoSegment);
    putBytes(in.text, in.length, in.row, in.col, 40, 0, u.videoSegment);
  } else {
    std::memcpy(page + start, in.saved, bytes);
  }
}

// ------------------------------------------------------------- text field
namespace {

// A cursor just past a field that ends in column 80 would be in column 81; it is held at the page
// edge.
void placeCursor(int row, int col) {
  pc::setCursor(std::clamp(row, 1, 25), std::clamp(col, 1, 80));
}

}  // namespace

// Handles the extended keys for moving and deleting within a field, and returns false for others
// so that the caller decides about them. cursor counts from 0 and may equal textLength, while cell
// positions count from 1, so the character under the cursor is at cursor + 1.
bool sharedExtendedKey(ScreenUnit& u, uint8_t scan, int& cursor, int& textLength, int row, int col,
                       int width) {
  switch (scan) {
    case pc::scan::Left:
      // Left from the start goes to just after the text, and Right from there returns to the
      // start.
      cursor = cursor == 0 ? textLength : cursor - 1;
      return true;
    case pc::scan::Right:
      cursor = cursor < textLength ? cursor + 1 : 0;
      return true;
    case pc::scan::CtrlHome:
      cursor = 0;
      return true;
    case pc::scan::CtrlEnd:
      cursor = textLength;
      return true;
    case pc::scan::Ins:
      toggleInsert(u);
      return true;
    case pc::scan::Del:
      if (cursor < textLength) {
        deleteCells(cursor + 1, 1, row, col, width, textLength, u.videoSegment);
        --textLength;
      } else {
        pc::bell();
      }
      return true;
    default:
      return false;
  }
}

bool sharedOrdinaryKey(ScreenUnit& u, uint8_t code, int& cursor, int& textLength, int row, int col,
                       int width) {
  if (code == 8) {
    if (cursor > 0) {
      // The character left of the 0-based cursor is at 1-based position cursor.
      deleteCells(cursor, 1, row, col, width, textLength, u.videoSegment);
      --cursor;
      --textLength;
    } else {
      pc::bell();
    }
    return true;
  }
  if (code == 25) {
    // Ctrl-Y erases from the cursor to the end of the text; with the cursor already at the end the
    // count is 0 and nothing changes.
    deleteCells(cursor + 1, textLength - cursor, row, col, width, textLength, u.videoSegment);
    textLength = cursor;
    return true;
  }
  return false;
}

// The page itself is the working buffer: keys change its cells, and text is assigned only when
// editing ends without a cancel. Each pass places the cursor, reads a key, tests the ending keys
// and then applies the edit.
void editTextField(ScreenUnit& u, std::string& text, int row, int col, int maxLength, int width,
                   const KeySet& allowedChars, const KeySet& endKeys,
                   const CancelKeySet& cancelKeys, int16_t& key) {
  const uint16_t seg = u.videoSegment;
  uint8_t* page = pc::pageAt(seg);
  maxLength = std::clamp(maxLength, 0, 255);
  if (width < 1) width = 1;
  // Kept so that a cancel can put the field's picture back.
  const std::string initial = text.substr(0, maxLength);
  const int initialLength = static_cast<int>(initial.size());
  putBytes(reinterpret_cast<const uint8_t*>(initial.data()), initialLength, row, col, width, 0,
           seg);
  int textLength = initialLength;
  int cursor = 0;
  bool cancelled = false;
  bool extended = false;
  uint8_t code = 0;

  for (;;) {
    // After the last position the cursor stays on the last row, just right of the window: with
    // maxLength and width both 20, cursor 20 is shown at col + 20 and not on the next row.
    if (cursor < maxLength)
      placeCursor(row + cursor / width, col + cursor % width);
    else
      placeCursor(row + cursor / width - 1, col + width);

    code = pc::readKey(true);
    extended = false;
    if (code != 0) {
      // End keys come before cancel keys and editing keys, so a code in several sets ends the
      // editing and keeps the changes.
      if (code < 64 && inSet(endKeys, code)) break;
      if (inSet(cancelKeys, code)) {
        cancelled = true;
        break;
      }
    } else {
      // 0 only introduces an extended key; its scan code is always read.
      code = pc::readKey(true);
      extended = true;
      if (inSet(endKeys, extMember(code))) break;
    }

    if (extended) {
      if (sharedExtendedKey(u, code, cursor, textLength, row, col, width)) continue;
      switch (code) {
        // These keys are ignored without a bell unless endKeys lists them, in which case the loop
        // has already ended.
        case pc::scan::Up:
        case pc::scan::Down:
        case pc::scan::Home:
        case pc::scan::End:
          break;
        default:
          pc::bell();
      }
      continue;
    }

    // Backspace and Ctrl-Y are taken first, so they act as editing keys even if allowedChars
    // contains them.
    if (sharedOrdinaryKey(u, code, cursor, textLength, row, col, width)) {
    } else if (inSet(allowedChars, code)) {
      // Inserting needs a free position anywhere in the field, overwriting only a cursor before
      // the end. In a full field ABC with the cursor on B, insert mode rings the bell while
      // overwrite mode replaces the B.
      if (u.insertMode == 1) {
        if (textLength < maxLength) {
          insertCells(code, cursor + 1, 1, row, col, width, textLength, seg);
          ++cursor;
          ++textLength;
        } else {
          pc::bell();
        }
      } else if (cursor < maxLength) {
        setChar(page, cursor + 1, row, col, width, code);
        ++cursor;
        // The text grows only when the character was typed at its end.
        if (cursor > textLength) textLength = cursor;
      } else {
        pc::bell();
      }
    } else {
      pc::bell();
    }
  }

  if (cancelled) {
    // Rewriting the initial text covers any part that was deleted; cells beyond it are blanked
    // only if the edited text was longer. The caller's text was never changed.
    putBytes(reinterpret_cast<const uint8_t*>(initial.data()), initialLength, row, col, width, 0,
             seg);
    if (textLength > initialLength)
      deleteCells(initialLength + 1, textLength - initialLength, row, col, width, textLength, seg);
  } else {
    // The result is read back from the page at exactly textLength characters, so typed trailing
    // blanks are kept.
    std::string result(textLength, ' ');
    getBytes(reinterpret_cast<uint8_t*>(result.data()), textLength, row, col, width, 0, seg);
    text = result;
  }
  key = extended ? static_cast<int16_t>(-code) : static_cast<int16_t>(code);
}

}  // namespace forms
