#include "tools/mentool/bin.h"

#include <algorithm>

#include "tools/mentool/sauce.h"

namespace mentool {

std::string binExport(const Image& im) { return std::string(im.begin(), im.end()); }

void placePairs(std::string_view pairs, long width, Imported& out) {
  const size_t cells = pairs.size() / 2;
  long lastRow = -1, lastCol = -1;
  for (size_t k = 0; k < cells; ++k) {
    const long r = static_cast<long>(k / static_cast<size_t>(width));
    const long c = static_cast<long>(k % static_cast<size_t>(width));
    if (r < kRows && c < kCols) {
      charAt(out.image, static_cast<int>(r + 1), static_cast<int>(c + 1)) = static_cast<uint8_t>(pairs[2 * k]);
      attrAt(out.image, static_cast<int>(r + 1), static_cast<int>(c + 1)) = static_cast<uint8_t>(pairs[2 * k + 1]);
    }
    lastRow = std::max(lastRow, r);
    lastCol = std::max(lastCol, c);
  }
  if (lastRow >= kRows) out.droppedRows = static_cast<int>(lastRow + 1 - kRows);
  if (lastCol >= kCols) out.droppedCols = static_cast<int>(lastCol + 1 - kCols);
}

bool binImport(std::string_view file, Imported& out, std::string& error) {
  out = Imported{};
  Sauce sauce;
  size_t end = 0;
  const int found = findSauce(file, sauce, end, error);
  if (found < 0) return false;
  const std::string_view data = file.substr(0, end);
  if (data.size() % 2 != 0) {
    error = std::to_string(data.size()) + " bytes of character/attribute pairs is an odd length";
    return false;
  }
  long width = kCols;
  if (found > 0 && sauceWidth(sauce) > 0) width = sauceWidth(sauce);
  placePairs(data, width, out);
  return true;
}

}  // namespace mentool
