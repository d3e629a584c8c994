// Binary text (.bin): character/attribute pairs, row after row, as in PC
// video memory; no header.
#pragma once

#include <string>
#include <string_view>

#include "tools/mentool/image.h"

namespace mentool {

// The 4000 bytes of the screen, 160 a row.
std::string binExport(const Image& im);

}  // namespace mentool
