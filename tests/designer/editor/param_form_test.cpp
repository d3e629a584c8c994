// The parameter page of the designer: where each text stands, the number
// conversions, and the trailer shown as texts and rebuilt from them.
#include "designer/editor/param_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vistel2::editor;
using sf::bytes;
using sf::kTrailerSize;
using sf::ScreenTrailer;
using sf::ScreenRecord;
using sf::defaultRecord;
using sf::cellOffset;
using sf::negativeCodes;
using sf::setNegativeCodes;
using sf::kImageSize;

// Texts are numbered from 1 as on the page, the arrays from 0. A text has no terminator, so its
// length comes from the width table.
std::string text(const ParamTexts& t, int i) { return std::string(t[i - 1], ParamWidth[i - 1]); }

// The whole text is blanked first, so a shorter value leaves no digits of the old one behind. s
// may be at most kParamTextLen characters.
void setText(ParamTexts& t, int i, const std::string& s) {
  std::memset(t[i - 1], ' ', kParamTextLen);
  std::memcpy(t[i - 1], s.data(), s.size());
}

void blankTexts(ParamTexts& t) { std::memset(t, ' ', sizeof(ParamTexts)); }

// Raw bytes, so a comparison also covers the unused entries and the sign bits at the end.
std::vector<uint8_t> trailerBytes(const ScreenTrailer& t) {
  return std::vector<uint8_t>(bytes(t), bytes(t) + kTrailerSize);
}

TEST(ParamTables, PlacesOfEveryText) {
  struct Head { int w, r, c; };
  const Head head[4] = {{2, 4, 17}, {2, 4, 37}, {3, 4, 55}, {3, 4, 74}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ParamWidth[i], head[i].w) << i;
    EXPECT_EQ(ParamRow[i], head[i].r) << i;
    EXPECT_EQ(ParamCol[i], head[i].c) << i;
  }
  // After the four header texts, entry k takes the four at index 4 * k: code, then three of two
  // digits. Its row is 7 + k, so entry 1 stands on row 8 and entry 16 on row 23.
  const int w[4] = {4, 2, 2, 2}, c[4] = {15, 26, 36, 46};
  for (int k = 1; k <= 16; ++k)
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(ParamWidth[4 * k + f], w[f]) << k << "," << f;
      EXPECT_EQ(ParamRow[4 * k + f], 7 + k) << k << "," << f;
      EXPECT_EQ(ParamCol[4 * k + f], c[f]) << k << "," << f;
    }
}

TEST(ParamConversions, NumberToText) {
  // The value is cut to its low byte and then to its last w digits, padded with zeros: 112 in two
  // columns leaves "12", and 0x1FF gives 255.
  struct Case { int16_t v, w; const char* want; };
  for (Case c : {Case{112, 2, "12"}, Case{255, 2, "55"}, Case{49, 4, "0049"}, Case{9, 2, "09"},
                 Case{112, 3, "112"}, Case{0, 3, "000"}, Case{0x1FF, 3, "255"} /* low byte only */}) {
    // The '#' characters act as guards: one written over just past the width shows that the
    // conversion ran on.
    char buf[6] = "#####";
    byteToText(c.v, buf, c.w);
    EXPECT_EQ(std::string(buf, c.w), c.want) << c.v;
    EXPECT_EQ(buf[c.w], '#') << "wrote past the width";
  }
}

TEST(ParamConversions, TextToNumber) {
  // A blank or minus in front makes the number negative, as in " 12". Any other character that is
  // not a digit counts as 0 in its place: "4x9" is 409, "12 " is 120 and "x12" is 12.
  struct Case { const char* t; int16_t w; int16_t want; };
  for (Case c : {Case{"0049", 4, 49}, Case{"-059", 4, -59}, Case{"4x9", 3, 409}, Case{" 12", 3, -12},
                 Case{"12 ", 3, 120}, Case{"  ", 2, 0}, Case{"09", 2, 9}, Case{"-1", 2, -1},
                 Case{"9999", 4, 9999}, Case{"x12", 3, 12}}) {
    EXPECT_EQ(textToNumber(c.t, c.w), c.want) << '"' << c.t << '"';
  }
}

TEST(ParamForm, DefaultTrailerToTexts) {
  ScreenRecord r;
  defaultRecord(r, 7);
  ParamTexts t;
  blankTexts(t);
  trailerToTexts(r.Trailer, t, ParamWidth);
  EXPECT_EQ(text(t, 1), "09");
  EXPECT_EQ(text(t, 2), "01");
  EXPECT_EQ(text(t, 3), "007");
  EXPECT_EQ(text(t, 4), "112");
  // The nine default entries have the codes 49 to 57, the characters '1' to '9'.
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(text(t, 4 * k + 1), "00" + std::to_string(48 + k)) << k;
    for (int f = 2; f <= 4; ++f) EXPECT_EQ(text(t, 4 * k + f), "00") << k;
  }
  // Text 41 is 4 * 10 + 1, the first of entry 10. Entries not in use are left as they were, here
  // blank.
  for (int i = 41; i <= 68; ++i) EXPECT_EQ(std::string(t[i - 1], 5), "     ") << "text " << i;
  ScreenTrailer back;
  // Filled with junk so that a byte textsToTrailer fails to set shows up in the comparison.
  std::memset(&back, 0xEE, sizeof back);
  textsToTrailer(back, t, ParamWidth);
  EXPECT_EQ(trailerBytes(back), trailerBytes(r.Trailer));
}

TEST(ParamForm, NegativeCodeSignRoundTrip) {
  ScreenTrailer tr{};
  tr.EntryCount = 3;
  tr.Entry[0] = {49, 5, 10, 20};
  tr.Entry[1] = {59, 6, 11, 21};
  tr.Entry[2] = {255, 25, 80, 80};
  // Bit 0 belongs to entry 1, so 0x0006 marks entries 2 and 3 as negative. The bytes hold only the
  // magnitudes 59 and 255.
  setNegativeCodes(tr, 0x0006);
  ParamTexts t;
  blankTexts(t);
  trailerToTexts(tr, t, ParamWidth);
  EXPECT_EQ(text(t, 5), "0049");
  EXPECT_EQ(text(t, 9), "-059");
  // The sign takes the first of the four columns, which leaves just enough room for the largest
  // code.
  EXPECT_EQ(text(t, 13), "-255");
  EXPECT_EQ(text(t, 16), "80");
  ScreenTrailer back{};
  textsToTrailer(back, t, ParamWidth);
  EXPECT_EQ(trailerBytes(back), trailerBytes(tr));
  EXPECT_EQ(signedCode(back, 2), -59);
}

TEST(ParamForm, TextsToTrailerCutsAtEntryCount) {
  // Whatever the trailer held before, only the entries the texts count survive.
  ScreenTrailer full;
  // 0x33 is 51, which fits a two-digit text, so no value is shortened on its way through the
  // texts.
  std::memset(&full, 0x33, sizeof full);
  full.EntryCount = 16;
  setNegativeCodes(full, 0xFFFF);
  ParamTexts t;
  blankTexts(t);
  trailerToTexts(full, t, ParamWidth);
  struct Case { const char* count; int entries; };
  for (Case c : {Case{"02", 2}, Case{"00", 0}, Case{"16", 16}, Case{"-1", -1}, Case{"99", 16}}) {
    setText(t, 1, c.count);
    ScreenTrailer out;
    std::memset(&out, 0x77, sizeof out);
    textsToTrailer(out, t, ParamWidth);
    std::vector<uint8_t> want(kTrailerSize, 0);
    // A count of -1 leaves the whole trailer zero. 99 copies all 16 entries, yet the count byte
    // itself stays 99.
    if (c.entries >= 0) {
      want[0] = static_cast<uint8_t>(textToNumber(c.count, 2));
      want[1] = want[2] = want[3] = 0x33;
      for (int i = 4; i < 4 + 4 * c.entries; ++i) want[i] = 0x33;
      // One sign bit for each entry kept, so "02" gives 3. The two bytes at 68 and 69 hold them,
      // low byte first.
      uint16_t bits = c.entries == 16 ? 0xFFFF : static_cast<uint16_t>((1u << c.entries) - 1);
      want[68] = bits & 0xFF;
      want[69] = bits >> 8;
    }
    EXPECT_EQ(trailerBytes(out), want) << c.count;
  }
}

// Only a code has a bit to hold its sign. For the other values the minus is dropped, so "-3" is
// stored as 3 and "-5" as 5.
TEST(ParamForm, NegativeValueOutsideCodesKeepsMagnitudeOnly) {
  ParamTexts t;
  blankTexts(t);
  setText(t, 1, "01");
  setText(t, 2, "-3");
  setText(t, 3, "007");
  setText(t, 4, "112");
  setText(t, 5, "0049");
  setText(t, 6, "-5");
  setText(t, 7, "10");
  setText(t, 8, "20");
  ScreenTrailer out;
  textsToTrailer(out, t, ParamWidth);
  EXPECT_EQ(out.ItemsPerRow, 3);
  EXPECT_EQ(out.Entry[0].Row, 5);
  EXPECT_EQ(negativeCodes(out), 0);
}

TEST(ParamForm, EntryCountAboveSixteenIsClamped) {
  ScreenTrailer tr;
  // Each byte holds its own offset. Entry 16 starts at 4 + 15 * 4 = 64, which explains the code 64
  // and the length 67 below.
  for (int i = 0; i < kTrailerSize; ++i) bytes(tr)[i] = static_cast<uint8_t>(i);
  tr.EntryCount = 200;
  setNegativeCodes(tr, 0x8000);
  ParamTexts t;
  std::memset(t, 'z', sizeof t);
  trailerToTexts(tr, t, ParamWidth);
  EXPECT_EQ(text(t, 1), "16");  // not 200 cut to two digits ("00"), which would drop every entry
  EXPECT_EQ(text(t, 65), "-064");
  EXPECT_EQ(text(t, 68), "67");
  ScreenTrailer back{};
  textsToTrailer(back, t, ParamWidth);
  EXPECT_EQ(back.EntryCount, 16);
  EXPECT_EQ(back.Entry[15].Length, 67);
  EXPECT_EQ(signedCode(back, 16), -64);
  tr.EntryCount = 20;  // would show as "20" and be stored again as 20
  trailerToTexts(tr, t, ParamWidth);
  EXPECT_EQ(text(t, 1), "16");
}

TEST(ParamPage, PutAndClear) {
  ScreenRecord page;
  defaultRecord(page, 0x1E);
  ScreenRecord rec;
  defaultRecord(rec, 7);
  // Cuts the nine default entries to two, so that row 10 has to stay empty.
  rec.Trailer.EntryCount = 2;
  ParamTexts t;
  blankTexts(t);
  trailerToTexts(rec.Trailer, t, ParamWidth);
  putParamTexts(t, ParamRow, ParamCol, ParamWidth, page.Image);
  auto at = [&](int r, int c, int n) {
    std::string s;
    for (int j = 0; j < n; ++j) s += static_cast<char>(page.Image[cellOffset(r, c + j)]);
    return s;
  };
  EXPECT_EQ(at(4, 17, 2), "02");
  EXPECT_EQ(at(4, 74, 3), "112");
  EXPECT_EQ(at(8, 15, 4), "0049");
  EXPECT_EQ(at(9, 15, 4), "0050");
  EXPECT_EQ(at(9, 46, 2), "00");
  EXPECT_EQ(at(10, 15, 4), "    ");  // entry 3 not in use
  // The cells on either side of the two-column text must not be touched.
  EXPECT_EQ(at(4, 16, 1), " ");
  EXPECT_EQ(at(4, 19, 1), " ");
  for (int i = 1; i < kImageSize; i += 2) ASSERT_EQ(page.Image[i], 0x1E) << "attribute changed at " << i;

  // The clearing goes by the entry count in the texts, so it must be given the same ones that were
  // put on the page.
  clearParamTexts(t, ParamRow, ParamCol, ParamWidth, page.Image);
  ScreenRecord blank;
  defaultRecord(blank, 0x1E);
  EXPECT_EQ(0, std::memcmp(page.Image, blank.Image, kImageSize));
}

// With a count of 00 nothing is put, not even the header text that is filled in. Clearing still
// blanks the header places but leaves the entry rows alone, so the 'Z' on row 8 stays.
TEST(ParamPage, ZeroEntriesPutsNothingButClearsHeader) {
  ScreenRecord page;
  defaultRecord(page, 7);
  ParamTexts t;
  blankTexts(t);
  setText(t, 1, "00");
  setText(t, 2, "01");
  putParamTexts(t, ParamRow, ParamCol, ParamWidth, page.Image);
  EXPECT_EQ(page.Image[cellOffset(4, 17)], ' ');
  page.Image[cellOffset(4, 37)] = 'X';
  page.Image[cellOffset(4, 75)] = 'Y';
  page.Image[cellOffset(8, 15)] = 'Z';
  clearParamTexts(t, ParamRow, ParamCol, ParamWidth, page.Image);
  EXPECT_EQ(page.Image[cellOffset(4, 37)], ' ');
  EXPECT_EQ(page.Image[cellOffset(4, 75)], ' ');
  EXPECT_EQ(page.Image[cellOffset(8, 15)], 'Z');
}

TEST(ParamPage, TextPutWritesCharactersOnly) {
  // Eight spare bytes behind the image catch a write past its end.
  uint8_t img[kImageSize + 8];
  std::memset(img, 0x55, sizeof img);
  putFieldText("AB", 25, 80, 2, img);  // second cell is past the image: not written
  EXPECT_EQ(img[cellOffset(25, 80)], 'A');
  EXPECT_EQ(img[cellOffset(25, 80) + 1], 0x55);
  EXPECT_EQ(img[kImageSize], 0x55);
  // Cells follow one another row by row, so the one after (3, 80) is (4, 1). Only the end of the
  // image stops a text.
  putFieldText("CD", 3, 80, 2, img);  // runs on into the next row
  EXPECT_EQ(img[cellOffset(3, 80)], 'C');
  EXPECT_EQ(img[cellOffset(4, 1)], 'D');
}

}  // namespace
