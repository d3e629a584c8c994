// Direct writes into the text page, key sets, the insert indicator and the
// editor of a single text field.
#include <algorithm>
#include <cstring>

#include "percola/forms/editing.h"
#include "percola/forms/forms.h"

namespace forms {

// ---------------------------------------------------------------- key sets
bool inSet(const KeySet& s, uint8_t m) { return (s.bits[m / 8] >> (m % 8)) & 1; }
// Member m sits at bit m % 8 of byte m / 8, so 65 is bit 1 of byte 8. inSet reads the same layout,
// and the two must change together.
void include(KeySet& s, uint8_t m) { s.bits[m / 8] |= static_cast<uint8_t>(1u << (m % 8)); }

KeySet keySet(std::initializer_list<uint8_t> members) {
  KeySet s{};
  for (uint8_t m : members) include(s, m);
  return s;
}

KeySet keyRange(uint8_t from, uint8_t to) {
  KeySet s{};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never pass a to of 255.
  // With from above to, the set stays empty.
  for (int m = from; m <= to; ++m) include(s, static_cast<uint8_t>(m));
  return s;
}

// The range test comes first, so a code from kCancelCodes up is simply no member and bits is not
// read for it. cancelKeySet drops such codes in the same way.
bool inSet(const CancelKeySet& s, uint8_t c) {
  return c < kCancelCodes && ((s.bits[c / 8] >> (c % 8)) & 1);
}

CancelKeySet cancelKeySet(std::initializer_list<uint8_t> codes) {
  CancelKeySet s{};
  for (uint8_t c : codes)
    if (c < kCancelCodes) s.bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  return s;
}

// ------------------------------------------------------------ the window
namespace {

// Page offset of the cell at window position p, or -1 outside the 80x25 page.
int cellAt(int p, int row, int col, int width) {
  if (width < 1) return -1;
  // With row 5, column 20 and width 10, position 11 gives r = 5 + 10 / 10 = 6 and c = 20 + 10 % 10
  // = 20, the start of the window's second row.
  int r = row + (p - 1) / width;
  int c = col + (p - 1) % width;
  int off = sf::cellOffset(r, c);
  // The attribute byte at off + 1 must fit in the page too, so an offset returned here serves
  // either plane.
  if (r < 1 || c < 1 || off < 0 || off + 1 >= sf::kImageSize) return -1;
  return off;
}

uint8_t getChar(uint8_t* page, int p, int row, int col, int width) {
  int off = cellAt(p, row, col, width);
  return off < 0 ? ' ' : page[off];
}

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
    if (off >= 0) page[off + (plane & 1)] = source[p - 1];
  }
}

void getBytes(uint8_t* destination, int count, int row, int col, int width, int plane,
              uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  for (int p = 1; p <= count; ++p) {
    int off = cellAt(p, row, col, width);
    // Every destination byte is set even when its cell is off the page: a blank for the character
    // plane, 0 for the attribute plane.
    destination[p - 1] = off < 0 ? (plane & 1 ? 0 : ' ') : page[off + (plane & 1)];
  }
}

void deleteCells(int position, int count, int row, int col, int width, int textLength,
                 uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  // Closes the gap from left to right, so each cell is read before it is overwritten. Deleting 2
  // cells at position 2 of "ABCDE" copies 4 to 2 and 5 to 3. Attributes stay where they are.
  for (int p = position + count; p <= textLength; ++p)
    setChar(page, p - count, row, col, width, getChar(page, p, row, col, width));
  // Blanks the count cells left over at the end, here 4 and 5, leaving "ADE". They are counted
  // back from textLength, so the deleted run must not reach past it.
  for (int p = std::max(1, textLength - count + 1); p <= textLength; ++p)
    setChar(page, p, row, col, width, ' ');
}

void insertCells(uint8_t character, int position, int count, int row, int col, int width,
                 int textLength, uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  // Runs from the last character down, since a copy going up would overwrite cells not yet moved.
  // The text grows by count cells past textLength, so the caller checks first that there is room.
  for (int p = textLength; p >= position; --p)
    setChar(page, p + count, row, col, width, getChar(page, p, row, col, width));
  for (int p = position; p < position + count; ++p) setChar(page, p, row, col, width, character);
}

// ---------------------------------------------------------- insert indicator
void setIndicator(ScreenUnit& u, int row, int col, uint8_t attr, const std::string& text) {
  // toggleInsert reads the row, column and length again when it switches the indicator off, so
  // they must not change while it is shown.
  InsertIndicator& in = u.indicator;
  in.row = static_cast<uint8_t>(row);
  in.col = static_cast<uint8_t>(col);
  in.attr = attr;
  in.length = static_cast<uint8_t>(std::min<size_t>(text.size(), sizeof in.text));
  std::memcpy(in.text, text.data(), in.length);
}

void toggleInsert(ScreenUnit& u) {
  InsertIndicator& in = u.indicator;
  uint8_t* page = pc::pageAt(u.videoSegment);
  // The indicator's cells as consecutive page bytes, kept within the visible page.
  int start = sf::cellOffset(in.row, in.col);
  int bytes = in.length * 2;
  if (start < 0) start = 0;
  bytes = std::max(0, std::min(bytes, sf::kImageSize - start));
  u.insertMode = u.insertMode == 0 ? 1 : 0;
  if (u.insertMode == 1) {
    // Saved before the indicator is drawn, character and attribute bytes together, because these
    // bytes are what switching off puts back.
    std::memcpy(in.saved, page + start, bytes);
    // Width 40 keeps an indicator of up to 40 cells on one row, matching the consecutive bytes
    // saved above.
    fillAttributes(in.attr, in.length, in.row, in.col, 40, u.videoSegment);
    putBytes(in.text, in.length, in.row, in.col, 40, 0, u.videoSegment);
  } else {
    std::memcpy(page + start, in.saved, bytes);
  }
}

// ------------------------------------------------------------- text field
namespace {

void placeCursor(int row, int col) {
  // Past the end of a full field the column can be one beyond the page: a field at column 71 of
  // width 10 asks for 81 and gets 80.
  pc::setCursor(std::clamp(row, 1, 25), std::clamp(col, 1, 80));
}

}  // namespace

namespace {

// Left from the start wraps to the position after the last character, and Right from there wraps
// to 0.
void cursorLeft(TextEdit& e) { e.cursor = e.cursor == 0 ? e.textLength : e.cursor - 1; }
void cursorRight(TextEdit& e) { e.cursor = e.cursor < e.textLength ? e.cursor + 1 : 0; }
void cursorToStart(TextEdit& e) { e.cursor = 0; }
void cursorToEnd(TextEdit& e) { e.cursor = e.textLength; }
void insertOnOff(TextEdit& e) { toggleInsert(e.u); }

void deleteAtCursor(TextEdit& e) {
  if (e.cursor < e.textLength) {
    // The cursor counts from 0 and window positions from 1, so the character under the cursor is
    // at cursor + 1. deleteCells needs the old length, hence the decrement afterwards.
    deleteCells(e.cursor + 1, 1, e.row, e.col, e.width, e.textLength, e.u.videoSegment);
    --e.textLength;
  } else {
    pc::bell();
  }
}

void deleteBeforeCursor(TextEdit& e) {
  if (e.cursor > 0) {
    // Position cursor, counted from 1, is the character just left of the cursor.
    deleteCells(e.cursor, 1, e.row, e.col, e.width, e.textLength, e.u.videoSegment);
    --e.cursor;
    --e.textLength;
  } else {
    pc::bell();
  }
}

void deleteToEnd(TextEdit& e) {
  // At the end of the text the count is 0 and deleteCells returns at once, so there is no beep
  // here.
  deleteCells(e.cursor + 1, e.textLength - e.cursor, e.row, e.col, e.width, e.textLength,
              e.u.videoSegment);
  e.textLength = e.cursor;
}

constexpr KeyCommand<TextEdit> kSharedKeys[] = {
    {pc::key::Left, cursorLeft},          {pc::key::Right, cursorRight},
    {pc::key::CtrlHome, cursorToStart},   {pc::key::CtrlEnd, cursorToEnd},
    {pc::key::Ins, insertOnOff},          {pc::key::Del, deleteAtCursor},
    {pc::key::Backspace, deleteBeforeCursor},
    {pc::key::ctrl('Y'), deleteToEnd},
};

void nothing(TextEdit&) {}

// The text field's own keys: the cursor keys it has no use for are taken
// without a beep.
constexpr KeyCommand<TextEdit> kTextFieldKeys[] = {
    {pc::key::Up, nothing},   {pc::key::Down, nothing},
    {pc::key::Home, nothing}, {pc::key::End, nothing},
};

}  // namespace

std::span<const KeyCommand<TextEdit>> sharedKeys() { return kSharedKeys; }

bool isEndKey(const KeySet& endKeys, pc::Key key) {
  // One set holds both kinds of key: extended keys as the members extMember gives, plain
  // characters below kExtendedMemberOffset. A plain code at or above that offset is refused so
  // that it can't pass for an extended key.
  if (key.extended()) return inSet(endKeys, extMember(key.scan));
  return key.ch < kExtendedMemberOffset && inSet(endKeys, key.ch);
}

int16_t keyResult(pc::Key key) {
  return key.extended() ? static_cast<int16_t>(-key.scan) : static_cast<int16_t>(key.ch);
}

// The page itself holds the text during editing; only the cursor and the length are kept beside
// it. text is assigned once, after an end key, so a cancel leaves it as it was, even where it is
// longer than maxLength.
void editTextField(ScreenUnit& u, std::string& text, int row, int col, int maxLength, int width,
                   const KeySet& allowedChars, const KeySet& endKeys,
                   const CancelKeySet& cancelKeys, int16_t& result) {
  const uint16_t seg = u.videoSegment;
  uint8_t* page = pc::pageAt(seg);
  maxLength = std::clamp(maxLength, 0, 255);
  if (width < 1) width = 1;
  const std::string initial = text.substr(0, maxLength);
  const int initialLength = static_cast<int>(initial.size());
  putBytes(reinterpret_cast<const uint8_t*>(initial.data()), initialLength, row, col, width, 0,
           seg);
  int textLength = initialLength;
  int cursor = 0;
  bool cancelled = false;
  pc::Key key{};
  TextEdit edit{u, cursor, textLength, row, col, width};

  for (;;) {
    if (cursor < maxLength)
      placeCursor(row + cursor / width, col + cursor % width);
    else
      placeCursor(row + cursor / width - 1, col + width);

    key = pc::getKey(true);
    // End keys are tested before cancel keys and commands, so a key in several of these sets ends
    // the editing and keeps the text.
    if (isEndKey(endKeys, key)) break;
    if (!key.extended() && inSet(cancelKeys, key.ch)) {
      cancelled = true;
      break;
    }
    // Commands come before the allowed characters, so an editing key is carried out even if its
    // code is in allowedChars.
    if (runKeyCommand(sharedKeys(), key, edit)) continue;
    if (runKeyCommand<TextEdit>(kTextFieldKeys, key, edit)) continue;
    if (key.extended() || !inSet(allowedChars, key.ch)) {
      pc::bell();
      continue;
    }
    const uint8_t ch = key.ch;
    if (u.insertMode == 1) {
      if (textLength < maxLength) {
        insertCells(ch, cursor + 1, 1, row, col, width, textLength, seg);
        ++cursor;
        ++textLength;
      } else {
        pc::bell();
      }
    } else if (cursor < maxLength) {
      // Overwriting at the end of the text lengthens it, which is why textLength follows the
      // cursor.
      setChar(page, cursor + 1, row, col, width, ch);
      ++cursor;
      if (cursor > textLength) textLength = cursor;
    } else {
      pc::bell();
    }
  }

  if (cancelled) {
    putBytes(reinterpret_cast<const uint8_t*>(initial.data()), initialLength, row, col, width, 0,
             seg);
    // A text that grew from 3 to 5 characters has positions 4 and 5 blanked. A shorter one needs
    // only the rewrite above.
    if (textLength > initialLength)
      deleteCells(initialLength + 1, textLength - initialLength, row, col, width, textLength, seg);
  } else {
    // This local hides the result parameter inside the block; the key's code goes to the parameter
    // after it.
    std::string result(textLength, ' ');
    getBytes(reinterpret_cast<uint8_t*>(result.data()), textLength, row, col, width, 0, seg);
    text = result;
  }
  result = keyResult(key);
}

}  // namespace forms
