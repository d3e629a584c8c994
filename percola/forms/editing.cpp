// The keys both editors handle alike, and the end keys they are given.
#include "percola/forms/editing.h"
#include "percola/forms/indicator.h"
#include "percola/forms/window.h"

namespace percola::forms {

namespace {

// The place just past the last character counts as a position too: in a text of 3, Left from 0
// goes to 3 and Right from 3 goes back to 0.
void cursorLeft(TextEdit& e) { e.cursor = e.cursor == 0 ? e.textLength : e.cursor - 1; }
void cursorRight(TextEdit& e) { e.cursor = e.cursor < e.textLength ? e.cursor + 1 : 0; }
void cursorToStart(TextEdit& e) { e.cursor = 0; }
void cursorToEnd(TextEdit& e) { e.cursor = e.textLength; }
void insertOnOff(TextEdit& e) { toggleInsert(e.u); }

void deleteAtCursor(TextEdit& e) {
  if (e.cursor < e.textLength) {
    // Cells are counted from 1 here and the cursor from 0, so cursor + 1 is the character under
    // the cursor. The length passed is the one before the deletion.
    deleteCells(e.cursor + 1, 1, e.row, e.col, e.width, e.textLength, e.u.videoSegment);
    --e.textLength;
  } else {
    pc::bell();
  }
}

void deleteBeforeCursor(TextEdit& e) {
  if (e.cursor > 0) {
    deleteCells(e.cursor, 1, e.row, e.col, e.width, e.textLength, e.u.videoSegment);
    --e.cursor;
    --e.textLength;
  } else {
    pc::bell();
  }
}

void deleteToEnd(TextEdit& e) {
  // At the end of the text the count is 0, and the key passes without a beep.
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

}  // namespace

std::span<const KeyCommand<TextEdit>> sharedKeys() { return kSharedKeys; }

bool isEndKey(const KeySet& endKeys, pc::Key key) {
  if (key.extended()) return inSet(endKeys, extMember(key.scan));
  return key.ch < kExtendedMemberOffset && inSet(endKeys, key.ch);
}

int16_t keyResult(pc::Key key) {
  // The sign keeps the two kinds of key apart: character 13 gives 13, an extended key with scan
  // code 72 gives −72.
  return key.extended() ? static_cast<int16_t>(-key.scan) : static_cast<int16_t>(key.ch);
}

}  // namespace percola::forms
