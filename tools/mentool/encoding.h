// The character encoding of text art: the PC's code page 437 (a byte a
// cell), or UTF-8 as most art is written today, with the characters of code
// page 437's repertoire.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mentool {

enum class Encoding { Cp437, Utf8, Auto };

// "cp437", "utf8" (or "utf-8") and "auto"; false for any other name.
bool parseEncoding(const std::string& name, Encoding& e);
const char* encodingName(Encoding e);  // "code page 437", "UTF-8" or "auto"

// The UTF-8 character that starts at text[at]: its length (2 to 4) and u, or
// 0 when the bytes there are not a whole, shortest-form character of two or
// more bytes (surrogates and values past U+10FFFF are not characters).
size_t decodeUtf8(std::string_view text, size_t at, char32_t& u);

// The code page 437 code art means by the character u: the code whose glyph
// it is, or the code of a look-alike that art writes for it (β for ß, μ for
// µ, Ω for Ω, ∅ and ϕ for φ, ∈ for ε, ∑ for Σ); -1 when there is none.
int cp437CodeOf(char32_t u);

// What --encoding auto takes text for: UTF-8 when the whole is valid UTF-8,
// holds at least one character of two or more bytes, and most such
// characters have a code page 437 code; else code page 437.
Encoding detectEncoding(std::string_view text);

}  // namespace mentool
