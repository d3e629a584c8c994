// One 80x25 text screen as the 4000 bytes of a screen record's image, and
// what a reader of another format hands back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screenfile/screenfile.h"

namespace mentool {

constexpr int kCols = 80;
constexpr int kRows = 25;

using Image = std::array<uint8_t, sf::kImageSize>;

// Blanks in attribute 7, the screen a reader starts from.
Image blankImage();

inline uint8_t& charAt(Image& im, int row, int col) { return im[sf::cellOffset(row, col)]; }
inline uint8_t& attrAt(Image& im, int row, int col) { return im[sf::cellOffset(row, col) + 1]; }
inline uint8_t charAt(const Image& im, int row, int col) { return im[sf::cellOffset(row, col)]; }
inline uint8_t attrAt(const Image& im, int row, int col) { return im[sf::cellOffset(row, col) + 1]; }

// A picture read from another format: its first 80x25 cells, how much of it
// lay outside them, and notes for the user.
struct Imported {
  Image image = blankImage();
  int droppedRows = 0;  // rows below the 25th that held something
  int droppedCols = 0;  // columns right of the 80th that held something
  std::vector<std::string> notes;
  int letterSpacing = 0;  // what a SAUCE record asks for: 8 or 9 pixels; 0 when it says nothing
};

// The note of art in iCE colour (the blink bit as bright background): how
// many cells keep the blink bit, which the programs show as blinking. Added
// to out.notes when any cell has it.
void noteIceColour(Imported& out);

}  // namespace mentool
