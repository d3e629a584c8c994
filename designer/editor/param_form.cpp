// The parameter page's tables and the conversions between a trailer and
// the texts of the page.
#include "designer/editor/param_form.h"

#include <cstdlib>
#include <cstring>

namespace vistel2::editor {

// ------------------------------------------------------------ tables
// Width of each text: the header fields, then code, row, column, length of each entry.
const ParamTable ParamWidth = {
    2, 2, 3, 3,
    4, 2, 2, 2,  // entry 1
    4, 2, 2, 2,  // entry 2
    4, 2, 2, 2,  // entry 3
    4, 2, 2, 2,  // entry 4
    4, 2, 2, 2,  // entry 5
    4, 2, 2, 2,  // entry 6
    4, 2, 2, 2,  // entry 7
    4, 2, 2, 2,  // entry 8
    4, 2, 2, 2,  // entry 9
    4, 2, 2, 2,  // entry 10
    4, 2, 2, 2,  // entry 11
    4, 2, 2, 2,  // entry 12
    4, 2, 2, 2,  // entry 13
    4, 2, 2, 2,  // entry 14
    4, 2, 2, 2,  // entry 15
    4, 2, 2, 2,  // entry 16
};

// Row of each text on the parameter page.
const ParamTable ParamRow = {
    4, 4, 4, 4,
    8, 8, 8, 8,  // entry 1
    9, 9, 9, 9,  // entry 2
    10, 10, 10, 10,  // entry 3
    11, 11, 11, 11,  // entry 4
    12, 12, 12, 12,  // entry 5
    13, 13, 13, 13,  // entry 6
    14, 14, 14, 14,  // entry 7
    15, 15, 15, 15,  // entry 8
    16, 16, 16, 16,  // entry 9
    17, 17, 17, 17,  // entry 10
    18, 18, 18, 18,  // entry 11
    19, 19, 19, 19,  // entry 12
    20, 20, 20, 20,  // entry 13
    21, 21, 21, 21,  // entry 14
    22, 22, 22, 22,  // entry 15
    23, 23, 23, 23,  // entry 16
};

// Column of each text on the parameter page.
const ParamTable ParamCol = {
    17, 37, 55, 74,
    15, 26, 36, 46,  // entry 1
    15, 26, 36, 46,  // entry 2
    15, 26, 36, 46,  // entry 3
    15, 26, 36, 46,  // entry 4
    15, 26, 36, 46,  // entry 5
    15, 26, 36, 46,  // entry 6
    15, 26, 36, 46,  // entry 7
    15, 26, 36, 46,  // entry 8
    15, 26, 36, 46,  // entry 9
    15, 26, 36, 46,  // entry 10
    15, 26, 36, 46,  // entry 11
    15, 26, 36, 46,  // entry 12
    15, 26, 36, 46,  // entry 13
    15, 26, 36, 46,  // entry 14
    15, 26, 36, 46,  // entry 15
    15, 26, 36, 46,  // entry 16
};
// ------------------------------------------------------------ conversions
namespace {

// A text holds at most kParamTextLen characters; a wider width is cut there.
int textWidth(int16_t w) { return w < 0 ? 0 : (w > kParamTextLen ? kParamTextLen : w); }

// Number of texts in use for an entry count: 4 header texts and 4 per entry,
// never more than the 68 texts (a trailer has room for 16 entries only).
int textsInUse(int entryCount) {
  int n = 4 * entryCount + 4;
  return n > kParamTexts ? kParamTexts : n;
}

// Sets the character byte of a cell of an image; cells beyond the 80x25
// image (a row or column out of range) are left alone.
void putChar(uint8_t* image, int row, int col, uint8_t ch) {
  int off = sf::cellOffset(row, col);
  if (off >= 0 && off < sf::kImageSize) image[off] = ch;
}

}  // namespace

void byteToText(const int16_t& byte, char* text, const int16_t& width) {
  int v = byte & 0xFF;
  for (int j = 1; j <= width; ++j) {
    text[width - j] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

int16_t textToNumber(const char* text, const int16_t& width) {
  if (width <= 0) return 0;
  int32_t sum = 0, p = 1;
  for (int i = width - 1; i >= 0; --i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') sum += (c - '0') * p;
    p *= 10;
  }
  if (static_cast<unsigned char>(text[0]) < '0') sum = -sum;
  return static_cast<int16_t>(sum);
}

void trailerToTexts(const sf::ScreenTrailer& trailer, ParamTexts& texts, const ParamTable& widths) {
  const uint8_t* b = sf::bytes(trailer);
  int n = textsInUse(trailer.EntryCount);
  for (int i = 1; i <= n; ++i) {
    int16_t v = b[i - 1];
    // A count above 16 (a file not made by the designer) shows as the 16
    // entries the texts hold, so that the trailer rebuilt from them keeps them.
    if (i == 1 && v > sf::kEntries) v = sf::kEntries;
    int16_t w = static_cast<int16_t>(textWidth(widths[i - 1]));
    byteToText(v, texts[i - 1], w);
  }
  uint16_t neg = sf::negativeCodes(trailer);
  for (int i = 5; i <= n; i += 4) {
    int k = (i - 1) / 4;
    if (((neg >> (k - 1)) & 1) && textWidth(widths[i - 1]) > 0) texts[i - 1][0] = '-';
  }
}

void textsToTrailer(sf::ScreenTrailer& trailer, const ParamTexts& texts, const ParamTable& widths) {
  std::memset(&trailer, 0, sizeof trailer);
  uint8_t* b = sf::bytes(trailer);
  int16_t w1 = static_cast<int16_t>(textWidth(widths[0]));
  int n = textsInUse(textToNumber(texts[0], w1));
  uint16_t neg = 0;
  for (int i = 1; i <= n; ++i) {
    int16_t w = static_cast<int16_t>(textWidth(widths[i - 1]));
    int v = textToNumber(texts[i - 1], w);
    b[i - 1] = static_cast<uint8_t>(std::abs(v) & 0xFF);
    if (i >= 5 && (i - 1) % 4 == 0 && v < 0) neg = static_cast<uint16_t>(neg | (1u << ((i - 1) / 4 - 1)));
  }
  sf::setNegativeCodes(trailer, neg);
}

void putParamTexts(const ParamTexts& texts, const ParamTable& rows, const ParamTable& cols,
                   const ParamTable& widths, uint8_t* image) {
  int n = textsInUse(textToNumber(texts[0], 2));
  if (n == 4) return;
  for (int i = 1; i <= n; ++i) {
    int16_t w = static_cast<int16_t>(textWidth(widths[i - 1]));
    putFieldText(texts[i - 1], rows[i - 1], cols[i - 1], w, image);
  }
}

void clearParamTexts(const ParamTexts& texts, const ParamTable& rows, const ParamTable& cols,
                     const ParamTable& widths, uint8_t* image) {
  int n = textsInUse(textToNumber(texts[0], 2));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= widths[i - 1]; ++j) putChar(image, rows[i - 1], cols[i - 1] + j - 1, 32);
}

void putFieldText(const char* text, const int16_t& row, const int16_t& col, const int16_t& width,
                  uint8_t* image) {
  for (int j = 1; j <= width; ++j) putChar(image, row, col + j - 1, static_cast<uint8_t>(text[j - 1]));
}

}  // namespace vistel2::editor
