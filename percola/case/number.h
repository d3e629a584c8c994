// Numbers in the data files (CSV, JSON, TOML): the shortest text that reads
// back as the same double.
#pragma once

#include <charconv>
#include <string>

namespace percola::casefile {

inline std::string realText(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace percola::casefile
