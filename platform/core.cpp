// The shared part of the PC stand-in: text page, cursor, video mode, keys,
// console teletype output, DOS line input and the end of the program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace pc {
namespace detail {

PcState& state() {
  static PcState s = [] {
    PcState p;
    std::memset(p.page, 0, sizeof p.page);
    for (int i = 0; i < kScreenBytes; i += 2) {
      p.page[i] = ' ';
      p.page[i + 1] = 7;
    }
    return p;
  }();
  return s;
}

// Before a back end is started: no terminal, no keyboard; the program end
// exits the process with its report.
namespace plain {
void nextKey(std::string&) {
  runtimeError(rte::DiskRead, "keyboard input: the terminal front end was not started");
}
void nothing() {}
void noBell() {}
void noPause(int) {}
bool noBreak() { return false; }
void exit(int status, std::string_view farewell, std::string_view note) { endProcess(status, farewell, note); }
void fail(int code, std::string_view what) { failProcess(code, what); }
const Backend kPlain{nextKey, noBell, noPause, nothing, nothing, noBreak, exit, fail};
}  // namespace plain

static const Backend* g_backend = nullptr;

const Backend& backend() { return g_backend ? *g_backend : plain::kPlain; }
void setBackend(const Backend* b) { g_backend = b; }

void resetPage(int mode) {
  PcState& s = state();
  std::memset(s.page, 0, sizeof s.page);
  for (int i = 0; i < kScreenBytes; i += 2) {
    s.page[i] = ' ';
    s.page[i + 1] = 7;
  }
  s.mode = mode;
  s.row = 1;
  s.col = 1;
  if (mode == 7) {
    s.shapeStart = 11;
    s.shapeEnd = 12;
  } else {
    s.shapeStart = 6;
    s.shapeEnd = 7;
  }
  s.pending.clear();
}

}  // namespace detail

using detail::backend;
using detail::state;

// ---------------------------------------------------------------- text page
uint8_t* pageAt(uint16_t segment) {
  if (segment != kSegColour && segment != kSegMono) {
    char what[64];
    std::snprintf(what, sizeof what, "video segment %04Xh is not a text page", segment);
    runtimeError(rte::RangeCheck, what);
  }
  return state().page;
}
uint8_t* page() { return state().page; }

void setCursor(int row, int col) {
  state().row = row;
  state().col = col;
}
int cursorRow() { return state().row; }
int cursorCol() { return state().col; }

void setCursorShape(int start, int end) {
  state().shapeStart = start;
  state().shapeEnd = end;
}
int cursorShapeStart() { return state().shapeStart; }
int cursorShapeEnd() { return state().shapeEnd; }
bool cursorVisible() { return (state().shapeStart & 0x20) == 0; }

int videoMode() { return state().mode; }
void setVideoMode(int mode) { detail::resetPage(mode); }

// -------------------------------------------------------------- keyboard
[[noreturn]] static void breakProgram() {
  state().keepTranscript = false;  // the farewell says ^C after the transcript
  consoleWrite("^C\r\n");
  exitProgram(130, "^C\n");
}

uint8_t readKey(bool breakCheck) {
  detail::PcState& s = state();
  if (!s.pending.empty()) {
    uint8_t c = static_cast<uint8_t>(s.pending[0]);
    s.pending.erase(0, 1);
    return c;
  }
  std::string bytes;
  while (bytes.empty()) backend().nextKey(bytes);
  uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (breakCheck && first == key::ctrlCode('C')) breakProgram();
  s.pending.assign(bytes, 1, std::string::npos);
  return first;
}

Key getKey(bool breakCheck) {
  uint8_t first = readKey(breakCheck);
  if (first != 0) return charKey(first);
  return extendedKey(readKey(breakCheck));
}

void bell() { backend().bell(); }

void pauseMs(int ms) {
  backend().present();
  if (ms > 0) backend().pause(ms);
}

void present() { backend().present(); }
void presentSoon() { backend().presentSoon(); }

// --------------------------------------------------------------- console
static void scrollUp(uint8_t attr) {
  uint8_t* p = state().page;
  std::memmove(p, p + 160, kScreenBytes - 160);
  for (int i = kScreenBytes - 160; i < kScreenBytes; i += 2) {
    p[i] = ' ';
    p[i + 1] = attr;
  }
}

// Keeps the cursor inside the screen so that a write never leaves the page.
static void clampCursor() {
  detail::PcState& s = state();
  if (s.row < 1) s.row = 1;
  if (s.row > 25) s.row = 25;
  if (s.col < 1) s.col = 1;
  if (s.col > 80) s.col = 80;
}

static void lineFeed() {
  detail::PcState& s = state();
  if (s.row >= 25) {
    s.row = 25;
    scrollUp(s.conAttr);
  } else {
    ++s.row;
  }
}

// Teletype output of one byte; keepAttr leaves the cell's attribute as it is
// (the echo of line input), otherwise the console attribute is written.
static void teletype(uint8_t c, bool keepAttr) {
  detail::PcState& s = state();
  clampCursor();
  switch (c) {
    case '\r': s.col = 1; return;
    case '\n': lineFeed(); return;
    case 8: if (s.col > 1) --s.col; return;
    case 7: backend().bell(); return;
    default: break;
  }
  int off = (s.row - 1) * 160 + (s.col - 1) * 2;
  s.page[off] = c;
  if (!keepAttr) s.page[off + 1] = s.conAttr;
  if (++s.col > 80) {
    s.col = 1;
    lineFeed();
  }
}

void consoleWrite(std::string_view bytes) {
  detail::PcState& s = state();
  if (s.keepTranscript) s.transcript.append(bytes);
  for (char ch : bytes) teletype(static_cast<uint8_t>(ch), false);
  backend().presentSoon();
  // As DOS does on console output: a Ctrl-C typed meanwhile ends the program.
  static bool breaking = false;
  if (!breaking && backend().breakPending()) {
    breaking = true;
    breakProgram();
  }
}

std::string pageText() {
  const detail::PcState& s = state();
  std::string out;
  size_t kept = 0;  // out's length up to the last row with text
  for (int r = 0; r < 25; ++r) {
    int last = 80;
    while (last > 0 && cp437Glyph(s.page[r * 160 + (last - 1) * 2]) == U' ') --last;
    for (int c = 0; c < last; ++c) appendUtf8(out, cp437Glyph(s.page[r * 160 + c * 2]));
    if (last > 0) kept = out.size() + 1;
    out += '\n';
  }
  out.resize(kept);
  return out;
}

void keepConsoleTranscript(bool on) { state().keepTranscript = on; }
const std::string& consoleTranscript() { return state().transcript; }

void setConsoleAttr(uint8_t attr) { state().conAttr = attr; }
uint8_t consoleAttr() { return state().conAttr; }

void consoleClear() {
  detail::PcState& s = state();
  for (int i = 0; i < kScreenBytes; i += 2) {
    s.page[i] = ' ';
    s.page[i + 1] = s.conAttr;
  }
  s.row = 1;
  s.col = 1;
}

// Echo cells of line input are counted as a linear cell number 0..1999 from
// the top left, so that Backspace and Esc find them again after a wrap or a
// scroll (a scroll moves the start one row, 80 cells, up).
namespace {
struct Echo {
  int start;  // cell of the first typed character (negative once scrolled off)
  int len = 0;
};

void echoPut(Echo& e, int cell, uint8_t c) {
  detail::PcState& s = state();
  if (cell >= 2000) {
    scrollUp(s.conAttr);
    e.start -= 80;
    cell -= 80;
  }
  if (cell >= 0) s.page[cell * 2] = c;
  int next = cell + 1;
  if (next >= 2000) {
    // The cursor would leave the screen: scroll now, as the teletype does.
    scrollUp(s.conAttr);
    e.start -= 80;
    next -= 80;
  }
  s.row = next / 80 + 1;
  s.col = next % 80 + 1;
}

void echoCursor(int cell) {
  if (cell < 0) cell = 0;
  state().row = cell / 80 + 1;
  state().col = cell % 80 + 1;
}

void echoErase(Echo& e, int count) {
  for (int i = 0; i < count && e.len > 0; ++i) {
    --e.len;
    int cell = e.start + e.len;
    if (cell >= 0 && cell < 2000) state().page[cell * 2] = ' ';
  }
  echoCursor(e.start + e.len);
}
}  // namespace

std::string lineInput(int max) {
  clampCursor();
  detail::PcState& s = state();
  int startCol = s.col;
  Echo e{(s.row - 1) * 80 + (s.col - 1)};
  std::string text;
  const size_t limit = max > 1 ? static_cast<size_t>(max - 1) : 0;
  for (;;) {
    const Key typed = getKey(false);
    if (typed.extended()) continue;  // extended keys are ignored
    const uint8_t k = typed.ch;
    if (typed == key::ctrl('C')) breakProgram();
    if (typed == key::Enter) break;
    if (typed == key::Backspace) {
      if (!text.empty()) {
        text.pop_back();
        echoErase(e, 1);
      }
      continue;
    }
    if (typed == key::Esc) {
      echoErase(e, e.len);
      text.clear();
      continue;
    }
    if (k < chr::Space) continue;  // other control keys have no place in the line
    if (text.size() >= limit) {
      backend().bell();
      continue;
    }
    text.push_back(static_cast<char>(k));
    echoPut(e, e.start + e.len, k);
    ++e.len;
  }
  // Enter: the cursor goes back to the column where input began.
  s.col = startCol;
  backend().presentSoon();
  return text;
}

std::string consoleReadLine() {
  std::string line = lineInput(128);
  bool keep = state().keepTranscript;
  state().keepTranscript = false;  // the answer typed is not a result
  consoleWrite("\r\n");
  state().keepTranscript = keep;
  return line;
}

// ------------------------------------------------------------ program end
namespace detail {

// The kept console text, as UTF-8 glyphs.
static void writeTranscript() {
  const std::string& t = state().transcript;
  if (t.empty()) return;
  std::string out;
  out.reserve(t.size());
  for (char ch : t) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c == '\r' || c == '\n') {
      if (c == '\n') out.push_back('\n');
    } else if (c < 32 || c == 127) {
      if (c == '\t') out.push_back(' ');
    } else {
      appendUtf8(out, cp437Glyph(c));
    }
  }
  if (out.back() != '\n') out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stdout);
}

[[noreturn]] void endProcess(int status, std::string_view farewell, std::string_view note) {
  writeTranscript();
  if (!farewell.empty()) {
    std::fwrite(farewell.data(), 1, farewell.size(), stdout);
  }
  std::fflush(stdout);
  if (!note.empty()) {
    std::fwrite(note.data(), 1, note.size(), stderr);
    std::fflush(stderr);
  }
  std::exit(status);
}

[[noreturn]] void failProcess(int code, std::string_view what) {
  writeTranscript();
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %d: %.*s\n", code, static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::exit(code > 0 && code < 256 ? code : 1);
}

[[noreturn]] void endBySignal(int sig) {
  writeTranscript();
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::exit(128 + sig);  // the signal was blocked or ignored
}

}  // namespace detail

[[noreturn]] void exitProgram(int status, std::string_view farewell, std::string_view note) {
  backend().exit(status, farewell, note);
  std::abort();  // every back end's exit ends the program or throws
}

[[noreturn]] void runtimeError(int code, std::string_view what) {
  backend().fail(code, what);
  std::abort();
}

}  // namespace pc
