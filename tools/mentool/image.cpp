#include "tools/mentool/image.h"

namespace mentool {

Image blankImage() {
  Image im;
  for (size_t i = 0; i < im.size(); i += 2) {
    im[i] = ' ';
    im[i + 1] = 7;
  }
  return im;
}

}  // namespace mentool
