#include "tools/mentool/png.h"

#include <png.h>

#include <cstring>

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
          const uint8_t c = g >= 0 && fx >= 0 && glyphBit(font, g, fx, y) ? fg : bg;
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
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(r.width);
  image.height = static_cast<png_uint_32>(r.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  uint8_t colormap[16 * 3];
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = vgaColour(i);
    colormap[3 * i] = c.r, colormap[3 * i + 1] = c.g, colormap[3 * i + 2] = c.b;
  }
  png_alloc_size_t size = 0;
  std::string out;
  bool made = png_image_write_to_memory(&image, nullptr, &size, 0, r.pixels.data(), 0, colormap);
  if (made) {
    out.resize(size);
    made = png_image_write_to_memory(&image, out.data(), &size, 0, r.pixels.data(), 0, colormap);
  }
  if (!made) {
    pc::Error e{std::string("cannot make the PNG: ") + image.message};
    png_image_free(&image);
    return e;
  }
  out.resize(size);
  png_image_free(&image);
  return out;
}

}  // namespace mentool
