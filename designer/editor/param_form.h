// The parameter page: the form on help screen 10 in which the designer shows
// and edits a record's trailer, 68 texts of up to 5 characters, and where
// each of them stands on the page.
#pragma once

#include <cstdint>

#include "screenfile/screenfile.h"

namespace vistel2::editor {

// The help screen (1-based) that holds the parameter page.
constexpr int kParamScreen = 10;
constexpr int kParamTexts = 68;
constexpr int kParamTextLen = 5;

// ParamText: 68 texts of 5 characters; text i (1..68) shows trailer byte i-1.
using ParamTexts = char[kParamTexts][kParamTextLen];
using ParamTable = int16_t[kParamTexts];

extern const ParamTable ParamWidth;
extern const ParamTable ParamRow;
extern const ParamTable ParamCol;

// The routines of the parameter form; every argument by reference, numbers
// 16-bit signed, byte values in their low 8 bits. Text i is texts[i-1].
// A byte as a zero-padded decimal text of width digits.
void byteToText(const int16_t& byte, char* text, const int16_t& width);
// The digits of a text of width characters as a number, negative when its
// first character sorts below "0".
int16_t textToNumber(const char* text, const int16_t& width);
// The trailer as the page's texts.
void trailerToTexts(const sf::ScreenTrailer& trailer, ParamTexts& texts, const ParamTable& widths);
// The page's texts back into the trailer.
void textsToTrailer(sf::ScreenTrailer& trailer, const ParamTexts& texts, const ParamTable& widths);
// The texts in use written onto the page's image.
void putParamTexts(const ParamTexts& texts, const ParamTable& rows, const ParamTable& cols,
                   const ParamTable& widths, uint8_t* image);
// The fields in use blanked on the page's image.
void clearParamTexts(const ParamTexts& texts, const ParamTable& rows, const ParamTable& cols,
                     const ParamTable& widths, uint8_t* image);
// One text into the character bytes of an image from (row, col).
void putFieldText(const char* text, const int16_t& row, const int16_t& col, const int16_t& width,
                  uint8_t* image);

}  // namespace vistel2::editor
