// PNG files made in memory with libpng: the one PNG writer of the programs
// (mentool's screens, percola's plots). 8-bit colour, or a palette of up to
// 256 colours (4 bits a pixel for up to 16), compressed with zlib level 3
// and no row filter unless the smallest file is asked for: on pictures of
// flat colour that takes a small part of the time of zlib's default level
// with adaptive filters, for a file 10-25 % larger. A library of its own (pc_png), so that only the programs
// that write PNGs load libpng.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pc {

enum class PngLayout {
  Rgb,      // 3 bytes a pixel
  Rgba,     // 4 bytes a pixel, alpha last, colours not multiplied by it
  Indexed,  // 1 byte a pixel: an index into the palette
};

struct PngPicture {
  int width = 0, height = 0;
  PngLayout layout = PngLayout::Rgb;
  // The rows from the top, stride bytes apart.
  const unsigned char* pixels = nullptr;
  size_t stride = 0;
  std::vector<std::array<uint8_t, 3>> palette;  // Indexed: 1 to 256 colours
  bool whiteBackground = false;                 // a bKGD chunk naming white (Indexed: when the palette has it)
  bool srgb = false;                            // an sRGB chunk (perceptual)
  // zlib's default level with adaptive filters instead: a smaller file for
  // pictures so small that the time does not count.
  bool smallest = false;
};

// The bytes of the PNG file of picture; the error says what is wrong with
// it, or what libpng said.
Result<std::string> encodePng(const PngPicture& picture);

}  // namespace pc
