// Key sets as bit sets of 256 members.
#include "percola/forms/key_sets.h"

namespace percola::forms {

// Member 77, for example, is bit 5 of byte 9.
bool inSet(const KeySet& s, uint8_t m) { return (s.bits[m / 8] >> (m % 8)) & 1; }
void include(KeySet& s, uint8_t m) { s.bits[m / 8] |= static_cast<uint8_t>(1u << (m % 8)); }

KeySet keySet(std::initializer_list<uint8_t> members) {
  KeySet s{};
  for (uint8_t m : members) include(s, m);
  return s;
}

KeySet keyRange(uint8_t from, uint8_t to) {
  KeySet s{};
  // The counter is an int because a uint8_t would wrap at 255 and never pass to = 255. With from
  // above to the set stays empty.
  for (int m = from; m <= to; ++m) include(s, static_cast<uint8_t>(m));
  return s;
}

bool inSet(const CancelKeySet& s, uint8_t c) {
  // The range test comes first, since code 32 would already index past the four bytes.
  return c < kCancelCodes && ((s.bits[c / 8] >> (c % 8)) & 1);
}

CancelKeySet cancelKeySet(std::initializer_list<uint8_t> codes) {
  CancelKeySet s{};
  for (uint8_t c : codes)
    if (c < kCancelCodes) s.bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  return s;
}

}  // namespace percola::forms
