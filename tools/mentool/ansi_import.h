// ANSI art into a screen: the part of ANSI.SYS that art uses.
#pragma once

#include <string>
#include <string_view>

#include "tools/mentool/encoding.h"
#include "platform/result.h"
#include "tools/mentool/image.h"

namespace mentool {

// Reads the bytes of an .ans file onto a blank screen, as ANSI.SYS would
// draw them, up to Ctrl-Z or the SAUCE record:
// - SGR 0, 1 (bright foreground), 5 (blink bit; bright background in iCE
//   colour art), 7 (reverse), 8 (hidden), 22, 25, 27, 28, 30-37, 39, 40-47,
//   49, and 90-97 / 100-107 as bright foreground / background;
// - cursor up, down, forward, back (A B C D), position (H f), save and
//   restore (s u), erase display (J, 2 also homes) and line (K);
// - CR, LF, backspace, tab (blanks up to the next multiple of 8), NUL and
//   bell ignored, Esc not followed by [ ignored;
// - a sequence with intermediate bytes (0x20-0x2F, as in ESC[-5C) is
//   malformed for ANSI.SYS: skipped whole, with a note;
// - writing the last column (80, or the width the SAUCE record gives)
//   moves the cursor to the start of the next row.
// Columns stay inside the width; rows go on below the 25th and are cut.
// The text between the escapes is code page 437, a byte a cell, or UTF-8, a
// character a cell (encoding; Auto decides by detectEncoding and says which
// in a note). A UTF-8 character without a code page 437 code is drawn as ?,
// with a note that counts them.
// A malformed file (an escape sequence that never ends, a broken SAUCE
// record, text that is not UTF-8 when read as UTF-8) gives the error.
pc::Result<Imported> ansiImport(std::string_view file, Encoding encoding = Encoding::Cp437);

}  // namespace mentool
