// The editor's longer commands: the prompted commands on row 23, the block
// commands, frames, centring, attribute replacement and the help pages.
#include "designer/editor/commands.h"

#include <algorithm>

#include "designer/dialogs/dialogs.h"
#include "designer/editor/editor.h"
#include "designer/editor/status_line.h"
#include "designer/screen/screen.h"
#include "platform/platform.h"

namespace vistel2::editor {

namespace {

void prompt(session::DesignerState& st, std::string_view text) {
  blankPromptRow(st);
  dialogs::putText(st, 23, 1, text, screen::kBarAttr);
}

// Asks for a cursor coordinate; an empty answer keeps the old one.
void gotoPrompt(session::DesignerState& st, std::string_view text, int16_t& coord, int16_t max) {
  int16_t saved = coord;
  prompt(st, text);
  dialogs::readNumber(coord, 1, max, 23, 32);
  if (coord == -1) coord = saved;
  restorePromptRow(st);
}

}  // namespace

void cmdGotoRow(session::DesignerState& st, EditorState& ed) {
  gotoPrompt(st, " INDIQUE EL NUMERO DE RENGLON: ", ed.CursorRow, ed.LastRow);
}

void cmdGotoCol(session::DesignerState& st, EditorState& ed) {
  gotoPrompt(st, " INDIQUE EL NUMERO DE COLUMNA: ", ed.CursorCol, 80);
}

void cmdShowCode(session::DesignerState& st, EditorState& ed) {
  blankPromptRow(st);
  int c = st.WorkRecord.Image[sf::cellOffset(ed.CursorRow, ed.CursorCol)];
  char text[] = "CODIGO =           OPRIMA <ESC>";
  text[8] = c >= 100 ? static_cast<char>('0' + c / 100) : ' ';
  text[9] = c >= 10 ? static_cast<char>('0' + (c / 10) % 10) : ' ';
  text[10] = static_cast<char>('0' + c % 10);
  dialogs::putText(st, 23, 1, std::string_view(text, 31), screen::kBarAttr);
  int16_t ext = 0, ch = 0;
  screen::readKeyPair(ext, ch);
  restorePromptRow(st);
}

void cmdTypeCode(session::DesignerState& st, EditorState& ed) {
  prompt(st, "INDIQE EL CODIGO DEL CARACTER: ");
  int16_t code = -1;
  dialogs::readNumber(code, 0, 255, 23, 32);
  if (code != -1) {
    st.WorkRecord.Image[sf::cellOffset(ed.CursorRow, ed.CursorCol)] = static_cast<uint8_t>(code);
    screen::fillVideoChars(ed.CursorRow, ed.CursorCol, 1, code, st.VideoSeg);
    ed.RecordChanged = true;
    cursorRight(ed);
  }
  restorePromptRow(st);
}

void cmdChooseAttr(session::DesignerState& st, EditorState& ed) {
  prompt(st, "INDIQE EL CODIGO DEL ATRIBUTO: ");
  dialogs::readNumber(st.CurrentAttr, 0, 255, 23, 32);
  if (st.CurrentAttr == -1) st.CurrentAttr = st.WorkRecord.Image[sf::cellOffset(ed.CursorRow, ed.CursorCol) + 1];
  restorePromptRow(st);
  statusMode(st, ed);
}

// ------------------------------------------------------------ blocks
void cmdBlockBegin(session::DesignerState& st, EditorState& ed) {
  ed.BlockTop = ed.CursorRow;
  ed.BlockLeft = ed.CursorCol;
  ed.BlockBottom = std::max(ed.BlockBottom, ed.BlockTop);
  ed.BlockRight = std::max(ed.BlockRight, ed.BlockLeft);
  clearPrefix(st, ed);
  statusBlock(ed);
}

void cmdBlockEnd(session::DesignerState& st, EditorState& ed) {
  ed.BlockBottom = ed.CursorRow;
  ed.BlockRight = ed.CursorCol;
  ed.BlockTop = std::min(ed.BlockTop, ed.BlockBottom);
  ed.BlockLeft = std::min(ed.BlockLeft, ed.BlockRight);
  clearPrefix(st, ed);
  statusBlock(ed);
}

void cmdBlockPaint(session::DesignerState& st, EditorState& ed) {
  uint8_t a = static_cast<uint8_t>(st.CurrentAttr & 0xFF);
  for (int r = ed.BlockTop; r <= ed.BlockBottom; ++r)
    for (int c = ed.BlockLeft; c <= ed.BlockRight; ++c) st.WorkRecord.Image[sf::cellOffset(r, c) + 1] = a;
  ed.RecordChanged = true;
  redrawRecord(st);
}

void cmdBlockFill(session::DesignerState& st, EditorState& ed) {
  prompt(st, "INDIQE EL CARACTER DE LLENADO: ");
  screen::setCursorPos(23, 32);
  const pc::Key fill = pc::getKey(false);
  restorePromptRow(st);
  if (fill.extended()) {
    clearPrefix(st, ed);
    statusBlock(ed);
    return;
  }
  for (int r = ed.BlockTop; r <= ed.BlockBottom; ++r)
    for (int c = ed.BlockLeft; c <= ed.BlockRight; ++c)
      st.WorkRecord.Image[sf::cellOffset(r, c)] = fill.ch;
  ed.RecordChanged = true;
  redrawRecord(st);
}

// ------------------------------------------------------------ frames
void drawFrame(session::DesignerState& st, const int16_t& top, const int16_t& left, const int16_t& bottom,
               const int16_t& right, const int16_t& style) {
  static const uint8_t kChars[3][6] = {
      // top-left, top-right, bottom-left, bottom-right, horizontal, vertical
      {32, 32, 32, 32, 32, 32},
      {201, 187, 200, 188, 205, 186},
      {219, 219, 223, 223, 223, 219},
  };
  const uint8_t* k = kChars[std::clamp<int>(style, 0, 2)];
  uint8_t* img = st.WorkRecord.Image;
  int w = right - left + 1, h = bottom - top + 1;
  if (w > 1)
    for (int c = left; c <= right; ++c) img[sf::cellOffset(top, c)] = img[sf::cellOffset(bottom, c)] = k[4];
  if (h > 1)
    for (int r = top; r <= bottom; ++r) img[sf::cellOffset(r, left)] = img[sf::cellOffset(r, right)] = k[5];
  if (w > 1 && h > 1) {
    img[sf::cellOffset(top, left)] = k[0];
    img[sf::cellOffset(top, right)] = k[1];
    img[sf::cellOffset(bottom, left)] = k[2];
    img[sf::cellOffset(bottom, right)] = k[3];
  }
  if (w == 1 && h == 1) img[sf::cellOffset(top, left)] = 254;
}

// ------------------------------------------------------------ centring
void cmdCentre(session::DesignerState& st, EditorState& ed) {
  uint8_t* img = st.WorkRecord.Image;
  int16_t row = ed.CursorRow;
  int16_t l = screen::lastNonBlankCol(row, img);
  if (l == 0) {
    ed.CursorCol = 1;
    clearPrefix(st, ed);
    return;
  }
  int f = 81 - screen::firstNonBlankFromRight(row, img);
  int n = l - f + 1;
  int s = (80 - n) / 2 + 1;
  ed.CursorCol = static_cast<int16_t>(std::min(s + n, 80));
  if (s != f) {
    screen::moveBytes(img + sf::cellOffset(row, f), img + sf::cellOffset(row, s), static_cast<int16_t>(n * 2));
    if (s > f)
      for (int c = f; c <= s - 1; ++c) img[sf::cellOffset(row, c)] = 32;
    else
      for (int c = s + n; c <= l; ++c) img[sf::cellOffset(row, c)] = 32;
    screen::copyToVideo(row, 1, img + sf::cellOffset(row, 1), 160, st.VideoSeg);
    ed.RecordChanged = true;
  }
  clearPrefix(st, ed);
}

// ------------------------------------------------------------ attribute replacement
void cmdReplaceAttr(session::DesignerState& st, EditorState& ed) {
  dialogs::putText(st, 23, 1, "CAMBIA:    POR:    Num:        ", screen::kBarAttr);
  int16_t a = -1, b = -1, n = -1;
  dialogs::readNumber(a, 0, 255, 23, 8);
  dialogs::readNumber(b, 0, 255, 23, 16);
  dialogs::readNumber(n, 0, 2000, 23, 24);
  if (n >= 1) {
    uint8_t from = static_cast<uint8_t>(a & 0xFF), to = static_cast<uint8_t>(b & 0xFF);
    int changed = 0;
    for (int p = (ed.CursorRow - 1) * 80 + (ed.CursorCol - 1); p < 2000 && changed < n; ++p) {
      uint8_t& attr = st.WorkRecord.Image[2 * p + 1];
      if (attr == from) {
        attr = to;
        ++changed;
      }
    }
    ed.RecordChanged = true;
  }
  redrawRecord(st);
}

// ------------------------------------------------------------ help pages
void pageHelpScreens(session::DesignerState& st, const int16_t& first, const int16_t& last) {
  screen::setCursorLines(32, 32);
  int16_t c = first;
  dialogs::showHelpScreen(st, c);
  for (;;) {
    const pc::Key key = pc::getKey(false);
    if (key == pc::key::Esc) break;
    if (key == pc::key::PgUp && c > first) {
      dialogs::showHelpScreen(st, --c);
    } else if (key == pc::key::PgDn && c < last) {
      dialogs::showHelpScreen(st, ++c);
    } else {
      screen::ringBell();
    }
  }
  int16_t cols = 0;
  int16_t mode = screen::currentVideoMode(cols);
  screen::setCursorLines(static_cast<int16_t>(mode + 4), static_cast<int16_t>(mode + 5));
}

}  // namespace vistel2::editor
