// Headless back end: the keys come from a script, the page stays in memory.
#include "platform/headless.h"

#include <deque>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace pc::headless {
namespace {

struct Headless {
  std::deque<uint8_t> script;
  int bells = 0;
  int presents = 0;
  int pausedMs = 0;
};
Headless g;

void nextKey(std::string& out) {
  if (g.script.empty()) throw ScriptExhausted();
  uint8_t c = g.script.front();
  g.script.pop_front();
  out.push_back(static_cast<char>(c));
  if (c == 0 && !g.script.empty()) {
    out.push_back(static_cast<char>(g.script.front()));
    g.script.pop_front();
  }
  ++g.presents;  // the page is shown before every wait for a key
}
void bell() { ++g.bells; }
void pause(int ms) { g.pausedMs += ms; }
void present() { ++g.presents; }
void presentSoon() {}

// Scripted keys are read only when the program asks for one, so a script
// never breaks into console output.
bool breakPending() { return false; }
// The program's end becomes an exception the test can catch.
void exit(int status, std::string_view farewell, std::string_view note) {
  throw ProgramExit{status, std::string(note), std::string(farewell)};
}
void fail(int code, std::string_view what) { throw RuntimeError(code, std::string(what)); }
const detail::Backend kHeadless{nextKey, bell, pause, present, presentSoon, breakPending, exit, fail};

// Keeps the page index within the 4000 bytes of visible cells.
bool inside(int row, int col) { return row >= 1 && row <= 25 && col >= 1 && col <= 80; }

}  // namespace

void start(int videoMode) {
  // Counters and unread keys of an earlier run are dropped here, and by stop as well, so read them
  // before calling either.
  g = Headless{};
  detail::setBackend(&kHeadless);
  detail::resetPage(videoMode);
  setConsoleAttr(7);
  detail::state().keepTranscript = false;
  detail::state().transcript.clear();
}

void stop() {
  g = Headless{};
  detail::setBackend(nullptr);
}

void keys(std::string_view chars) {
  // The cast keeps bytes above 127 as 128 to 255 even where char is signed.
  for (char c : chars) g.script.push_back(static_cast<uint8_t>(c));
}
void key(uint8_t ch) { g.script.push_back(ch); }
void ext(uint8_t scanCode) {
  g.script.push_back(0);
  g.script.push_back(scanCode);
}
void script(std::initializer_list<int> keyList) {
  // {65, -72} becomes the bytes 65, 0, 72. A plain 0 is stored as it is, and nextKey then pairs it
  // with the byte that follows.
  for (int k : keyList) {
    if (k < 0)
      ext(static_cast<uint8_t>(-k));
    else
      key(static_cast<uint8_t>(k));
  }
}
// nextKey can take two bytes from the script at once, so bytes held in pending are added.
size_t keysLeft() { return g.script.size() + detail::state().pending.size(); }

int bells() { return g.bells; }
int presents() { return g.presents; }
int pausedMs() { return g.pausedMs; }

uint8_t charAt(int row, int col) {
  // Each row takes 160 bytes, two per cell: row 2, column 3 has its character at 164 and its
  // attribute at 165. Positions off the screen read as 0.
  return inside(row, col) ? detail::state().page[(row - 1) * 160 + (col - 1) * 2] : 0;
}
uint8_t attrAt(int row, int col) {
  return inside(row, col) ? detail::state().page[(row - 1) * 160 + (col - 1) * 2 + 1] : 0;
}

std::string rowBytes(int row) {
  std::string out;
  if (row < 1 || row > 25) return out;
  for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(charAt(row, c)));
  return out;
}

std::string rowText(int row, int col, int n) {
  std::string out;
  if (row < 1 || row > 25) return out;
  // Columns left of 1 are skipped but still use up n: col -1 with n 4 gives columns 1 and 2.
  for (int c = col; c < col + n && c <= 80; ++c) {
    if (c >= 1) appendUtf8(out, cp437Glyph(charAt(row, c)));
  }
  return out;
}

}  // namespace pc::headless
