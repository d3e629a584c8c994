// What the keys do in the text-field editor and the form editor: each editor
// has a table from key to command, and both fall back on the table of the
// keys they handle alike. A key in no table is typed when it is a character
// the field accepts, and beeps otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "percola/forms/key_sets.h"
#include "percola/forms/screen_unit.h"
#include "platform/keys.h"

namespace percola::forms {

template <class Context>
struct KeyCommand {
  pc::Key key;
  void (*run)(Context&);
};

// Runs the command of key in table; false when the table has none for it.
template <class Context>
bool runKeyCommand(std::span<const KeyCommand<Context>> table, pc::Key key, Context& c) {
  for (const KeyCommand<Context>& k : table) {
    if (k.key == key) {
      k.run(c);
      return true;
    }
  }
  return false;
}

// A text of textLength characters in a window of width cells at (row, col),
// with the cursor at position cursor (0-based).
struct TextEdit {
  ScreenUnit& u;
  int& cursor;
  int& textLength;
  int row, col, width;
};

// Left and Right (wrapping between the two ends of the text), Ctrl-Home,
// Ctrl-End, Ins, Del, Backspace and Ctrl-Y.
std::span<const KeyCommand<TextEdit>> sharedKeys();

// Whether key ends the editing: an end key of the set (ordinary keys count
// only below code 64, as the set is tested for them).
bool isEndKey(const KeySet& endKeys, pc::Key key);
// What the editors give back for the key that ended them: its character
// code, or minus its scan code.
int16_t keyResult(pc::Key key);

}  // namespace percola::forms
