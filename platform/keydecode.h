// Terminal input to PC keys. The terminal sends characters and escape
// sequences; the decoder turns them into the keys a PC keyboard gives.
//
// Every CSI (ESC [ parameters final) and SS3 (ESC O x) sequence is read as
// one unit. Cursor, editing and function keys, with Shift, Ctrl and Alt as
// xterm, rxvt and the Linux console send them, give the PC's extended codes;
// the keypad gives what is printed on its keys (digits, + - * / . and Enter),
// as a PC keypad with NumLock on. A sequence with no PC key, and one left
// unfinished when the wait runs out, gives nothing at all. Esc followed by a
// character that begins no sequence is Esc and then that key.
//
// The decoder keeps no clock of its own: each character comes with the time
// it arrived, so the waits can be tested without sleeping.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"

namespace pc::term {

// How long the decoder waits for the next character of a sequence, and for
// what follows an Esc, before it takes what it has: a lone Esc is the Esc
// key, an unfinished sequence is dropped.
constexpr int kSequenceWaitMs = 300;

// Sequences that the terminal's description names for keys, beyond those
// that every terminal shares (e.g. ESC Tab for Shift-Tab on the console).
// The shared reading of a sequence always comes first.
struct NamedKeys {
  std::vector<std::pair<std::string, Key>> entries;
};

// The key sequences of the terminal that curses has set up now.
NamedKeys namedKeysOfTerminal();
// The key sequences of a terminal type from the terminfo database; false
// (error says why) when the type is unknown there.
bool namedKeysOfType(const std::string& type, NamedKeys& keys, std::string& error);

struct Decoder {
  const NamedKeys* named = nullptr;  // may be null
  std::string pending;               // ESC and what followed it, not yet a key
  int64_t lastMs = 0;                // when the last pending character arrived
};

// One character (a Unicode code point) that arrived at nowMs. Keys it
// completes are appended to out; input that waited too long is settled first.
void feed(Decoder& d, char32_t c, int64_t nowMs, std::vector<Key>& out);
// Settles pending input once kSequenceWaitMs have passed since its last
// character: Esc for a lone Esc, nothing for an unfinished sequence.
void expire(Decoder& d, int64_t nowMs, std::vector<Key>& out);
// Milliseconds until pending input is settled (0: now); -1 when nothing is pending.
int waitMs(const Decoder& d, int64_t nowMs);

// For tests: the keys of characters that arrive gapMs apart, starting at
// time 0, with the wait run out after the last.
std::vector<Key> decodeAll(std::u32string_view in, const NamedKeys* named, int64_t gapMs = 0);

}  // namespace pc::term
