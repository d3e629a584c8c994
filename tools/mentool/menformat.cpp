// Screen-file sources: parser (source to records) and writer (records to source).
#include "tools/mentool/menformat.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/cp437.h"
#include "screenfile/screenfile.h"

namespace mentool {

namespace {

// These give 2000 cells. Cell i, counted row by row, has its character at byte 2 * i of the image
// and its attribute at 2 * i + 1; the parser and the writer both rely on this layout.
constexpr int kRows = 25;
constexpr int kCols = 80;

// ------------------------------------------------------------------ UTF-8
// Decodes UTF-8 strictly (no overlong forms, no surrogates).
bool decodeUtf8(std::string_view s, std::vector<char32_t>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int len;
    char32_t u;
    if (b < 0x80) { len = 1; u = b; }
    else if ((b & 0xE0) == 0xC0) { len = 2; u = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { len = 3; u = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { len = 4; u = b & 0x07; }
    else return false;
    // A sequence cut short by the end of the text is refused here, before the loop below would
    // read past it.
    if (i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      u = (u << 6) | (c & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. The bytes C0 80 decode to
    // 0 with length 2, which is below 0x80, so this overlong form is refused.
    static const char32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < minOf[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    out.push_back(u);
    i += len;
  }
  return true;
}

std::string utf8(char32_t u) {
  std::string s;
  pc::appendUtf8(s, u);
  return s;
}

std::string codePoint(char32_t u) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(u));
  return buf;
}

// ---------------------------------------------------------------- lines
std::string_view trim(std::string_view s) {
  // Strips blanks only outside a row's bars: the blanks between them belong to the picture and
  // stay, because the bars stop both loops.
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Splits at runs of blanks and tabs. A line that is not blank gives at least one word, which lets
// recordLine and bodyLine read w[0] unchecked.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) w.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

// A number: decimal, or 0x followed by hexadecimal digits; a sign only where
// allowed. negative is set for a leading minus (also for -0).
bool parseNumber(const std::string& t, bool allowSign, long& v, bool& negative) {
  size_t i = 0;
  negative = false;
  if (allowSign && i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int base = 10;
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // One to eight digits must remain after the sign and the prefix, so an empty word and a bare
  // "0x" are refused. Leading zeros count towards the eight.
  if (i >= t.size() || t.size() - i > 8) return false;
  long n = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    n = n * base + d;
  }
  v = negative ? -n : n;
  return true;
}

// ---------------------------------------------------------------- parser
enum class Mode { Outside, Record, Text, Attr, Legend, Trailer };

// A picture row is kept as undecoded keys, since its legend may come later in the record. The line
// number lets finish report an unknown key at the row itself and not at the record's end.
struct AttrRow {
  int line;
  std::vector<char32_t> keys;
};

// One record being assembled. recordLine replaces it with a fresh one, so no legend or flag
// carries over to the next record, and trailer bytes that the source leaves out stay zero.
struct Build {
  int number = 0;
  int startLine = 0;
  bool haveText = false, haveAttr = false, haveTrailer = false;
  bool attrFill = false;
  uint8_t fillValue = 0;
  // Shared by the text and attr blocks: each sets it back to 0 when it opens, and run raises it
  // after a row is accepted.
  int rowsRead = 0;
  int blockLine = 0;
  uint8_t chars[kRows * kCols] = {};
  std::vector<AttrRow> attrRows;
  std::map<char32_t, uint8_t> legend;
  uint8_t trailer[sf::kTrailerSize] = {};
  std::map<std::string, int> fieldsSeen;  // field name -> line
  bool entrySeen[sf::kEntries] = {};
  // The sign mask has two sources: negSigns gathers the minus signs of the entry codes, while
  // negRaw holds an explicit NegativeCodes value, which finish prefers when haveNegRaw is set.
  bool haveNegRaw = false;
  uint16_t negRaw = 0, negSigns = 0;
};

// A line-driven state machine: run feeds lines to the handler for the current mode, and the first
// failure stops it. Every fail stores the message and returns false, so a handler can return its
// result directly. line counts from 1 and is raised before a line is handled.
struct Parser {
  std::string name;
  int line = 0;
  std::string error;

  bool fail(int atLine, const std::string& what) {
    error = name + ":" + std::to_string(atLine) + ": " + what;
    return false;
  }
  bool fail(const std::string& what) { return fail(line, what); }

  // Both bounds are inclusive. neg is passed out apart from v because a minus before zero cannot
  // be seen in the value.
  bool value(const std::string& t, const char* what, long lo, long hi, long& v, bool& neg,
             bool allowSign = false) {
    if (!parseNumber(t, allowSign, v, neg))
      return fail(std::string("bad number '") + t + "' for " + what +
                  " (write it in decimal or as 0xHH)");
    if (v < lo || v > hi)
      return fail(std::string(what) + " " + t + " is out of range " + std::to_string(lo) + ".." +
                  std::to_string(hi));
    return true;
  }
  bool byteValue(const std::string& t, const char* what, uint8_t& out) {
    long v;
    bool neg;
    if (!value(t, what, 0, 255, v, neg)) return false;
    out = static_cast<uint8_t>(v);
    return true;
  }

  // One row of a text or attr block: | + 80 characters + |.
  bool row(std::string_view raw, const char* block, int k, std::vector<char32_t>& cells) {
    std::string_view t = trim(raw);
    std::vector<char32_t> u;
    if (!decodeUtf8(t, u)) return fail(std::string(block) + " row " + std::to_string(k) + " is not valid UTF-8");
    // The length test comes first: it stops a lone bar from counting as both the opening and the
    // closing one, and keeps front and back off an empty vector.
    if (u.size() < 2 || u.front() != U'|' || u.back() != U'|')
      return fail(std::string(block) + " row " + std::to_string(k) + " of " + std::to_string(kRows) +
                  ": expected | followed by 80 characters and |");
    // The count is of code points, not bytes, so a box-drawing character of three UTF-8 bytes is
    // one cell. Only the outer bars are delimiters; a | among the 80 cells is an ordinary
    // character.
    if (u.size() - 2 != kCols)
      return fail(std::string(block) + " row " + std::to_string(k) + " has " +
                  std::to_string(u.size() - 2) + " characters between the bars, expected 80");
    cells.assign(u.begin() + 1, u.end() - 1);
    return true;
  }

  bool textRow(std::string_view raw, Build& b) {
    std::vector<char32_t> cells;
    // Rows are numbered from 1 here, while the chars index is from 0: the first cell of row 2 goes
    // to (2 - 1) * 80 + 0 = 80.
    int k = b.rowsRead + 1;
    if (!row(raw, "text", k, cells)) return false;
    for (int c = 0; c < kCols; ++c) {
      int code = pc::cp437FromUnicode(cells[c]);
      if (code < 0)
        return fail("text row " + std::to_string(k) + ", column " + std::to_string(c + 1) + ": " +
                    codePoint(cells[c]) + " '" + utf8(cells[c]) + "' has no code page 437 code");
      b.chars[(k - 1) * kCols + c] = static_cast<uint8_t>(code);
    }
    return true;
  }

  bool attrRow(std::string_view raw, Build& b) {
    // Only the row's shape is checked now; whether its keys are defined is settled in finish.
    AttrRow r{line, {}};
    if (!row(raw, "attr", b.rowsRead + 1, r.keys)) return false;
    b.attrRows.push_back(std::move(r));
    return true;
  }

  // The key is measured after decoding, so a letter of several bytes is still one character. A #
  // cannot become a key either: run skips a line that starts with it as a comment.
  bool legendLine(const std::vector<std::string>& w, Build& b) {
    std::vector<char32_t> key;
    if (w.size() != 2 || !decodeUtf8(w[0], key) || key.size() != 1)
      return fail("legend line: expected a one-character key and a value, as 'A 0x1E'");
    if (key[0] == U'|') return fail("'|' cannot be a legend key");
    uint8_t v;
    if (!byteValue(w[1], "attribute", v)) return false;
    // A repeated key is an error even when both values agree.
    if (b.legend.count(key[0])) return fail("legend key '" + w[0] + "' is defined twice");
    b.legend[key[0]] = v;
    return true;
  }

  // Records the line of a field's first use, so that the message for a second one can point back
  // to it.
  bool noRepeat(Build& b, const std::string& field) {
    auto it = b.fieldsSeen.find(field);
    if (it != b.fieldsSeen.end())
      return fail(field + " is given twice (first on line " + std::to_string(it->second) + ")");
    b.fieldsSeen[field] = line;
    return true;
  }

  bool trailerLine(const std::vector<std::string>& w, Build& b) {
    // The order matters: a name's index is also its byte offset in the trailer, so HighlightAttr
    // lands in byte 3.
    static const char* header[4] = {"EntryCount", "ItemsPerRow", "MoveCount", "HighlightAttr"};
    for (int i = 0; i < 4; ++i)
      if (w[0] == header[i]) {
        if (w.size() != 2) return fail(std::string(header[i]) + ": expected one value");
        return noRepeat(b, w[0]) && byteValue(w[1], header[i], b.trailer[i]);
      }
    if (w[0] == "NegativeCodes") {
      if (w.size() != 2) return fail("NegativeCodes: expected one value");
      long v;
      bool neg;
      if (!noRepeat(b, w[0]) || !value(w[1], "NegativeCodes", 0, 0xFFFF, v, neg)) return false;
      b.haveNegRaw = true;
      b.negRaw = static_cast<uint16_t>(v);
      return true;
    }
    if (w[0] == "entry") {
      // The words "entry K" and any pairs always make an even count. "entry 3" alone is accepted
      // and leaves that entry's bytes zero.
      if (w.size() < 2 || w.size() % 2 != 0)
        return fail("entry: expected 'entry K' followed by pairs such as 'code 49 row 9 col 22 length 40'");
      long k;
      bool neg;
      if (!value(w[1], "entry number", 1, sf::kEntries, k, neg)) return false;
      if (!noRepeat(b, "entry " + w[1])) return false;
      // The four header bytes take the place of an entry 0, so entry 1 starts at byte 4 and entry
      // 3 at byte 12. The range check on k above keeps this inside the trailer.
      uint8_t* e = &b.trailer[4 * k];
      bool given[4] = {};
      static const char* names[4] = {"code", "row", "col", "length"};
      for (size_t i = 2; i < w.size(); i += 2) {
        // f is both the index into names and the byte offset within the entry; 4 means that no
        // name matched.
        int f = 0;
        while (f < 4 && w[i] != names[f]) ++f;
        if (f == 4) return fail("entry " + w[1] + ": unknown field '" + w[i] + "' (code, row, col, length)");
        if (given[f]) return fail("entry " + w[1] + ": " + names[f] + " is given twice");
        given[f] = true;
        long v;
        // A code is stored as its magnitude, with its sign in the mask: "entry 3 code -49" stores
        // 49 in the entry's first byte and sets bit 2, 0x0004, in negSigns. Testing neg rather
        // than v makes "-0" set the bit too.
        if (f == 0) {
          if (!value(w[i + 1], "code", -255, 255, v, neg, true)) return false;
          e[0] = static_cast<uint8_t>(v < 0 ? -v : v);
          if (neg) b.negSigns = static_cast<uint16_t>(b.negSigns | (1u << (k - 1)));
        } else if (!byteValue(w[i + 1], names[f], e[f])) {
          return false;
        }
      }
      return true;
    }
    return fail("unknown trailer field '" + w[0] +
                "' (EntryCount, ItemsPerRow, MoveCount, HighlightAttr, entry, NegativeCodes)");
  }

  // Turns the collected parts into one record, appended to out only when all checks have passed.
  // Text and attributes are required; without a trailer block the trailer is all zero.
  bool finish(Build& b, std::vector<uint8_t>& out) {
    std::string rec = "record " + std::to_string(b.number);
    if (!b.haveText) return fail(rec + " has no text block");
    if (!b.haveAttr) return fail(rec + " has no attr block (25 rows, or 'attr fill <value>')");
    sf::ScreenRecord r;
    for (int i = 0; i < kRows * kCols; ++i) {
      r.Image[2 * i] = b.chars[i];
      // Every cell first gets the fill value; when the attributes came as a picture, the loop
      // below overwrites them all.
      r.Image[2 * i + 1] = b.fillValue;
    }
    if (!b.attrFill) {
      for (int k = 0; k < kRows; ++k) {
        // All 25 rows are there: run leaves Attr mode only after the last, so an "end" cannot be
        // recognised inside an unfinished picture.
        const AttrRow& ar = b.attrRows[k];
        for (int c = 0; c < kCols; ++c) {
          auto it = b.legend.find(ar.keys[c]);
          if (it == b.legend.end())
            return fail(ar.line, "attr row " + std::to_string(k + 1) + ", column " + std::to_string(c + 1) +
                                     ": key '" + utf8(ar.keys[c]) + "' is not in the legend of " + rec);
          r.Image[2 * (k * kCols + c) + 1] = it->second;
        }
      }
    }
    std::memcpy(sf::bytes(r.Trailer), b.trailer, sf::kTrailerSize);
    // Must follow the copy, which covers the whole trailer and would otherwise put zeros over the
    // mask. An explicit NegativeCodes replaces the signs of the codes; the two are not combined.
    sf::setNegativeCodes(r.Trailer, b.haveNegRaw ? b.negRaw : b.negSigns);
    out.insert(out.end(), sf::bytes(r), sf::bytes(r) + sf::kRecordSize);
    return true;
  }

  // "record N" outside a record: the next record begins.
  bool recordLine(const std::vector<std::string>& w, Build& b, int nextNumber, Mode& mode) {
    long n;
    bool neg;
    if (w[0] != "record" || w.size() != 2 || !parseNumber(w[1], false, n, neg))
      return fail("expected 'record " + std::to_string(nextNumber) + "'");
    // Records must be numbered 1, 2, 3 and so on without gaps, which catches a record lost or
    // moved while editing.
    if (n != nextNumber)
      return fail("record " + w[1] + " out of order: expected record " + std::to_string(nextNumber));
    b = Build{};
    b.number = nextNumber;
    b.startLine = line;
    mode = Mode::Record;
    return true;
  }

  // A line inside a record: a block's keyword, or a line of the legend or
  // the trailer.
  bool bodyLine(const std::vector<std::string>& w, Build& b, std::vector<uint8_t>& out, int& nextNumber, Mode& mode) {
    // Keywords are tested before the mode, because legend and trailer blocks have no closing line:
    // the next keyword ends them. Keywords are longer than one character, so they cannot be
    // mistaken for a legend key.
    const std::string& k = w[0];
    if (k == "record")
      return fail("record " + std::to_string(b.number) + " (line " + std::to_string(b.startLine) +
                  ") has no 'end' before the next record");
    if (k == "text" && w.size() == 1) {
      if (b.haveText) return fail("record " + std::to_string(b.number) + " has a second text block");
      b.haveText = true;
      b.rowsRead = 0;
      b.blockLine = line;
      mode = Mode::Text;
    } else if (k == "attr" && (w.size() == 1 || (w.size() == 3 && w[1] == "fill"))) {
      if (b.haveAttr) return fail("record " + std::to_string(b.number) + " has a second attr block");
      b.haveAttr = true;
      if (w.size() == 3) {
        if (!byteValue(w[2], "attribute", b.fillValue)) return false;
        b.attrFill = true;
        // A fill is complete on its own line, so no rows follow. Setting the mode also closes a
        // legend or trailer block that was open.
        mode = Mode::Record;
      } else {
        b.rowsRead = 0;
        b.blockLine = line;
        mode = Mode::Attr;
      }
    } else if (k == "attr") {
      return fail("expected 'attr' alone or 'attr fill <value>'");
    } else if (k == "legend" && w.size() == 1) {
      // Unlike the other blocks, a legend may be opened again; its lines add to the same map,
      // where a key still has to be new.
      mode = Mode::Legend;
    } else if (k == "trailer" && w.size() == 1) {
      if (b.haveTrailer) return fail("record " + std::to_string(b.number) + " has a second trailer block");
      b.haveTrailer = true;
      mode = Mode::Trailer;
    } else if (k == "end" && w.size() == 1) {
      // Most failures in finish are reported at this "end" line, since line still points to it.
      if (!finish(b, out)) return false;
      ++nextNumber;
      mode = Mode::Outside;
    } else if (mode == Mode::Legend) {
      if (!legendLine(w, b)) return false;
    } else if (mode == Mode::Trailer) {
      if (!trailerLine(w, b)) return false;
    } else {
      return fail("expected text, attr, legend, trailer or end, not '" + k + "'");
    }
    return true;
  }

  // Reads the source in one pass. Only a source that ends outside a record succeeds, so one with
  // nothing but comments and blank lines gives an empty result.
  bool run(std::string_view src, std::vector<uint8_t>& out) {
    out.clear();
    Mode mode = Mode::Outside;
    Build b;
    int nextNumber = 1;
    size_t pos = 0;
    while (pos < src.size()) {
      size_t nl = src.find('\n', pos);
      // The last line may lack its newline, and a newline at the very end does not produce an
      // extra empty line.
      std::string_view raw = src.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? src.size() : nl + 1;
      // Removes the carriage return of a CR LF line end; trim would leave it, and it would then
      // stand after a row's closing bar.
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      ++line;

      // Picture rows are taken before blank lines and comments are skipped, so inside a text or
      // attr block either of those is an error, not ignored.
      if (mode == Mode::Text || mode == Mode::Attr) {
        if (!(mode == Mode::Text ? textRow(raw, b) : attrRow(raw, b))) return false;
        // The 25th row closes the block, so it needs no end marker.
        if (++b.rowsRead == kRows) mode = Mode::Record;
        continue;
      }
      std::string_view t = trim(raw);
      if (t.empty() || t[0] == '#') continue;
      std::vector<std::string> w = words(t);

      if (!(mode == Mode::Outside ? recordLine(w, b, nextNumber, mode) : bodyLine(w, b, out, nextNumber, mode)))
        return false;
    }
    // The source ended inside a picture. This is tested before the general case below to give the
    // more precise message.
    if (mode == Mode::Text || mode == Mode::Attr)
      return fail(std::string(mode == Mode::Text ? "text" : "attr") + " block (line " +
                  std::to_string(b.blockLine) + ") ends after " + std::to_string(b.rowsRead) +
                  " of 25 rows");
    if (mode != Mode::Outside)
      return fail("record " + std::to_string(b.number) + " (line " + std::to_string(b.startLine) +
                  ") has no 'end'");
    return true;
  }
};

// ---------------------------------------------------------------- writer
std::string hex(unsigned v, int digits) {
  // Pads with zeros to at least the given digits: 7 with two digits becomes 0x07.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// The record's characters, one row between bars a line.
void writeText(const uint8_t* rec, std::string& s) {
  s += "text\n";
  for (int r = 0; r < kRows; ++r) {
    std::string chars;
    for (int c = 0; c < kCols; ++c) chars += static_cast<char>(rec[2 * (r * kCols + c)]);
    s += "|" + pc::cp437ToUtf8(chars, true) + "|\n";
  }
}

// The attributes: one fill when every cell has the same, else a picture of
// legend keys and the legend.
void writeAttributes(const uint8_t* rec, std::string& s) {
  // Compares each attribute with that of the first cell and stops at the first difference.
  bool uniform = true;
  for (int i = 1; i < kRows * kCols && uniform; ++i) uniform = rec[2 * i + 1] == rec[1];
  if (uniform) {
    s += "attr fill " + hex(rec[1], 2) + "\n";
  } else {
    // Keys in the order in which the attributes first appear.
    const std::vector<char32_t>& keys = legendKeys();
    // Maps an attribute to its place in order, which is also its index into keys; -1 means not met
    // yet. Cells with 0x07, 0x1E, 0x07 give the places 0, 1, 0 and are drawn as !"! in the
    // picture.
    int keyOf[256];
    std::fill(std::begin(keyOf), std::end(keyOf), -1);
    std::vector<uint8_t> order;
    for (int i = 0; i < kRows * kCols; ++i) {
      uint8_t a = rec[2 * i + 1];
      if (keyOf[a] < 0) {
        keyOf[a] = static_cast<int>(order.size());
        order.push_back(a);
      }
    }
    s += "attr\n";
    for (int r = 0; r < kRows; ++r) {
      s += "|";
      // A byte has 256 values, so the index is at most 255; legendKeys must keep at least that
      // many keys for this to stay in bounds.
      for (int c = 0; c < kCols; ++c) pc::appendUtf8(s, keys[keyOf[rec[2 * (r * kCols + c) + 1]]]);
      s += "|\n";
    }
    s += "legend\n";
    for (size_t i = 0; i < order.size(); ++i) s += utf8(keys[i]) + " " + hex(order[i], 2) + "\n";
  }
}

// The trailer: its counts and the entries in use.
void writeTrailer(const uint8_t* rec, std::string& s) {
  const uint8_t* t = rec + sf::kImageSize;
  s += "trailer\n";
  s += "EntryCount " + std::to_string(t[0]) + "\n";
  s += "ItemsPerRow " + std::to_string(t[1]) + "\n";
  s += "MoveCount " + std::to_string(t[2]) + "\n";
  s += "HighlightAttr " + std::to_string(t[3]) + "\n";
  // The mask is stored low byte first: 0x04 then 0x80 reads as 0x8004, which marks entries 3 and
  // 16.
  uint16_t neg = static_cast<uint16_t>(t[68] | (t[69] << 8));
  // The mask that the parser would rebuild from the minus signs written below, kept to find out
  // whether they carry the whole of the stored one.
  uint16_t implied = 0;
  for (int k = 1; k <= sf::kEntries; ++k) {
    const uint8_t* e = t + 4 * k;
    // An entry beyond EntryCount is still written when one of its bytes is not zero; left out, it
    // would compile back as zeros.
    bool used = k <= t[0] || e[0] || e[1] || e[2] || e[3];
    if (!used) continue;
    bool negative = ((neg >> (k - 1)) & 1) && e[0] != 0;
    if (negative) implied = static_cast<uint16_t>(implied | (1u << (k - 1)));
    s += "entry " + std::to_string(k) + " code " + (negative ? "-" : "") + std::to_string(e[0]) +
         " row " + std::to_string(e[1]) + " col " + std::to_string(e[2]) + " length " +
         std::to_string(e[3]) + "\n";
  }
  // Some mask bits cannot be shown as a sign, such as one for a code of 0. With mask 0x0005, code
  // 49 in entry 1 and code 0 in entry 3, implied is 0x0001, so the full mask is written out and
  // wins when compiled.
  if (implied != neg) s += "NegativeCodes " + hex(neg, 4) + "\n";
}

void writeRecord(const uint8_t* rec, int number, std::string& s) {
  s += "record " + std::to_string(number) + "\n";
  writeText(rec, s);
  writeAttributes(rec, s);
  writeTrailer(rec, s);
  s += "end\n";
}

}  // namespace

// Built once, on the first call. The ranges give 92 + 62 + 24 + 25 + 64 = 267 keys, enough for one
// per attribute value. Changing their order changes the sources that are written, though not what
// existing sources mean, as each carries its own legend.
const std::vector<char32_t>& legendKeys() {
  static const std::vector<char32_t> keys = [] {
    std::vector<char32_t> k;
    // Starts after the space, which words would swallow as a separator. | is refused by
    // legendLine, and a legend line starting with # would be skipped as a comment.
    for (char32_t c = 33; c <= 126; ++c)
      if (c != U'|' && c != U'#') k.push_back(c);
    // The two code points left out are the multiplication and division signs, which sit among the
    // letters.
    for (char32_t c = 0xC0; c <= 0xFF; ++c)
      if (c != 0xD7 && c != 0xF7) k.push_back(c);
    // 0x3A2 is an unassigned code point within the Greek capitals.
    for (char32_t c = 0x391; c <= 0x3A9; ++c)
      if (c != 0x3A2) k.push_back(c);
    for (char32_t c = 0x3B1; c <= 0x3C9; ++c) k.push_back(c);
    for (char32_t c = 0x410; c <= 0x44F; ++c) k.push_back(c);
    return k;
  }();
  return keys;
}

// Each call uses a new parser, so line numbers start afresh. On an error the records already
// finished are discarded with out.
pc::Result<std::vector<uint8_t>> compileSource(std::string_view source, const std::string& sourceName) {
  Parser p;
  p.name = sourceName;
  std::vector<uint8_t> out;
  if (p.run(source, out)) return out;
  return pc::Error{p.error};
}

pc::Result<std::string> decompileFile(const std::vector<uint8_t>& file, const std::string& fileName) {
  // This check makes the division below exact, so no trailing bytes are dropped silently.
  if (!sf::isScreenFileSize(static_cast<int64_t>(file.size())))
    return pc::Error{fileName + ": " + std::to_string(file.size()) +
                     " bytes is not a whole number of 4070-byte records: not a screen file"};
  size_t n = file.size() / sf::kRecordSize;
  std::string source = "# Screen file " + fileName + ": " + std::to_string(n) + (n == 1 ? " record" : " records") +
           "\n# Format: screens/FORMAT.md\n\n";
  for (size_t i = 0; i < n; ++i) {
    // The blank line between records is for the reader; the parser skips it.
    if (i) source += "\n";
    writeRecord(file.data() + i * sf::kRecordSize, static_cast<int>(i + 1), source);
  }
  return source;
}

}  // namespace mentool
