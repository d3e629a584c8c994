// The editor of a single text field.
#include <algorithm>
#include <string>

#include "percola/forms/editing.h"
#include "percola/forms/text_field.h"
#include "percola/forms/window.h"
#include "platform/platform.h"

namespace percola::forms {

namespace {

void placeCursor(int row, int col) {
  pc::setCursor(std::clamp(row, 1, 25), std::clamp(col, 1, 80));
}

void nothing(TextEdit&) {}

// The text field's own keys: the cursor keys it has no use for are taken
// without a beep.
constexpr KeyCommand<TextEdit> kTextFieldKeys[] = {
    {pc::key::Up, nothing},   {pc::key::Down, nothing},
    {pc::key::Home, nothing}, {pc::key::End, nothing},
};

}  // namespace

namespace {

// A character the field accepts, inserted or written over at the cursor; a
// beep when the field is full.
void typeCharacter(TextEdit& e, int maxLength, uint8_t ch) {
  const uint16_t seg = e.u.videoSegment;
  if (e.u.insertMode == 1) {
    if (e.textLength < maxLength) {
      insertCells(ch, e.cursor + 1, 1, e.row, e.col, e.width, e.textLength, seg);
      ++e.cursor;
      ++e.textLength;
    } else {
      pc::bell();
    }
  } else if (e.cursor < maxLength) {
    writeCell(ch, e.cursor + 1, e.row, e.col, e.width, seg);
    ++e.cursor;
    if (e.cursor > e.textLength) e.textLength = e.cursor;
  } else {
    pc::bell();
  }
}

// Cancelled: the text the field started with, and nothing after it.
void restoreText(const TextEdit& e, const std::string& initial) {
  const uint16_t seg = e.u.videoSegment;
  const int initialLength = static_cast<int>(initial.size());
  putBytes(reinterpret_cast<const uint8_t*>(initial.data()), initialLength, e.row, e.col, e.width, 0, seg);
  if (e.textLength > initialLength)
    deleteCells(initialLength + 1, e.textLength - initialLength, e.row, e.col, e.width, e.textLength, seg);
}

// The text the field shows.
std::string shownText(const TextEdit& e) {
  std::string shown(e.textLength, ' ');
  getBytes(reinterpret_cast<uint8_t*>(shown.data()), e.textLength, e.row, e.col, e.width, 0, e.u.videoSegment);
  return shown;
}

}  // namespace

void editTextField(ScreenUnit& u, std::string& text, int row, int col, int maxLength, int width,
                   const KeySet& allowedChars, const KeySet& endKeys,
                   const CancelKeySet& cancelKeys, int16_t& result) {
  const uint16_t seg = u.videoSegment;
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
    if (isEndKey(endKeys, key)) break;
    if (!key.extended() && inSet(cancelKeys, key.ch)) {
      cancelled = true;
      break;
    }
    if (runKeyCommand(sharedKeys(), key, edit)) continue;
    if (runKeyCommand<TextEdit>(kTextFieldKeys, key, edit)) continue;
    if (key.extended() || !inSet(allowedChars, key.ch)) {
      pc::bell();
      continue;
    }
    typeCharacter(edit, maxLength, key.ch);
  }

  if (cancelled)
    restoreText(edit, initial);
  else
    text = shownText(edit);
  result = keyResult(key);
}

}  // namespace percola::forms
