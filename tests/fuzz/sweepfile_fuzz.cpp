// percola's sweep files: any text either loads or is refused with an error
// whose line is inside the file it names (the sweep file, or the base case
// it points to); a sweep that loads has from 1 to the most runs allowed, and
// the inputs of its runs are made or refused at a line of the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "percola/sweep/sweepfile.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/input_error.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

using fuzzscratch::bytesOf;

// A folder of the harness's own with the sweep file and, beside it, a base
// case its seeds name.
struct Folder {
  std::string dir, sweep;
};

const Folder& folder() {
  static const Folder f = [] {
    Folder f;
    f.dir = fuzzscratch::make("pcport_fuzz_sweep");
    f.sweep = f.dir + "/sweep.toml";
    std::ofstream(f.dir + "/base.toml") << "thetaSat = 0.4\ncondSat = 5e-06\npondDepth = 20\n";
    std::ofstream(f.dir + "/bad.toml") << "thetaSat = 0.4\nthetSat = 1\n";
    return f;
  }();
  return f;
}

void checkError(const pc::Error& error, const std::string& sweepText) {
  fuzzinput::checkInputError(
      error, [&](const std::string& file) { return file == folder().sweep ? sweepText : bytesOf(file); }, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a sweep file has a few tables; longer texts repeat shorter ones
  using namespace percola::sweeps;
  const Folder& f = folder();
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::FILE* out = std::fopen(f.sweep.c_str(), "wb");
    FUZZ_CHECK(out && std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fclose(out) == 0,
               "cannot write %s", f.sweep.c_str());
  }
  const auto got = readSweepFile(f.sweep);
  if (!got) {
    checkError(got.error(), text);
    return 0;
  }
  const SweepFile& sweep = got.value();
  const int64_t runs = runCount(sweep);
  FUZZ_CHECK(runs >= 1 && runs <= kMaxRuns, "a sweep of %lld runs", static_cast<long long>(runs));
  if (runs > 256) return 0;  // making more inputs checks nothing new
  const auto inputs = runInputs(sweep);
  if (!inputs) {
    checkError(inputs.error(), text);
    return 0;
  }
  const size_t made = inputs.value().size();
  FUZZ_CHECK(made == static_cast<size_t>(runs), "%zu inputs made for %lld runs", made, static_cast<long long>(runs));
  return 0;
}
