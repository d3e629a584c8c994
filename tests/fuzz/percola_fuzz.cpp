// percola as a whole, driven by a fuzzed key stream on the headless PC, its
// runs cut after a few steps: it never crashes nor hangs, it ends only as
// the program may (its exit, a run-time error, or waiting for more keys than
// there are), and what it writes stays inside its root folder.
//
// Built with FUZZ_FORM_TRAILERS, the input begins with the trailers of the
// two forms (records 3 and 5 of the screen file, which a user may change
// with vistel2): forms of any layout are loaded, filled and edited.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "percola/app/app.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "screenfile/record_file.h"
#include "screenfile/screenfile.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/program_folder.h"

namespace {
constexpr int kSteps = 3;  // steps of a run; later ones repeat the first
}

// The input is the keys as DOS delivers them: a byte is an ordinary key, 0
// and the next byte an extended key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;  // longer sessions only repeat shorter ones
  static const fuzzfolder::Folder folder = fuzzfolder::make({
      {"PERCOLA.MEN", fuzzfolder::readWhole(PCPORT_SCREENS "/PERCOLA.MEN")},
  });
  fuzzfolder::restore(folder);
#ifdef FUZZ_FORM_TRAILERS
  if (size < 2 * sf::kTrailerSize) return 0;
  std::string file = folder.files[0].second;
  for (int k = 0; k < 2; ++k) {
    const size_t at = static_cast<size_t>(k == 0 ? 2 : 4) * sf::kRecordSize + sf::kImageSize;
    FUZZ_CHECK(file.size() >= at + sf::kTrailerSize, "the screen file has no record %d", k == 0 ? 3 : 5);
    file.replace(at, sf::kTrailerSize, reinterpret_cast<const char*>(data) + k * sf::kTrailerSize, sf::kTrailerSize);
  }
  fuzzfolder::put(folder, "PERCOLA.MEN", file);
  data += 2 * sf::kTrailerSize;
  size -= 2 * sf::kTrailerSize;
#endif
  pc::headless::start(3);
  pc::headless::keys(std::string_view(reinterpret_cast<const char*>(data), size));
  auto a = std::make_unique<percola::app::App>();
  a->stepCap = kSteps;
  try {
    percola::app::startUp(*a, "LPT1");
    percola::app::runProgram(*a, "PERCOLA.MEN");
  } catch (const pc::ProgramExit&) {
  } catch (const pc::RuntimeError&) {
  } catch (const pc::headless::ScriptExhausted&) {
  }
  FUZZ_CHECK(a->solver.stepNumber <= kSteps, "the run went on to step %d past its cap of %d",
             static_cast<int>(a->solver.stepNumber), kSteps);
  if (sf::isOpen(a->screenFile)) sf::closeRecords(a->screenFile);
  try {
    if (pc::printerIsOpen()) pc::printerClose();
  } catch (const pc::RuntimeError&) {
  }
  pc::headless::stop();
  fuzzfolder::checkOutside(folder);
  return 0;
}
