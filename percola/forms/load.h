// The screen file and the loading of a record onto text page 0.
#pragma once

#include <cstdint>
#include <string>

#include "percola/forms/screen_unit.h"

namespace percola::forms {

void initScreenUnit(ScreenUnit& u);
void openScreenFile(ScreenUnit& u, ScreenFile& f, const std::string& name);
// Reads record n (1-based) into buffer (at least 4070 bytes); past the end of
// the file screenStatus becomes 255 and nothing is read.
void readScreenRecord(ScreenUnit& u, ScreenFile& f, int n, uint8_t* buffer);
// Puts record n on the page and expands its trailer into the descriptor.
// A record past the end of the file gives a blank page and an empty descriptor.
void showScreen(ScreenUnit& u, int n, ScreenFile& f);
// The in-place expansion of the stored 70-byte trailer at page offset 4000
// into the 95-byte descriptor.
void expandTrailer(uint8_t* page);

}  // namespace percola::forms
