// The editor of a single text field.
#pragma once

#include <cstdint>
#include <string>

#include "percola/forms/key_sets.h"
#include "percola/forms/screen_unit.h"

namespace percola::forms {

// Edits text (at most maxLength characters are kept of it) in a field of
// maxLength positions laid out in a window of the given width. result receives
// the character code of the key that ended the editing, or minus its scan code.
void editTextField(ScreenUnit& u, std::string& text, int row, int col, int maxLength, int width,
                   const KeySet& allowedChars, const KeySet& endKeys,
                   const CancelKeySet& cancelKeys, int16_t& result);

}  // namespace percola::forms
