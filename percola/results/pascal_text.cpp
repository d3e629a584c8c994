// Number texts as the program's Pascal writes gave them.
#include "percola/results/pascal_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace percola::results {

namespace {

void appendPadded(std::string& out, const char* text, size_t n, int width) {
  if (width > 0 && n < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - n, ' ');
  out.append(text, n);
}

}  // namespace

void appendIntText(std::string& out, int64_t v, int width) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  appendPadded(out, buf, static_cast<size_t>(r.ptr - buf), width);
}

void appendFixedText(std::string& out, double r, int width, int decimals) {
  if (r == 0.0) r = 0.0;  // -0.0 prints as 0
  if (decimals < 0) decimals = 0;
  // std::to_chars with a precision gives exactly printf's "%.*f" (the exact
  // binary value correctly rounded), several times faster; printf remains
  // for what does not fit the buffer and for inf and nan.
  char buf[128];
  if (std::isfinite(r)) {
    const auto t = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
    if (t.ec == std::errc()) {
      appendPadded(out, buf, static_cast<size_t>(t.ptr - buf), width);
      return;
    }
  }
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buf) {
    appendPadded(out, buf, static_cast<size_t>(n), width);
    return;
  }
  std::string s(static_cast<size_t>(n), '\0');  // a huge value or many decimals
  std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, r);
  appendPadded(out, s.data(), s.size(), width);
}

std::string intText(int64_t v, int width) {
  std::string s;
  appendIntText(s, v, width);
  return s;
}

std::string fixedText(double r, int width, int decimals) {
  std::string s;
  appendFixedText(s, r, width, decimals);
  return s;
}

}  // namespace percola::results
