// The full-screen editor of one record: entry, the key loop with its key map,
// typing, cursor movement, row and character operations, the mode switches
// and the prefix commands' dispatch.
#include "designer/editor/editor.h"

#include <cstring>

#include "designer/dialogs/dialogs.h"
#include "designer/editor/commands.h"
#include "designer/editor/generate.h"
#include "designer/editor/param_form.h"
#include "designer/editor/params.h"
#include "designer/editor/status_line.h"
#include "designer/editor/transfer.h"
#include "designer/screen/screen.h"
#include "platform/platform.h"

namespace vistel2::editor {

// ------------------------------------------------------------ small helpers
void cursorRight(EditorState& ed) {
  if (++ed.CursorCol > 80) {
    ed.CursorCol = 1;
    if (++ed.CursorRow > ed.LastRow) ed.CursorRow = 1;
  }
}

void cursorLeft(EditorState& ed) {
  if (--ed.CursorCol < 1) {
    ed.CursorCol = 80;
    if (--ed.CursorRow < 1) ed.CursorRow = ed.LastRow;
  }
}

void showPrefix(session::DesignerState& st, char letter) {
  char t[2] = {'^', letter};
  dialogs::putText(st, 24, 1, std::string_view(t, 2), screen::kBarAttr);
}

void showPrefixThird(session::DesignerState& st, char letter) {
  dialogs::putText(st, 24, 3, std::string_view(&letter, 1), screen::kBarAttr);
}

void blankPromptRow(session::DesignerState& st) { screen::fillVideoChars(23, 1, 40, 32, st.VideoSeg); }

void restorePromptRow(session::DesignerState& st) {
  screen::copyToVideo(23, 1, st.WorkRecord.Image + sf::cellOffset(23, 1), 80, st.VideoSeg);
}

uint8_t* paramPage(session::DesignerState& st) { return sf::bytes(st.HelpScreens[kParamScreen - 1]); }

void clearPrefix(session::DesignerState& st, EditorState& ed) {
  (void)ed;
  if (st.StatusShown) dialogs::putText(st, 24, 1, "   ", screen::kBarAttr);
  else screen::copyToVideo(24, 1, st.WorkRecord.Image + sf::cellOffset(24, 1), 6, st.VideoSeg);
}

void redrawRecord(session::DesignerState& st) { screen::copyToVideo(1, 1, &st.WorkRecord, sf::kRecordSize, st.VideoSeg); }

namespace {

// Redraws cells col..80 of a row from WorkRecord.
void redrawRowFrom(session::DesignerState& st, int16_t row, int16_t col) {
  screen::copyToVideo(row, col, st.WorkRecord.Image + sf::cellOffset(row, col), static_cast<int16_t>((81 - col) * 2),
                      st.VideoSeg);
}

// Redraws rows row..25 from WorkRecord.
void redrawRowsFrom(session::DesignerState& st, int16_t row) {
  screen::copyToVideo(row, 1, st.WorkRecord.Image + sf::cellOffset(row, 1), static_cast<int16_t>((26 - row) * 160),
                      st.VideoSeg);
}

// A row of 80 blanks in attribute attr.
void blankRow(uint8_t* image, int row, uint8_t attr) {
  uint8_t* p = image + sf::cellOffset(row, 1);
  for (int c = 0; c < 80; ++c) {
    p[2 * c] = 32;
    p[2 * c + 1] = attr;
  }
}

void typeKey(session::DesignerState& st, EditorState& ed, uint8_t c) {
  uint8_t* img = st.WorkRecord.Image;
  int off = sf::cellOffset(ed.CursorRow, ed.CursorCol);
  if (!ed.TextOn) {
    if (c != 32) {
      screen::ringBell();
      return;
    }
    img[off + 1] = static_cast<uint8_t>(st.CurrentAttr & 0xFF);
    screen::fillVideoAttrs(ed.CursorRow, ed.CursorCol, 1, img[off + 1], st.VideoSeg);
  } else if (!ed.InsertOn) {
    img[off] = c;
    screen::fillVideoChars(ed.CursorRow, ed.CursorCol, 1, c, st.VideoSeg);
  } else {
    if (img[sf::cellOffset(ed.CursorRow, 80)] != 32) {
      screen::ringBell();
      return;
    }
    screen::moveBytes(img + off, img + off + 2, static_cast<int16_t>((80 - ed.CursorCol) * 2));
    img[off] = c;
    redrawRowFrom(st, ed.CursorRow, ed.CursorCol);
  }
  ed.RecordChanged = true;
  cursorRight(ed);
}

// Cells col+1..80 of the row one cell left; the character of cell 80 blank.
void pullLeft(session::DesignerState& st, EditorState& ed) {
  uint8_t* img = st.WorkRecord.Image;
  int off = sf::cellOffset(ed.CursorRow, ed.CursorCol);
  screen::moveBytes(img + off + 2, img + off, static_cast<int16_t>((80 - ed.CursorCol) * 2));
  img[sf::cellOffset(ed.CursorRow, 80)] = 32;
  redrawRowFrom(st, ed.CursorRow, ed.CursorCol);
  ed.RecordChanged = true;
}

void deleteRow(session::DesignerState& st, EditorState& ed) {
  uint8_t* img = st.WorkRecord.Image;
  screen::moveBytes(img + sf::cellOffset(ed.CursorRow + 1, 1), img + sf::cellOffset(ed.CursorRow, 1),
                    static_cast<int16_t>((25 - ed.CursorRow) * 160));
  blankRow(img, 25, static_cast<uint8_t>(st.CurrentAttr & 0xFF));
  redrawRowsFrom(st, ed.CursorRow);
  ed.RecordChanged = true;
}

void insertRow(session::DesignerState& st, EditorState& ed) {
  uint8_t* img = st.WorkRecord.Image;
  if (screen::lastNonBlankCol(25, img) != 0) {
    screen::ringBell();
    return;
  }
  screen::moveBytes(img + sf::cellOffset(ed.CursorRow, 1), img + sf::cellOffset(ed.CursorRow + 1, 1),
                    static_cast<int16_t>((25 - ed.CursorRow) * 160));
  blankRow(img, ed.CursorRow, static_cast<uint8_t>(st.CurrentAttr & 0xFF));
  redrawRowsFrom(st, ed.CursorRow);
  ed.RecordChanged = true;
}

void toggleStatus(session::DesignerState& st, EditorState& ed) {
  st.StatusShown = !st.StatusShown;
  if (st.StatusShown) {
    ed.LastRow = 23;
    if (ed.CursorRow > 23) ed.CursorRow = 23;
  } else {
    ed.LastRow = 25;
    screen::copyToVideo(24, 1, st.WorkRecord.Image + sf::cellOffset(24, 1), 320, st.VideoSeg);
  }
}

// Leaving with code 0, 2 or 3: the parameter texts folded into the trailer.
void foldAndClear(session::DesignerState& st, EditorState& ed, bool fold) {
  if (fold) textsToTrailer(st.WorkRecord.Trailer, ed.ParamText, ParamWidth);
  clearParamTexts(ed.ParamText, ParamRow, ParamCol, ParamWidth, paramPage(st));
}

// Control codes pass unchanged, so a second key typed with Ctrl still down (^K, then Ctrl-B, code
// 2) matches no letter.
int16_t upper(int16_t ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<int16_t>(ch - 32) : ch; }

// ------------------------------------------------------------ the key map
// The editor's state while a key is handled; code becomes 0..3 when the key
// ends the editing (see editRecord).
struct KeyContext {
  session::DesignerState& st;
  EditorState& ed;
  int16_t code;
};

struct EditorKey {
  pc::Key key;
  void (*run)(KeyContext&);
};

void leave(KeyContext& k, int16_t code) {
  foldAndClear(k.st, k.ed, true);
  k.code = code;
}

void editParameters(KeyContext& k) {
  bool changed = false;
  editParameterPage(k.st, k.ed.ParamText, ParamRow, ParamCol, ParamWidth, ParamMin, ParamMax, changed);
  if (changed) k.ed.RecordChanged = true;
  redrawRecord(k.st);
}

void backspace(KeyContext& k) {
  if (k.ed.CursorCol == 1) {
    screen::ringBell();
  } else {
    --k.ed.CursorCol;
    pullLeft(k.st, k.ed);
  }
}

// ------------------------------------------------------------ prefix keys
// The second key of ^K, ^O, ^Q and ^S: the characters a command answers to
// (letters in either case, written here in upper case) and the command,
// given the key as typed.
struct PrefixKey {
  int16_t first, last;
  void (*run)(KeyContext&, int16_t ch);
};

struct Prefix {
  char letter;  // shown on the status line while the second key is awaited
  const PrefixKey* keys;
  size_t count;
  void (*refuse)(KeyContext&);  // a second key of none of them
};

void refuse(KeyContext& k) {
  screen::ringBell();
  clearPrefix(k.st, k.ed);
}

void refuseBlock(KeyContext& k) {
  refuse(k);
  statusBlock(k.ed);
}

void generate(KeyContext& k, int16_t ch) {
  showPrefixThird(k.st, static_cast<char>(ch));
  generateSource(k.st, k.ed, ch);
}

void frame(KeyContext& k, int16_t ch) {
  drawFrame(k.st, k.ed.BlockTop, k.ed.BlockLeft, k.ed.BlockBottom, k.ed.BlockRight, static_cast<int16_t>(ch - '0'));
  k.ed.RecordChanged = true;
  redrawRecord(k.st);
}

// An entry's place from the text under the cursor: entries 1 to 9, then A to G.
void takePlace(KeyContext& k, int16_t ch) {
  const int16_t m = static_cast<int16_t>(ch >= '1' && ch <= '9' ? ch - '0' : upper(ch) - 'A' + 10);
  if (m > textToNumber(k.ed.ParamText[0], 2)) {
    refuse(k);
    return;
  }
  cmdTakePlace(k.st, k.ed, m);
  clearPrefix(k.st, k.ed);
}

// ^K: block and file commands.
const PrefixKey kPrefixK[] = {
    {'B', 'B', [](KeyContext& k, int16_t) { cmdBlockBegin(k.st, k.ed); }},
    {'K', 'K', [](KeyContext& k, int16_t) { cmdBlockEnd(k.st, k.ed); }},
    {'A', 'A', [](KeyContext& k, int16_t) { cmdBlockPaint(k.st, k.ed); }},
    {'C', 'C', [](KeyContext& k, int16_t) { showPrefixThird(k.st, 'C'); cmdBlockFill(k.st, k.ed); }},
    {'R', 'R', [](KeyContext& k, int16_t) { showPrefixThird(k.st, 'R'); readScreenFromFile(k.st, k.ed); }},
    {'W', 'W', [](KeyContext& k, int16_t) { showPrefixThird(k.st, 'W'); writeScreenToFile(k.st, k.ed); }},
    {'F', 'F', generate},
    {'P', 'P', generate},
};

// ^O: centring and frames.
const PrefixKey kPrefixO[] = {
    {'C', 'C', [](KeyContext& k, int16_t) { cmdCentre(k.st, k.ed); }},
    {'0', '2', frame},
};

// ^Q: leaving without saving, and attribute replacement.
const PrefixKey kPrefixQ[] = {
    {'Q', 'Q', [](KeyContext& k, int16_t) { foldAndClear(k.st, k.ed, false); k.code = kEditQuit; }},
    {'A', 'A', [](KeyContext& k, int16_t) { cmdReplaceAttr(k.st, k.ed); }},
};

// ^S: an entry's place from the text under the cursor.
const PrefixKey kPrefixS[] = {
    {'1', '9', takePlace},
    {'A', 'G', takePlace},
};

template <size_t N>
constexpr Prefix prefix(char letter, const PrefixKey (&keys)[N], void (*refused)(KeyContext&)) {
  return Prefix{letter, keys, N, refused};
}

const Prefix kPrefixes[] = {
    prefix('K', kPrefixK, refuseBlock),
    prefix('O', kPrefixO, refuse),
    prefix('Q', kPrefixQ, refuse),
    prefix('S', kPrefixS, refuse),
};

// Shows the prefix, reads the second key and runs its command.
void runPrefix(KeyContext& k, char letter) {
  const Prefix* p = nullptr;
  for (const Prefix& each : kPrefixes)
    if (each.letter == letter) p = &each;
  showPrefix(k.st, letter);
  const int16_t ch = pc::getKey(false).ch;
  for (size_t i = 0; i < p->count; ++i) {
    if (upper(ch) >= p->keys[i].first && upper(ch) <= p->keys[i].last) {
      p->keys[i].run(k, ch);
      return;
    }
  }
  p->refuse(k);
}

using pc::key::ctrl;
const EditorKey kEditorKeys[] = {
    // cursor
    {pc::key::Up, [](KeyContext& k) { if (--k.ed.CursorRow < 1) k.ed.CursorRow = k.ed.LastRow; }},
    {pc::key::Down, [](KeyContext& k) { if (++k.ed.CursorRow > k.ed.LastRow) k.ed.CursorRow = 1; }},
    {pc::key::Left, [](KeyContext& k) { cursorLeft(k.ed); }},
    {pc::key::Right, [](KeyContext& k) { cursorRight(k.ed); }},
    {pc::key::Home, [](KeyContext& k) { k.ed.CursorCol = 1; }},
    {pc::key::End, [](KeyContext& k) { k.ed.CursorCol = 80; }},
    {pc::key::CtrlHome, [](KeyContext& k) { k.ed.CursorRow = 1; k.ed.CursorCol = 1; }},
    {pc::key::CtrlEnd, [](KeyContext& k) { k.ed.CursorRow = k.ed.LastRow; k.ed.CursorCol = 80; }},
    {ctrl('R'), [](KeyContext& k) { cmdGotoRow(k.st, k.ed); }},
    {ctrl('C'), [](KeyContext& k) { cmdGotoCol(k.st, k.ed); }},
    // leaving: the next record, the record before or after, save and end
    {pc::key::Enter, [](KeyContext& k) { leave(k, kEditNextRecord); }},
    {pc::key::PgUp, [](KeyContext& k) { leave(k, kEditTurnPage); }},
    {pc::key::PgDn, [](KeyContext& k) { leave(k, kEditTurnPage); }},
    {ctrl('W'), [](KeyContext& k) { leave(k, kEditSaveAndEnd); }},
    // help pages, the status lines, the parameters
    {pc::key::F1, [](KeyContext& k) { pageHelpScreens(k.st, 8, 9); redrawRecord(k.st); }},
    {pc::key::F2, [](KeyContext& k) { pageHelpScreens(k.st, 3, 6); redrawRecord(k.st); }},
    {pc::key::F3, [](KeyContext& k) { pageHelpScreens(k.st, 7, 7); redrawRecord(k.st); }},
    {pc::key::F4, [](KeyContext& k) { toggleStatus(k.st, k.ed); }},
    {pc::key::F5, editParameters},
    // modes
    {pc::key::Ins, [](KeyContext& k) {
       k.ed.InsertOn = !k.ed.InsertOn;
       statusText(k.ed, kStatusInsertCol, k.ed.InsertOn ? "Ins" : "   ");
     }},
    {ctrl('T'), [](KeyContext& k) { k.ed.TextOn = true; statusMode(k.st, k.ed); }},
    {ctrl('A'), [](KeyContext& k) { k.ed.TextOn = false; statusMode(k.st, k.ed); }},
    // characters, attributes and rows
    {pc::key::Del, [](KeyContext& k) { pullLeft(k.st, k.ed); }},
    {pc::key::Backspace, backspace},
    {ctrl('D'), [](KeyContext& k) { cmdShowCode(k.st, k.ed); }},
    {ctrl('E'), [](KeyContext& k) { cmdTypeCode(k.st, k.ed); }},
    {ctrl('L'), [](KeyContext& k) { cmdChooseAttr(k.st, k.ed); }},
    {ctrl('Y'), [](KeyContext& k) { deleteRow(k.st, k.ed); }},
    {ctrl('N'), [](KeyContext& k) { insertRow(k.st, k.ed); }},
    // prefix commands
    {ctrl('K'), [](KeyContext& k) { runPrefix(k, 'K'); }},
    {ctrl('O'), [](KeyContext& k) { runPrefix(k, 'O'); }},
    {ctrl('Q'), [](KeyContext& k) { runPrefix(k, 'Q'); }},
    {ctrl('S'), [](KeyContext& k) { runPrefix(k, 'S'); }},
};

// Runs the key's command: a key of the map, else a character typed; other
// extended keys are ignored.
void runKey(KeyContext& k, pc::Key key) {
  for (const EditorKey& e : kEditorKeys) {
    if (e.key == key) {
      e.run(k);
      return;
    }
  }
  if (!key.extended()) typeKey(k.st, k.ed, key.ch);
}

}  // namespace

void editRecord(session::DesignerState& st, int16_t& RecNo, int16_t& Key, int16_t& RecordCount,
                bool& StatusShown, bool& RecordChanged) {
  EditorState ed;
  st.StatusShown = StatusShown;
  ed.RecordCount = RecordCount;
  ed.RecordChanged = false;
  std::memcpy(ed.StatusLines, st.StatusTemplate, sizeof ed.StatusLines);
  char reg[4];
  recordLabel(RecNo, reg);
  statusText(ed, kStatusRecordCol, std::string_view(reg, 4));
  RecNo = 0;
  Key = 0;
  ed.InsertOn = false;
  ed.TextOn = true;
  ed.CursorRow = 1;
  ed.CursorCol = 1;
  ed.LastRow = st.StatusShown ? 23 : 25;
  ed.BlockTop = 1;
  ed.BlockLeft = 1;
  ed.BlockBottom = 25;
  ed.BlockRight = 80;
  std::memset(ed.ParamText, ' ', sizeof ed.ParamText);
  trailerToTexts(st.WorkRecord.Trailer, ed.ParamText, ParamWidth);
  putParamTexts(ed.ParamText, ParamRow, ParamCol, ParamWidth, paramPage(st));
  redrawRecord(st);

  KeyContext k{st, ed, -1};
  while (k.code < 0) {
    screen::setCursorPos(ed.CursorRow, ed.CursorCol);
    char l[2];
    numberLabel(ed.CursorRow, l);
    statusText(ed, kStatusRowCol, std::string_view(l, 2));
    numberLabel(ed.CursorCol, l);
    statusText(ed, kStatusColCol, std::string_view(l, 2));
    if (st.StatusShown) screen::copyToVideo(24, 1, ed.StatusLines, 320, st.VideoSeg);

    const pc::Key key = pc::getKey(false);
    Key = key.scan;  // the scan code of the last key, 0 for a character
    runKey(k, key);
  }
  RecNo = k.code;
  if (k.code != kEditTurnPage) Key = 0;
  StatusShown = st.StatusShown;
  RecordChanged = ed.RecordChanged;
}

}  // namespace vistel2::editor
