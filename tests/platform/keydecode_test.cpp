/*
 * Checks how characters read from a terminal turn into PC keys, by decoding escape sequences and
 * comparing the result as DOS bytes. The table tests hand rows of input and expected bytes to
 * expectAll, which runs each row through decode and pc::term::decodeAll, either with no key names
 * or with those that namedKeysOf loads for one terminal type. Those names come from the terminfo
 * entries installed on the machine. The tests of the waits drive a Decoder directly through feed,
 * waitMs and expire and pass in the time as a number, so nothing sleeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace {

using pc::Key;
using pc::term::Decoder;
using pc::term::NamedKeys;
using pc::term::kSequenceWaitMs;

// Keys as DOS delivers them: a character, or 0 and the scan code.
std::string dos(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) {
    s.push_back(static_cast<char>(k.ch));
    // An extended key adds a second byte: Up becomes 0 and 72, a letter is one byte. The length of
    // the string is therefore not the number of keys.
    if (k.extended()) s.push_back(static_cast<char>(k.scan));
  }
  return s;
}
// The braces make a string of two characters, the first of them zero. With parentheses the same
// arguments would be a count of 0 and a fill character, which gives an empty string.
std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The end of the input also ends the wait: a last lone Esc still comes out as Esc, and an
// unfinished sequence gives nothing.
std::string decode(std::u32string_view in, const NamedKeys* named = nullptr, int64_t gapMs = 0) {
  return dos(pc::term::decodeAll(in, named, gapMs));
}

struct Case {
  const char* what;
  // A literal converted to this type stops at its first zero, so input that contains Ctrl-@ has to
  // be built with an explicit length.
  std::u32string in;
  std::string dos;
};

// EXPECT lets the remaining rows run after a mismatch, and term and what tell which row failed.
void expectAll(const std::vector<Case>& cases, const NamedKeys* named, const std::string& term) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.in, named), c.dos) << term << ": " << c.what;
  }
}

NamedKeys namedKeysOf(const std::string& type) {
  NamedKeys keys;
  std::string error;
  // ASSERT_TRUE can't be used in a function that returns a value. After a failure here the test
  // goes on with whatever keys holds, so row mismatches that follow may only be a result of this
  // one.
  EXPECT_TRUE(pc::term::namedKeysOfType(type, keys, error))
      << error << " (the terminfo entries come with ncurses-base and ncurses-term)";
  return keys;
}

TEST(KeyDecode, CharactersAndEsc) {
  // A hex escape takes in every hex digit that follows it. U"\x1bx" is Esc and x, but Esc followed
  // directly by a digit or a letter from a to f needs a literal split in two.
  const std::vector<Case> cases = {
      {"CR", U"\r", "\r"},
      {"Ctrl-J is 10", U"\n", "\n"},
      {"DEL as Backspace", U"\x7f", "\b"},
      {"Ctrl-H", U"\b", "\b"},
      {"Tab", U"\t", "\t"},
      {"Ctrl-A", U"\x01", "\x01"},
      {"Ctrl-C", U"\x03", "\x03"},
      {"Ctrl-S", U"\x13", "\x13"},
      {"Ctrl-Q", U"\x11", "\x11"},
      {"Ctrl-Z", U"\x1a", "\x1a"},
      {"letter", U"A", "A"},
      {"n tilde", U"ñ", "\xA4"},
      {"box corner", U"┌", "\xDA"},
      {"euro has no code", U"€", ""},
      // Ctrl-@ is an extended key, so that the key after it is not taken for a scan code
      {"Ctrl-@ then a", std::u32string(U"\0a", 2), ext(3) + "a"},
      // Esc alone, and Esc followed by keys that begin no sequence
      {"Esc", U"\x1b", "\x1b"},
      {"Esc then x", U"\x1bx", "\x1bx"},
      {"Esc then n tilde", U"\x1bñ", "\x1b\xA4"},
      {"Esc Esc", U"\x1b\x1b", "\x1b\x1b"},
      {"Esc then Up", U"\x1b\x1b[A", "\x1b" + ext(72)},
      {"two keys", U"\x1b[Aa", ext(72) + "a"},
      // no PC key, or never finished: nothing at all
      {"unfinished sequence", U"\x1b[1;5", ""},
      {"unfinished SS3", U"\x1bO", ""},
      {"unknown CSI", U"\x1b[1;5Xq", "q"},
      {"unknown number", U"\x1b[99~", ""},
      {"Meta modifier", U"\x1b[1;9C", ""},
      {"focus report", U"\x1b[I", ""},
      {"mouse report", U"\x1b[<0;12;5M", ""},
      {"keypad equals", U"\x1bOX", ""},
      {"broken by Ctrl-C", U"\x1b[1\x03", "\x03"},
      {"broken by Esc", U"\x1b[1\x1b[B", ext(80)},
  };
  // With no description given, these rows test what the decoder knows by itself.
  expectAll(cases, nullptr, "any");
}

// What each terminal sends (keypad in application mode, as the programs set
// it), and the PC key it gives. The keypad gives what is printed on it.
TEST(KeyDecode, Xterm) {
  // The number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4. In 1;5C, 5 - 1 = 4 is
  // Ctrl, so Right gives 116. Alt wins over Ctrl and Ctrl over Shift: 1;7A is Ctrl with Alt and
  // gives Alt-Up's 152, and 1;6C gives the same 116 as Ctrl alone. Shift alone leaves a cursor key
  // unchanged.
  const NamedKeys named = namedKeysOf("xterm");
  // F1 to F10 are 59 to 68, with 25 added for Shift, 35 for Ctrl and 45 for Alt: Shift-F5 is 63 +
  // 25 = 88. F11 and F12 don't follow this; their codes go in pairs from 133, in the order plain,
  // Shift, Ctrl, Alt.
  const std::vector<Case> cases = {
      {"Up", U"\x1bOA", ext(72)},             {"Up, normal mode", U"\x1b[A", ext(72)},
      {"Home", U"\x1bOH", ext(71)},           {"End", U"\x1bOF", ext(79)},
      {"Ins", U"\x1b[2~", ext(82)},           {"Del", U"\x1b[3~", ext(83)},
      {"PgUp", U"\x1b[5~", ext(73)},          {"PgDn", U"\x1b[6~", ext(81)},
      {"F1", U"\x1bOP", ext(59)},             {"F4", U"\x1bOS", ext(62)},
      {"F5", U"\x1b[15~", ext(63)},           {"F6", U"\x1b[17~", ext(64)},
      {"F10", U"\x1b[21~", ext(68)},          {"F11", U"\x1b[23~", ext(133)},
      {"F12", U"\x1b[24~", ext(134)},         {"Shift-Tab", U"\x1b[Z", ext(15)},
      {"Ctrl-Home", U"\x1b[1;5H", ext(119)},  {"Ctrl-End", U"\x1b[1;5F", ext(117)},
      {"Ctrl-Right", U"\x1b[1;5C", ext(116)}, {"Ctrl-Left", U"\x1b[1;5D", ext(115)},
      {"Ctrl-Up", U"\x1b[1;5A", ext(141)},    {"Ctrl-Down", U"\x1b[1;5B", ext(145)},
      {"Ctrl-Shift-Right", U"\x1b[1;6C", ext(116)},
      {"Shift-Up", U"\x1b[1;2A", ext(72)},    {"Shift-Home", U"\x1b[1;2H", ext(71)},
      {"Alt-Left", U"\x1b[1;3D", ext(155)},   {"Alt-Up", U"\x1b[1;3A", ext(152)},
      {"Ctrl-Alt-Up", U"\x1b[1;7A", ext(152)},
      {"Ctrl-PgUp", U"\x1b[5;5~", ext(132)},  {"Ctrl-PgDn", U"\x1b[6;5~", ext(118)},
      {"Ctrl-Del", U"\x1b[3;5~", ext(147)},   {"Alt-Ins", U"\x1b[2;3~", ext(162)},
      {"Shift-F1", U"\x1b[1;2P", ext(84)},    {"Shift-F5", U"\x1b[15;2~", ext(88)},
      {"Shift-F10", U"\x1b[21;2~", ext(93)},  {"Shift-F12", U"\x1b[24;2~", ext(136)},
      {"Ctrl-F1", U"\x1b[1;5P", ext(94)},     {"Ctrl-F12", U"\x1b[24;5~", ext(138)},
      {"Alt-F1", U"\x1b[1;3P", ext(104)},     {"Alt-F11", U"\x1b[23;3~", ext(139)},
      {"old Shift-F1", U"\x1bO2P", ext(84)},
      {"KP Enter", U"\x1bOM", "\r"},          {"KP-", U"\x1bOm", "-"},
      {"KP1", U"\x1bOq", "1"},                {"KP7", U"\x1bOw", "7"},
      {"KP0", U"\x1bOp", "0"},                {"KP9", U"\x1bOy", "9"},
      {"KP*", U"\x1bOj", "*"},                {"KP+", U"\x1bOk", "+"},
      {"KP/", U"\x1bOo", "/"},                {"KP.", U"\x1bOn", "."},
      {"KP5 without NumLock", U"\x1bOE", "5"},
      {"a number on the keypad", U"\x1bOq\x1bOn\x1bOu", "1.5"},
  };
  expectAll(cases, &named, "xterm");
}

TEST(KeyDecode, Tmux) {
  const NamedKeys named = namedKeysOf("tmux-256color");
  // Plain Home is a numbered sequence here, while Ctrl-Home ends in the letter H, so both
  // spellings must work for one terminal.
  const std::vector<Case> cases = {
      {"Home", U"\x1b[1~", ext(71)},          {"End", U"\x1b[4~", ext(79)},
      {"Up", U"\x1bOA", ext(72)},             {"F1", U"\x1bOP", ext(59)},
      {"F5", U"\x1b[15~", ext(63)},           {"F12", U"\x1b[24~", ext(134)},
      {"Ctrl-Right", U"\x1b[1;5C", ext(116)}, {"Shift-F1", U"\x1b[1;2P", ext(84)},
      {"Shift-Tab", U"\x1b[Z", ext(15)},      {"Ctrl-Home", U"\x1b[1;5H", ext(119)},
      {"KP Enter", U"\x1bOM", "\r"},          {"KP-", U"\x1bOm", "-"},
      {"KP1", U"\x1bOq", "1"},                {"KP0", U"\x1bOp", "0"},
  };
  expectAll(cases, &named, "tmux-256color");
}

TEST(KeyDecode, Screen) {
  const NamedKeys named = namedKeysOf("screen-256color");
  // In 5;5~ the first number is the key, PgUp, and the second is the modifier, Ctrl.
  const std::vector<Case> cases = {
      {"Home", U"\x1b[1~", ext(71)},          {"End", U"\x1b[4~", ext(79)},
      {"Down", U"\x1bOB", ext(80)},           {"F2", U"\x1bOQ", ext(60)},
      {"F6", U"\x1b[17~", ext(64)},           {"F12", U"\x1b[24~", ext(134)},
      {"Ctrl-Right", U"\x1b[1;5C", ext(116)}, {"Ctrl-Up", U"\x1b[1;5A", ext(141)},
      {"Shift-Up", U"\x1b[1;2A", ext(72)},    {"Alt-Left", U"\x1b[1;3D", ext(155)},
      {"Ctrl-PgUp", U"\x1b[5;5~", ext(132)},  {"Shift-F1", U"\x1b[1;2P", ext(84)},
      {"Shift-Home", U"\x1b[1;2H", ext(71)},  {"Shift-Tab", U"\x1b[Z", ext(15)},
      {"KP Enter", U"\x1bOM", "\r"},          {"KP3", U"\x1bOs", "3"},
  };
  expectAll(cases, &named, "screen-256color");
}

TEST(KeyDecode, LinuxConsole) {
  const NamedKeys named = namedKeysOf("linux");
  // F1 to F5 have a second bracket, which must not end the sequence, or the letter after it would
  // come out as a typed key. Shift-Tab is Esc and Tab, yet Esc and q must remain two keys.
  const std::vector<Case> cases = {
      {"F1", U"\x1b[[A", ext(59)},            {"F5", U"\x1b[[E", ext(63)},
      {"F6", U"\x1b[17~", ext(64)},           {"F12", U"\x1b[24~", ext(134)},
      {"Shift-F3", U"\x1b[25~", ext(86)},     {"Shift-F10", U"\x1b[34~", ext(93)},
      {"Home", U"\x1b[1~", ext(71)},          {"End", U"\x1b[4~", ext(79)},
      {"Up", U"\x1b[A", ext(72)},             {"Del", U"\x1b[3~", ext(83)},
      {"Shift-Tab", U"\x1b\t", ext(15)},      {"KP5 without NumLock", U"\x1b[G", "5"},
      {"KP Enter", U"\x1bOM", "\r"},          {"KP8", U"\x1bOx", "8"},
      {"Esc then a letter", U"\x1bq", "\x1bq"},
  };
  expectAll(cases, &named, "linux");
}

TEST(KeyDecode, Vt100) {
  const NamedKeys named = namedKeysOf("vt100");
  // The names add to the decoder's own sequences and don't replace them, as the last rows show.
  const std::vector<Case> cases = {
      {"PF1", U"\x1bOP", ext(59)},            {"Left", U"\x1bOD", ext(75)},
      // vt100's description calls these keypad keys F5-F10 and F0
      {"KP4", U"\x1bOt", "4"},                {"KP5", U"\x1bOu", "5"},
      {"KP9", U"\x1bOy", "9"},                {"KP,", U"\x1bOl", "+"},
      {"KP Enter", U"\x1bOM", "\r"},          {"KP-", U"\x1bOm", "-"},
      // what a PC-style terminal sends while TERM says vt100
      {"Ctrl-Right", U"\x1b[1;5C", ext(116)}, {"F6", U"\x1b[17~", ext(64)},
      {"Shift-Tab", U"\x1b[Z", ext(15)},      {"Ctrl-PgUp", U"\x1b[5;5~", ext(132)},
  };
  expectAll(cases, &named, "vt100");
}

TEST(KeyDecode, Rxvt) {
  const NamedKeys named = namedKeysOf("rxvt");
  // The last character carries the modifier: ~ none, $ Shift, ^ Ctrl, @ both. So 7~ and 7$ give
  // 71, and 7^ gives 119. Shifted F3 has a number of its own, 25, so 25^ is Ctrl with Shift and
  // gives Ctrl-F3's 61 + 35 = 96.
  const std::vector<Case> cases = {
      {"Home", U"\x1b[7~", ext(71)},          {"End", U"\x1b[8~", ext(79)},
      {"Ctrl-End", U"\x1b[8^", ext(117)},     {"Ctrl-Home", U"\x1b[7^", ext(119)},
      {"Ctrl-PgUp", U"\x1b[5^", ext(132)},    {"Ctrl-PgDn", U"\x1b[6^", ext(118)},
      {"Shift-Up", U"\x1b[a", ext(72)},       {"Shift-Left", U"\x1b[d", ext(75)},
      {"Ctrl-Up", U"\x1bOa", ext(141)},       {"Ctrl-Right", U"\x1bOc", ext(116)},
      {"Shift-Ins", U"\x1b[2$", ext(82)},     {"Shift-Home", U"\x1b[7$", ext(71)},
      {"F1", U"\x1b[11~", ext(59)},           {"F5", U"\x1b[15~", ext(63)},
      {"Shift-F3", U"\x1b[25~", ext(86)},     {"Shift-F11", U"\x1b[23$", ext(135)},
      {"Ctrl-F1", U"\x1b[11^", ext(94)},      {"Ctrl-Shift-F3", U"\x1b[25^", ext(96)},
      {"Ctrl-Shift-F11", U"\x1b[23@", ext(137)},
      {"Shift-Tab", U"\x1b[Z", ext(15)},      {"KP Enter", U"\x1bOM", "\r"},
      {"KP7", U"\x1bOw", "7"},                {"KP.", U"\x1bOn", "."},
  };
  expectAll(cases, &named, "rxvt");
}

// Every key that a terminal's description names comes out as that key,
// except vt100's keypad keys, which it calls function keys.
TEST(KeyDecode, EveryNamedKeyOfTheDescription) {
  for (const char* type : {"xterm", "tmux-256color", "screen-256color", "linux", "vt100", "rxvt"}) {
    const NamedKeys named = namedKeysOf(type);
    // Without a minimum, an empty list would pass, since the loop below would check nothing.
    EXPECT_GE(named.entries.size(), 4u) << type;
    for (const auto& [seq, k] : named.entries) {
      // Makes one code point of each byte, which is right for ASCII sequences.
      std::u32string in(seq.begin(), seq.end());
      std::vector<Key> got = pc::term::decodeAll(in, &named);
      // Esc O t, keypad 4, falls in this range. Esc O P, PF1, is upper case and outside it, so it
      // is still compared as F1.
      const bool keypadNamedAsFunctionKey = std::string(type) == "vt100" && seq.size() == 3 &&
                                            seq[1] == 'O' && seq[2] >= 'l' && seq[2] <= 'y';
      if (keypadNamedAsFunctionKey) {
        // Has to be an ASSERT, because got[0] is read next.
        ASSERT_EQ(got.size(), 1u) << type;
        EXPECT_FALSE(got[0].extended()) << type << " keypad " << seq.substr(1);
        continue;
      }
      // Leaves Esc out of the message, so that it doesn't disturb the terminal that shows it.
      EXPECT_EQ(dos(got), dos({k})) << type << ": " << seq.substr(1);
    }
  }
}

// The waits, with the clock given to the decoder.
TEST(KeyDecode, EscAloneIsEscAfterTheWait) {
  Decoder d;
  std::vector<Key> out;
  pc::term::feed(d, U'\x1b', 1000, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(pc::term::waitMs(d, 1000), kSequenceWaitMs);
  // One millisecond before the limit, 1 is left and expire must still give nothing; at the limit
  // itself Esc comes out.
  EXPECT_EQ(pc::term::waitMs(d, 1000 + kSequenceWaitMs - 1), 1);
  pc::term::expire(d, 1000 + kSequenceWaitMs - 1, out);
  EXPECT_TRUE(out.empty()) << "Esc came before the wait ran out";
  pc::term::expire(d, 1000 + kSequenceWaitMs, out);
  EXPECT_EQ(dos(out), "\x1b");
  // With nothing held back there is no wait to report, and the answer is -1.
  EXPECT_EQ(pc::term::waitMs(d, 2000), -1);
}

TEST(KeyDecode, WhatFollowsEscWithinTheWaitBelongsToIt) {
  {
    Decoder d;
    std::vector<Key> out;
    pc::term::feed(d, U'\x1b', 0, out);
    pc::term::feed(d, U'[', kSequenceWaitMs - 1, out);
    // Each character starts the wait anew. This one comes 2 * kSequenceWaitMs - 2 after Esc but
    // only kSequenceWaitMs - 1 after the bracket, so it still belongs.
    pc::term::feed(d, U'A', 2 * kSequenceWaitMs - 2, out);
    EXPECT_EQ(dos(out), ext(72));
  }
  {
    Decoder d;
    std::vector<Key> out;
    pc::term::feed(d, U'\x1b', 0, out);
    // Exactly at the limit is already too late. No expire is called here, so feed itself has to
    // give out the waiting Esc before it takes the bracket.
    pc::term::feed(d, U'[', kSequenceWaitMs, out);
    pc::term::feed(d, U'A', kSequenceWaitMs, out);
    EXPECT_EQ(dos(out), "\x1b[A") << "a late character is a key of its own";
  }
}

TEST(KeyDecode, SequenceWithGapsIsOneKey) {
  // Six characters have five gaps, so the key takes 500 ms in all; only the single gaps have to
  // stay below the wait.
  EXPECT_EQ(decode(U"\x1b[1;5C", nullptr, 100), ext(116));
  EXPECT_EQ(decode(U"\x1b[15;2~", nullptr, 100), ext(88));
  EXPECT_EQ(decode(U"\x1bOM", nullptr, kSequenceWaitMs - 1), "\r");
  // A sequence that stops for the whole wait is dropped; what comes later
  // are keys of their own.
  Decoder d;
  std::vector<Key> out;
  for (char32_t c : std::u32string(U"\x1b[1;")) pc::term::feed(d, c, 0, out);
  // Unlike a lone Esc, a sequence that has begun gives no keys when its wait runs out.
  pc::term::expire(d, kSequenceWaitMs, out);
  EXPECT_TRUE(out.empty());
  // If the dropped part were still held, 5 and C would complete 1;5C and give Ctrl-Right instead
  // of two characters.
  pc::term::feed(d, U'5', kSequenceWaitMs, out);
  pc::term::feed(d, U'C', kSequenceWaitMs, out);
  EXPECT_EQ(dos(out), "5C");
}

TEST(KeyDecode, UnknownTerminalTypeIsAnError) {
  NamedKeys keys;
  std::string error;
  EXPECT_FALSE(pc::term::namedKeysOfType("no-such-terminal-type", keys, error));
  // The message has to name the type, so that the user can see which one was not found.
  EXPECT_NE(error.find("no-such-terminal-type"), std::string::npos) << error;
}

}  // namespace
