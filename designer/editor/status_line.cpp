// The editor's two status lines: their template, the labels of numbers and
// the live values the key loop writes into them.
#include "designer/editor/status_line.h"

#include <cstring>

#include "designer/screen/screen.h"

namespace vistel2::editor {

// Writes exactly two characters and no terminator. Only the last two digits are kept, so 100 would
// come out as "00".
void numberLabel(int16_t n, char* out) {
  out[0] = n >= 10 ? static_cast<char>('0' + (n / 10) % 10) : ' ';
  out[1] = static_cast<char>('0' + n % 10);
}

void recordLabel(int16_t n, char* out) {
  // Blanking all four cells first wipes a longer earlier number: 5 gives " 5  ", 81 gives "81  ".
  std::memset(out, ' ', 4);
  if (n >= 1 && n <= 80) {
    numberLabel(n, out);
  } else if (n > 80 && n <= 9999) {
    char digits[5];
    int len = 0;
    // Digits come out units first (472 as 2, 7, 4), so the next loop reverses them.
    for (int v = n; v > 0; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
    for (int i = 0; i < len; ++i) out[i] = digits[len - 1 - i];
  } else {
    // Zero and negative numbers end here too.
    std::memset(out, '*', 4);
  }
}

void buildStatusTemplate(uint8_t* tpl) {
  static const char row25[] =
      "F1-Ayuda   F2-Tabla Ascii   F3-Atributos   F4-Quita/Pone Mensajes  F5-Par\xA0metros";
  static_assert(sizeof row25 == 81);
  char row24[81];
  std::memset(row24, ' ', 80);
  // Nothing is clipped here: col counts from 1 and the text must end by column 80.
  auto put = [&row24](int col, std::string_view t) { std::memcpy(row24 + col - 1, t.data(), t.size()); };
  put(4, "Archivo:");
  put(31, "Reg:");
  put(39, "Ren:");
  put(47, "Col:");
  put(55, "Texto    ");
  // The four numbers must start at the columns in kStatusBlockCols, where statusBlock overwrites
  // them.
  put(64, "( 1, 1-25,80)");
  // Each cell is a character byte, then its attribute; row 25 starts at byte 160.
  for (int c = 0; c < 80; ++c) {
    tpl[2 * c] = static_cast<uint8_t>(row24[c]);
    tpl[2 * c + 1] = screen::kBarAttr;
    tpl[160 + 2 * c] = static_cast<uint8_t>(row25[c]);
    tpl[160 + 2 * c + 1] = screen::kBarAttr;
  }
}

void statusText(EditorState& ed, int col, std::string_view text) {
  // Stopping at column 80 keeps long text out of row 25. Attribute bytes stay untouched.
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= 80; ++i)
    ed.StatusLines[2 * (col - 1 + i)] = static_cast<uint8_t>(text[i]);
}

void statusBlock(EditorState& ed) {
  char l[2];
  const int16_t corners[4] = {ed.BlockTop, ed.BlockLeft, ed.BlockBottom, ed.BlockRight};
  for (int i = 0; i < 4; ++i) {
    numberLabel(corners[i], l);
    statusText(ed, kStatusBlockCols[i], std::string_view(l, 2));
  }
}

void statusMode(session::DesignerState& st, EditorState& ed) {
  if (ed.TextOn) {
    // Padded to nine cells, like the attribute label, so either one fully covers the other.
    statusText(ed, kStatusModeCol, "Texto    ");
    return;
  }
  // The mask limits the value to 255, so three digits suffice: 7 gives "Atr.=  7 ".
  int a = st.CurrentAttr & 0xFF;
  char label[10] = "Atr.=    ";
  label[5] = a >= 100 ? static_cast<char>('0' + a / 100) : ' ';
  label[6] = a >= 10 ? static_cast<char>('0' + (a / 10) % 10) : ' ';
  label[7] = static_cast<char>('0' + a % 10);
  statusText(ed, kStatusModeCol, std::string_view(label, 9));
}

}  // namespace vistel2::editor
