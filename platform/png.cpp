/*
 * Encodes a picture held in memory as the bytes of a PNG file, through libpng's write interface.
 * encodePng has the picture checked and its header values worked out before it creates any libpng
 * struct. Output gathers in a string by way of a write callback. Errors come back by a long jump
 * that runs no destructors, so the objects that own memory are built before the jump point is set.
 */
#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace pc {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  // The io pointer is the string that encodePng registered with png_set_write_fn; libpng delivers
  // the file in pieces, in order.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// Given to libpng because with a null flush function it would fall back on its own, which takes
// the io pointer for a FILE.
void flushNothing(png_structp) {}

// libpng's errors: the message kept for the caller, then back to the
// setjmp in encodePng.
struct Failure {
  char message[200] = "";
};

// libpng does not allow an error handler to return, hence the jump. A message longer than 199
// characters is cut.
void onError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

size_t bytesPerPixel(PngLayout layout) { return layout == PngLayout::Rgb ? 3 : layout == PngLayout::Rgba ? 4 : 1; }

// Refuses a picture libpng cannot be given as it stands.
Result<void> checkPicture(const PngPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 || picture.width > 1 << 20 || picture.height > 1 << 20)
    return Error{"a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " pixels"};
  // An Rgb picture 100 pixels wide needs a stride of 300 or more; extra bytes at a row's end are
  // skipped.
  if (!picture.pixels || picture.stride < static_cast<size_t>(picture.width) * bytesPerPixel(picture.layout))
    return Error{"the picture's rows are shorter than its width"};
  if (picture.layout != PngLayout::Indexed) return {};
  if (picture.palette.empty() || picture.palette.size() > 256)
    return Error{"a palette of " + std::to_string(picture.palette.size()) + " colours"};
  // Every index is checked, which also keeps them within the 4 bits that headerOf chooses for
  // small palettes.
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (picture.pixels[static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x)] >= picture.palette.size())
        return Error{"a pixel beyond the palette at x " + std::to_string(x) + " y " + std::to_string(y)};
  return {};
}

// What the file's header says, worked out before libpng is called: nothing
// here is left behind when libpng jumps back on an error.
struct Header {
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  std::vector<png_color> palette;
  png_color_16 white{};
  bool background = false;
};

Header headerOf(const PngPicture& picture) {
  Header h;
  const bool indexed = picture.layout == PngLayout::Indexed;
  h.colourType = indexed                                ? PNG_COLOR_TYPE_PALETTE
                 : picture.layout == PngLayout::Rgba ? PNG_COLOR_TYPE_RGB_ALPHA
                                                       : PNG_COLOR_TYPE_RGB;
  // With 16 colours the highest index is 15, which fits 4 bits; 17 colours take 8.
  h.depth = indexed && picture.palette.size() <= 16 ? 4 : 8;
  for (const auto& c : picture.palette) h.palette.push_back({c[0], c[1], c[2]});
  // A palette's background is one of its colours: none when white is not.
  h.white.red = h.white.green = h.white.blue = h.white.gray = 255;
  h.background = picture.whiteBackground && !indexed;
  // Stops at the first exact white: for a palette of black then white, the index is 1.
  for (size_t k = 0; picture.whiteBackground && indexed && k < h.palette.size() && !h.background; ++k)
    if (h.palette[k].red == 255 && h.palette[k].green == 255 && h.palette[k].blue == 255) {
      h.white.index = static_cast<png_byte>(k);
      h.background = true;
    }
  return h;
}

void writeHeader(png_structp png, png_infop info, const PngPicture& picture, Header& h) {
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), h.depth,
               h.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.layout == PngLayout::Indexed)
    png_set_PLTE(png, info, h.palette.data(), static_cast<int>(h.palette.size()));
  if (h.background) png_set_bKGD(png, info, &h.white);
  if (picture.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (!picture.smallest) {
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  // The rows hold one byte a pixel, so libpng has to pack two pixels into each byte.
  if (h.depth < 8) png_set_packing(png);
}

}  // namespace

Result<std::string> encodePng(const PngPicture& picture) {
  if (auto refused = checkPicture(picture); !refused) return refused.error();
  Header header = headerOf(picture);
  std::string bytes;
  Failure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // Also reached with png null, when the first create call failed; libpng then has nothing to
    // free.
    png_destroy_write_struct(&png, nullptr);
    return Error{"no memory for the PNG"};
  }
  // Zero on the direct call, 1 when onError jumps back. png and info are not changed after this
  // point, so both still hold good values here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Error{std::string("libpng: ") + failure.message};
  }
  png_set_write_fn(png, &bytes, appendBytes, flushNothing);
  writeHeader(png, info, picture, header);
  for (int y = 0; y < picture.height; ++y)
    png_write_row(png, picture.pixels + static_cast<size_t>(y) * picture.stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

}  // namespace pc
