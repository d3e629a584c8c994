/*
 * Pins the byte layout of a screen record, which files on disk depend on. The checks compare raw
 * bytes as well as the accessors' results, so a reader and a writer that were wrong in the same
 * way would still be noticed. They cover the record count from a file size, the sign bits of the
 * entry codes and the content of a new record.
 */
#include "screenfile/screenfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace sf;

std::vector<uint8_t> trailerBytes(const ScreenTrailer& t) {
  return std::vector<uint8_t>(bytes(t), bytes(t) + kTrailerSize);
}

TEST(ScreenRecordLayout, FileSizes) {
  struct Case { int64_t size; bool ok; int64_t count; };
  // One byte either side of 4070 shows that the count rounds down while the size test wants an
  // exact multiple.
  for (Case c : {Case{0, true, 0}, Case{4069, false, 0}, Case{4070, true, 1}, Case{4071, false, 1},
                 Case{8140, true, 2}, Case{-1, false, 0}}) {
    EXPECT_EQ(isScreenFileSize(c.size), c.ok) << c.size;
    if (c.size >= 0) {
      EXPECT_EQ(recordCountOfSize(c.size), c.count) << c.size;
    }
  }
}

TEST(ScreenRecordLayout, NegativeCodesWordIsLittleEndianAtOffset68) {
  ScreenTrailer t{};
  // Bit 1 makes entry 2 negative and bit 15 entry 16. Entry numbers start at 1, so 0 and 17 are
  // outside and give 0.
  setNegativeCodes(t, 0x8002);
  EXPECT_EQ(bytes(t)[68], 0x02);
  EXPECT_EQ(bytes(t)[69], 0x80);
  EXPECT_EQ(negativeCodes(t), 0x8002);
  t.Entry[1].Code = 59;
  t.Entry[15].Code = 200;
  t.Entry[0].Code = 49;
  EXPECT_EQ(signedCode(t, 2), -59);
  EXPECT_EQ(signedCode(t, 16), -200);
  EXPECT_EQ(signedCode(t, 1), 49);
  EXPECT_EQ(signedCode(t, 0), 0);
  EXPECT_EQ(signedCode(t, 17), 0);
}

TEST(DefaultRecord, ImageAndTrailer) {
  for (uint8_t attr : {uint8_t(7), uint8_t(0x1E)}) {
    ScreenRecord r;
    // Filled with 0xAA first, so a byte that defaultRecord left unset would differ.
    std::memset(&r, 0xAA, sizeof r);
    defaultRecord(r, attr);
    for (int i = 0; i < kImageSize; i += 2) {
      ASSERT_EQ(r.Image[i], 32) << i;
      ASSERT_EQ(r.Image[i + 1], attr) << i;
    }
    // Four header bytes, then nine entries whose codes are the characters '1' to '9', then zeros.
    std::vector<uint8_t> want = {9, 1, 7, 112};
    for (int k = 1; k <= 9; ++k) want.insert(want.end(), {uint8_t(48 + k), 0, 0, 0});
    want.resize(kTrailerSize, 0);
    EXPECT_EQ(trailerBytes(r.Trailer), want);
  }
}

}  // namespace
