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

}  // namespace mentool
