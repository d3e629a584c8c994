/*
 * Writes a screen as ANSI art in one pass over a cleaned copy, sending the difference between the
 * attribute last sent and the one needed next. The variable current carries that attribute across
 * rows, so a row can start without an escape. The SAUCE record comes last because it states the
 * length of what was written.
 */
#include "tools/mentool/ansi_export.h"

#include "tools/mentool/palette.h"
#include "tools/mentool/sauce.h"

namespace mentool {

namespace {

struct Pen {
  bool bold, blink;
  int fg, bg;  // SGR colour numbers 0-7
};

// 0x9E gives bold, blink, fg 3 (PC 6) and bg 4 (PC 1).
Pen penOf(uint8_t attr) {
  return {(attr & 8) != 0, (attr & 0x80) != 0, ansiColour(attr & 7), ansiColour((attr >> 4) & 7)};
}

// The SGR that takes the terminal from attribute from (-1: unknown) to to.
std::string sgrChange(int from, uint8_t to) {
  const Pen n = penOf(to);
  std::string params;
  auto add = [&](int v) {
    if (!params.empty()) params += ';';
    params += std::to_string(v);
  };
  // Bold and blink are taken away by a full reset, which also loses the colours. From 0x1F to 0x07
  // this gives ESC[0m, from 0x07 to 0x1F ESC[1;44m.
  const bool reset = from < 0 || (penOf(static_cast<uint8_t>(from)).bold && !n.bold) ||
                     (penOf(static_cast<uint8_t>(from)).blink && !n.blink);
  if (reset) {
    add(0);
    if (n.bold) add(1);
    if (n.blink) add(5);
    if (n.fg != 7) add(30 + n.fg);
    if (n.bg != 0) add(40 + n.bg);
  } else {
    const Pen o = penOf(static_cast<uint8_t>(from));
    if (n.bold && !o.bold) add(1);
    if (n.blink && !o.blink) add(5);
    if (n.fg != o.fg) add(30 + n.fg);
    if (n.bg != o.bg) add(40 + n.bg);
  }
  return "\x1b[" + params + "m";
}

}  // namespace

bool isAnsiControl(uint8_t c) {
  return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 26 || c == 27;
}

AnsiExport ansiExport(const Image& source, const AnsiOptions& options) {
  AnsiExport result;
  // Blanking comes before the trimming below, so a code 0 in attribute 7 at a row's end is trimmed
  // too.
  Image im = source;
  for (size_t i = 0; i < im.size(); i += 2) {
    if (isAnsiControl(im[i])) {
      im[i] = ' ';
      ++result.replaced;
    }
  }
  std::string& out = result.bytes;
  int current = -1;
  for (int row = 1; row <= kRows; ++row) {
    int last = kCols;
    while (last > 0 && charAt(im, row, last) == ' ' && attrAt(im, row, last) == 7) --last;
    for (int col = 1; col <= last; ++col) {
      const uint8_t attr = attrAt(im, row, col);
      if (attr != current) {
        out += sgrChange(current, attr);
        current = attr;
      }
      out += static_cast<char>(charAt(im, row, col));
    }
    if (last < kCols && row < kRows) out += "\r\n";
  }
  out += "\x1b[0m";

  Sauce s;
  s.title = options.title;
  s.date = options.date;
  // Taken before Ctrl-Z is added, so the size covers the art and its closing reset.
  s.fileSize = static_cast<uint32_t>(out.size());
  s.dataType = kSauceCharacter;
  s.fileType = kSauceAnsi;
  s.tinfo1 = kCols;
  s.tinfo2 = kRows;
  s.flags = static_cast<uint8_t>(sauceSpacingFlags(options.columns) | (options.ice ? kSauceIce : 0));
  s.font = "IBM VGA";
  out += '\x1a';
  out += sauceBytes(s);
  return result;
}

}  // namespace mentool
