#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

// The 256 display glyphs, one row of 16 codes per literal; code 0 is a blank.
const char* const kRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",
    " !\"#$%&'()*+,-./",
    "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO",
    "PQRSTUVWXYZ[\\]^_",
    "`abcdefghijklmno",
    "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ",
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",
    "áíóúñÑªº¿⌐¬½¼¡«»",
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
    "αßΓπΣσµτΦΘΩδ∞φε∩",
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

TEST(Cp437, EveryCodeShowsItsGlyph) {
  for (int row = 0; row < 16; ++row) {
    std::string bytes;
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<char>(row * 16 + i));
    EXPECT_EQ(pc::cp437ToUtf8(bytes), kRows[row]) << "row " << std::hex << row * 16;
    // The same glyphs, one code at a time, through the glyph function.
    std::string one;
    for (int i = 0; i < 16; ++i) pc::appendUtf8(one, pc::cp437Glyph(static_cast<uint8_t>(row * 16 + i)));
    EXPECT_EQ(one, kRows[row]);
  }
}

TEST(Cp437, EveryCodeRoundTrips) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string utf8 = pc::cp437ToUtf8(all, true);
  std::string back;
  ASSERT_TRUE(pc::utf8ToCp437(utf8, back));
  EXPECT_EQ(back, all);
  for (int c = 1; c < 256; ++c) EXPECT_EQ(pc::cp437FromUnicode(pc::cp437Glyph(static_cast<uint8_t>(c))), c);
}

TEST(Cp437, NulSymbolBlankAndUnknowns) {
  EXPECT_EQ(pc::cp437ToUtf8(std::string(1, '\0'), true), "\u2400");
  EXPECT_EQ(pc::cp437ToUtf8(std::string(1, '\0'), false), " ");
  EXPECT_EQ(pc::cp437FromUnicode(0x2400), 0);
  EXPECT_EQ(pc::cp437FromUnicode(U' '), 32);
  EXPECT_EQ(pc::cp437FromUnicode(0x20AC), -1);  // the euro sign has no code
  EXPECT_EQ(pc::cp437FromUnicode(0x0007), -1);  // a control character is no glyph

  std::string out;
  EXPECT_FALSE(pc::utf8ToCp437("año€x", out));
  EXPECT_EQ(out, "a\xA4o");                    // stops at the first character with no code
  EXPECT_FALSE(pc::utf8ToCp437("a\xC3", out));  // cut off in a character
  EXPECT_FALSE(pc::utf8ToCp437("\xC0\xA0", out));  // overlong form of a space
  EXPECT_FALSE(pc::utf8ToCp437("\x80", out));
}

}  // namespace

TEST(FileNames, TypedInCodePage437GoToTheDiskInUtf8) {
  struct Case { std::string typed; bool ok; std::string host; };
  const Case cases[] = {
      {"A\xA5O.MEN", true, "A\xC3\x91O.MEN"},            // Ñ
      {"DISE\xA5O.MEN", true, "DISE\xC3\x91O.MEN"},
      {"\x82XITO/\xA0RBOL.FOR", true, "\xC3\xA9XITO/\xC3\xA1RBOL.FOR"},  // é, á, folders kept
      {"PLAIN.MEN", true, "PLAIN.MEN"},
      {"", true, ""},
      {"BAD\x01.MEN", false, ""},  // control codes have no place in a name
      {"BAD\x7F.MEN", false, ""},
  };
  for (const Case& c : cases) {
    std::string host = "stale";
    EXPECT_EQ(pc::fileNameToUtf8(c.typed, host), c.ok) << c.typed;
    EXPECT_EQ(host, c.host) << c.typed;
  }
}
