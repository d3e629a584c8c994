// Keys that the text-field editor and the form editor handle alike, on a
// text of textLength characters in a window of width cells at (row, col),
// with the cursor at position cursor (0-based).
#pragma once

#include <cstdint>

#include "percola/forms/forms.h"

namespace forms {

// Left and Right (wrapping between the two ends of the text), Ctrl-Home,
// Ctrl-End, Ins and Del. False when scan is none of them.
bool sharedExtendedKey(ScreenUnit& u, uint8_t scan, int& cursor, int& textLength, int row, int col,
                       int width);

// Backspace and Ctrl-Y. False when code is neither.
bool sharedOrdinaryKey(ScreenUnit& u, uint8_t code, int& cursor, int& textLength, int row, int col,
                       int width);

}  // namespace forms
