/*
 * Turns a text screen into a picture in two steps joined by the Raster: renderScreen paints each
 * cell's glyph as PC colour numbers, one byte a pixel, and encodePng hands those bytes to the
 * platform encoder. The pixels stay palette indexes all the way, so RGB values come in only as the
 * 16 palette entries.
 */
#include "tools/mentool/png.h"

#include <cstring>

#include "platform/png.h"
#include "tools/mentool/palette.h"

namespace mentool {

Raster renderScreen(const Image& im, const Font& font, const PngOptions& options, int& missing) {
  const int s = options.scale;
  Raster r;
  const int cellWidth = options.columns == 9 ? font.width + 1 : font.width;
  r.width = kCols * cellWidth * s;
  r.height = kRows * font.height * s;
  r.pixels.assign(static_cast<size_t>(r.width) * r.height, 0);
  missing = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const uint8_t a = attrAt(im, row, col);
      const uint8_t fg = static_cast<uint8_t>(foregroundOf(a));
      const uint8_t bg = static_cast<uint8_t>(backgroundOf(a, options.ice));
      const uint8_t code = charAt(im, row, col);
      const int g = glyphForCode(font, code);
      if (g < 0) ++missing;
      const bool lineDrawing = code >= 0xC0 && code <= 0xDF;
      for (int y = 0; y < font.height; ++y) {
        for (int x = 0; x < cellWidth; ++x) {
          // The ninth column: the eighth again for line drawings, else blank.
          const int fx = x < font.width ? x : lineDrawing ? font.width - 1 : -1;
          // A missing glyph or a blank ninth column settles on the background first, so glyphBit
          // never gets a negative glyph or column.
          const uint8_t c = g >= 0 && fx >= 0 && glyphBit(font, g, fx, y) ? fg : bg;
          // Rows and columns count from 1, pixels from 0. With an 8 x 16 font at scale 2, row 2,
          // column 3, x 1, y 0 lands at px 34, py 32.
          const int px = ((col - 1) * cellWidth + x) * s, py = ((row - 1) * font.height + y) * s;
          for (int dy = 0; dy < s; ++dy)
            std::memset(&r.pixels[static_cast<size_t>(py + dy) * r.width + px], c, static_cast<size_t>(s));
        }
      }
    }
  }
  return r;
}

pc::Result<std::string> encodePng(const Raster& r) {
  pc::PngPicture picture;
  picture.width = r.width;
  picture.height = r.height;
  picture.layout = pc::PngLayout::Indexed;
  picture.pixels = r.pixels.data();
  // One byte a pixel and no padding between rows, so the stride equals the width.
  picture.stride = static_cast<size_t>(r.width);
  picture.srgb = true;
  picture.smallest = true;  // a screen is small: its time does not count
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = vgaColour(i);
    picture.palette.push_back({c.r, c.g, c.b});
  }
  pc::Result<std::string> png = pc::encodePng(picture);
  if (!png) return pc::Error{"cannot make the PNG: " + png.error().message};
  return png;
}

}  // namespace mentool
