// Help screens, the record menu's selection bar and the numeric entry field.
#include "designer/dialogs/dialogs.h"

#include "designer/screen/screen.h"

namespace vistel2::dialogs {

const MenuDef MenuTable[5] = {
    {0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {5, 22, {9, 11, 13, 15, 18}, {40, 21, 20, 30, 17}},  // the record menu
    {0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
};

void putText(const session::DesignerState& st, int16_t row, int16_t col, std::string_view text, uint8_t attr) {
  uint8_t cells[160];
  int16_t n = 0;
  for (char c : text) {
    if (n >= 160) break;
    cells[n++] = static_cast<uint8_t>(c);
    cells[n++] = attr;
  }
  screen::copyToVideo(row, col, cells, n, st.VideoSeg);
}

void showHelpScreen(session::DesignerState& st, const int16_t& n) {
  if (n < 1 || n > session::kHelpScreens) return;
  screen::copyToVideo(1, 1, &st.HelpScreens[n - 1], sf::kRecordSize, st.VideoSeg);
  screen::setCursorPos(25, 80);
}

void chooseFromMenu(session::DesignerState& st, const int16_t& m, int16_t& choice) {
  int16_t cols = 0;
  int16_t mode = screen::currentVideoMode(cols);
  screen::setCursorLines(32, 32);
  screen::setCursorPos(21, 3);
  pickMenuItem(st, m, choice);
  screen::setCursorLines(static_cast<int16_t>(mode + 4), static_cast<int16_t>(mode + 5));
}

void pickMenuItem(session::DesignerState& st, const int16_t& m, int16_t& choice) {
  const MenuDef& menu = MenuTable[m - 1];
  choice = 1;
  for (;;) {
    screen::fillVideoAttrs(menu.Row[choice - 1], menu.Column, menu.Width[choice - 1], kHighlightAttr, st.VideoSeg);
    const pc::Key key = readMenuKey(menu.Count);
    if (key == pc::key::Enter) return;
    screen::fillVideoAttrs(menu.Row[choice - 1], menu.Column, menu.Width[choice - 1], kItemAttr, st.VideoSeg);
    if (key.extended()) {
      if (key == pc::key::Down) choice = static_cast<int16_t>(choice == menu.Count ? 1 : choice + 1);
      else choice = static_cast<int16_t>(choice == 1 ? menu.Count : choice - 1);
      continue;
    }
    choice = static_cast<int16_t>(key.ch - '0');
    screen::fillVideoAttrs(menu.Row[choice - 1], menu.Column, menu.Width[choice - 1], kHighlightAttr, st.VideoSeg);
    return;
  }
}

pc::Key readMenuKey(const int16_t& count) {
  for (;;) {
    const pc::Key key = pc::getKey(false);
    if (key.ch >= '1' && key.ch <= '0' + count) return key;
    if (key == pc::key::Enter || key == pc::key::Up || key == pc::key::Down) return key;
    screen::ringBell();
  }
}

void readNumber(int16_t& value, const int16_t& min, const int16_t& max, const int16_t& row,
                const int16_t& col) {
  for (;;) {
    char field[8];
    screen::setCursorPos(row, col);
    screen::readLine(field, 5, 7);
    value = -1;
    int32_t number = 0, place = 1;
    bool digits = false, bad = false;
    for (int j = 3; j >= 0; --j) {
      char c = field[j];
      if (c >= '0' && c <= '9') {
        number += (c - '0') * place;
        place *= 10;
        digits = true;
      } else if (c == ' ' && !digits) {
        continue;  // a blank right of the number
      } else {
        bad = true;
        break;
      }
    }
    if (bad) {
      screen::ringBell();
      continue;
    }
    if (!digits) return;  // empty entry: value stays -1
    if (number < min || number > max) {
      screen::ringBell();
      continue;
    }
    value = static_cast<int16_t>(number);
    return;
  }
}

}  // namespace vistel2::dialogs
