#include "tools/mentool/html.h"

#include <cstdio>
#include <set>

#include "platform/cp437.h"
#include "tools/mentool/palette.h"

namespace mentool {

namespace {

std::string hex(const Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string className(uint8_t attr) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "a%02x", attr);
  return buf;
}

void appendEscaped(std::string& out, char32_t u) {
  if (u == U'&') out += "&amp;";
  else if (u == U'<') out += "&lt;";
  else if (u == U'>') out += "&gt;";
  else pc::appendUtf8(out, u);
}

// The page's head up to its style sheet's colour rules: the title and the
// screen's box.
void appendHead(std::string& out, const std::string& title) {
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  for (char c : title) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  // The font is a little taller than the 16-pixel line (its box drawings
  // span 1.164 em), so frame lines and blocks meet from row to row; the
  // letter spacing takes its advance (0.602 em) back to 8 pixels a cell.
  out +=
      "</title>\n<style>\n"
      "body { margin: 0; background: #000000; }\n"
      "pre.screen { margin: 0; width: 640px; height: 400px; overflow: hidden;\n"
      "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", monospace; font-size: 13.9px;\n"
      "  letter-spacing: -0.369px; line-height: 16px; }\n"
      "pre.screen span { display: inline-block; height: 16px; vertical-align: top; overflow: hidden; white-space: pre; }\n"
      // The font's underscore lies below the 16-pixel cell, where the cell
      // cuts it off: a shorter line raises it 2 pixels, to the PC's place.
      "pre.screen span.u { line-height: 12px; }\n";
}

// A colour rule for each attribute the image uses, the blink rule when
// blinking is shown, and the end of the head.
void appendColours(std::string& out, const Image& im, const HtmlOptions& options) {
  std::set<uint8_t> used;
  for (size_t i = 1; i < im.size(); i += 2) used.insert(im[i]);
  for (uint8_t a : used) {
    out += "." + className(a) + " { color: " + hex(vgaColour(foregroundOf(a))) +
           "; background: " + hex(vgaColour(backgroundOf(a, options.ice))) + "; }\n";
  }
  if (options.blink && !options.ice) {
    out +=
        "@keyframes blink { 50% { color: transparent; } }\n"
        ".blink { animation: blink 0.9s step-end infinite; }\n";
  }
  out += "</style>\n</head>\n<body>\n";
}

// One screen row as spans. An underscore is a cell of its own (see
// span.u); other cells of one attribute share a span.
void appendRow(std::string& out, const Image& im, int row, const HtmlOptions& options) {
  int col = 1;
  while (col <= kCols) {
    const uint8_t a = attrAt(im, row, col);
    const bool underscore = charAt(im, row, col) == '_';
    int end = col + 1;
    if (!underscore)
      while (end <= kCols && attrAt(im, row, end) == a && charAt(im, row, end) != '_') ++end;
    out += "<span class=\"" + className(a);
    if (underscore) out += " u";
    if (options.blink && blinksOf(a, options.ice)) out += " blink";
    out += "\" style=\"width:" + std::to_string(8 * (end - col)) + "px\">";
    for (int c = col; c < end; ++c) appendEscaped(out, pc::cp437Glyph(charAt(im, row, c)));
    out += "</span>";
    col = end;
  }
}

}  // namespace

std::string htmlPage(const Image& im, const HtmlOptions& options) {
  std::string out;
  appendHead(out, options.title);
  appendColours(out, im, options);
  out += "<pre class=\"screen\">";
  for (int row = 1; row <= kRows; ++row) {
    appendRow(out, im, row, options);
    if (row < kRows) out += '\n';
  }
  out += "</pre>\n</body>\n</html>\n";
  return out;
}

}  // namespace mentool
