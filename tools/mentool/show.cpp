/*
 * Writes a screen as UTF-8 text, with sgrText walking the cells and asking sgrFor for an escape
 * when the attribute changes. Each escape starts from a reset, so none depends on what was set
 * before.
 */
#include "tools/mentool/show.h"

#include "platform/cp437.h"
#include "tools/mentool/palette.h"

namespace mentool {

namespace {

void appendRgb(std::string& s, const Rgb& c) {
  s += std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
}

}  // namespace

std::string sgrFor(uint8_t attr, const SgrStyle& style) {
  const int fg = foregroundOf(attr), bg = backgroundOf(attr, style.ice);
  std::string s = "\x1b[0";
  if (style.truecolor) {
    if (blinksOf(attr, style.ice)) s += ";5";
    s += ";38;2;";
    appendRgb(s, vgaColour(fg));
    s += ";48;2;";
    appendRgb(s, vgaColour(bg));
  } else {
    // Attribute 0x1E without ice gives 0;1;33;44: bit 3 of foreground 14 becomes the 1, and
    // ansiColour turns 6 into 3 and background 1 into 4.
    if (fg & 8) s += ";1";
    if (blinksOf(attr, style.ice)) s += ";5";
    s += ";" + std::to_string(30 + ansiColour(fg));
    // A bright background (only with ice) takes the aixterm codes 100-107.
    s += ";" + std::to_string((bg & 8 ? 100 : 40) + ansiColour(bg));
  }
  return s + "m";
}

std::string sgrText(const Image& im, const SgrStyle& style) {
  std::string out;
  out.reserve(im.size() * 3);
  for (int row = 1; row <= kRows; ++row) {
    // No attribute equals -1, so each row sets its colours anew after the reset that ended the row
    // before.
    int current = -1;
    for (int col = 1; col <= kCols; ++col) {
      const uint8_t attr = attrAt(im, row, col);
      if (style.colour && attr != current) {
        out += sgrFor(attr, style);
        current = attr;
      }
      pc::appendUtf8(out, pc::cp437Glyph(charAt(im, row, col)));
    }
    if (style.colour) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace mentool
