// The seam between the shared part of the PC stand-in (page, cursor, console,
// line input, program end) and the back end that shows the page and delivers
// keys: the terminal front end, the headless back end of the tests, or the
// plain process back end in force before either is started.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::detail {

// Each back end does its own part of every call; the shared part never asks
// which one is in force.
struct Backend {
  void (*nextKey)(std::string& out);    // waits for one key: its DOS bytes (1, or 0 + scan)
  void (*bell)();
  void (*pause)(int ms);
  void (*present)();
  void (*presentSoon)();
  bool (*breakPending)();               // a Ctrl-C typed ahead (taken out of the input)
  // The program's end (exitProgram, runtimeError): these never return. The
  // terminal front end gives the terminal back and ends the process with
  // endProcess / failProcess, the headless back end throws.
  void (*exit)(int status, std::string_view farewell, std::string_view note);
  void (*fail)(int code, std::string_view what);
};

// Ends the process after the terminal is given back: the kept console text
// and farewell on standard output, note on standard error, then exit(status).
[[noreturn]] void endProcess(int status, std::string_view farewell, std::string_view note);
// The same for a run-time error: "Runtime error <code>: <what>" on standard error.
[[noreturn]] void failProcess(int code, std::string_view what);
// The same for a termination signal: the kept console text, then the process
// dies of sig with its default action.
[[noreturn]] void endBySignal(int sig);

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
