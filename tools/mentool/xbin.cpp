#include "tools/mentool/xbin.h"

#include <algorithm>


namespace mentool {

namespace {

// Run types in the top two bits of a run's first byte; the low six are the
// run's length minus one.
constexpr int kPlain = 0x00, kSameChar = 0x40, kSameAttr = 0x80, kSameBoth = 0xC0;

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
    if (both >= 2) {
      out += static_cast<char>(kSameBoth | (both - 1));
      out += static_cast<char>(ch(i));
      out += static_cast<char>(at(i));
      i += both;
    } else if (sameCh >= 3 || sameAt >= 3) {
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
  out += static_cast<char>(kCols), out += '\0';
  out += static_cast<char>(kRows), out += '\0';
  out += static_cast<char>(16);
  out += static_cast<char>((options.compress ? kXbinCompress : 0) | (options.ice ? kXbinNonBlink : 0));
  if (!options.compress) return out + std::string(im.begin(), im.end());
  for (int row = 0; row < kRows; ++row) compressRow(im.data() + row * 2 * kCols, kCols, out);
  return out;
}

}  // namespace mentool
