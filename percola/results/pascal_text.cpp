// Number texts as the program's Pascal writes gave them.
#include <cstdio>
#include <string>

#include "percola/results/pascal_text.h"

namespace percola::results {

namespace {

std::string padLeft(std::string s, int width) {
  if (width > 0 && static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

std::string intText(int64_t v, int width) { return padLeft(std::to_string(v), width); }

std::string fixedText(double r, int width, int decimals) {
  if (r == 0.0) r = 0.0;  // -0.0 prints as 0
  if (decimals < 0) decimals = 0;
  int n = std::snprintf(nullptr, 0, "%.*f", decimals, r);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, r);
  return padLeft(std::move(s), width);
}

}  // namespace percola::results
