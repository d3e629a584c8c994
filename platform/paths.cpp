// File names as text, and the program's own file.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace pc {

namespace fs = std::filesystem;

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return (fs::path(folder) / name).string();
}

std::string parentFolder(const std::string& name) {
  // "a/b/" names the folder b: its parent is a.
  std::string trimmed = name;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return fs::path(trimmed).parent_path().string();
}

std::string pathStem(const std::string& name) { return fs::path(name).stem().string(); }

// Works on the text alone: "a/b/.." becomes "a/" even where b is a link that leads elsewhere.
std::string normalPath(const std::string& name) { return fs::path(name).lexically_normal().string(); }

std::string absolutePath(const std::string& name) {
  std::error_code ec;
  std::string p = fs::absolute(name, ec).lexically_normal().string();
  // When no absolute name can be made, the name is only tidied and may stay relative.
  if (ec) p = normalPath(name);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string canonicalPath(const std::string& name) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(name, ec), ec);
  // A failure, such as a loop of links, falls back to the absolute name with its links unresolved.
  return ec ? absolutePath(name) : p.string();
}

std::string programFile() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts a long name silently and adds no terminator, so a full buffer counts as a
  // failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace pc
