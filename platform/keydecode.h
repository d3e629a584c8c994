// Decoding of terminal input (curses key codes, characters and raw escape
// sequences) into keys as DOS delivers them. Pure functions, kept apart from
// the terminal front end so that the table can be tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::term {

// One item of terminal input: a curses key code (KEY_UP, ...) when isKeyCode,
// else a Unicode character (ESC, '[', control characters included).
struct TermInput {
  bool isKeyCode;
  uint32_t value;
};

// Key codes that the terminal type assigns at run time (0 when it has none).
struct TermKeyCodes {
  int ctrlHome = 0;  // terminfo kHOM5
  int ctrlEnd = 0;   // terminfo kEND5
};

// Decodes the key at the start of in[0..n). The DOS bytes of the key (one
// character code, or 0 and a scan code; nothing for input with no DOS key)
// are stored in out. Returns how many items the key took (at least 1 when
// n > 0), or 0 when in[0..n) is a proper beginning of a known escape
// sequence and more input may complete it.
size_t decodeKey(const TermInput* in, size_t n, const TermKeyCodes& codes, std::string& out);

// Convenience for tests: decodes all of in, returns the DOS bytes of every
// key in order (an unfinished escape sequence counts as its separate keys).
std::string decodeAll(const std::vector<TermInput>& in, const TermKeyCodes& codes);

}  // namespace pc::term
