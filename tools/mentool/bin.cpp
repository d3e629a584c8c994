#include "tools/mentool/bin.h"

namespace mentool {

std::string binExport(const Image& im) { return std::string(im.begin(), im.end()); }

}  // namespace mentool
