// Screen-file records: trailer helpers and the designer's default record.
#include "screenfile/screenfile.h"

#include <cstring>

namespace sf {

// Keeps entry signs apart from the one-byte codes and builds fresh records; signedCode joins a
// magnitude byte with its bit from negativeCodes.
uint16_t negativeCodes(const ScreenTrailer& t) {
  return static_cast<uint16_t>(t.NegativeCodes[0] | (t.NegativeCodes[1] << 8));
}

void setNegativeCodes(ScreenTrailer& t, uint16_t w) {
  t.NegativeCodes[0] = static_cast<uint8_t>(w & 0xFF);
  t.NegativeCodes[1] = static_cast<uint8_t>(w >> 8);
}

int16_t signedCode(const ScreenTrailer& t, int k) {
  if (k < 1 || k > kEntries) return 0;
  int16_t c = t.Entry[k - 1].Code;
  // Bit k-1 belongs to entry k: with a word of 4, entry 3 holding 59 comes back as -59. An entry
  // number out of range has already returned 0.
  return ((negativeCodes(t) >> (k - 1)) & 1) ? static_cast<int16_t>(-c) : c;
}

void defaultRecord(ScreenRecord& r, uint8_t attr) {
  for (int i = 0; i < kImageSize; i += 2) {
    r.Image[i] = 32;
    r.Image[i + 1] = attr;
  }
  std::memset(&r.Trailer, 0, sizeof r.Trailer);
  r.Trailer.EntryCount = 9;
  r.Trailer.ItemsPerRow = 1;
  r.Trailer.MoveCount = 7;
  r.Trailer.HighlightAttr = 112;
  for (int k = 1; k <= 9; ++k) r.Trailer.Entry[k - 1].Code = static_cast<uint8_t>(48 + k);
}

}  // namespace sf
