// The folder a whole-program harness runs its program in: a root folder
// (every file name the program uses is resolved there) holding the program's
// screen files, alone in a folder of its own. Neither that folder nor the
// current one may gain an entry. The root is put back as it was before every
// input.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_root.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_folder.h"

namespace fuzzfolder {

struct Folder {
  std::string base, root, cwd;
  size_t cwdEntries = 0;  // in the current folder at the start
  std::vector<std::pair<std::string, std::string>> files;  // name in the root, bytes
};

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s: build the screen files first\n", path.c_str());
    std::abort();
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using fuzzscratch::entriesOf;
using fuzzscratch::removeTree;

// Writes a file of the root.
inline void put(const Folder& f, const std::string& name, const std::string& bytes) {
  std::FILE* out = std::fopen((f.root + "/" + name).c_str(), "wb");
  FUZZ_CHECK(out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fclose(out) == 0,
             "cannot write %s into %s", name.c_str(), f.root.c_str());
}

// Puts the root back to its files alone.
inline void restore(const Folder& f) {
  for (const std::string& n : entriesOf(f.root)) removeTree(f.root + "/" + n);
  for (const auto& [name, bytes] : f.files) put(f, name, bytes);
}

// Made once per process: the folders, the files, the root set.
inline Folder make(std::vector<std::pair<std::string, std::string>> files) {
  Folder f;
  f.base = fuzzscratch::make("pcport_fuzz");
  f.root = f.base + "/root";
  FUZZ_CHECK(::mkdir(f.root.c_str(), 0700) == 0, "cannot make %s", f.root.c_str());
  char here[4096];
  FUZZ_CHECK(::getcwd(here, sizeof here) != nullptr, "no current folder");
  f.cwd = here;
  f.cwdEntries = entriesOf(f.cwd).size();
  f.files = std::move(files);
  restore(f);
  pc::setFileRoot(f.root);
  return f;
}

// Nothing the program did reached beside the root or the current folder.
inline void checkOutside(const Folder& f) {
  FUZZ_CHECK(entriesOf(f.cwd).size() == f.cwdEntries, "the program wrote into the current folder %s",
             f.cwd.c_str());
  FUZZ_CHECK(entriesOf(f.base).size() == 1, "the program wrote beside its root folder (%zu entries in %s)",
             entriesOf(f.base).size(), f.base.c_str());
}

}  // namespace fuzzfolder
