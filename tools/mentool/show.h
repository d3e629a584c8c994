// A screen as terminal text: code page 437 characters as their Unicode
// glyphs in UTF-8, colours as SGR escapes.
#pragma once

#include <string>

#include "tools/mentool/image.h"

namespace mentool {

struct SgrStyle {
  bool colour = true;     // false: the characters alone
  bool truecolor = false; // the exact VGA palette as 24-bit colour
  bool ice = false;       // the blink bit brightens the background
};

// 25 lines of 80 cells, each ending in LF. With colour, an SGR comes before
// the first cell of a row and wherever the attribute changes; every row ends
// with SGR 0. Each SGR gives the whole attribute: 0, then 1 for a bright
// foreground (the 8-colour form), 5 for blink, the foreground and the
// background.
std::string sgrText(const Image& im, const SgrStyle& style);

// The SGR that sets attribute attr from the default state.
std::string sgrFor(uint8_t attr, const SgrStyle& style);

}  // namespace mentool
