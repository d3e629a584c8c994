// XBin (.xb): an 11-byte header ("XBIN", Ctrl-Z, width, height, font
// height, flags), an optional palette and font, then the character/attribute
// pairs, plain or run-length compressed.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "tools/mentool/image.h"

namespace mentool {

constexpr int kXbinPalette = 0x01;
constexpr int kXbinFont = 0x02;
constexpr int kXbinCompress = 0x04;
constexpr int kXbinNonBlink = 0x08;
constexpr int kXbin512 = 0x10;

struct XbinOptions {
  bool compress = true;
  bool ice = false;  // sets the non-blink flag: the blink bit means bright background
  int columns = 0;   // 8 or 9: a SAUCE record with that letter spacing follows; 0: none asked for
};

// 80 x 25, font height 16, no palette, no font. Compressed runs never cross
// the end of a row. A SAUCE record follows when the data end like one, so
// that readers take them for the screen, or when a letter spacing is asked for.
std::string xbinExport(const Image& im, const XbinOptions& options);

// Reads plain and compressed XBin; a palette or font in the file is skipped
// with a note. A wrong header, data cut short or a broken SAUCE record gives
// the error.
pc::Result<Imported> xbinImport(std::string_view file);

}  // namespace mentool
