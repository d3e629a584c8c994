/*
 * Plays ANSI art onto a screen the way a terminal would. ansiImport splits off the SAUCE record,
 * settles the width and the encoding, and hands the bytes to draw, which sends characters and
 * control bytes to putByte or put and escape sequences through readCsi to Canvas::csi. The Canvas
 * holds the cursor, the colours and the farthest cell written, and writes straight into the
 * result's image. Oddities are counted while drawing and become notes at the end, while a sequence
 * that does not end or broken UTF-8 stops the import with an error.
 */
#include "tools/mentool/ansi_import.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/mentool/palette.h"
#include "tools/mentool/sauce.h"

namespace mentool {

namespace {

// Rows and columns are kept far below any overflow whatever the escapes say.
constexpr long kFar = 1L << 30;

// Rows and columns count from 0 here and from 1 in charAt and attrAt, hence the + 1 at each
// access. The width may be larger than the screen: the cursor then moves through columns that are
// not stored. The column stays below the width, and the row is held to kFar.
struct Canvas {
  Imported& out;
  long width;
  long row = 0, col = 0;
  long savedRow = 0, savedCol = 0;
  int fg = 7, bg = 0;  // PC colours 0-7
  bool bold = false, blink = false, reverse = false, hidden = false;
  long lastRow = -1, lastCol = -1;  // the farthest cell written

  uint8_t attr() const {
    // The order matters: reverse swaps the colours before bold brightens whichever is now in
    // front, and hidden comes last so that the character vanishes into its background. Foreground
    // 7 on 1 with bold and reverse gives 0x79.
    int f = fg, b = bg;
    if (reverse) std::swap(f, b);
    if (bold) f |= 8;
    if (hidden) f = b;
    return static_cast<uint8_t>(f | b << 4 | (blink ? 0x80 : 0));
  }

  void set(long r, long c, uint8_t ch, uint8_t a) {
    // The farthest cell is noted even when it lies outside the screen, since ansiImport works out
    // the dropped rows and columns from it.
    lastRow = std::max(lastRow, r);
    lastCol = std::max(lastCol, c);
    if (r < kRows && c < kCols) {
      charAt(out.image, static_cast<int>(r + 1), static_cast<int>(c + 1)) = ch;
      attrAt(out.image, static_cast<int>(r + 1), static_cast<int>(c + 1)) = a;
    }
  }

  void put(uint8_t ch) {
    set(row, col, ch, attr());
    // The wrap happens as soon as the last column is written, so a CR LF after a full row moves
    // one row further down.
    if (++col >= width) {
      col = 0;
      row = std::min(row + 1, kFar);
    }
  }

  // Blanks in the current colours over the cells [from, to) of a row.
  void erase(long r, long from, long to) {
    // Erasing does not move the farthest cell, so clearing the screen does not count as drawing.
    // The clamp to kCols below keeps a wide canvas from writing past the row.
    if (r >= kRows) return;
    for (long c = from; c < std::min<long>(to, kCols); ++c) {
      charAt(out.image, static_cast<int>(r + 1), static_cast<int>(c + 1)) = ' ';
      attrAt(out.image, static_cast<int>(r + 1), static_cast<int>(c + 1)) = attr();
    }
  }

  void sgr(const std::vector<long>& p) {
    if (p.empty()) return sgr({0});
    // Parameters act from left to right, so 0;1 ends bold and 1;0 does not. After 38 or 48 the
    // index jumps over the colour's own numbers (2 for the 5 form, 4 for the 2 form); otherwise
    // the last number of 38;5;1 would be read as bold.
    for (size_t i = 0; i < p.size(); ++i) {
      const long v = p[i];
      if (v == 0) {
        fg = 7, bg = 0;
        bold = blink = reverse = hidden = false;
      } else if (v == 1) bold = true;
      else if (v == 22) bold = false;
      else if (v == 5 || v == 6) blink = true;
      else if (v == 25) blink = false;
      else if (v == 7) reverse = true;
      else if (v == 27) reverse = false;
      else if (v == 8) hidden = true;
      else if (v == 28) hidden = false;
      else if (v >= 30 && v <= 37) fg = ansiColour(static_cast<int>(v - 30));
      else if (v == 39) fg = 7;
      else if (v >= 40 && v <= 47) bg = ansiColour(static_cast<int>(v - 40));
      else if (v == 49) bg = 0;
      else if (v >= 90 && v <= 97) fg = ansiColour(static_cast<int>(v - 90)), bold = true;
      else if (v >= 100 && v <= 107) bg = ansiColour(static_cast<int>(v - 100)), blink = true;
      else if (v == 38 || v == 48) {
        // 256-colour and 24-bit colours have no PC attribute: skipped.
        if (i + 1 < p.size() && p[i + 1] == 5) i += 2;
        else if (i + 1 < p.size() && p[i + 1] == 2) i += 4;
      }
    }
  }

  void csi(char final, const std::vector<long>& p, bool privateMarker) {
    if (privateMarker) return;  // modes of other terminals
    // A missing parameter and a 0 both give the default, so ESC[A and ESC[0A each move up one row.
    auto arg = [&](size_t i, long dflt) { return i < p.size() && p[i] > 0 ? p[i] : dflt; };
    switch (final) {
      case 'A': row = std::max(0L, row - arg(0, 1)); break;
      case 'B': row = std::min(kFar, row + arg(0, 1)); break;
      case 'C': col = std::min(width - 1, col + arg(0, 1)); break;
      case 'D': col = std::max(0L, col - arg(0, 1)); break;
      case 'H':
      case 'f':
        // Positions in the sequence count from 1: ESC[5;10H goes to row 4, column 9 here, and
        // ESC[H to the top left.
        row = std::min(kFar, arg(0, 1) - 1);
        col = std::min(width, arg(1, 1)) - 1;
        break;
      case 's': savedRow = row, savedCol = col; break;
      case 'u': row = savedRow, col = savedCol; break;
      case 'J': {
        // Read without arg, because 0 is a mode of its own here and not a request for a default.
        const long mode = p.empty() ? 0 : p[0];
        if (mode == 2) {
          for (long r = 0; r < kRows; ++r) erase(r, 0, kCols);
          row = col = 0;
        } else if (mode == 0) {
          erase(row, col, kCols);
          for (long r = row + 1; r < kRows; ++r) erase(r, 0, kCols);
        } else if (mode == 1) {
          for (long r = 0; r < std::min<long>(row, kRows); ++r) erase(r, 0, kCols);
          // The cell under the cursor is part of the erased stretch, and the end is exclusive,
          // hence the + 1.
          erase(row, 0, col + 1);
        }
        break;
      }
      case 'K': {
        const long mode = p.empty() ? 0 : p[0];
        if (mode == 0) erase(row, col, kCols);
        else if (mode == 1) erase(row, 0, col + 1);
        else if (mode == 2) erase(row, 0, kCols);
        break;
      }
      case 'm': sgr(p); break;
      default: break;  // others change nothing on the screen
    }
  }
};

}  // namespace

namespace {

// A control sequence, ESC [ parameters final.
struct Csi {
  size_t end = 0;  // where its final byte is
  uint8_t final = 0;
  std::vector<long> params;
  bool privateMarker = false;
  bool intermediate = false;  // no sequence of ANSI.SYS has one: the whole sequence is skipped
};

// The control sequence whose ESC [ is at i; the error when it never ends.
pc::Result<void> readCsi(std::string_view data, size_t i, Csi& s) {
  size_t j = i + 2;
  // -1 means that no digit has been seen since the last separator, which tells an empty parameter
  // from a written 0.
  long value = -1;
  while (j < data.size()) {
    const uint8_t c = static_cast<uint8_t>(data[j]);
    if (c >= '0' && c <= '9') {
      // The cap is applied at each digit, so a long run of digits stops growing at kFar.
      value = std::min(kFar, (value < 0 ? 0 : value * 10) + (c - '0'));
    } else if (c == ';') {
      s.params.push_back(value < 0 ? 0 : value);
      value = -1;
    } else if (c >= 0x3C && c <= 0x3F) {
      s.privateMarker = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      s.intermediate = true;
    } else {
      break;
    }
    ++j;
  }
  s.end = j;
  s.final = j < data.size() ? static_cast<uint8_t>(data[j]) : 0;
  if (j >= data.size() || s.final < 0x40 || s.final > 0x7E) {
    return pc::Error{"the escape sequence at byte " + std::to_string(i) + " never ends" +
                     (j < data.size()
                          ? " (byte " + std::to_string(s.final) + " at " + std::to_string(j) + " cannot be part of it)"
                          : " (the art ends inside it)")};
  }
  // The last parameter has no semicolon after it and is added here. ESC[m leaves the list empty,
  // while ESC[5;m gives 5 and 0.
  if (value >= 0 || !s.params.empty()) s.params.push_back(value < 0 ? 0 : value);
  return {};
}

// A byte below 32 outside a sequence, as ANSI.SYS treats it, or a character.
void putByte(Canvas& cv, uint8_t b) {
  switch (b) {
    case 0:
    case 7: break;
    case 8: cv.col = std::max(0L, cv.col - 1); break;
    case 9:
      // At least one blank is written, so a tab at column 8 goes on to 16 and one at column 3 to
      // 8. A wrap sets the column to 0, which ends the loop too, whatever the width.
      do cv.put(' ');
      while (cv.col % 8 != 0);
      break;
    // The column is kept: a line feed without a carriage return goes straight down.
    case 10: cv.row = std::min(kFar, cv.row + 1); break;
    case 13: cv.col = 0; break;
    default: cv.put(b);
  }
}

// What was read but not drawn as written, counted for the notes.
struct Oddities {
  long unknown = 0;  // characters without a code page 437 glyph
  char32_t firstUnknown = 0;
  size_t firstUnknownAt = 0;
  long malformed = 0;  // sequences with intermediate bytes
  size_t firstMalformed = 0;
};

void noteOddities(const Oddities& o, Imported& out) {
  if (o.unknown > 0) {
    char first[16];
    std::snprintf(first, sizeof first, "U+%04X", static_cast<unsigned>(o.firstUnknown));
    out.notes.push_back(std::to_string(o.unknown) + (o.unknown == 1 ? " character has" : " characters have") +
                        " no code page 437 glyph (the first " + first + " at byte " + std::to_string(o.firstUnknownAt) +
                        "): drawn as ?");
  }
  if (o.malformed > 0)
    out.notes.push_back(std::to_string(o.malformed) + (o.malformed == 1 ? " escape sequence" : " escape sequences") +
                        " with intermediate bytes (the first at byte " + std::to_string(o.firstMalformed) +
                        ") ignored as malformed");
}

// Draws the art's bytes up to Ctrl-Z on the canvas.
pc::Result<void> draw(std::string_view data, bool utf8, Canvas& cv, Oddities& odd) {
  for (size_t i = 0; i < data.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(data[i]);
    if (b == 26) break;
    if (utf8 && b >= 0x80) {
      char32_t u = 0;
      const size_t len = decodeUtf8(data, i, u);
      if (len == 0)
        return pc::Error{"byte " + std::to_string(i) + " is not part of a UTF-8 character (try --encoding cp437)"};
      const int code = cp437CodeOf(u);
      if (code < 0 && odd.unknown++ == 0) odd.firstUnknown = u, odd.firstUnknownAt = i;
      // An unknown character still takes up one cell, so what follows it in the row keeps its
      // place.
      cv.put(code < 0 ? '?' : static_cast<uint8_t>(code));
      i += len - 1;
    } else if (b == 27) {
      // Just the Esc is dropped; the next byte is then read as an ordinary one.
      if (i + 1 >= data.size() || data[i + 1] != '[') continue;
      Csi s;
      if (pc::Result<void> read = readCsi(data, i, s); !read) return read;
      if (s.intermediate) {
        if (odd.malformed++ == 0) odd.firstMalformed = i;
      } else {
        cv.csi(static_cast<char>(s.final), s.params, s.privateMarker);
      }
      // The index is left on the final byte, and the loop's own step goes past it.
      i = s.end;
    } else {
      putByte(cv, b);
    }
  }
  return {};
}

}  // namespace

pc::Result<Imported> ansiImport(std::string_view file, Encoding encoding) {
  Imported out;
  auto split = splitSauce(file);
  if (!split) return split.error();
  const std::optional<Sauce>& sauce = split.value().sauce;
  Canvas cv{out, kCols};
  // The width decides where rows wrap, so it has to be set before drawing starts.
  if (sauce && sauce->dataType == kSauceCharacter && sauce->tinfo1 > 0) cv.width = sauce->tinfo1;
  const std::string_view data = split.value().data;
  if (encoding == Encoding::Auto) {
    encoding = detectEncoding(data.substr(0, data.find('\x1a')));  // what is drawn, up to Ctrl-Z
    out.notes.push_back(encoding == Encoding::Utf8
                            ? "read as UTF-8 (--encoding auto: the text is UTF-8 in code page 437's characters)"
                            : "read as code page 437 (--encoding auto)");
  }
  Oddities odd;
  if (pc::Result<void> drawn = draw(data, encoding == Encoding::Utf8, cv, odd); !drawn) return drawn.error();
  // The farthest row counts from 0: art of 27 rows ends at row 26, and 26 + 1 - 25 gives 2 dropped
  // rows.
  if (cv.lastRow >= kRows) out.droppedRows = static_cast<int>(std::min(kFar, cv.lastRow + 1 - kRows));
  if (cv.lastCol >= kCols) out.droppedCols = static_cast<int>(cv.lastCol + 1 - kCols);
  if (sauce && (sauce->flags & kSauceIce)) noteIceColour(out);
  if (sauce && sauce->dataType == kSauceCharacter) out.letterSpacing = sauceLetterSpacing(*sauce);
  noteOddities(odd, out);
  return out;
}

}  // namespace mentool
