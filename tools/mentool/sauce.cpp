/*
 * Writes, finds and strips the record that may end an art file, and reads the width and letter
 * spacing out of it. sauceBytes and findSauce mirror each other: the order and widths of the
 * fields written must match the fixed offsets read. splitSauce and unmistakable both rest on
 * findSauce but take a broken record differently: the first passes the error on, the second
 * appends a proper record.
 */
#include "tools/mentool/sauce.h"

#include <cstdlib>
#include <ctime>

namespace mentool {

namespace {

// Cuts by substr and pads by resize, so exactly width bytes are added; the offsets of all later
// fields depend on that.
void putField(std::string& out, std::string_view text, size_t width, char pad) {
  std::string f(text.substr(0, width));
  f.resize(width, pad);
  out += f;
}

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// Low byte first. The casts to uint8_t keep bytes from 0x80 up from being sign-extended into the
// result.
uint16_t get16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A padded text field without its trailing blanks and NULs.
std::string field(std::string_view b, size_t at, size_t width) {
  std::string f(b.substr(at, width));
  while (!f.empty() && (f.back() == ' ' || f.back() == '\0')) f.pop_back();
  return f;
}

}  // namespace

std::string sauceBytes(const Sauce& s) {
  std::string out = "SAUCE00";
  putField(out, s.title, 35, ' ');
  putField(out, s.author, 20, ' ');
  putField(out, s.group, 20, ' ');
  putField(out, s.date, 8, ' ');
  for (int i = 0; i < 4; ++i) out += static_cast<char>((s.fileSize >> (8 * i)) & 0xFF);
  out += static_cast<char>(s.dataType);
  out += static_cast<char>(s.fileType);
  put16(out, s.tinfo1);
  put16(out, s.tinfo2);
  put16(out, s.tinfo3);
  put16(out, s.tinfo4);
  out += static_cast<char>(s.comments);
  out += static_cast<char>(s.flags);
  putField(out, s.font, 22, '\0');
  return out;
}

pc::Result<bool> findSauce(std::string_view file, Sauce& s, size_t& dataEnd) {
  dataEnd = file.size();
  s = Sauce{};
  const size_t size = file.size();
  const bool whole = size >= kSauceSize && file.substr(size - kSauceSize, 7) == "SAUCE00";
  if (!whole) {
    // The signature within the last 128 bytes but not 128 bytes from the
    // end: a record that was cut short.
    const size_t from = size > kSauceSize ? size - kSauceSize : 0;
    // In a 200-byte file the search starts at byte 72; a signature at byte 100 is reported as 100
    // of 128 bytes.
    const size_t at = file.find("SAUCE00", from);
    if (at != std::string_view::npos)
      return pc::Error{"the SAUCE record at byte " + std::to_string(at) + " is cut short (" +
                       std::to_string(size - at) + " of 128 bytes)"};
    return false;
  }
  const std::string_view b = file.substr(size - kSauceSize);
  s.title = field(b, 7, 35);
  s.author = field(b, 42, 20);
  s.group = field(b, 62, 20);
  s.date = field(b, 82, 8);
  // The top byte is widened before its shift, as a shift by 24 in int could reach the sign bit.
  s.fileSize = static_cast<uint32_t>(static_cast<uint8_t>(b[90]) | static_cast<uint8_t>(b[91]) << 8 |
                                     static_cast<uint8_t>(b[92]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(b[93])) << 24);
  s.dataType = static_cast<uint8_t>(b[94]);
  s.fileType = static_cast<uint8_t>(b[95]);
  s.tinfo1 = get16(b, 96);
  s.tinfo2 = get16(b, 98);
  s.tinfo3 = get16(b, 100);
  s.tinfo4 = get16(b, 102);
  s.comments = static_cast<uint8_t>(b[104]);
  s.flags = static_cast<uint8_t>(b[105]);
  s.font = field(b, 106, 22);
  size_t end = size - kSauceSize;
  if (s.comments > 0) {
    // Two comment lines make a block of 5 + 128 = 133 bytes right before the record. Testing block
    // > end first keeps end - block from wrapping around.
    const size_t block = 5 + 64 * static_cast<size_t>(s.comments);
    if (block > end || file.substr(end - block, 5) != "COMNT")
      return pc::Error{"the SAUCE record announces " + std::to_string(s.comments) +
                       " comment lines but the comment block is not there"};
    end -= block;
  }
  // Only one Ctrl-Z is taken off; an earlier one belongs to the art.
  if (end > 0 && file[end - 1] == '\x1a') --end;
  dataEnd = end;
  return true;
}

pc::Result<SauceSplit> splitSauce(std::string_view file) {
  Sauce sauce;
  size_t end = 0;
  const pc::Result<bool> found = findSauce(file, sauce, end);
  if (!found) return found.error();
  SauceSplit split;
  if (found.value()) split.sauce = sauce;
  // A view into file, not a copy: the caller's bytes must outlive the split.
  split.data = file.substr(0, end);
  return split;
}

std::string unmistakable(std::string art, Sauce s) {
  Sauce found;
  size_t end = 0;
  const pc::Result<bool> has = findSauce(art, found, end);
  // A whole record and a broken one both go on from here. s must announce no comment lines, since
  // no comment block is written.
  if (has && !has.value()) return art;
  s.fileSize = static_cast<uint32_t>(art.size());
  art += '\x1a';
  return art + sauceBytes(s);
}

int sauceWidth(const Sauce& s) {
  // Binary text holds half its width in the file type byte: 80 stands for 160 columns.
  if (s.dataType == kSauceBinaryText) return 2 * s.fileType;
  if (s.dataType == kSauceCharacter || s.dataType == kSauceXBin) return s.tinfo1;
  return 0;
}

int sauceLetterSpacing(const Sauce& s) {
  const int bits = s.flags & kSauceSpacing;
  return bits == kSauce8Pixel ? 8 : bits == kSauce9Pixel ? 9 : 0;
}

uint8_t sauceSpacingFlags(int columns) { return columns == 9 ? kSauce9Pixel : kSauce8Pixel; }

std::string sauceDateToday() {
  std::time_t t = std::time(nullptr);
  if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e) t = static_cast<std::time_t>(std::atoll(e));
  std::tm tm{};
  // UTC, so the date does not depend on the local time zone.
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

}  // namespace mentool
