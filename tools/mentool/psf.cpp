#include "tools/mentool/psf.h"

#include "platform/result.h"
#include "platform/platform.h"

#include <zlib.h>

#include <cstring>

#include "platform/cp437.h"
#include "tools/mentool/files.h"

namespace mentool {

namespace {

uint32_t get32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// One UTF-8 character of a PSF2 table from b[i]; false on a malformed one.
bool nextUtf8(std::string_view b, size_t& i, char32_t& u) {
  const uint8_t c = static_cast<uint8_t>(b[i]);
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + extra >= b.size()) return false;
  u = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const uint8_t d = static_cast<uint8_t>(b[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    u = u << 6 | (d & 0x3F);
  }
  i += extra + 1;
  return true;
}

// Where the Unicode table starts, whether there is one, and which version
// of the format the file is.
struct Layout {
  size_t tableAt = 0;
  bool hasTable = false, psf2 = false;
};

bool isPsf1(std::string_view b) {
  return b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04;
}

bool isPsf2(std::string_view b) { return b.size() >= 32 && get32(b, 0) == 0x864ab572u; }

// A PSF1 header: 8 pixels wide, one byte a row.
Layout readPsf1Header(std::string_view b, Font& f) {
  Layout layout;
  const uint8_t mode = static_cast<uint8_t>(b[2]);
  f.width = 8;
  f.rowBytes = 1;
  f.height = f.glyphBytes = static_cast<uint8_t>(b[3]);
  f.count = (mode & 0x01) ? 512 : 256;
  layout.hasTable = (mode & 0x06) != 0;
  layout.tableAt = 4 + static_cast<size_t>(f.count) * f.glyphBytes;
  return layout;
}

// A PSF2 header and its bitmaps, or the error.
pc::Result<void> readPsf2Header(std::string_view b, Font& f, Layout& layout) {
  layout.psf2 = true;
  const uint32_t header = get32(b, 8), flags = get32(b, 12), count = get32(b, 16), bytes = get32(b, 20);
  const uint32_t height = get32(b, 24), width = get32(b, 28);
  if (width < 1 || width > 64 || height < 1 || height > 128 || count < 1 || count > 65536 ||
      bytes != height * ((width + 7) / 8) || header < 32 || header > b.size()) {
    return pc::Error{"not a usable PSF2 font (" + std::to_string(width) + " x " + std::to_string(height) + ", " +
                     std::to_string(count) + " glyphs)"};
  }
  f.width = static_cast<int>(width);
  f.height = static_cast<int>(height);
  f.rowBytes = static_cast<int>((width + 7) / 8);
  f.glyphBytes = static_cast<int>(bytes);
  f.count = static_cast<int>(count);
  layout.hasTable = (flags & 1) != 0;
  layout.tableAt = header + static_cast<size_t>(count) * bytes;
  if (layout.tableAt > b.size()) {
    return pc::Error{"the font file is cut short"};
  }
  f.bitmaps.assign(b.begin() + header, b.begin() + static_cast<long>(layout.tableAt));
  return {};
}

// The header and the bitmaps of either version, or the error.
pc::Result<void> readGlyphs(std::string_view b, Font& f, Layout& layout) {
  if (isPsf1(b)) {
    layout = readPsf1Header(b, f);
  } else if (isPsf2(b)) {
    if (pc::Result<void> header = readPsf2Header(b, f, layout); !header) return header;
  } else {
    return pc::Error{"not a PSF font"};
  }
  if (f.height < 1 || layout.tableAt > b.size()) {
    return pc::Error{"the font file is cut short"};
  }
  if (!layout.psf2) f.bitmaps.assign(b.begin() + 4, b.begin() + static_cast<long>(layout.tableAt));
  return {};
}

// What the next item of a Unicode table entry is.
enum class Item { Character, Start, End, Over, Malformed };

// The item at b[i], i moved past it: a character u, the start mark of the
// combining sequences, the entry's end mark; Over when a PSF1 table ends
// mid-item.
Item nextItem(std::string_view b, size_t& i, bool psf2, char32_t& u) {
  if (!psf2) {
    if (i + 1 >= b.size()) return Item::Over;
    u = static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8;
    i += 2;
    return u == 0xFFFF ? Item::End : u == 0xFFFE ? Item::Start : Item::Character;
  }
  const uint8_t c = static_cast<uint8_t>(b[i]);
  if (c == 0xFF || c == 0xFE) {
    ++i;
    return c == 0xFF ? Item::End : Item::Start;
  }
  return nextUtf8(b, i, u) ? Item::Character : Item::Malformed;
}

// Each glyph's entry lists the characters it shows, then sequences of
// combining characters (after a start mark), then an end mark. The table
// may end anywhere; an error on a malformed character.
pc::Result<void> readTable(std::string_view b, const Layout& layout, Font& f) {
  size_t i = layout.tableAt;
  for (int g = 0; g < f.count && i < b.size(); ++g) {
    bool sequence = false;
    for (;;) {
      char32_t u = 0;
      const Item item = nextItem(b, i, layout.psf2, u);
      if (item == Item::Over) return {};
      if (item == Item::Malformed) {
        return pc::Error{"the font's Unicode table is malformed"};
      }
      if (item == Item::End) break;
      if (item == Item::Start) sequence = true;
      else if (!sequence) f.glyphOf.emplace(u, g);
      if (i >= b.size()) return {};
    }
  }
  return {};
}

// The font in b into f, or the error: each part of the file read in
// turn, any of which may end the reading.
pc::Result<void> readFont(std::string_view b, Font& f) {
  Layout layout;
  if (pc::Result<void> glyphs = readGlyphs(b, f, layout); !glyphs) return glyphs;
  if (!layout.hasTable) return {};
  return readTable(b, layout, f);
}

}  // namespace

pc::Result<Font> parseFont(std::string_view bytes) {
  Font font;
  if (pc::Result<void> read = readFont(bytes, font); !read) return read.error();
  return font;
}

pc::Result<Font> loadFont(const std::string& path) {
  if (pc::Result<void> r = regularFileToRead(path); !r) return r.error();
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return pc::systemError(pc::lastError(), "cannot read " + path);
  std::string data;
  char buf[65536];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) {
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > (64u << 20)) break;
  }
  int zerr = Z_OK;
  const char* msg = gzerror(in, &zerr);
  const std::string reason = n < 0 ? (msg ? msg : "bad compressed data") : "";
  gzclose(in);
  if (n < 0) return pc::Error{"cannot read " + path + ": " + reason};
  // The end of the file came before the end of the compressed data.
  if (zerr == Z_BUF_ERROR) return pc::Error{"cannot read " + path + ": the compressed data is cut short"};
  pc::Result<Font> font = parseFont(data);
  if (!font) return pc::Error{path + ": " + font.error().message};
  return font;
}

int glyphForCode(const Font& f, uint8_t c) {
  if (f.glyphOf.empty()) return c < f.count ? c : -1;
  const auto it = f.glyphOf.find(pc::cp437Glyph(c));
  return it == f.glyphOf.end() ? -1 : it->second;
}

}  // namespace mentool
