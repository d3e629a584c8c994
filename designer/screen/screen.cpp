// The designer's text-screen primitives on top of the PC stand-in layer.
#include "designer/screen/screen.h"

#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "screenfile/screenfile.h"

namespace vistel2::screen {

namespace {

// Writes are kept inside text page 0: a byte that would fall outside the
// 4096-byte page is dropped instead of corrupting other memory.
bool inPage(int off) { return off >= 0 && off < pc::kPageBytes; }

// The file name in a blank-padded field: its characters up to the last
// non-blank one; empty when the field is all blanks.
std::string fieldName(const char* name, int len) {
  // Only trailing blanks go: "AB C" padded to 20 keeps its inner blank and comes back as 4
  // characters. For an all-blank field last ends at -1, which gives length 0.
  int last = len - 1;
  while (last >= 0 && name[last] == ' ') --last;
  return std::string(name, last + 1 > 0 ? last + 1 : 0);
}

// The routines' two results: the scan code of an extended key (else 0) and
// the character (0 for an extended key).
void readPair(bool breakCheck, int16_t& ext, int16_t& ch) {
  const pc::Key key = pc::getKey(breakCheck);
  ext = key.scan;
  ch = key.ch;
}

}  // namespace

// ---------------------------------------------------------------- keyboard
void readKeyPair(int16_t& ext, int16_t& ch) { readPair(true, ext, ch); }
void readKeyPairNoBreak(int16_t& ext, int16_t& ch) { readPair(false, ext, ch); }

void readLine(char* buf, const int16_t& max, const int16_t& len) {
  // The typed length is not cut to len, so buf needs room for the longer of the typed line and
  // len. No terminating zero is written.
  std::string typed = pc::lineInput(max);
  int n = static_cast<int>(typed.size());
  std::memcpy(buf, typed.data(), n);
  for (int i = n; i < len; ++i) buf[i] = ' ';
}

// ------------------------------------------------------------------ screen
void copyToVideo(const int16_t& row, const int16_t& col, const void* src, const int16_t& n,
                 const uint16_t& seg) {
  uint8_t* page = pc::pageAt(seg);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  // n counts bytes here, not cells: the source alternates character and attribute, so a full
  // 80-column row takes n = 160.
  int off = sf::cellOffset(row, col);
  for (int i = 0; i < n; ++i)
    if (inPage(off + i)) page[off + i] = s[i];
}

void fillVideoChars(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& ch,
                    const uint16_t& seg) {
  uint8_t* page = pc::pageAt(seg);
  int off = sf::cellOffset(row, col);
  for (int i = 0; i < n; ++i)
    if (inPage(off + 2 * i)) page[off + 2 * i] = static_cast<uint8_t>(ch & 0xFF);
}

void fillVideoAttrs(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& attr,
                    const uint16_t& seg) {
  uint8_t* page = pc::pageAt(seg);
  // The attribute byte follows its character, so starting one byte later and stepping by 2 leaves
  // the characters alone.
  int off = sf::cellOffset(row, col) + 1;
  for (int i = 0; i < n; ++i)
    if (inPage(off + 2 * i)) page[off + 2 * i] = static_cast<uint8_t>(attr & 0xFF);
}

// Unlike the video writers, this one has no page check: the caller must keep all n cells inside
// the image.
void putCharsInImage(const int16_t& row, const int16_t& col, const void* src, const int16_t& n,
                     uint8_t* image) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = image + sf::cellOffset(row, col);
  for (int i = 0; i < n; ++i) d[2 * i] = s[i];
}

void setCursorPos(const int16_t& row, const int16_t& col) { pc::setCursor(row, col); }
void setCursorLines(const int16_t& start, const int16_t& end) { pc::setCursorShape(start, end); }

int16_t currentVideoMode(int16_t& cols) {
  cols = 80;
  return static_cast<int16_t>(pc::videoMode());
}

void resetVideoMode() { pc::setVideoMode(pc::videoMode()); }
void ringBell() { pc::bell(); }

// ------------------------------------------------------------------ memory
void moveBytes(const void* src, void* dst, const int16_t& n) {
  // The test also keeps a negative n from turning into a huge size_t count.
  if (n > 0) std::memmove(dst, src, static_cast<size_t>(n));
}

void fillBytes(void* dst, const int16_t& val, const int16_t& n) {
  if (n > 0) std::memset(dst, val & 0xFF, static_cast<size_t>(n));
}

void fillEveryOtherByte(void* dst, const int16_t& val, const int16_t& n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  // The last byte written is dst + 2(n-1). The bytes in between stay as they are, so one call can
  // set just the characters or just the attributes of a run of cells.
  for (int i = 0; i < n; ++i) d[2 * i] = static_cast<uint8_t>(val & 0xFF);
}

int16_t lastNonBlankCol(const int16_t& row, const uint8_t* image) {
  // Only character bytes are compared, so a blank with a coloured attribute still counts as blank,
  // while a zero byte counts as non-blank.
  for (int c = 80; c >= 1; --c)
    if (image[sf::cellOffset(row, c)] != ' ') return static_cast<int16_t>(c);
  return 0;
}

int16_t firstNonBlankFromRight(const int16_t& row, const uint8_t* image) {
  // A first character in column 1 gives 80 and one in column 80 gives 1, which leaves 0 free to
  // mean a blank row.
  for (int c = 1; c <= 80; ++c)
    if (image[sf::cellOffset(row, c)] != ' ') return static_cast<int16_t>(81 - c);
  return 0;
}

// ------------------------------------------------------------------- files
bool fileNameOf(const char* name, const int16_t& len, std::string& host) {
  return pc::fileNameToUtf8(fieldName(name, len), host);
}

int16_t findFile(const char* name, const int16_t& len) {
  constexpr int16_t kFileNotFound = 2;  // the system's "file not found"
  std::string host;
  // A name that cannot be converted and an all-blank field both report the same code as a missing
  // file.
  if (!fileNameOf(name, len, host) || host.empty()) return kFileNotFound;
  return pc::isRegularFile(host) ? 0 : kFileNotFound;
}

int64_t sizeOfFile(const char* name, const int16_t& len) {
  std::string host;
  pc::FileInfo info;
  // The path is looked up only after the name converts. An empty file also yields 0, so use
  // findFile to tell it from a missing one.
  if (!fileNameOf(name, len, host) || pc::pathInfo(host, info) != 0) return 0;
  return info.kind == pc::FileKind::Regular ? info.size : 0;
}

// ---------------------------------------------------------- bits and digits
int16_t testBit(const int16_t& n, const int16_t& w) {
  // Bits are numbered from 1; the range test keeps the shift count within 0..15.
  if (n < 1 || n > 16) return 0;
  // The unsigned view keeps the sign bit an ordinary bit: n = 16 with w = -32768 shifts 8000h
  // right by 15 and gives 1.
  return static_cast<int16_t>((static_cast<uint16_t>(w) >> (n - 1)) & 1);
}

void setBit(const int16_t& n, int16_t& w) {
  if (n < 1 || n > 16) return;
  w = static_cast<int16_t>(static_cast<uint16_t>(w) | (1u << (n - 1)));
}

std::string hexWord(const int16_t& v) {
  static const char digits[] = "0123456789ABCDEF";
  uint16_t u = static_cast<uint16_t>(v);
  std::string s(4, '0');
  // Digits are filled from the right, lowest four bits first: 26 gives "001A" and -1 gives "FFFF".
  for (int i = 3; i >= 0; --i, u >>= 4) s[i] = digits[u & 0xF];
  return s;
}

std::string hexMagnitude(const int16_t& v) {
  // Widening to int first lets -32768 become 32768, which comes out as "8000"; -26 gives "001A".
  // The sign is lost here and comes from signChar.
  int16_t a = static_cast<int16_t>(static_cast<uint16_t>(std::abs(static_cast<int>(v))));
  return hexWord(a);
}

char signChar(const int16_t& v) { return v < 0 ? '-' : '+'; }

}  // namespace vistel2::screen
