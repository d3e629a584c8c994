// percola's fit files: any text either loads, with the data file it names,
// or is refused with an error whose line is inside the file it names (the
// fit file, its base case or its data), or with none for a file as a whole
// (a key missing from it); a fit that loads estimates at least one input,
// each from a start within its bounds, and has a row of data for each.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "percola/fit/fitfile.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/input_error.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

using fuzzscratch::bytesOf;

// A folder of the harness's own: the fit file and, beside it, the base
// cases and data files its seeds name.
struct Folder {
  std::string dir, fit;
};

const char* const kBeside[][2] = {
    {"pit.toml", "periodStep = [30, 30, 30, 30]\nperiodMinutes = [5, 0, 0, 0]\n"},
    {"bad.toml", "thetaSat = 0.4\nthetSat = 1\n"},
    {"measured.csv", "elapsed_s,volume_m3\n30,1.6433e-06\n60,6.7515e-06\n# a note\n\n90,9.3032e-06\n"},
    {"bad.csv", "elapsed_s,volume_m3\n30,1e-6\n20,2e-6\n"},
};

const Folder& folder() {
  static const Folder f = [] {
    Folder f;
    f.dir = fuzzscratch::make("pcport_fuzz_fit");
    f.fit = f.dir + "/fit.toml";
    for (const auto& [name, text] : kBeside) std::ofstream(f.dir + "/" + name) << text;
    return f;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a fit file has a few keys; longer texts repeat shorter ones
  using namespace percola::fit;
  const Folder& f = folder();
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::FILE* out = std::fopen(f.fit.c_str(), "wb");
    FUZZ_CHECK(out && std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fclose(out) == 0,
               "cannot write %s", f.fit.c_str());
  }
  const auto got = readFitFile(f.fit);
  if (!got) {
    fuzzinput::checkInputError(
        got.error(), [&](const std::string& file) { return file == f.fit ? text : bytesOf(file); }, true);
    return 0;
  }
  const FitFile& fit = got.value();
  const FitSetup& s = fit.setup;
  FUZZ_CHECK(!fit.dataPath.empty(), "a fit without its data file");
  FUZZ_CHECK(!s.estimates.empty(), "a fit that estimates nothing");
  FUZZ_CHECK(s.data.seconds.size() >= s.estimates.size(), "%zu rows for %zu estimated inputs",
             s.data.seconds.size(), s.estimates.size());
  for (const Estimate& e : s.estimates)
    FUZZ_CHECK(e.min <= e.initial && e.initial <= e.max, "%s starts at %g outside [%g, %g]", e.name.c_str(),
               e.initial, e.min, e.max);
  return 0;
}
