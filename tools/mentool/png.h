// A screen as a picture: every cell drawn with a PC bitmap font in the VGA
// palette, written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tools/mentool/image.h"
#include "tools/mentool/psf.h"

namespace mentool {

struct PngOptions {
  int scale = 1;      // each font pixel as scale x scale pixels
  bool ice = false;   // the blink bit brightens the background
  int columns = 8;    // 9: each cell a pixel wider, as the VGA shows text (needs an 8-pixel font)
};

// PC colour numbers, row after row.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// 80 x 25 cells of the font's size, times the scale. With 9 columns the
// ninth pixel of a cell is the background, except for the line-drawing
// codes 0xC0-0xDF, which repeat their eighth so that lines run on. Blinking cells are
// drawn in their visible phase. missing counts the cells whose character the
// font has no glyph for (drawn blank).
Raster renderScreen(const Image& im, const Font& font, const PngOptions& options, int& missing);

// The raster as a PNG with a 16-colour palette.
pc::Result<std::string> encodePng(const Raster& r);

}  // namespace mentool
