// Resolving names inside a root folder.
#include "platform/file_root.h"

#include <vector>

namespace pc {
namespace {
// Keeps one process-wide root and rewrites names purely as text; nothing here asks the file
// system.
std::string g_root;
}  // namespace

void setFileRoot(const std::string& folder) {
  g_root = folder;
  while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
}

const std::string& fileRoot() { return g_root; }

std::string rootedPath(const std::string& name) {
  if (g_root.empty() || name.empty()) return name;
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(at, end - at);
    if (part == "..") {
      // With no part left to remove, ".." is dropped: under /r, a/../../b gives /r/b.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  // A root of "/" starts as nothing, so the first part gives /x and not //x.
  std::string out = g_root == "/" ? std::string() : g_root;
  for (const std::string& p : parts) {
    out += '/';
    out += p;
  }
  if (out.empty()) out.push_back('/');
  if (name.back() == '/' && out.back() != '/') out += '/';  // still names a folder
  return out;
}

}  // namespace pc
