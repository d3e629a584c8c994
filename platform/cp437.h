// Code page 437 and its display glyphs in Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode character a PC text screen shows for code c (0x00-0x1F and
// 0x7F as their display glyphs: smileys, card suits, arrows, the house).
// Code 0 shows as a blank.
char32_t cp437Glyph(uint8_t c);

// The code whose glyph is u, or -1. U+2400 (symbol for null) gives code 0;
// U+0020 gives 32, never 0.
int cp437FromUnicode(char32_t u);

// Bytes to UTF-8 glyphs (code 0 written as U+2400 when nulAsSymbol is true,
// so that every code has a distinct character) and back. utf8ToCp437 stops
// at the first character with no code and returns false then.
std::string cp437ToUtf8(std::string_view bytes, bool nulAsSymbol = false);
bool utf8ToCp437(std::string_view utf8, std::string& out);

// Appends the UTF-8 form of u.
void appendUtf8(std::string& out, char32_t u);

}  // namespace pc

namespace pc {

// A file name typed in code page 437, as the file system spells it (UTF-8):
// AÑO.MEN is "A\xA5O.MEN" on the screen and "AÑO.MEN" on disk. False when
// the name holds a control code (0-31, 127), which no file name should hold.
bool fileNameToUtf8(std::string_view cp437, std::string& out);

}  // namespace pc
