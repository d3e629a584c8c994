// The designer's state, set up at start-up and kept for the whole run; the
// dialogs, the editor and the main loop all work on it.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "screenfile/record_file.h"
#include "screenfile/screenfile.h"

namespace vistel2::session {

constexpr int kHelpScreens = 10;
// Records the designer can number: the record after the last (a new one)
// must still be a positive 16-bit number.
constexpr int64_t kMaxRecords = 32766;

struct DesignerState {
  uint16_t VideoSeg = pc::kSegColour;      // B000h in video mode 7, else B800h
  sf::ScreenRecord WorkRecord{};           // the record being edited
  sf::ScreenRecord HelpScreens[kHelpScreens]{};  // records 1..10 of VISTEL2.MEN
  uint8_t StatusTemplate[320]{};           // the editor's two status lines
  int16_t CurrentAttr = 7;
  bool StatusShown = true;
  char FileName[20]{};                     // blank-padded name of the open screen file
  sf::RecordFile ScreenFile;               // open from the file question to the end;
                                           // read only when the file may not be written
  int16_t RecordCount = 0;
  int16_t CurrentRecord = 1;
};

}  // namespace vistel2::session
