// PC screen fonts (PSF version 1 and 2, plain or gzip-compressed) with their
// Unicode tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/result.h"

namespace mentool {

// Debian's console font with every glyph of code page 437.
constexpr const char* kDefaultFont = "/usr/share/consolefonts/default8x16.psf.gz";

struct Font {
  int width = 0, height = 0;
  int rowBytes = 0;    // bytes of one glyph row
  int glyphBytes = 0;  // bytes of one glyph
  int count = 0;       // glyphs
  std::vector<uint8_t> bitmaps;
  std::unordered_map<char32_t, int> glyphOf;  // from the Unicode table; empty when the font has none
};

// Reads a font file (gzip-compressed or not).
pc::Result<Font> loadFont(const std::string& path);
// The bytes of a font file, already uncompressed.
pc::Result<Font> parseFont(std::string_view bytes);

// The glyph that shows code page 437 code c: through the Unicode table when
// the font has one (code 0 as the blank), else glyph c. -1 when the font has
// no glyph for it.
int glyphForCode(const Font& font, uint8_t c);

inline bool glyphBit(const Font& f, int glyph, int x, int y) {
  const uint8_t b = f.bitmaps[static_cast<size_t>(glyph) * f.glyphBytes + y * f.rowBytes + x / 8];
  return (b >> (7 - x % 8)) & 1;
}

}  // namespace mentool
