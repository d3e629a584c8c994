// The form editor over the fields of the screen on display, and the help
// pages it shows on F1.
#include <algorithm>
#include <cstring>
#include <vector>

#include "percola/forms/editing.h"
#include "percola/forms/editor.h"
#include "percola/forms/fields.h"
#include "percola/forms/load.h"
#include "percola/forms/window.h"

namespace percola::forms {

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
  if (first < 1) return;
  pc::setCursorShape(0x20, 0);
  int page = first;
  int shown = 0;  // no page shown yet (pages are numbered from 1)
  for (;;) {
    if (page != shown) {
      showScreen(u, page, f);
      shown = page;
    }
    const pc::Key key = pc::getKey(false);
    if (key == pc::key::Esc) break;
    if (key == pc::key::PgUp && page > first)
      --page;
    else if (key == pc::key::PgDn && page < last)
      ++page;
    else
      pc::bell();
  }
  restoreCursorShape(u);
}

namespace {

// The form editor's state while a key is handled.
struct FormEdit {
  ScreenUnit& u;
  TextEdit text;
  int helpFirst, helpLast;
  ScreenFile& file;
  bool fieldChanged = false;  // another field is current
};

void nextField(FormEdit& f) {
  const int moveCount = descriptor(f.u).MoveCount;
  f.u.currentField = static_cast<int16_t>(f.u.currentField + 1 > moveCount ? 1 : f.u.currentField + 1);
  f.fieldChanged = true;
}

void previousField(FormEdit& f) {
  const int moveCount = descriptor(f.u).MoveCount;
  f.u.currentField = static_cast<int16_t>(f.u.currentField - 1 < 1 ? moveCount : f.u.currentField - 1);
  f.fieldChanged = true;
}

// The help pages over the form, which comes back as it was.
void help(FormEdit& f) {
  if (f.helpFirst < 1) return;
  std::vector<uint8_t> copy(f.u.screenPage, f.u.screenPage + kPageCopy);
  showHelpPages(f.u, f.helpFirst, f.helpLast, f.file);
  std::memcpy(f.u.screenPage, copy.data(), kPageCopy);
  pc::present();
}

void nothing(FormEdit&) {}

constexpr KeyCommand<FormEdit> kFormKeys[] = {
    {pc::key::Down, nextField},  {pc::key::Enter, nextField}, {pc::key::Up, previousField},
    {pc::key::F1, help},         {pc::key::Home, nothing},    {pc::key::End, nothing},
};

}  // namespace

namespace {

// What editForm keeps between keys: the field shown highlighted, the bytes
// it covered, the cursor in it.
struct FormState {
  ScreenUnit& u;
  uint8_t saved[255] = {};
  int previous = 0;
  int cursor = 0;
  FieldEntry none{};  // stands for a field number outside the descriptor

  FieldEntry& field(int k) {
    FieldEntry* e = entryAt(u, k);
    if (e) return *e;
    none = FieldEntry{};
    return none;
  }
};

// A field newly current: the one left gets its bytes back, the new one is
// highlighted, and the cursor goes to the end of its text.
void enterField(FormState& s) {
  const uint16_t seg = s.u.videoSegment;
  if (s.previous != 0) {
    const FieldEntry& p = s.field(s.previous);
    putBytes(s.saved, p.Length, p.Row, p.Col, 80, 1, seg);
  }
  FieldEntry& e = s.field(s.u.currentField);
  getBytes(s.saved, e.Length, e.Row, e.Col, 80, 1, seg);
  fillAttributes(descriptor(s.u).HighlightAttr, e.Length, e.Row, e.Col, 80, seg);
  s.previous = s.u.currentField;
  if (e.TextLength > e.Length) e.TextLength = e.Length;
  s.cursor = e.TextLength;
}

// A character the field accepts, inserted or written over at the cursor;
// a beep when the field is full.
void typeCharacter(FormState& s, FieldEntry& e, int textLength, int width, uint8_t ch) {
  const uint16_t seg = s.u.videoSegment;
  const int length = e.Length;
  int& cursor = s.cursor;
  if (s.u.insertMode == 1) {
    if (textLength < length) {
      if (cursor < textLength)
        insertCells(ch, cursor + 1, 1, e.Row, e.Col, width, textLength, seg);
      else
        writeAtCursor(s.u, e, cursor, ch);
      ++cursor;
      ++e.TextLength;
    } else {
      pc::bell();
    }
  } else if (cursor < length) {
    writeAtCursor(s.u, e, cursor, ch);
    ++cursor;
    if (cursor > textLength) e.TextLength = static_cast<uint8_t>(cursor);
  } else {
    pc::bell();
  }
}

}  // namespace

void editForm(ScreenUnit& u, const KeySet& endKeys, int helpFirst, int helpLast, ScreenFile& f,
              int16_t& result) {
  FormState s{u};
  bool done = false;
  pc::Key key{};
  while (!done) {
    if (u.currentField != s.previous) enterField(s);
    bool changed = false;
    while (!changed && !done) {
      // Entry pointers are taken afresh: help pages rewrite the descriptor.
      FieldEntry& e = s.field(u.currentField);
      const int length = e.Length;
      int row = e.Row, col = e.Col + std::min(s.cursor, length);
      pc::setCursor(std::clamp(row, 1, 25), std::clamp(col, 1, 80));

      key = pc::getKey(true);
      if (isEndKey(endKeys, key)) {
        done = true;
        break;
      }
      int textLength = e.TextLength;
      FormEdit edit{u, TextEdit{u, s.cursor, textLength, e.Row, e.Col, std::max(1, length)}, helpFirst,
                    helpLast, f};
      if (runKeyCommand<FormEdit>(kFormKeys, key, edit)) {
        changed = edit.fieldChanged;
        continue;
      }
      if (runKeyCommand(sharedKeys(), key, edit.text)) {
        e.TextLength = static_cast<uint8_t>(textLength);
        continue;
      }
      if (key.extended() || !fieldAccepts(u, e, key.ch, s.cursor)) {
        pc::bell();
        continue;
      }
      typeCharacter(s, e, textLength, edit.text.width, key.ch);
    }
  }

  const FieldEntry& e = s.field(u.currentField);
  putBytes(s.saved, e.Length, e.Row, e.Col, 80, 1, u.videoSegment);
  result = keyResult(key);
}

}  // namespace percola::forms
