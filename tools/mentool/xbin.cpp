/*
 * Converts a screen to an XBin file and back. xbinExport writes the header, then the cells either
 * as they are or row by row through compressRow, and adds a SAUCE record when a letter spacing is
 * asked for or the bytes would be mistaken for one. xbinImport goes the other way: it splits off
 * the SAUCE record, checks the header, steps over palette and font, and collects
 * character/attribute pairs for placePairs. Both directions keep the character before its
 * attribute.
 */
#include "tools/mentool/xbin.h"

#include <algorithm>
#include <utility>

#include "tools/mentool/bin.h"
#include "tools/mentool/sauce.h"

namespace mentool {

namespace {

// Run types in the top two bits of a run's first byte; the low six are the
// run's length minus one.
constexpr int kPlain = 0x00, kSameChar = 0x40, kSameAttr = 0x80, kSameBoth = 0xC0;

// Greedy: at each position it picks one run, writes it and moves past it, by at least one cell
// each time. cells holds n pairs of one row, so no run crosses into the next row.
void compressRow(const uint8_t* cells, int n, std::string& out) {
  int i = 0;
  auto ch = [&](int k) { return cells[2 * k]; };
  auto at = [&](int k) { return cells[2 * k + 1]; };
  while (i < n) {
    // The longest run of each kind that starts at i, at most 64 cells.
    int both = 1, sameCh = 1, sameAt = 1;
    while (i + both < n && both < 64 && ch(i + both) == ch(i) && at(i + both) == at(i)) ++both;
    while (i + sameCh < n && sameCh < 64 && ch(i + sameCh) == ch(i)) ++sameCh;
    while (i + sameAt < n && sameAt < 64 && at(i + sameAt) == at(i)) ++sameAt;
    // Such a run takes 3 bytes whatever its length, while two plain pairs take 4 even without
    // their head byte, so two equal cells are enough.
    if (both >= 2) {
      out += static_cast<char>(kSameBoth | (both - 1));
      out += static_cast<char>(ch(i));
      out += static_cast<char>(at(i));
      i += both;
    } else if (sameCh >= 3 || sameAt >= 3) {
      // A run of n cells takes n + 2 bytes here against 2n for the pairs alone, so 3 cells are the
      // first to gain (5 against 6). The longer run wins, and a tie goes to the character.
      if (sameCh >= sameAt) {
        out += static_cast<char>(kSameChar | (sameCh - 1));
        out += static_cast<char>(ch(i));
        for (int k = 0; k < sameCh; ++k) out += static_cast<char>(at(i + k));
        i += sameCh;
      } else {
        out += static_cast<char>(kSameAttr | (sameAt - 1));
        out += static_cast<char>(at(i));
        for (int k = 0; k < sameAt; ++k) out += static_cast<char>(ch(i + k));
        i += sameAt;
      }
    } else {
      // Plain pairs up to where a repeating run would start.
      int len = 1;
      while (i + len < n && len < 64) {
        const int k = i + len;
        // The same thresholds as above: two cells equal in both, or three in one. For the cells A1
        // B2 C3 C3 the plain run stops before the first C3, giving head 0x01 with two pairs, then
        // head 0xC1 with C3 once.
        const bool runAhead = (k + 1 < n && ch(k + 1) == ch(k) && at(k + 1) == at(k)) ||
                              (k + 2 < n && ch(k + 1) == ch(k) && ch(k + 2) == ch(k)) ||
                              (k + 2 < n && at(k + 1) == at(k) && at(k + 2) == at(k));
        if (runAhead) break;
        ++len;
      }
      out += static_cast<char>(kPlain | (len - 1));
      for (int k = 0; k < len; ++k) {
        out += static_cast<char>(ch(i + k));
        out += static_cast<char>(at(i + k));
      }
      i += len;
    }
  }
}

}  // namespace

std::string xbinExport(const Image& im, const XbinOptions& options) {
  std::string out = "XBIN\x1a";
  // Width and height are 16-bit, low byte first; 80 and 25 fit in the low byte, so the high one is
  // 0.
  out += static_cast<char>(kCols), out += '\0';
  out += static_cast<char>(kRows), out += '\0';
  // The font height is stated although no font follows; the font flag stays clear.
  out += static_cast<char>(16);
  out += static_cast<char>((options.compress ? kXbinCompress : 0) | (options.ice ? kXbinNonBlink : 0));
  if (!options.compress) {
    out.append(im.begin(), im.end());
  } else {
    for (int row = 0; row < kRows; ++row) compressRow(im.data() + row * 2 * kCols, kCols, out);
  }
  Sauce s;
  s.dataType = kSauceXBin;
  s.fileType = 0;
  s.tinfo1 = kCols;
  s.tinfo2 = kRows;
  // The letter spacing has no place in the XBin header, so asking for one forces a SAUCE record.
  if (options.columns != 0) {
    s.flags = sauceSpacingFlags(options.columns);
    // Taken before the Ctrl-Z is added, since the size counts the art alone.
    s.fileSize = static_cast<uint32_t>(out.size());
    out += '\x1a';
    return out + sauceBytes(s);
  }
  return unmistakable(std::move(out), s);
}

namespace {

struct XbinHeader {
  long width = 0, height = 0;
  int fontHeight = 0;
  int flags = 0;
};

// The 11 bytes of the header, checked.
pc::Result<void> readHeader(std::string_view data, XbinHeader& h) {
  if (data.size() < 11 || data.substr(0, 5) != std::string_view("XBIN\x1a", 5)) {
    return pc::Error{"not an XBin file: it does not start with XBIN and Ctrl-Z"};
  }
  auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  h.width = byte(5) | byte(6) << 8;
  h.height = byte(7) | byte(8) << 8;
  h.fontHeight = byte(9);
  h.flags = byte(10);
  if (h.width == 0 || h.height == 0) {
    return pc::Error{"the XBin header gives a picture of " + std::to_string(h.width) + " x " +
                     std::to_string(h.height) + " cells"};
  }
  if ((h.flags & kXbinFont) && (h.fontHeight < 1 || h.fontHeight > 32)) {
    return pc::Error{"the XBin header gives a font height of " + std::to_string(h.fontHeight) + " (1 to 32)"};
  }
  if (h.flags & 0xE0) {
    return pc::Error{"the XBin header has flags " + std::to_string(h.flags) + " that no XBin file sets"};
  }
  return {};
}

// The runs of compressed data from pos, giving cells pairs of which the
// first keep bytes are kept.
pc::Result<void> decompress(std::string_view data, size_t pos, size_t cells, size_t keep, std::string& pairs) {
  // A run gives at most 64 cells, or 128 bytes, per head byte, so the file's size also bounds the
  // output. A short file with a huge header thus does not reserve memory for cells it cannot hold.
  pairs.reserve(std::min(keep, 128 * data.size()));
  size_t done = 0;  // bytes of pairs the runs have given
  while (done < 2 * cells) {
    if (pos >= data.size()) {
      return pc::Error{"the compressed XBin data ends after " + std::to_string(done / 2) + " of " +
                       std::to_string(cells) + " cells"};
    }
    const int head = static_cast<uint8_t>(data[pos++]);
    const int type = head & 0xC0, count = (head & 0x3F) + 1;
    // The bytes that follow the head. Head 0x42 is type 0x40 with count 3 and needs 4: one
    // character and three attributes.
    const size_t need = type == kPlain ? 2 * count : type == kSameBoth ? 2 : 1 + count;
    // Checked for the whole run before any of it is read. pos is at most data.size() here, so the
    // difference cannot wrap.
    if (data.size() - pos < need) {
      return pc::Error{"the compressed XBin data ends inside a run at byte " + std::to_string(pos - 1)};
    }
    // keep is even and each step adds two bytes, so pairs stops exactly at keep. Later runs are
    // still checked and counted in done, so data cut short in the dropped rows is an error too.
    for (int k = 0; k < count && pairs.size() < keep; ++k) {
      switch (type) {
        case kPlain: pairs += data[pos + 2 * k], pairs += data[pos + 2 * k + 1]; break;
        case kSameChar: pairs += data[pos], pairs += data[pos + 1 + k]; break;
        case kSameAttr: pairs += data[pos + 1 + k], pairs += data[pos]; break;
        default: pairs += data[pos], pairs += data[pos + 1]; break;
      }
    }
    pos += need;
    done += 2 * static_cast<size_t>(count);
  }
  return {};
}

}  // namespace

pc::Result<Imported> xbinImport(std::string_view file) {
  Imported out;
  auto split = splitSauce(file);
  if (!split) return split.error();
  const std::string_view data = split.value().data;
  const Sauce sauce = split.value().sauce.value_or(Sauce{});  // none: the defaults
  XbinHeader h;
  if (pc::Result<void> header = readHeader(data, h); !header) return header.error();
  size_t pos = 11;
  if (h.flags & kXbinPalette) {
    pos += 48;
    out.notes.push_back("its own palette is not carried over: the screen uses the standard VGA colours");
  }
  if (h.flags & kXbinFont) {
    // One byte a glyph row: height 16 skips 4096 bytes for 256 glyphs, 8192 for 512.
    pos += static_cast<size_t>(h.fontHeight) * ((h.flags & kXbin512) ? 512 : 256);
    out.notes.push_back("its own font is not carried over: the screen shows the PC character set");
  }
  // Must come before the cells are read: data.size() - pos below would wrap if pos were past the
  // end.
  if (pos > data.size()) return pc::Error{"the XBin file ends inside its palette or font"};
  const size_t cells = static_cast<size_t>(h.width) * static_cast<size_t>(h.height);
  // Only the rows that reach the screen are kept; the rest is read through.
  const size_t keep = 2 * static_cast<size_t>(h.width) * static_cast<size_t>(std::min<long>(h.height, kRows));
  std::string pairs;
  if (h.flags & kXbinCompress) {
    if (pc::Result<void> runs = decompress(data, pos, cells, keep, pairs); !runs) return runs.error();
  } else if (data.size() - pos < 2 * cells) {
    return pc::Error{"the XBin data ends after " + std::to_string((data.size() - pos) / 2) + " of " +
                     std::to_string(cells) + " cells"};
  } else {
    pairs.assign(data.substr(pos, keep));
  }
  placePairs(pairs, h.width, out);
  if (h.height > kRows) out.droppedRows = static_cast<int>(h.height - kRows);
  if (h.flags & kXbinNonBlink) noteIceColour(out);
  // Without a SAUCE record the default flags are 0, which gives a spacing of 0.
  out.letterSpacing = sauceLetterSpacing(sauce);
  return out;
}

}  // namespace mentool
