/*
 * Tells UTF-8 art from code page 437 art and maps characters to code page 437 codes.
 * detectEncoding walks the text with decodeUtf8 and asks cp437CodeOf about each decoded character,
 * so a character counts as known exactly when it can be turned into a code.
 */
#include "tools/mentool/encoding.h"

#include "platform/cp437.h"

namespace mentool {

// An unknown name leaves e as it was.
bool parseEncoding(const std::string& name, Encoding& e) {
  if (name == "cp437") e = Encoding::Cp437;
  else if (name == "utf8" || name == "utf-8") e = Encoding::Utf8;
  else if (name == "auto") e = Encoding::Auto;
  else return false;
  return true;
}

const char* encodingName(Encoding e) {
  return e == Encoding::Cp437 ? "code page 437" : e == Encoding::Utf8 ? "UTF-8" : "auto";
}

// The caller must keep at below text.size(). ASCII bytes give 0 too, so callers handle them first,
// and u may hold a partial value when 0 is returned. Example: C3 9F gives 3 << 6 | 0x1F = 0xDF,
// length 2.
size_t decodeUtf8(std::string_view text, size_t at, char32_t& u) {
  const uint8_t b = static_cast<uint8_t>(text[at]);
  size_t len;
  if ((b & 0xE0) == 0xC0) u = b & 0x1F, len = 2;
  else if ((b & 0xF0) == 0xE0) u = b & 0x0F, len = 3;
  else if ((b & 0xF8) == 0xF0) u = b & 0x07, len = 4;
  else return 0;
  if (text.size() - at < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const uint8_t c = static_cast<uint8_t>(text[at + k]);
    if ((c & 0xC0) != 0x80) return 0;
    u = u << 6 | (c & 0x3F);
  }
  // The least value that needs this length; C1 81 decodes to 0x41, below 0x80, and is refused.
  const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return len;
}

int cp437CodeOf(char32_t u) {
  const int code = pc::cp437FromUnicode(u);
  if (code >= 0) return code;
  struct Alike {
    char32_t u;
    uint8_t code;
  };
  static constexpr Alike kAlikes[] = {
      {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2205, 0xED},
      {0x03D5, 0xED}, {0x2208, 0xEE}, {0x2211, 0xE4},
  };
  for (const Alike& a : kAlikes)
    if (a.u == u) return a.code;
  return -1;
}

Encoding detectEncoding(std::string_view text) {
  long wide = 0, known = 0;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t u = 0;
    const size_t len = decodeUtf8(text, i, u);
    if (len == 0) return Encoding::Cp437;
    ++wide;
    known += cp437CodeOf(u) >= 0;
    i += len;
  }
  // More than half must be known: 2 of 3 gives 4 > 3, UTF-8, but 1 of 2 is a tie and gives code
  // page 437.
  return wide > 0 && 2 * known > wide ? Encoding::Utf8 : Encoding::Cp437;
}

}  // namespace mentool
