// Direct writes into text page 0 through a window of the page.
#pragma once

#include <cstdint>

namespace percola::forms {

// Window addressing: position p (1-based) of the window at (row, col) of the
// given width is row + (p-1) div width, col + (p-1) mod width. Plane 0 is the
// character byte, 1 the attribute byte. Cells outside the 80x25 page are
// never touched (reads from them give blanks).
void fillAttributes(uint8_t value, int count, int row, int col, int width, uint16_t segment);
void fillCharacters(uint8_t value, int count, int row, int col, int width, uint16_t segment);
void putBytes(const uint8_t* source, int count, int row, int col, int width, int plane,
              uint16_t segment);
void getBytes(uint8_t* destination, int count, int row, int col, int width, int plane,
              uint16_t segment);
void deleteCells(int position, int count, int row, int col, int width, int textLength,
                 uint16_t segment);
void insertCells(uint8_t character, int position, int count, int row, int col, int width,
                 int textLength, uint16_t segment);
// Writes the character into position p of the window.
void writeCell(uint8_t character, int position, int row, int col, int width, uint16_t segment);

}  // namespace percola::forms
