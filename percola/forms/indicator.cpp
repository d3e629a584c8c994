// The insert indicator.
#include <algorithm>
#include <cstring>

#include "percola/forms/indicator.h"
#include "percola/forms/window.h"
#include "screenfile/screenfile.h"

namespace percola::forms {

void setIndicator(ScreenUnit& u, int row, int col, uint8_t attr, const std::string& text) {
  InsertIndicator& in = u.indicator;
  in.row = static_cast<uint8_t>(row);
  in.col = static_cast<uint8_t>(col);
  in.attr = attr;
  // Text past 40 characters is cut, so the copy stays inside in.text and the length fits its byte.
  in.length = static_cast<uint8_t>(std::min<size_t>(text.size(), sizeof in.text));
  std::memcpy(in.text, text.data(), in.length);
}

void toggleInsert(ScreenUnit& u) {
  InsertIndicator& in = u.indicator;
  uint8_t* page = pc::pageAt(u.videoSegment);
  // The indicator's cells as consecutive page bytes, kept within the visible page.
  int start = sf::cellOffset(in.row, in.col);
  int bytes = in.length * 2;
  if (start < 0) start = 0;
  // A cell takes two bytes, so 40 characters need 80, the full size of saved. The limit keeps the
  // copy off the descriptor that follows the image.
  bytes = std::max(0, std::min(bytes, sf::kImageSize - start));
  u.insertMode = u.insertMode == 0 ? 1 : 0;
  if (u.insertMode == 1) {
    std::memcpy(in.saved, page + start, bytes);
    fillAttributes(in.attr, in.length, in.row, in.col, 40, u.videoSegment);
    putBytes(in.text, in.length, in.row, in.col, 40, 0, u.videoSegment);
  } else {
    // The restore uses the current position and length, so these must be the same as when the
    // cells were saved.
    std::memcpy(page + start, in.saved, bytes);
  }
}

}  // namespace percola::forms
