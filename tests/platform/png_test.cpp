// The PNG writer: every layout decodes to the pixels it was given, with
// zlib's fast level; pictures it cannot write are refused with the reason.
#include "platform/png.h"

#include <png.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the result of reading a PNG back. When decoding fails the fields keep 0 and -1, values
// that no expected width, height, depth or colour type in these tests equals.
struct Decoded {
  int width = 0, height = 0, depth = 0, colourType = -1;
  std::vector<unsigned char> rgba;
  bool background = false;
};

// Reads the file through libpng's simplified API, which converts whatever layout was stored to
// 8-bit RGBA, so one comparison serves every case. That conversion hides the stored layout, so
// depth and colour type come from the raw header bytes instead.
Decoded decode(const std::string& bytes) {
  Decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return d;
  // The format must be set before PNG_IMAGE_SIZE is used, since the size follows from it: 37 x 11
  // pixels at 4 bytes make 1628.
  image.format = PNG_FORMAT_RGBA;
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) return {};
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  // The 8-byte signature, the chunk length, the name IHDR, the width and the height, 4 bytes
  // apiece, take bytes 0 to 23. Bit depth is therefore byte 24 and colour type byte 25.
  d.depth = static_cast<unsigned char>(bytes[24]);
  d.colourType = static_cast<unsigned char>(bytes[25]);
  d.background = bytes.find("bKGD") != std::string::npos;
  return d;
}

// The level field of the first IDAT's zlib header (1: levels 2 to 5).
int zlibLevelField(const std::string& png) {
  const size_t at = png.find("IDAT");
  // The data starts 4 bytes after the chunk name, and the second byte of the zlib header has the
  // level in its top two bits: 0x5E gives 1, 0x9C gives 2. The size check keeps at + 5 inside the
  // string; -1 means there is no header to read.
  return at == std::string::npos || at + 6 > png.size() ? -1 : static_cast<unsigned char>(png[at + 5]) >> 6;
}

// Gives n colours whose red rises from 0 to 255 while green falls and blue is half of red, so a
// swapped channel shows. With n 16, entry 1 is {17, 238, 8}. The inner condition avoids dividing
// by 0 when n is 1, and n 0 gives an empty palette.
std::vector<std::array<uint8_t, 3>> greys(int n) {
  std::vector<std::array<uint8_t, 3>> p;
  for (int k = 0; k < n; ++k) {
    const auto v = static_cast<uint8_t>(k * 255 / (n > 1 ? n - 1 : 1));
    p.push_back({v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)});
  }
  return p;
}

}  // namespace

TEST(Png, EveryLayoutDecodesToItsPixels) {
  const struct {
    const char* what;
    pc::PngLayout layout;
    int paletteSize;
    int colourType, depth;
  } cases[] = {
      {"RGB", pc::PngLayout::Rgb, 0, PNG_COLOR_TYPE_RGB, 8},
      {"RGBA", pc::PngLayout::Rgba, 0, PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"16 colours, 4 bits a pixel", pc::PngLayout::Indexed, 16, PNG_COLOR_TYPE_PALETTE, 4},
      {"200 colours", pc::PngLayout::Indexed, 200, PNG_COLOR_TYPE_PALETTE, 8},
  };
  const int w = 37, h = 11;  // an odd width: packed rows end mid-byte
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t bpp = c.layout == pc::PngLayout::Rgb ? 3 : c.layout == pc::PngLayout::Rgba ? 4 : 1;
    // For RGB this is 37 * 3 + 5 = 116 bytes. A writer that took rows as adjacent would pick up
    // the 0xEE filler and shift the rows after it.
    const size_t stride = w * bpp + 5;  // rows with bytes after them
    std::vector<unsigned char> pixels(stride * h, 0xEE);
    pc::PngPicture p;
    p.width = w;
    p.height = h;
    p.layout = c.layout;
    p.palette = greys(c.paletteSize);
    std::vector<unsigned char> want;  // RGBA
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned char* px = &pixels[y * stride + x * bpp];
        // Different steps for x and y make neighbouring pixels and rows differ, and the remainder
        // keeps an index inside the palette: with 16 colours, x 1 y 1 gives 20 % 16 = 4.
        const int k = (x * 7 + y * 13) % (c.paletteSize ? c.paletteSize : 256);
        if (c.layout == pc::PngLayout::Indexed) {
          px[0] = static_cast<unsigned char>(k);
          want.insert(want.end(), {p.palette[k][0], p.palette[k][1], p.palette[k][2], 255});
        } else {
          // RGB has no alpha to store, and the decoder fills in 255, so that is what the expected
          // pixels must hold.
          const unsigned char a = c.layout == pc::PngLayout::Rgba ? static_cast<unsigned char>(k) : 255;
          px[0] = static_cast<unsigned char>(k);
          px[1] = static_cast<unsigned char>(255 - k);
          px[2] = static_cast<unsigned char>(x * 6);
          if (bpp == 4) px[3] = a;
          want.insert(want.end(), {px[0], px[1], px[2], a});
        }
      }
    p.pixels = pixels.data();
    p.stride = stride;
    const pc::Result<std::string> png = pc::encodePng(p);
    ASSERT_TRUE(png.ok()) << png.error().message;
    const Decoded d = decode(png.value());
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.colourType, c.colourType);
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_TRUE(d.rgba == want) << "the decoded pixels differ";
    EXPECT_EQ(zlibLevelField(png.value()), 1);
    EXPECT_FALSE(d.background);
  }
}

TEST(Png, TheSmallestFileIsAskedForAtZlibsDefaultLevel) {
  std::vector<unsigned char> rgb(64 * 64 * 3);
  // (k / 3) % 64 is the column: the left half is white and the right half a short repeating
  // pattern, so there is something to compress.
  for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<unsigned char>((k / 3) % 64 < 32 ? 255 : k % 7);
  pc::PngPicture p;
  p.width = 64;
  p.height = 64;
  p.pixels = rgb.data();
  p.stride = 64 * 3;
  const pc::Result<std::string> fast = pc::encodePng(p);
  // The same picture is encoded again with two settings changed, so differences between the files
  // come from those settings and not from the pixels.
  p.smallest = true;
  p.srgb = true;
  const pc::Result<std::string> small = pc::encodePng(p);
  ASSERT_TRUE(fast.ok() && small.ok());
  EXPECT_EQ(zlibLevelField(fast.value()), 1);
  EXPECT_EQ(zlibLevelField(small.value()), 2);
  EXPECT_EQ(fast.value().find("sRGB"), std::string::npos);
  EXPECT_NE(small.value().find("sRGB"), std::string::npos);
  EXPECT_TRUE(decode(fast.value()).rgba == decode(small.value()).rgba);
}

TEST(Png, AWhiteBackgroundIsNamedWhenThePictureCanHaveOne) {
  // Serves as a 2x2 picture of palette indices; the RGB case uses its own 12 bytes, 2 * 2 * 3.
  const unsigned char pixels[4] = {0, 1, 1, 0};
  // In an indexed PNG the background is stored as a palette index, so white can be named when the
  // palette has exactly that colour; {255, 255, 254} is not close enough.
  const struct {
    const char* what;
    pc::PngLayout layout;
    std::vector<std::array<uint8_t, 3>> palette;
    bool named;
  } cases[] = {
      {"RGB", pc::PngLayout::Rgb, {}, true},
      {"a palette with white", pc::PngLayout::Indexed, {{0, 0, 0}, {255, 255, 255}}, true},
      {"a palette without white", pc::PngLayout::Indexed, {{0, 0, 0}, {255, 255, 254}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> rgb(12, 200);
    pc::PngPicture p;
    p.width = 2;
    p.height = 2;
    p.layout = c.layout;
    p.palette = c.palette;
    p.pixels = c.layout == pc::PngLayout::Rgb ? rgb.data() : pixels;
    p.stride = c.layout == pc::PngLayout::Rgb ? 6 : 2;
    p.whiteBackground = true;
    const pc::Result<std::string> png = pc::encodePng(p);
    ASSERT_TRUE(png.ok()) << png.error().message;
    EXPECT_EQ(decode(png.value()).background, c.named);
  }
}

TEST(Png, APictureThatCannotBeWrittenIsRefusedWithTheReason) {
  // The 9 at offset 15 is x 3 y 3 with rows of 4 bytes. The other indices, 0 to 3, fit a palette
  // of 4 colours, so just the last pixel is refused.
  const unsigned char pixels[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 9};
  const auto picture = [&](int w, int h, pc::PngLayout layout, size_t stride, int colours) {
    pc::PngPicture p;
    p.width = w;
    p.height = h;
    p.layout = layout;
    p.pixels = pixels;
    p.stride = stride;
    p.palette = greys(colours);
    return p;
  };
  // Each case spoils one thing. In the short rows, 4 RGB pixels need 12 bytes but the stride is 4.
  const struct {
    const char* what;
    pc::PngPicture picture;
    const char* says;
  } cases[] = {
      {"no width", picture(0, 4, pc::PngLayout::Indexed, 4, 4), "a picture of 0x4 pixels"},
      {"rows too short", picture(4, 1, pc::PngLayout::Rgb, 4, 0), "the picture's rows are shorter than its width"},
      {"no palette", picture(4, 4, pc::PngLayout::Indexed, 4, 0), "a palette of 0 colours"},
      {"too many colours", picture(4, 4, pc::PngLayout::Indexed, 4, 257), "a palette of 257 colours"},
      {"an index beyond the palette", picture(4, 4, pc::PngLayout::Indexed, 4, 4),
       "a pixel beyond the palette at x 3 y 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const pc::Result<std::string> png = pc::encodePng(c.picture);
    ASSERT_FALSE(png.ok());
    EXPECT_EQ(png.error().message, c.says);
  }
}
