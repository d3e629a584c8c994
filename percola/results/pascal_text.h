// Number texts as the program's Pascal writes gave them.
#pragma once

#include <cstdint>
#include <string>

namespace percola::results {

// write(v:w): the integer right-aligned in w characters, wider when needed;
// width 0 gives the plain digits.
std::string intText(int64_t v, int width = 0);
// write(r:w:d): fixed point with d decimals, right-aligned in w, wider when
// needed. Zero never shows a minus sign (the original real had no -0); any
// other negative value keeps it, even when it rounds to zero ("-0.000").
std::string fixedText(double r, int width, int decimals);

// The same texts added to the end of out.
void appendIntText(std::string& out, int64_t v, int width = 0);
void appendFixedText(std::string& out, double r, int width, int decimals);

}  // namespace percola::results
