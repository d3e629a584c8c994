// Terminal input to PC keys: characters, the CSI and SS3 sequences that
// terminals share, and the sequences that a terminal's description names.
#include "platform/keydecode.h"

#include <fcntl.h>
#include <unistd.h>

#include <curses.h>
#include <term.h>

#include <optional>
#include <string_view>

#include "platform/cp437.h"

namespace pc::term {
namespace {

constexpr char kEsc = '\x1b';
constexpr size_t kLongestSequence = 32;  // longer input is no key

// ------------------------------------------------------------ PC key codes
struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 (+ Meta 8, which
// a PC keyboard does not have).
std::optional<Mods> modsOfParameter(int m) {
  if (m < 1 || m > 8) return std::nullopt;
  --m;
  return Mods{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
}

// The PC gives a cursor or editing key with Shift as the plain key, and
// looks at Alt before Ctrl.
struct EditingCodes {
  uint8_t plain, ctrl, alt;
};
constexpr EditingCodes kUp{scan::Up, scan::CtrlUp, scan::AltUp};
constexpr EditingCodes kDown{scan::Down, scan::CtrlDown, scan::AltDown};
constexpr EditingCodes kLeft{scan::Left, scan::CtrlLeft, scan::AltLeft};
constexpr EditingCodes kRight{scan::Right, scan::CtrlRight, scan::AltRight};
constexpr EditingCodes kHome{scan::Home, scan::CtrlHome, scan::AltHome};
constexpr EditingCodes kEnd{scan::End, scan::CtrlEnd, scan::AltEnd};
constexpr EditingCodes kPgUp{scan::PgUp, scan::CtrlPgUp, scan::AltPgUp};
constexpr EditingCodes kPgDn{scan::PgDn, scan::CtrlPgDn, scan::AltPgDn};
constexpr EditingCodes kIns{scan::Ins, scan::CtrlIns, scan::AltIns};
constexpr EditingCodes kDel{scan::Del, scan::CtrlDel, scan::AltDel};

Key editingKey(const EditingCodes& k, Mods m) {
  return extendedKey(m.alt ? k.alt : m.ctrl ? k.ctrl : k.plain);
}

// Function key n (1..12): Alt before Ctrl before Shift, as the PC looks.
Key functionKey(int n, Mods m) {
  if (n >= 11) {
    const uint8_t f11 = m.alt ? scan::AltF11 : m.ctrl ? scan::CtrlF11 : m.shift ? scan::ShiftF11 : scan::F11;
    return extendedKey(static_cast<uint8_t>(f11 + n - 11));
  }
  const uint8_t first = m.alt ? scan::AltF1 : m.ctrl ? scan::CtrlF1 : m.shift ? scan::ShiftF1 : scan::F1;
  return extendedKey(static_cast<uint8_t>(first + n - 1));
}

// The keypad in application mode (SS3 and a letter), read as with NumLock on.
std::optional<Key> keypadKey(char final) {
  if (final >= 'p' && final <= 'y') return charKey(static_cast<uint8_t>('0' + (final - 'p')));
  switch (final) {
    case 'M': return key::Enter;
    case 'j': return charKey('*');
    case 'k': return charKey('+');
    case 'l': return charKey('+');  // the key in the PC's "+" place on a VT keypad
    case 'm': return charKey('-');
    case 'n': return charKey('.');
    case 'o': return charKey('/');
    case 'E': return charKey('5');  // the middle key without NumLock
    default: return std::nullopt;
  }
}

// Final letters shared by CSI and SS3: cursor keys and F1-F4.
std::optional<Key> letterKey(char final, Mods m) {
  switch (final) {
    case 'A': return editingKey(kUp, m);
    case 'B': return editingKey(kDown, m);
    case 'C': return editingKey(kRight, m);
    case 'D': return editingKey(kLeft, m);
    case 'H': return editingKey(kHome, m);
    case 'F': return editingKey(kEnd, m);
    case 'P': return functionKey(1, m);
    case 'Q': return functionKey(2, m);
    case 'R': return functionKey(3, m);
    case 'S': return functionKey(4, m);
    default: return std::nullopt;
  }
}

// CSI n ~ (and rxvt's n $, n ^, n @): editing and function keys by number.
std::optional<Key> numberedKey(int n, Mods m) {
  switch (n) {
    case 1: case 7: return editingKey(kHome, m);
    case 2: return editingKey(kIns, m);
    case 3: return editingKey(kDel, m);
    case 4: case 8: return editingKey(kEnd, m);
    case 5: return editingKey(kPgUp, m);
    case 6: return editingKey(kPgDn, m);
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11, m);
    case 23: case 24: return functionKey(n - 12, m);
  }
  // F13-F20: Shift-F3..Shift-F10 on the console and rxvt (their Shift-F1
  // and Shift-F2 send F11 and F12).
  constexpr int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (kShifted[i] == n) {
      m.shift = true;
      return functionKey(3 + i, m);
    }
  }
  return std::nullopt;
}

// Parameters "n;m" (empty ones are absent). False when they hold anything else.
bool parseParameters(std::string_view s, std::vector<int>& out) {
  out.clear();
  int v = -1;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      v = (v < 0 ? 0 : v) * 10 + (c - '0');
      if (v > 9999) return false;
    } else if (c == ';') {
      out.push_back(v);
      v = -1;
    } else {
      return false;
    }
  }
  out.push_back(v);
  return true;
}

std::optional<Key> csiKey(std::string_view body) {
  if (body.size() == 2 && body[0] == '[') {  // the console's F1-F5
    if (body[1] >= 'A' && body[1] <= 'E') return functionKey(body[1] - 'A' + 1, Mods{});
    return std::nullopt;
  }
  const char final = body.back();
  std::vector<int> p;
  if (!parseParameters(body.substr(0, body.size() - 1), p) || p.size() > 2) return std::nullopt;
  const int first = p[0];
  std::optional<Mods> mods = Mods{};
  if (p.size() == 2) mods = modsOfParameter(p[1]);
  if (!mods) return std::nullopt;
  switch (final) {
    case '~': return first < 0 ? std::nullopt : numberedKey(first, *mods);
    case '$': case '^': case '@':  // rxvt: Shift, Ctrl, Ctrl-Shift
      if (first < 0 || p.size() != 1) return std::nullopt;
      mods->shift = final != '^';
      mods->ctrl = final != '$';
      return numberedKey(first, *mods);
    case 'Z': return p.size() == 1 && first < 0 ? std::optional<Key>(key::ShiftTab) : std::nullopt;
    case 'a': case 'b': case 'c': case 'd':  // rxvt's Shift-arrows
      if (p.size() != 1 || first >= 0) return std::nullopt;
      return letterKey(static_cast<char>(final - 'a' + 'A'), Mods{true, false, false});
    case 'E': case 'G': return charKey('5');  // the keypad's middle key
  }
  if (first > 1 || (first < 0 && p.size() == 2)) return std::nullopt;
  return letterKey(final, *mods);
}

std::optional<Key> ss3Key(std::string_view body) {
  const char final = body.back();
  std::vector<int> p;
  if (!parseParameters(body.substr(0, body.size() - 1), p) || p.size() > 2) return std::nullopt;
  // "SS3 2 P" (the modifier alone) or "SS3 1 ; 2 P"
  const int m = p.size() == 2 ? p[1] : p[0];
  std::optional<Mods> mods = m < 0 ? Mods{} : modsOfParameter(m);
  if (!mods) return std::nullopt;
  if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl-arrows
    mods->ctrl = true;
    return letterKey(static_cast<char>(final - 'a' + 'A'), *mods);
  }
  if (std::optional<Key> k = letterKey(final, *mods)) return k;
  return keypadKey(final);
}

// ------------------------------------------------------------- characters
void emitChar(char32_t u, std::vector<Key>& out) {
  // Ctrl-@ reaches DOS as an extended key; a lone 0 would make the next key
  // read as its scan code.
  if (u == 0) {
    out.push_back(extendedKey(scan::CtrlAt));
  } else if (u == 127) {
    out.push_back(key::Backspace);  // Backspace as most terminals send it
  } else if (u < 128) {
    out.push_back(charKey(static_cast<uint8_t>(u)));
  } else if (int c = cp437FromUnicode(u); c > 0) {
    out.push_back(charKey(static_cast<uint8_t>(c)));
  }  // else no code page 437 letter for it: no key
}

bool isSequenceStart(char c) { return c == '[' || c == 'O'; }

// A named sequence that is not CSI or SS3 (e.g. ESC Tab): exact, or the
// beginning of one.
enum class Match { None, Prefix, Exact };
Match namedMatch(const Decoder& d, std::string_view seq, Key& k) {
  if (!d.named) return Match::None;
  Match best = Match::None;
  for (const auto& [s, key] : d.named->entries) {
    if (s == seq) {
      k = key;
      return Match::Exact;
    }
    if (s.size() > seq.size() && std::string_view(s).substr(0, seq.size()) == seq) best = Match::Prefix;
  }
  return best;
}

// Whether a CSI or SS3 sequence (ESC and all that followed) is complete.
bool complete(std::string_view p) {
  std::string_view body = p.substr(2);
  if (body.empty()) return false;
  const char last = body.back();
  if (p[1] == 'O') return !(last >= 0x30 && last <= 0x3F);
  if (body[0] == '[') return body.size() == 2;  // ESC [ [ x
  return (last >= 0x40 && last <= 0x7E) || last == '$';  // rxvt ends Shift keys with $
}

void settle(Decoder& d, std::vector<Key>& out);
void step(Decoder& d, char32_t c, std::vector<Key>& out);

void finishSequence(Decoder& d, std::vector<Key>& out) {
  std::string p;
  p.swap(d.pending);
  std::string_view body = std::string_view(p).substr(2);
  const bool privateMarker = p[1] == '[' && body.size() > 1 && body[0] >= '<' && body[0] <= '?';
  std::optional<Key> k;
  if (!privateMarker) k = p[1] == '[' ? csiKey(body) : ss3Key(body);
  Key named;
  if (!k && namedMatch(d, p, named) == Match::Exact) k = named;
  if (k) out.push_back(*k);
}

// The pending input and c as a named sequence: a whole one gives its key, a
// beginning of one waits for more. False when it is neither.
bool extendNamed(Decoder& d, char32_t c, std::vector<Key>& out) {
  const std::string seq = d.pending + static_cast<char>(c);
  Key k;
  const Match m = namedMatch(d, seq, k);
  if (m == Match::Exact) {
    d.pending.clear();
    out.push_back(k);
    return true;
  }
  if (m == Match::Prefix) {
    d.pending = seq;
    return true;
  }
  return false;
}

void step(Decoder& d, char32_t c, std::vector<Key>& out) {
  std::string& p = d.pending;
  if (p.empty()) {
    if (c == static_cast<char32_t>(kEsc)) p.assign(1, kEsc);
    else emitChar(c, out);
    return;
  }
  const bool ascii = c < 128;
  if (p.size() == 1) {  // after ESC
    if (ascii && isSequenceStart(static_cast<char>(c))) {
      p.push_back(static_cast<char>(c));
      return;
    }
    if (ascii && extendNamed(d, c, out)) return;
    p.clear();
    out.push_back(key::Esc);
    step(d, c, out);
    return;
  }
  if (isSequenceStart(p[1])) {
    if (!ascii || c < 0x20 || c == 0x7F || p.size() >= kLongestSequence) {
      p.clear();  // a broken sequence is no key; the character is read afresh
      step(d, c, out);
      return;
    }
    p.push_back(static_cast<char>(c));
    if (complete(p)) finishSequence(d, out);
    return;
  }
  // the beginning of a named sequence of another form
  if (ascii && extendNamed(d, c, out)) return;
  settle(d, out);
  step(d, c, out);
}

// Takes pending input as it stands.
void settle(Decoder& d, std::vector<Key>& out) {
  if (d.pending.empty()) return;
  if (d.pending.size() > 1 && isSequenceStart(d.pending[1])) {
    d.pending.clear();  // an unfinished sequence: dropped
    return;
  }
  // Esc, and what followed it that began no known sequence, as keys of their own.
  const std::string rest = d.pending.substr(1);
  d.pending.clear();
  out.push_back(key::Esc);
  for (char c : rest) step(d, static_cast<unsigned char>(c), out);
}

// --------------------------------------------------------------- terminfo
struct NamedCap {
  const char* cap;
  Key key;
};
const NamedCap kNamedCaps[] = {
    {"kcuu1", key::Up},         {"kcud1", key::Down},     {"kcub1", key::Left},
    {"kcuf1", key::Right},      {"khome", key::Home},     {"kend", key::End},
    {"kpp", key::PgUp},         {"knp", key::PgDn},       {"kich1", key::Ins},
    {"kdch1", key::Del},        {"kf1", key::F1},         {"kf2", key::F2},
    {"kf3", key::F3},           {"kf4", key::F4},         {"kf5", key::F5},
    {"kf6", key::F6},           {"kf7", key::F7},         {"kf8", key::F8},
    {"kf9", key::F9},           {"kf10", key::F10},       {"kf11", extendedKey(scan::F11)},
    {"kf12", extendedKey(scan::F12)},                     {"kcbt", key::ShiftTab},
    {"kHOM5", key::CtrlHome},   {"kEND5", key::CtrlEnd},
    // the keypad, as with NumLock on
    {"ka1", charKey('7')},      {"ka3", charKey('9')},    {"kb2", charKey('5')},
    {"kbeg", charKey('5')},     {"kc1", charKey('1')},    {"kc3", charKey('3')},
    {"kent", key::Enter},
};

}  // namespace

NamedKeys namedKeysOfTerminal() {
  NamedKeys keys;
  for (const NamedCap& c : kNamedCaps) {
    char* s = tigetstr(const_cast<char*>(c.cap));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
    std::string seq(s);
    if (seq.size() < 2 || seq[0] != kEsc) continue;  // only escape sequences need decoding
    keys.entries.emplace_back(std::move(seq), c.key);
  }
  return keys;
}

bool namedKeysOfType(const std::string& type, NamedKeys& keys, std::string& error) {
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  TERMINAL* saved = cur_term;
  int err = 0;
  bool ok = setupterm(const_cast<char*>(type.c_str()), fd < 0 ? STDOUT_FILENO : fd, &err) == OK;
  if (ok) {
    keys = namedKeysOfTerminal();
    del_curterm(cur_term);
  } else {
    error = "the terminal type \"" + type + "\" is not in the terminfo database";
  }
  set_curterm(saved);
  if (fd >= 0) ::close(fd);
  return ok;
}

void feed(Decoder& d, char32_t c, int64_t nowMs, std::vector<Key>& out) {
  expire(d, nowMs, out);
  d.lastMs = nowMs;
  step(d, c, out);
}

void expire(Decoder& d, int64_t nowMs, std::vector<Key>& out) {
  // What settling reads afresh arrived at the same time and has waited as
  // long (ESC ESC, the start of a named ESC ESC [ A, is Esc twice).
  while (!d.pending.empty() && nowMs - d.lastMs >= kSequenceWaitMs) settle(d, out);
}

int waitMs(const Decoder& d, int64_t nowMs) {
  if (d.pending.empty()) return -1;
  const int64_t left = d.lastMs + kSequenceWaitMs - nowMs;
  return left > 0 ? static_cast<int>(left) : 0;
}

std::vector<Key> decodeAll(std::u32string_view in, const NamedKeys* named, int64_t gapMs) {
  Decoder d;
  d.named = named;
  std::vector<Key> out;
  int64_t t = 0;
  for (char32_t c : in) {
    feed(d, c, t, out);
    t += gapMs;
  }
  expire(d, d.lastMs + kSequenceWaitMs, out);
  return out;
}

}  // namespace pc::term
