// The SAUCE record: 128 bytes at the end of a piece of text art that say what
// it is (title, author, size, how to show it). It starts with "SAUCE00";
// an optional comment block ("COMNT" and 64-byte lines) comes before it and
// an end-of-file byte (Ctrl-Z, 26) before both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace mentool {

constexpr size_t kSauceSize = 128;
constexpr uint8_t kSauceCharacter = 1;   // data type: character stream
constexpr uint8_t kSauceAnsi = 1;        // file type of character data: ANSI escapes
constexpr uint8_t kSauceBinaryText = 5;  // data type: character/attribute pairs
constexpr uint8_t kSauceXBin = 6;        // data type: XBin
constexpr uint8_t kSauceIce = 0x01;      // flags: the blink bit means bright background
constexpr uint8_t kSauce8Pixel = 0x02;   // flags: letters 8 pixels wide
constexpr uint8_t kSauce9Pixel = 0x04;   // flags: letters 9 pixels wide (the VGA's text mode)
constexpr uint8_t kSauceSpacing = 0x06;  // flags: the two bits of the letter spacing

struct Sauce {
  std::string title;   // code page 437, at most 35 bytes
  std::string author;  // at most 20
  std::string group;   // at most 20
  std::string date;    // CCYYMMDD
  uint32_t fileSize = 0;  // bytes of the art before the end-of-file byte
  uint8_t dataType = kSauceCharacter;
  uint8_t fileType = kSauceAnsi;
  uint16_t tinfo1 = 0;  // character data: width in columns
  uint16_t tinfo2 = 0;  // character data: height in rows
  uint16_t tinfo3 = 0;
  uint16_t tinfo4 = 0;
  uint8_t comments = 0;  // lines in the comment block
  uint8_t flags = 0;
  std::string font;  // TInfoS, at most 22
};

// The 128 bytes of s (strings cut or padded to their fields).
std::string sauceBytes(const Sauce& s);

// Looks for a SAUCE record at the end of file. True, with s filled, when
// there is one, with dataEnd where the art ends (before the comment block and
// the end-of-file byte); false when there is none (dataEnd = the file's
// size); the error when one is there but broken (cut short, a comment block
// that is not there).
pc::Result<bool> findSauce(std::string_view file, Sauce& s, size_t& dataEnd);

// The art of file and its SAUCE record when it has one; an error when one is
// there but broken, as findSauce says.
struct SauceSplit {
  std::optional<Sauce> sauce;
  std::string_view data;
};
pc::Result<SauceSplit> splitSauce(std::string_view file);

// Art as a file that readers cannot mistake: when the art's own bytes end
// like a SAUCE record (whole or cut short), the end-of-file byte and the
// record s (its file size set) follow it; other art is returned as it is.
std::string unmistakable(std::string art, Sauce s);

// The width in columns a SAUCE record gives its art, or 0 when it gives none.
int sauceWidth(const Sauce& s);

// The letter spacing a SAUCE record's flags give: 8 or 9 pixels, 0 when
// they give none (or the value no one defines).
int sauceLetterSpacing(const Sauce& s);
// The flags' bits of a letter spacing of 8 or 9 pixels.
uint8_t sauceSpacingFlags(int columns);

// Today's date (or that of SOURCE_DATE_EPOCH) as CCYYMMDD.
std::string sauceDateToday();

}  // namespace mentool
