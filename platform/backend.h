// The seam between the shared part of the PC stand-in (page, cursor, console,
// line input, program end) and the back end that shows the page and delivers
// keys: the terminal front end, the headless back end of the tests, or the
// plain process back end in force before either is started.
#pragma once

#include <cstdint>
#include <string>

namespace pc::detail {

struct Backend {
  bool headless;                        // program end throws instead of exiting
  void (*nextKey)(std::string& out);    // waits for one key: its DOS bytes (1, or 0 + scan)
  void (*bell)();
  void (*pause)(int ms);
  void (*present)();
  void (*presentSoon)();
  void (*restore)();                    // gives the terminal back; safe to call twice
  bool (*breakPending)();               // a Ctrl-C typed ahead (taken out of the input)
};

// The state of the stand-in PC, one for the whole process.
struct PcState {
  uint8_t page[4096];
  int row = 1, col = 1;
  int shapeStart = 6, shapeEnd = 7;
  int mode = 3;
  uint8_t conAttr = 7;
  std::string pending;  // the scan code of an extended key not yet read
  bool keepTranscript = false;
  std::string transcript;  // console text kept for after the program ends
};

PcState& state();
const Backend& backend();
void setBackend(const Backend* b);  // nullptr: the plain process back end
// Clears the page for mode, homes the cursor, gives the mode's cursor shape.
void resetPage(int mode);

}  // namespace pc::detail
