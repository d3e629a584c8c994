// Screen files: records of 4070 bytes, an 80x25 text screen and a 70-byte
// trailer of menu entries or input fields. Shared by both programs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sf {

constexpr int kRecordSize = 4070;
constexpr int kImageSize = 4000;
constexpr int kTrailerSize = 70;
constexpr int kEntries = 16;

// Cell (row, col), both 1-based, starts at this byte of an image.
constexpr int cellOffset(int row, int col) { return (row - 1) * 160 + (col - 1) * 2; }

using ScreenImage = uint8_t[kImageSize];

struct TrailerEntry {
  uint8_t Code;    // magnitude of the signed code
  uint8_t Row;     // 1..25, 0 = not placed
  uint8_t Col;     // 1..80, 0 = not placed
  uint8_t Length;  // 0..80
};

struct ScreenTrailer {
  uint8_t EntryCount;
  uint8_t ItemsPerRow;
  uint8_t MoveCount;
  uint8_t HighlightAttr;
  TrailerEntry Entry[kEntries];
  uint8_t NegativeCodes[2];  // little-endian word; bit k-1: entry k's code is negative
};

struct ScreenRecord {
  ScreenImage Image;
  ScreenTrailer Trailer;
};

static_assert(sizeof(TrailerEntry) == 4);
static_assert(sizeof(ScreenTrailer) == kTrailerSize);
static_assert(offsetof(ScreenTrailer, Entry) == 4);
static_assert(offsetof(ScreenTrailer, NegativeCodes) == 68);
static_assert(sizeof(ScreenRecord) == kRecordSize);
static_assert(offsetof(ScreenRecord, Trailer) == kImageSize);

// The record and its trailer as bytes (the form in which files hold them).
inline uint8_t* bytes(ScreenRecord& r) { return reinterpret_cast<uint8_t*>(&r); }
inline const uint8_t* bytes(const ScreenRecord& r) { return reinterpret_cast<const uint8_t*>(&r); }
inline uint8_t* bytes(ScreenTrailer& t) { return reinterpret_cast<uint8_t*>(&t); }
inline const uint8_t* bytes(const ScreenTrailer& t) { return reinterpret_cast<const uint8_t*>(&t); }

uint16_t negativeCodes(const ScreenTrailer& t);
void setNegativeCodes(ScreenTrailer& t, uint16_t w);
// The signed code of entry k (1..16).
int16_t signedCode(const ScreenTrailer& t, int k);

// The designer's default record: blanks in attribute attr, trailer
// 9, 1, 7, 112, entries 1-9 with the codes of the digits 1 to 9, the rest 0.
void defaultRecord(ScreenRecord& r, uint8_t attr);

// Record count of a file of the given size (whole records only), and
// whether that size is a screen file at all.
inline int64_t recordCountOfSize(int64_t size) { return size / kRecordSize; }
inline bool isScreenFileSize(int64_t size) { return size >= 0 && size % kRecordSize == 0; }

}  // namespace sf
