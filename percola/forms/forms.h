// percola's screen-forms unit: loading screens from the screen file onto text
// page 0, direct writes into the page, the single text field editor, field
// kinds and the transfers between fields and program variables, the form
// editor with its help pages and the menu selector.
//
// The unit state lives in one ScreenUnit, created by the main program and
// passed by reference to every operation. The field table of the screen on
// display (ScreenDescriptor) lies in the page itself, just after the 4000
// visible bytes, so a copy of the page's first 4095 bytes saves picture and
// fields together.
#pragma once

#include <array>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "screenfile/record_file.h"
#include "screenfile/screenfile.h"

namespace forms {

constexpr int kDescriptorOffset = sf::kImageSize;  // page offset of the descriptor: after the image
constexpr int kDescriptorSize = 95;
constexpr int kPageCopy = kDescriptorOffset + kDescriptorSize;  // image and descriptor
using sf::kEntries;

// ------------------------------------------------------------ descriptor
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

// --------------------------------------------------------------- key sets
// 256 members, member m at bit m mod 8 of byte m div 8. An ordinary key c is
// member c (tested only for c < 64 as an end key); an extended key with scan
// code s is member (s + 64) mod 256.
struct KeySet {
  uint8_t bits[32];
};
// Cancel keys: the codes 0..31 only.
struct CancelKeySet {
  uint8_t bits[4];
};

constexpr uint8_t extMember(uint8_t scan) { return static_cast<uint8_t>(scan + 64); }
bool inSet(const KeySet& s, uint8_t member);
void include(KeySet& s, uint8_t member);
KeySet keySet(std::initializer_list<uint8_t> members);
// Every code from..to (inclusive).
KeySet keyRange(uint8_t from, uint8_t to);
bool inSet(const CancelKeySet& s, uint8_t code);
CancelKeySet cancelKeySet(std::initializer_list<uint8_t> codes);

// ------------------------------------------------------------ unit state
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

// ---------------------------------------------------------- screen loading
void initScreenUnit(ScreenUnit& u);
void openScreenFile(ScreenUnit& u, ScreenFile& f, const std::string& name);
// Reads record n (1-based) into buffer (at least 4070 bytes); past the end of
// the file screenStatus becomes 255 and nothing is read.
void readScreenRecord(ScreenUnit& u, ScreenFile& f, int n, uint8_t* buffer);
// Puts record n on the page and expands its trailer into the descriptor.
// A record past the end of the file gives a blank page and an empty descriptor.
void showScreen(ScreenUnit& u, int n, ScreenFile& f);
// The in-place expansion of the stored 70-byte trailer at page offset 4000
// into the 95-byte descriptor.
void expandTrailer(uint8_t* page);

// ------------------------------------------------------------ text output
// Window addressing: position p (1-based) of the window at (row, col) of the
// given width is row + (p-1) div width, col + (p-1) mod width. Plane 0 is the
// character byte, 1 the attribute byte. Cells outside the 80x25 page are
// never touched (reads from them give blanks).
void fillAttributes(uint8_t value, int count, int row, int col, int width, uint16_t segment);
void fillCharacters(uint8_t value, int count, int row, int col, int width, uint16_t segment);
void putBytes(const uint8_t* source, int count, int row, int col, int width, int plane,
              uint16_t segment);
void getBytes(uint8_t* destination, int count, int row, int col, int width, int plane,
              uint16_t segment);
void deleteCells(int position, int count, int row, int col, int width, int textLength,
                 uint16_t segment);
void insertCells(uint8_t character, int position, int count, int row, int col, int width,
                 int textLength, uint16_t segment);

void setIndicator(ScreenUnit& u, int row, int col, uint8_t attr, const std::string& text);
void toggleInsert(ScreenUnit& u);

// Edits text (at most maxLength characters are kept of it) in a field of
// maxLength positions laid out in a window of the given width. key receives
// the character code of the key that ended the editing, or minus its scan code.
void editTextField(ScreenUnit& u, std::string& text, int row, int col, int maxLength, int width,
                   const KeySet& allowedChars, const KeySet& endKeys,
                   const CancelKeySet& cancelKeys, int16_t& key);

// ---------------------------------------------------------- numeric fields
// What a variable of the list given to putFields/getFields is.
struct FieldVar {
  enum Kind : uint8_t { None, Char, ZText, PText, UInt8, UInt16, Int8, Int16, Int32, Real };
  Kind kind = None;
  void* p = nullptr;
  size_t cap = 0;  // ZText: buffer bytes including the 0; PText: characters after the length byte
};
using FieldVars = std::array<FieldVar, kEntries>;

inline FieldVar var(char& v) { return {FieldVar::Char, &v, 1}; }
inline FieldVar var(uint8_t& v) { return {FieldVar::UInt8, &v, 1}; }
inline FieldVar var(uint16_t& v) { return {FieldVar::UInt16, &v, 2}; }
inline FieldVar var(int8_t& v) { return {FieldVar::Int8, &v, 1}; }
inline FieldVar var(int16_t& v) { return {FieldVar::Int16, &v, 2}; }
inline FieldVar var(int32_t& v) { return {FieldVar::Int32, &v, 4}; }
inline FieldVar var(double& v) { return {FieldVar::Real, &v, sizeof(double)}; }
// Zero-terminated text in a buffer of bufBytes bytes.
inline FieldVar zText(char* buf, size_t bufBytes) { return {FieldVar::ZText, buf, bufBytes}; }
// Length-prefixed text: buf[0] is the length, buf[1..maxChars] the characters.
inline FieldVar pText(uint8_t* buf, size_t maxChars) {
  return {FieldVar::PText, buf, maxChars > 255 ? 255 : maxChars};
}

// The variable kind a field kind transfers to; None for kinds not transferred.
FieldVar::Kind variableKind(uint8_t code);

// Whether the character may go into the field at the cursor index.
bool fieldAccepts(const ScreenUnit& u, const FieldEntry& e, uint8_t ch, int cursor);
// Writes variables 1..EntryCount into their fields. A variable that does not
// match its field's kind is a programming error: run-time error 201.
void putFields(ScreenUnit& u, const FieldVars& vars, int16_t& result);
// Reads the fields back into the variables; on the first field that fails to
// convert its variable becomes 0, result := its number and the transfer stops.
void getFields(ScreenUnit& u, const FieldVars& vars, int16_t& result);

// The text putFields shows for a real in a field of the given length, and
// the conversions getFields applies.
std::string realFieldText(double v, int length);
bool parseReal(const std::string& text, double& v);
bool parseInteger(const std::string& text, int64_t& v);

// ------------------------------------------------------------- form editor
void editForm(ScreenUnit& u, const KeySet& endKeys, int helpFirst, int helpLast, ScreenFile& f,
              int16_t& key);
void showHelpPages(ScreenUnit& u, int first, int last, ScreenFile& f);

// ----------------------------------------------------------- menu selector
int16_t menuChoice(ScreenUnit& u);
// Runs the menu on the page; returns menuCode when returnCode, else the
// chosen item's number. key receives the last key byte read.
int16_t selectMenuItem(ScreenUnit& u, uint8_t* page, const KeySet& endKeys, bool returnCode,
                       int pauseMs, uint8_t& key);

}  // namespace forms
