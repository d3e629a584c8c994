// percola's case files: any text either loads or is refused with an error
// whose line is inside the file; a case that loads is written out again as
// a case file that reads back as the same inputs.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "percola/case/case.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/input_error.h"

namespace {

// The file the reader is given: one in memory, rewritten for every input.
const std::string& memoryFile() {
  static const std::string path = [] {
    const int fd = ::memfd_create("case.toml", 0);
    FUZZ_CHECK(fd >= 0, "no memory file");
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void writeMemoryFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  FUZZ_CHECK(::ftruncate(fd, 0) == 0 && ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
             "cannot write the memory file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a case file has 15 keys; longer texts repeat shorter ones
  using namespace percola::casefile;
  const std::string& path = memoryFile();
  writeMemoryFile(path, data, size);
  const auto got = readCaseFile(path);
  if (!got) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzinput::checkInputError(got.error(), [&](const std::string&) { return text; }, false);
    return 0;
  }
  if (got.value().scheme == percola::model::Scheme::Conservative) {
    // The conservative scheme's file written again reads as the same keys.
    const auto& in = got.value().conservative;
    const std::string text = conservativeCaseFileText(in, "written again");
    writeMemoryFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const auto again = readCaseFile(path);
    FUZZ_CHECK(again.ok(), "the conservative case written again is refused: %s", again.error().message.c_str());
    const auto a = conservativeKeyValues(in), b = conservativeKeyValues(again.value().conservative);
    FUZZ_CHECK(a.size() == b.size(), "%zu keys, written again %zu", a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
      FUZZ_CHECK(a[k].name == b[k].name && a[k].value == b[k].value, "%s changes when written again",
                 a[k].name.c_str());
    return 0;
  }
  const percola::SolverInputs& in = got.value().inputs;
  const std::string text = caseFileText(in, "written again");
  writeMemoryFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const auto again = readCaseFile(path);
  FUZZ_CHECK(again.ok(), "the case written again is refused: %s", again.error().message.c_str());
  const percola::SolverInputs& back = again.value().inputs;
  for (const std::string& name : scalarInputNames()) {
    const double a = getInput(in, name), b = getInput(back, name);
    FUZZ_CHECK(a == b || (a != a && b != b), "%s reads %.17g, written again %.17g", name.c_str(), a, b);
  }
  return 0;
}
