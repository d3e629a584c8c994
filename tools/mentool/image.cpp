/*
 * Builds the blank screen an Imported starts with, and counts the attribute bytes, at odd offsets,
 * that have bit 0x80 set, adding one note when the count is above zero.
 */
#include "tools/mentool/image.h"

namespace mentool {

Image blankImage() {
  static const Image blank = [] {
    Image im;
    for (size_t i = 0; i < im.size(); i += 2) {
      im[i] = ' ';
      im[i + 1] = 7;
    }
    return im;
  }();
  return blank;
}

void noteIceColour(Imported& out) {
  int bright = 0;
  for (size_t k = 1; k < out.image.size(); k += 2) bright += (out.image[k] & 0x80) != 0;
  if (bright > 0)
    out.notes.push_back("the art uses iCE colour: its " + std::to_string(bright) +
                        " cells with a bright background keep the blink bit, which the programs show as blinking");
}

}  // namespace mentool
