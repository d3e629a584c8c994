// The menu selector: a grid of items moved over with the arrow keys, chosen
// with Enter or directly with an item's hot key.
#pragma once

#include <cstdint>

#include "percola/forms/key_sets.h"
#include "percola/forms/screen_unit.h"

namespace percola::forms {

int16_t menuChoice(ScreenUnit& u);
// Runs the menu on the page; returns menuCode when returnCode, else the
// chosen item's number. key receives the last key byte read.
int16_t selectMenuItem(ScreenUnit& u, uint8_t* page, const KeySet& endKeys, bool returnCode,
                       int pauseMs, uint8_t& key);

}  // namespace percola::forms
