// A screen as ANSI art: code page 437 bytes with the escapes ANSI.SYS knows,
// then Ctrl-Z and a SAUCE record.
#pragma once

#include <cstdint>
#include <string>

#include "tools/mentool/image.h"

namespace mentool {

// The codes ANSI.SYS acts on instead of showing them: NUL, bell, backspace,
// tab, line feed, carriage return, Ctrl-Z and Esc.
bool isAnsiControl(uint8_t c);

struct AnsiOptions {
  std::string title;  // code page 437 bytes for the SAUCE record
  std::string date;   // CCYYMMDD
  bool ice = false;   // the SAUCE flag: the blink bit means bright background
  int columns = 8;    // the SAUCE letter spacing: 8 or 9 pixels
};

struct AnsiExport {
  std::string bytes;
  int replaced = 0;  // cells of a control code, written as a blank in their colours
};

// Each row's cells from the left; the cursor moves to the next row by itself
// after the 80th column, so a full row ends there, and a row whose tail is
// blank in attribute 7 ends after its last other cell with CR LF (the last
// row without). An SGR comes wherever the attribute changes: bold for a
// bright foreground, 5 for the blink bit; 0 first when bold or blink must go.
AnsiExport ansiExport(const Image& im, const AnsiOptions& options);

}  // namespace mentool
