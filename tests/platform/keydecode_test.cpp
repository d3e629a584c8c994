#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keydecode.h"

namespace {

using pc::term::TermInput;
using pc::term::TermKeyCodes;

std::vector<TermInput> code(int k) { return {{true, static_cast<uint32_t>(k)}}; }
std::vector<TermInput> chars(std::u32string_view s) {
  std::vector<TermInput> v;
  for (char32_t c : s) v.push_back({false, static_cast<uint32_t>(c)});
  return v;
}
std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Codes a terminal type might give Ctrl-Home and Ctrl-End at run time.
constexpr int kCtrlHomeCode = 0x220, kCtrlEndCode = 0x221;

struct Case {
  const char* what;
  std::vector<TermInput> in;
  std::string dos;
};

TEST(KeyDecode, Table) {
  const TermKeyCodes codes{kCtrlHomeCode, kCtrlEndCode};
  const std::vector<Case> cases = {
      {"F1", code(KEY_F(1)), ext(59)},          {"F2", code(KEY_F(2)), ext(60)},
      {"F3", code(KEY_F(3)), ext(61)},          {"F4", code(KEY_F(4)), ext(62)},
      {"F5", code(KEY_F(5)), ext(63)},          {"Home", code(KEY_HOME), ext(71)},
      {"Up", code(KEY_UP), ext(72)},            {"PgUp", code(KEY_PPAGE), ext(73)},
      {"Left", code(KEY_LEFT), ext(75)},        {"Right", code(KEY_RIGHT), ext(77)},
      {"End", code(KEY_END), ext(79)},          {"Down", code(KEY_DOWN), ext(80)},
      {"PgDn", code(KEY_NPAGE), ext(81)},       {"Ins", code(KEY_IC), ext(82)},
      {"Del", code(KEY_DC), ext(83)},           {"Ctrl-Home code", code(kCtrlHomeCode), ext(119)},
      {"Ctrl-End code", code(kCtrlEndCode), ext(117)},
      {"KEY_ENTER", code(KEY_ENTER), "\r"},     {"CR", chars(U"\r"), "\r"},
      {"Ctrl-J is 10", chars(U"\n"), "\n"},      {"KEY_BACKSPACE", code(KEY_BACKSPACE), "\b"},
      {"DEL as Backspace", chars(U"\x7f"), "\b"}, {"Ctrl-H", chars(U"\b"), "\b"},
      {"Tab", chars(U"\t"), "\t"},              {"KEY_SUSPEND as Ctrl-Z", code(KEY_SUSPEND), "\x1a"},
      {"Ctrl-A", chars(U"\x01"), "\x01"},       {"Ctrl-C", chars(U"\x03"), "\x03"},
      {"Ctrl-S", chars(U"\x13"), "\x13"},       {"Ctrl-Q", chars(U"\x11"), "\x11"},
      {"Ctrl-Z", chars(U"\x1a"), "\x1a"},       {"letter", chars(U"A"), "A"},
      {"n tilde", chars(U"ñ"), "\xA4"},         {"box corner", chars(U"┌"), "\xDA"},
      {"euro has no code", chars(U"€"), ""},    {"resize is no key", code(KEY_RESIZE), ""},
      // raw sequences where the terminal's entry does not name the key
      {"xterm Ctrl-Home", chars(U"\x1b[1;5H"), ext(119)},
      {"xterm Ctrl-End", chars(U"\x1b[1;5F"), ext(117)},
      {"raw Up", chars(U"\x1b[A"), ext(72)},    {"raw Down SS3", chars(U"\x1bOB"), ext(80)},
      {"raw Del", chars(U"\x1b[3~"), ext(83)},  {"raw PgDn", chars(U"\x1b[6~"), ext(81)},
      {"raw F1", chars(U"\x1bOP"), ext(59)},    {"raw F5", chars(U"\x1b[15~"), ext(63)},
      {"linux F5", chars(U"\x1b[[E"), ext(63)}, {"linux Home", chars(U"\x1b[1~"), ext(71)},
      // Esc alone, and Esc followed by keys that begin no sequence
      {"Esc", chars(U"\x1b"), "\x1b"},          {"Esc then x", chars(U"\x1bx"), "\x1bx"},
      {"Esc Esc", chars(U"\x1b\x1b"), "\x1b\x1b"},
      {"Esc, unfinished sequence", chars(U"\x1b[1;5"), "\x1b[1;5"},
      {"two keys", chars(U"\x1b[Aa"), ext(72) + "a"},
      // Ctrl-@ is an extended key, so that the key after it is not taken for a scan code
      {"Ctrl-@ then a", chars(std::u32string(U"\0a", 2)), ext(3) + "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::term::decodeAll(c.in, codes), c.dos) << c.what;
  }
}

TEST(KeyDecode, RunTimeCodesOnlyWhenTheTerminalHasThem) {
  // Without kHOM5/kEND5 a stray code is no key at all, not Ctrl-Home.
  EXPECT_EQ(pc::term::decodeAll(code(kCtrlHomeCode), TermKeyCodes{}), "");
  EXPECT_EQ(pc::term::decodeAll(chars(U"\x1b[1;5H"), TermKeyCodes{}), ext(119));
}

TEST(KeyDecode, AsksForMoreWhileASequenceMayFollow) {
  const TermKeyCodes codes{};
  std::string out;
  auto esc = chars(U"\x1b[1;");
  EXPECT_EQ(pc::term::decodeKey(esc.data(), 1, codes, out), 0u);  // ESC alone so far
  EXPECT_EQ(pc::term::decodeKey(esc.data(), esc.size(), codes, out), 0u);
  auto full = chars(U"\x1b[1;5Hz");
  EXPECT_EQ(pc::term::decodeKey(full.data(), full.size(), codes, out), 6u);
  EXPECT_EQ(out, ext(119));
  auto alt = chars(U"\x1bq");
  EXPECT_EQ(pc::term::decodeKey(alt.data(), alt.size(), codes, out), 1u);
  EXPECT_EQ(out, "\x1b");
  // Esc followed by a key the terminal decoded, or by a letter beyond ASCII:
  // nothing can complete a sequence, so Esc is a key at once, without a wait.
  for (std::vector<TermInput> in : {std::vector<TermInput>{{false, 27}, {true, KEY_UP}},
                                    std::vector<TermInput>{{false, 27}, {false, 0xF1}}}) {
    EXPECT_EQ(pc::term::decodeKey(in.data(), in.size(), codes, out), 1u);
    EXPECT_EQ(out, "\x1b");
  }
}

}  // namespace
