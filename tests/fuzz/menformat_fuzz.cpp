// mentool's compiler and decompiler: every valid screen file decompiles and
// compiles back to the same bytes, anything else is refused with a message;
// the compiler's errors name a line inside the source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/mentool/menformat.h"

namespace {

constexpr size_t kRecord = 4070;

// The line number in "NAME:LINE: what".
long errorLine(const std::string& error, const std::string& name) {
  if (error.compare(0, name.size() + 1, name + ":") != 0) return -1;
  return std::strtol(error.c_str() + name.size() + 1, nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  // Two records, or a source of about two records, show every path; larger
  // inputs only slow the campaign down.
  if (size > 2 * kRecord + 1) return 0;
  if (mode & 1) {
    // As the bytes of a screen file.
    const std::vector<uint8_t> file(data, data + size);
    const pc::Result<std::string> source = mentool::decompileFile(file, "IN.MEN");
    if (size % kRecord != 0) {
      FUZZ_CHECK(!source && !source.error().message.empty(), "a size of %zu bytes was not refused", size);
      return 0;
    }
    FUZZ_CHECK(source, "decompile refused a valid file: %s", source.error().message.c_str());
    const pc::Result<std::vector<uint8_t>> back = mentool::compileSource(source.value(), "IN.txt");
    FUZZ_CHECK(back, "its source does not compile: %s", back.error().message.c_str());
    FUZZ_CHECK(back.value() == file, "the round trip changed the file (%zu -> %zu bytes)", file.size(),
               back.value().size());
  } else {
    // As a source text.
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const pc::Result<std::vector<uint8_t>> out = mentool::compileSource(source, "SRC.txt");
    if (out) {
      FUZZ_CHECK(out.value().size() % kRecord == 0, "compiled to %zu bytes", out.value().size());
      return 0;
    }
    const std::string& error = out.error().message;
    long lines = 1;
    for (char c : source) lines += c == '\n';
    const long line = errorLine(error, "SRC.txt");
    FUZZ_CHECK(line >= 1 && line <= lines, "error line outside the source (%ld lines): %s", lines, error.c_str());
  }
  return 0;
}
