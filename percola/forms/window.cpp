// Direct writes into text page 0 through a window of the page.
#include <algorithm>

#include "percola/forms/window.h"
#include "platform/platform.h"
#include "screenfile/screenfile.h"

namespace percola::forms {

namespace {

// Page offset of the cell at window position p, or -1 outside the 80x25 page.
int cellAt(int p, int row, int col, int width) {
  // Also keeps the division and remainder below from a zero width.
  if (width < 1) return -1;
  int r = row + (p - 1) / width;
  int c = col + (p - 1) % width;
  int off = sf::cellOffset(r, c);
  // Both bytes of the cell must lie in the page, because callers add the plane to the offset
  // without another check.
  if (r < 1 || c < 1 || off < 0 || off + 1 >= sf::kImageSize) return -1;
  return off;
}

uint8_t getChar(uint8_t* page, int p, int row, int col, int width) {
  int off = cellAt(p, row, col, width);
  return off < 0 ? ' ' : page[off];
}

void setChar(uint8_t* page, int p, int row, int col, int width, uint8_t ch) {
  int off = cellAt(p, row, col, width);
  if (off >= 0) page[off] = ch;
}

void fill(uint8_t value, int count, int row, int col, int width, int plane, uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  for (int p = 1; p <= count; ++p) {
    int off = cellAt(p, row, col, width);
    // Cells off the page are skipped one by one, so a window partly outside still gets its visible
    // cells.
    if (off >= 0) page[off + plane] = value;
  }
}

}  // namespace


void fillAttributes(uint8_t value, int count, int row, int col, int width, uint16_t segment) {
  fill(value, count, row, col, width, 1, segment);
}

void fillCharacters(uint8_t value, int count, int row, int col, int width, uint16_t segment) {
  fill(value, count, row, col, width, 0, segment);
}

void putBytes(const uint8_t* source, int count, int row, int col, int width, int plane,
              uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  for (int p = 1; p <= count; ++p) {
    int off = cellAt(p, row, col, width);
    // Only the lowest bit of plane counts. source is indexed by window position, so skipped cells
    // use up their bytes too and the rest stay aligned.
    if (off >= 0) page[off + (plane & 1)] = source[p - 1];
  }
}

void getBytes(uint8_t* destination, int count, int row, int col, int width, int plane,
              uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  for (int p = 1; p <= count; ++p) {
    int off = cellAt(p, row, col, width);
    destination[p - 1] = off < 0 ? (plane & 1 ? 0 : ' ') : page[off + (plane & 1)];
  }
}

void deleteCells(int position, int count, int row, int col, int width, int textLength,
                 uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  // Moves characters towards the start in rising order, so no cell is overwritten before it is
  // read. Position 1 with count 1 turns "ABC" into "BCC", and the next loop blanks position 3.
  for (int p = position + count; p <= textLength; ++p)
    setChar(page, p - count, row, col, width, getChar(page, p, row, col, width));
  for (int p = std::max(1, textLength - count + 1); p <= textLength; ++p)
    setChar(page, p, row, col, width, ' ');
}

void insertCells(uint8_t character, int position, int count, int row, int col, int width,
                 int textLength, uint16_t segment) {
  if (count <= 0) return;
  uint8_t* page = pc::pageAt(segment);
  // Falling order protects the cells still to be moved: inserting one at position 2 of "ABC"
  // copies 3 to 4, then 2 to 3. With position textLength + 1 nothing moves and the character is
  // appended.
  for (int p = textLength; p >= position; --p)
    setChar(page, p + count, row, col, width, getChar(page, p, row, col, width));
  for (int p = position; p < position + count; ++p) setChar(page, p, row, col, width, character);
}


// Lets the field editor overwrite one character without moving its neighbours or changing the
// attribute.
void writeCell(uint8_t character, int position, int row, int col, int width, uint16_t segment) {
  setChar(pc::pageAt(segment), position, row, col, width, character);
}

}  // namespace percola::forms
