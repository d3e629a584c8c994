/*
 * Holds the table of picture formats and the adapters that give their differing exporters and
 * importers one common signature. A command looks a format up with findFormat, runs its prepare
 * step if there is one, and then calls export for each record or import for the art. What prepare
 * stores in ExportContext, the converted title or the font, is read by the export adapters. The
 * lists of formats in messages come from the same table, so they follow its order.
 */
#include "tools/mentool/formats.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "platform/cp437.h"
#include "tools/mentool/ansi_export.h"
#include "tools/mentool/ansi_import.h"
#include "tools/mentool/bin.h"
#include "tools/mentool/html.h"
#include "tools/mentool/png.h"
#include "tools/mentool/sauce.h"
#include "tools/mentool/show.h"
#include "tools/mentool/xbin.h"

namespace mentool {

namespace {

void note(const std::string& message) { std::cerr << "mentool: " << message << "\n"; }

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Without --title the context's title stays empty. The length is tested after conversion, when
// each character is one byte: 35 letters é are 70 bytes of UTF-8 but 35 here, and fit.
pc::Result<void> prepareAns(ExportContext& c) {
  if (!c.args.titleGiven) return {};
  if (!pc::utf8ToCp437(c.args.title, c.titleCp437))
    return pc::Error{"export: the title has a character without a code page 437 code"};
  if (c.titleCp437.size() > 35)
    return pc::Error{"export: the title is longer than the 35 characters a SAUCE record holds"};
  return {};
}

pc::Result<std::string> exportAns(const ExportContext& c, const Image& im, const std::string& label) {
  AnsiExport e = ansiExport(im, {c.titleCp437, sauceDateToday(), c.args.ice, c.args.columns});
  // Lost control codes are worth a note but do not fail the export.
  if (e.replaced > 0)
    note(label + ": " + plural(e.replaced, "cell holds a control code", "cells hold control codes") +
         " that ANSI.SYS acts on instead of showing (0, 7, 8, 9, 10, 13, 26, 27); written as blanks in their colours");
  // The move is needed because a member of a local variable would otherwise be copied.
  return std::move(e.bytes);
}

pc::Result<std::string> exportBin(const ExportContext& c, const Image& im, const std::string&) {
  return binExport(im, c.args.sauce);
}

pc::Result<std::string> exportXb(const ExportContext& c, const Image& im, const std::string&) {
  const ExportArgs& a = c.args;
  // Compression is on unless --uncompressed is given. A spacing of 0 tells xbinExport that none
  // was asked for, which the default of 8 in columns could not show.
  return xbinExport(im, {!a.uncompressed, a.ice, a.columnsGiven ? a.columns : 0});
}

pc::Result<std::string> exportTxt(const ExportContext& c, const Image& im, const std::string&) {
  // Colour is fixed on here: the terminal and NO_COLOR tests of the show command do not apply to a
  // file.
  return sgrText(im, {true, c.args.truecolor, c.args.ice});
}

pc::Result<std::string> exportHtml(const ExportContext& c, const Image& im, const std::string& label) {
  const ExportArgs& a = c.args;
  return htmlPage(im, {a.titleGiven ? a.title : label, a.ice, a.blink});
}

// Loads the font once for all records and keeps it in the context. The 9-pixel spacing is accepted
// for 8-pixel fonts alone, and this can be tested only after loading, when the width is known.
pc::Result<void> preparePng(ExportContext& c) {
  const ExportArgs& a = c.args;
  pc::Result<Font> font = loadFont(a.font.empty() ? kDefaultFont : a.font);
  if (!font) return font.error();
  c.font = std::move(font.value());
  if (a.columns == 9 && c.font.width != 8)
    return pc::Error{"export: --columns 9 widens 8-pixel letters; the font's are " + std::to_string(c.font.width) +
                     " pixels wide"};
  return {};
}

pc::Result<std::string> exportPng(const ExportContext& c, const Image& im, const std::string& label) {
  // Counts the cells without a glyph; they are reported in a note and the picture is still made.
  int missing = 0;
  const Raster r = renderScreen(im, c.font, {c.args.scale, c.args.ice, c.args.columns}, missing);
  if (missing > 0) note(label + ": the font has no glyph for " + plural(missing, "cell", "cells") + "; drawn blank");
  return encodePng(r);
}

pc::Result<Imported> importAns(std::string_view art, Encoding encoding) { return ansiImport(art, encoding); }
// The encoding is dropped for .bin and .xb, whose cells are code page bytes already. An explicit
// --encoding is refused earlier, as their import options are empty.
pc::Result<Imported> importBin(std::string_view art, Encoding) { return binImport(art); }
pc::Result<Imported> importXb(std::string_view art, Encoding) { return xbinImport(art); }

}  // namespace

// clang-format off
const std::vector<Format>& formats() {
  // A null prepare means no preparation, a null importer export only, and a null description no
  // text in brackets. An option missing from a format's list is refused by the commands, so an
  // adapter that starts to read another option needs it listed here too. The table is static, so
  // pointers into it stay valid.
  static const std::vector<Format> table = {
      // extension, aliases, description, export options, prepare, export, import, import options
      {"ans", {}, "ANSI art with SAUCE", {"--title", "--ice", "--columns"}, prepareAns, exportAns, importAns, {"--encoding"}},
      {"bin", {}, nullptr, {"--sauce"}, nullptr, exportBin, importBin, {}},
      {"xb", {}, "XBin", {"--ice", "--uncompressed", "--columns"}, nullptr, exportXb, importXb, {}},
      {"txt", {}, "UTF-8 with SGR", {"--truecolor", "--ice"}, nullptr, exportTxt, nullptr, {}},
      {"html", {"htm"}, nullptr, {"--title", "--ice", "--blink"}, nullptr, exportHtml, nullptr, {}},
      {"png", {}, nullptr, {"--ice", "--font", "--scale", "--columns"}, preparePng, exportPng, nullptr, {}},
  };
  return table;
}
// clang-format on

const Format* findFormat(const std::string& extOrName, bool isName) {
  std::string ext = extOrName;
  if (isName) {
    const size_t slash = ext.find_last_of('/');
    const size_t dot = ext.find_last_of('.');
    // A dot before the last slash belongs to a folder: "art.v2/logo" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    ext = ext.substr(dot + 1);
  } else if (!ext.empty() && ext[0] == '.') {
    // Takes off one leading dot, so --format accepts both "png" and ".png".
    ext = ext.substr(1);
  }
  // Table names are in lower case, so "LOGO.ANS" is found as ans. The unsigned char parameter
  // keeps bytes of 128 and up within what tolower accepts.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Format& f : formats()) {
    if (ext == f.extension) return &f;
    for (const char* alias : f.aliases)
      if (ext == alias) return &f;
  }
  return nullptr;
}

// The names are collected before joining because the filter decides which one is last. For
// importable formats, with last " or " and dot ".", the result is ".ans, .bin or .xb".
std::string formatList(bool importable, const char* last, const char* dot) {
  std::vector<std::string> names;
  for (const Format& f : formats())
    if (!importable || f.importer) names.push_back(std::string(dot) + f.extension);
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? last : ", ";
    out += names[i];
  }
  return out;
}

// Gives ".ans (ANSI art with SAUCE), .bin, .xb (XBin), .txt (UTF-8 with SGR), .html or .png" for
// the present table; aliases are left out.
std::string describedFormats() {
  std::string out;
  const std::vector<Format>& table = formats();
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) out += i + 1 == table.size() ? " or " : ", ";
    out += std::string(".") + table[i].extension;
    if (table[i].description) out += std::string(" (") + table[i].description + ")";
  }
  return out;
}

}  // namespace mentool
