// The insert indicator: a text shown on the page while insert mode is on.
#pragma once

#include <cstdint>
#include <string>

#include "percola/forms/screen_unit.h"

namespace percola::forms {

void setIndicator(ScreenUnit& u, int row, int col, uint8_t attr, const std::string& text);
void toggleInsert(ScreenUnit& u);

}  // namespace percola::forms
