/*
 * Converts between a screen and bare character/attribute pairs. The image already has that layout,
 * so export copies it whole and import copies it row by row through placePairs, which cuts what
 * lies outside the screen and counts it.
 */
#include "tools/mentool/bin.h"

#include <algorithm>
#include <cstring>

#include "tools/mentool/sauce.h"

namespace mentool {

std::string binExport(const Image& im, bool sauce) {
  Sauce s;
  s.dataType = kSauceBinaryText;
  s.fileType = kCols / 2;  // binary text gives its width as half the columns
  std::string out(im.begin(), im.end());
  if (!sauce) return unmistakable(std::move(out), s);
  // Set before Ctrl-Z is added, so that byte is not counted.
  s.fileSize = static_cast<uint32_t>(out.size());
  s.date = sauceDateToday();
  out += '\x1a';
  return out + sauceBytes(s);
}

void placePairs(std::string_view pairs, long width, Imported& out) {
  const size_t cells = pairs.size() / 2;
  if (cells == 0) return;
  const size_t w = static_cast<size_t>(width);
  // Rounded up, so a partly filled last row counts: 161 cells at width 80 make 3 rows.
  const size_t rows = (cells + w - 1) / w;
  // Row by row, the part of each that falls inside the screen.
  for (size_t r = 0; r < rows && r < static_cast<size_t>(kRows); ++r) {
    const size_t first = r * w;
    // The shortest of the picture's row, the cells left and the screen's row, so neither buffer is
    // overrun. At width 100, 80 cells are copied and droppedCols becomes 20.
    const size_t n = std::min({w, cells - first, static_cast<size_t>(kCols)});
    std::memcpy(out.image.data() + sf::cellOffset(static_cast<int>(r + 1), 1), pairs.data() + 2 * first, 2 * n);
  }
  const long lastRow = static_cast<long>(rows - 1);
  const long lastCol = static_cast<long>((cells >= w ? w : cells) - 1);
  if (lastRow >= kRows) out.droppedRows = static_cast<int>(lastRow + 1 - kRows);
  if (lastCol >= kCols) out.droppedCols = static_cast<int>(lastCol + 1 - kCols);
}

pc::Result<Imported> binImport(std::string_view file) {
  Imported out;
  auto split = splitSauce(file);
  if (!split) return split.error();
  const std::optional<Sauce>& sauce = split.value().sauce;
  const std::string_view data = split.value().data;
  if (data.size() % 2 != 0)
    return pc::Error{std::to_string(data.size()) + " bytes of character/attribute pairs is an odd length"};
  long width = kCols;
  if (sauce && sauceWidth(*sauce) > 0) width = sauceWidth(*sauce);
  placePairs(data, width, out);
  if (sauce && sauce->dataType == kSauceBinaryText) {
    if (sauce->flags & kSauceIce) noteIceColour(out);
    out.letterSpacing = sauceLetterSpacing(*sauce);
  }
  return out;
}

}  // namespace mentool
