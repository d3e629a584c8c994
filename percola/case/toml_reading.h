// What the readers of case and sweep files share in walking a TOML table:
// its keys in the file's order, a node's type as messages name it, a number
// of either TOML kind, and the texts of the files they write.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "percola/case/number.h"

namespace percola::casefile {

// The table's keys and values in the order they stand in the file, so that
// the first fault in it is the one reported.
inline std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (auto&& [key, node] : table) entries.emplace_back(&key, &node);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const toml::source_position pa = a.first->source().begin, pb = b.first->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

inline std::string typeName(const toml::node& node) {
  std::ostringstream os;
  os << node.type();
  return os.str();
}

// An integer or a float as a double; false for any other node.
inline bool numberIn(const toml::node& node, double& v) {
  if (const auto* i = node.as_integer()) {
    v = static_cast<double>(i->get());
    return true;
  }
  if (const auto* f = node.as_floating_point()) {
    v = f->get();
    return true;
  }
  return false;
}

inline std::string notANumber(const toml::node& node) {
  return "must be a number (a float or an integer), not " + typeName(node);
}

// A real as a written file has it: with a decimal point, so that it reads
// back as a float.
inline std::string plainReal(double v) {
  std::string t = realText(v);
  if (std::isfinite(v) && t.find_first_of(".e") == std::string::npos) t += ".0";
  return t;
}

// A heading of any lines as the comment that opens a written file, with a
// blank line after it; empty for none.
inline std::string headingComment(std::string_view heading) {
  std::string t;
  while (!heading.empty()) {
    const size_t nl = heading.find('\n');
    const std::string_view line = heading.substr(0, nl);
    t += line.empty() ? "#\n" : "# " + std::string(line) + "\n";
    heading = nl == std::string_view::npos ? std::string_view{} : heading.substr(nl + 1);
  }
  if (!t.empty()) t += "\n";
  return t;
}

}  // namespace percola::casefile
