// The trailer and its parameter texts: a trailer in the form the editor
// writes (an entry count within 16, nothing set beyond the count) is rebuilt
// exactly from the texts it shows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "designer/editor/param_form.h"
#include "screenfile/screenfile.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sf::kTrailerSize) return 0;
  sf::ScreenTrailer t;
  std::memcpy(sf::bytes(t), data, sf::kTrailerSize);
  t.EntryCount = static_cast<uint8_t>(t.EntryCount % (sf::kEntries + 1));
  for (int k = t.EntryCount; k < sf::kEntries; ++k) t.Entry[k] = sf::TrailerEntry{0, 0, 0, 0};
  // Every byte within what its text's digits can show.
  uint8_t* b = sf::bytes(t);
  for (int i = 0; i < vistel2::editor::kParamTexts; ++i) {
    int limit = 1;
    for (int d = 0; d < vistel2::editor::ParamWidth[i] && limit <= 256; ++d) limit *= 10;
    if (limit < 256) b[i] = static_cast<uint8_t>(b[i] % limit);
  }
  uint16_t mask = t.EntryCount == 16 ? 0xFFFF : static_cast<uint16_t>((1u << t.EntryCount) - 1);
  // A code of 0 has no sign in its text ("-0" reads as 0).
  for (int k = 0; k < t.EntryCount; ++k)
    if (t.Entry[k].Code == 0) mask = static_cast<uint16_t>(mask & ~(1u << k));
  sf::setNegativeCodes(t, static_cast<uint16_t>(sf::negativeCodes(t) & mask));

  vistel2::editor::ParamTexts texts;
  std::memset(texts, ' ', sizeof texts);
  vistel2::editor::trailerToTexts(t, texts, vistel2::editor::ParamWidth);
  sf::ScreenTrailer back;
  std::memset(sf::bytes(back), 0xA5, sf::kTrailerSize);
  vistel2::editor::textsToTrailer(back, texts, vistel2::editor::ParamWidth);
  FUZZ_CHECK(std::memcmp(sf::bytes(back), sf::bytes(t), sf::kTrailerSize) == 0,
             "count %d: the trailer rebuilt from its texts differs", t.EntryCount);
  return 0;
}
