// vistel2 as a whole, driven by a fuzzed key stream on the headless PC: it
// never crashes nor hangs, it ends only as the program may (its exit, a
// run-time error, or waiting for more keys than there are), and no name
// typed into it reaches a file outside its root folder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "designer/main/mainloop.h"
#include "designer/session/session.h"
#include "screenfile/record_file.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/program_folder.h"

// The input is the keys as DOS delivers them: a byte is an ordinary key, 0
// and the next byte an extended key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // longer sessions only repeat shorter ones
  static const fuzzfolder::Folder folder = fuzzfolder::make({
      {"VISTEL2.MEN", fuzzfolder::readWhole(PCPORT_SCREENS "/VISTEL2.MEN")},
      {"PERCOLA.MEN", fuzzfolder::readWhole(PCPORT_SCREENS "/PERCOLA.MEN")},
  });
  fuzzfolder::restore(folder);
  pc::headless::start(3);
  pc::headless::keys(std::string_view(reinterpret_cast<const char*>(data), size));
  auto st = std::make_unique<vistel2::session::DesignerState>();
  try {
    vistel2::main::runDesigner(*st, "VISTEL2.MEN");
  } catch (const pc::ProgramExit&) {
  } catch (const pc::RuntimeError&) {
  } catch (const pc::headless::ScriptExhausted&) {
  }
  sf::closeRecords(st->ScreenFile);
  pc::headless::stop();
  fuzzfolder::checkOutside(folder);
  return 0;
}
