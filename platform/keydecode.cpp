// Terminal input to DOS keys: curses key codes, characters and the raw escape
// sequences of keys that the terminal's description does not name.
#include "platform/keydecode.h"

#include <curses.h>

#include <string_view>

#include "platform/cp437.h"
#include "platform/platform.h"

namespace pc::term {
namespace {

std::string extKey(uint8_t scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// Curses key codes with fixed numbers.
struct CodeKey {
  int code;
  uint8_t scan;  // 0: an ordinary key, given in ch
  uint8_t ch;
};
constexpr CodeKey kCodes[] = {
    {KEY_F(1), scan::F1, 0},     {KEY_F(2), scan::F2, 0},      {KEY_F(3), scan::F3, 0},
    {KEY_F(4), scan::F4, 0},     {KEY_F(5), scan::F5, 0},      {KEY_HOME, scan::Home, 0},
    {KEY_UP, scan::Up, 0},       {KEY_PPAGE, scan::PgUp, 0},   {KEY_LEFT, scan::Left, 0},
    {KEY_RIGHT, scan::Right, 0}, {KEY_END, scan::End, 0},      {KEY_DOWN, scan::Down, 0},
    {KEY_NPAGE, scan::PgDn, 0},  {KEY_IC, scan::Ins, 0},       {KEY_DC, scan::Del, 0},
    // the keypad's corners as the cursor keys they are on a PC keypad
    {KEY_A1, scan::Home, 0},     {KEY_A3, scan::PgUp, 0},      {KEY_C1, scan::End, 0},
    {KEY_C3, scan::PgDn, 0},     {KEY_BTAB, 15, 0},
    {KEY_ENTER, 0, 13},          {KEY_BACKSPACE, 0, 8},        {KEY_SUSPEND, 0, 26},
};

// Raw sequences after ESC, for keys that the terminal's entry lacks.
struct SeqKey {
  std::string_view seq;  // without the leading ESC
  uint8_t scan;
};
constexpr SeqKey kSeqs[] = {
    {"[1;5H", scan::CtrlHome}, {"[1;5F", scan::CtrlEnd},           // xterm
    {"[7^", scan::CtrlHome},   {"[8^", scan::CtrlEnd},             // rxvt
    {"[A", scan::Up},    {"[B", scan::Down},  {"[C", scan::Right}, {"[D", scan::Left},
    {"OA", scan::Up},    {"OB", scan::Down},  {"OC", scan::Right}, {"OD", scan::Left},
    {"[H", scan::Home},  {"[F", scan::End},   {"OH", scan::Home},  {"OF", scan::End},
    {"[1~", scan::Home}, {"[4~", scan::End},  {"[7~", scan::Home}, {"[8~", scan::End},
    {"[2~", scan::Ins},  {"[3~", scan::Del},  {"[5~", scan::PgUp}, {"[6~", scan::PgDn},
    {"OP", scan::F1},    {"OQ", scan::F2},    {"OR", scan::F3},    {"OS", scan::F4},
    {"[11~", scan::F1},  {"[12~", scan::F2},  {"[13~", scan::F3},  {"[14~", scan::F4},
    {"[15~", scan::F5},
    {"[[A", scan::F1},   {"[[B", scan::F2},   {"[[C", scan::F3},   {"[[D", scan::F4},
    {"[[E", scan::F5},
};

std::string decodeCode(int code, const TermKeyCodes& codes) {
  if (codes.ctrlHome != 0 && code == codes.ctrlHome) return extKey(scan::CtrlHome);
  if (codes.ctrlEnd != 0 && code == codes.ctrlEnd) return extKey(scan::CtrlEnd);
  for (const CodeKey& k : kCodes) {
    if (k.code == code) return k.scan ? extKey(k.scan) : std::string(1, static_cast<char>(k.ch));
  }
  return {};  // KEY_RESIZE, mouse and keys a PC keyboard has no code for
}

std::string decodeChar(uint32_t u) {
  // Ctrl-@ (Ctrl-Space, Ctrl-2) reaches DOS as an extended key, 0 and scan
  // code 3; a lone 0 would make the next key read as its scan code.
  if (u == 0) return extKey(3);
  if (u == 127) return "\b";         // Backspace as most terminals send it
  if (u < 128) return std::string(1, static_cast<char>(u));
  int c = cp437FromUnicode(static_cast<char32_t>(u));
  if (c <= 0) return {};             // no code page 437 letter for it
  return std::string(1, static_cast<char>(c));
}

}  // namespace

size_t decodeKey(const TermInput* in, size_t n, const TermKeyCodes& codes, std::string& out) {
  out.clear();
  if (n == 0) return 0;
  if (in[0].isKeyCode) {
    out = decodeCode(static_cast<int>(in[0].value), codes);
    return 1;
  }
  if (in[0].value == 27) {
    // Collect the characters after ESC while they can still begin a sequence.
    std::string tail;
    for (size_t i = 1; i < n; ++i) {
      if (in[i].isKeyCode || in[i].value >= 128) {
        out.assign(1, '\x1b');  // no sequence goes on with a key: Esc stands alone
        return 1;
      }
      tail.push_back(static_cast<char>(in[i].value));
      bool prefix = false;
      for (const SeqKey& s : kSeqs) {
        if (s.seq == tail) {
          out = extKey(s.scan);
          return i + 1;
        }
        prefix = prefix || s.seq.substr(0, tail.size()) == tail;
      }
      if (!prefix) {
        out.assign(1, '\x1b');  // a lone Esc; what follows is read as keys of its own
        return 1;
      }
    }
    return 0;  // ESC and the beginning of a sequence: more may be on its way
  }
  out = decodeChar(in[0].value);
  return 1;
}

std::string decodeAll(const std::vector<TermInput>& in, const TermKeyCodes& codes) {
  std::string all, one;
  size_t i = 0;
  while (i < in.size()) {
    size_t used = decodeKey(in.data() + i, in.size() - i, codes, one);
    if (used == 0) {
      // An unfinished sequence: no more input will come, so ESC stands alone.
      all += "\x1b";
      ++i;
      continue;
    }
    all += one;
    i += used;
  }
  return all;
}

}  // namespace pc::term
