// Code page 437 and the glyphs a PC text screen shows for it.
//
// Source of the table: codes 0x80-0xFF follow the mapping file CP437.TXT of
// the Unicode Consortium (Public/MAPPINGS/VENDORS/MICSFT/PC); codes 0x01-0x1F
// and 0x7F are the display glyphs of the IBM PC character set as listed in
// the table of the Wikipedia article "Code page 437" (0x01 U+263A ... 0x1F
// U+25BC, 0x7F U+2302). Code 0 shows as a blank.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pc {
namespace {

constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t kNulSymbol = 0x2400;

// Glyph to code, sorted by glyph, built once. Code 0's blank is left out so
// that U+0020 gives 32.
const std::array<std::pair<char32_t, uint8_t>, 255>& reverseTable() {
  static const auto table = [] {
    std::array<std::pair<char32_t, uint8_t>, 255> t{};
    for (int c = 1; c < 256; ++c) t[c - 1] = {cp437Glyph(static_cast<uint8_t>(c)), static_cast<uint8_t>(c)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437Glyph(uint8_t c) {
  if (c < 32) return kLow[c];
  if (c == 0x7F) return 0x2302;
  if (c < 0x80) return c;
  return kHigh[c - 0x80];
}

int cp437FromUnicode(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);  // printable ASCII is its own code
  if (u == kNulSymbol) return 0;
  const auto& t = reverseTable();
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, uint8_t>{u, 0});
  if (it != t.end() && it->first == u) return it->second;
  return -1;
}

void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::string cp437ToUtf8(std::string_view bytes, bool nulAsSymbol) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    uint8_t c = static_cast<uint8_t>(ch);
    appendUtf8(out, c == 0 && nulAsSymbol ? kNulSymbol : cp437Glyph(c));
  }
  return out;
}

bool utf8ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    char32_t u;
    size_t len;
    if (b < 0x80) {
      u = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      u = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      u = b & 0x0F;
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      u = b & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > utf8.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t cb = static_cast<uint8_t>(utf8[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      u = (u << 6) | (cb & 0x3F);
    }
    // Overlong forms are not characters.
    if ((len == 2 && u < 0x80) || (len == 3 && u < 0x800) || (len == 4 && u < 0x10000)) return false;
    int code = cp437FromUnicode(u);
    if (code < 0) return false;
    out.push_back(static_cast<char>(code));
    i += len;
  }
  return true;
}

}  // namespace pc

namespace pc {

bool fileNameToUtf8(std::string_view cp437, std::string& out) {
  out.clear();
  for (char ch : cp437) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 32 || c == 127) return false;
  }
  out = cp437ToUtf8(cp437);
  return true;
}

}  // namespace pc
