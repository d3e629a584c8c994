// The form editor over the fields of the screen on display, and the help
// pages it shows on F1.
#pragma once

#include <cstdint>

#include "percola/forms/key_sets.h"
#include "percola/forms/screen_unit.h"

namespace percola::forms {

// result receives the character code of the end key, or minus its scan code.
void editForm(ScreenUnit& u, const KeySet& endKeys, int helpFirst, int helpLast, ScreenFile& f,
              int16_t& result);
void showHelpPages(ScreenUnit& u, int first, int last, ScreenFile& f);

}  // namespace percola::forms
