// A scratch folder for a harness's files, removed when the process ends. It
// is made in memory (/dev/shm) where there is one: a file system on disk
// flushes a file that is emptied and written again, on every input.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

namespace fuzzscratch {

// The bytes of a file an error names (nothing for one that cannot be read,
// such as a folder).
inline std::string bytesOf(const std::string& path) {
  std::string bytes;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    std::fclose(in);
  }
  return bytes;
}

inline std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

inline void removeTree(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return;
  for (const std::string& n : entriesOf(path)) removeTree(path + "/" + n);
  ::rmdir(path.c_str());
}

// A new folder named after prefix; one per process.
inline std::string make(const std::string& prefix) {
  struct stat st;
  const std::string parent = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
  std::string tmpl = parent + "/" + prefix + "_XXXXXX";
  FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr, "cannot make a folder in %s", parent.c_str());
  static std::string made;
  made = tmpl;
  std::atexit([] { removeTree(made); });
  return tmpl;
}

}  // namespace fuzzscratch
