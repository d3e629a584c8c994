// Integrity check of the designer's help file: a weighted sum of the 2000
// character bytes of help screen 1 (attributes are not included), compared
// with the value of the help file delivered with the program.
#pragma once

#include <cstdint>

namespace vistel2::session {

inline uint32_t helpCheckValue(const uint8_t* image) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 2000; ++i) v += uint32_t(image[2 * i]) * (i + 1);
  return v;
}

// Check value of help screen 1 of the delivered VISTEL2.MEN.
constexpr uint32_t kHelpCheck = 182083196;

}  // namespace vistel2::session
