// percola's screen-forms state: the field table of the screen on display
// (ScreenDescriptor) and the unit state (ScreenUnit), created by the main
// program and passed by reference to every forms operation.
//
// The descriptor lies in the page itself, just after the 4000 visible bytes,
// so a copy of the page's first 4095 bytes saves picture and fields together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "screenfile/record_file.h"
#include "screenfile/screenfile.h"

namespace percola::forms {

constexpr int kDescriptorOffset = sf::kImageSize;  // page offset of the descriptor: after the image
constexpr int kDescriptorSize = 95;
constexpr int kPageCopy = kDescriptorOffset + kDescriptorSize;  // image and descriptor
using sf::kEntries;

struct FieldEntry {
  uint8_t Code;        // form: field kind; menu: hot key
  uint8_t Row;         // 1..25
  uint8_t Col;         // 1..80
  uint8_t Length;      // cells of the field
  uint8_t TextLength;  // characters now in the field
};

struct ScreenDescriptor {
  uint8_t Reserved0;
  uint8_t EntryCount;
  uint8_t ItemsPerRow;
  uint8_t MoveCount;
  uint8_t HighlightAttr;
  FieldEntry Entry[kEntries];   // entry k at offset 5k
  uint8_t NegativeCodes[2];     // little-endian; bit k-1: entry k's code is a scan code
  uint8_t Reserved[8];
};

static_assert(sizeof(FieldEntry) == 5);
static_assert(sizeof(ScreenDescriptor) == kDescriptorSize);
static_assert(offsetof(ScreenDescriptor, Entry) == 5);
static_assert(offsetof(ScreenDescriptor, NegativeCodes) == 85);

struct InsertIndicator {
  uint8_t row = 25;
  uint8_t col = 70;
  uint8_t attr = 112;
  uint8_t length = 0;   // characters of text in use, at most 40
  uint8_t text[40] = {};
  uint8_t saved[80] = {};  // cells under the indicator, saved when it is shown
};

struct ScreenUnit {
  uint16_t videoSegment = pc::kSegColour;
  uint8_t* screenPage = nullptr;
  int16_t currentField = 1;
  uint16_t screenStatus = 0;
  uint8_t insertMode = 0;
  int16_t menuCode = 0;
  InsertIndicator indicator;
};

using ScreenFile = sf::RecordFile;

// The descriptor of the screen on display.
ScreenDescriptor& descriptor(const ScreenUnit& u);
// Entry k (1..16) of the descriptor, or nullptr for any other k (such an
// entry behaves as one of zero length and a kind that accepts nothing).
FieldEntry* entryAt(const ScreenUnit& u, int k);
// Whether entry k's code is the scan code of an extended key.
bool negativeCode(const ScreenDescriptor& d, int k);

}  // namespace percola::forms
