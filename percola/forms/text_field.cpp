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
      writeCell(ch, cursor + 1, row, col, width, seg);
      ++cursor;
      if (cursor > textLength) textLength = cursor;
    } else {
      pc::bell();
    }
  }

  if (cancelled) {
    putBytes(reinterpret_cast<const uint8_t*>(initial.data()), initialLength, row, col, width, 0,
             seg);
    if (textLength > initialLength)
      deleteCells(initialLength + 1, textLength - initialLength, row, col, width, textLength, seg);
  } else {
    std::string result(textLength, ' ');
    getBytes(reinterpret_cast<uint8_t*>(result.data()), textLength, row, col, width, 0, seg);
    text = result;
  }
  result = keyResult(key);
}

}  // namespace percola::forms
