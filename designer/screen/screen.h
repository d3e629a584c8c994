// The designer's text-screen primitives: keys, direct writes into text video
// memory, cursor, video mode, file existence and size, bits and hex digits.
// Every argument by reference; numbers are signed 16-bit, byte values use the
// low 8 bits; none of the routines checks its arguments.
#pragma once

#include <cstdint>
#include <string>

namespace vistel2::screen {

// Dark grey on light grey: the designer's status lines, prompts, messages and
// the file commands' bar.
constexpr uint8_t kBarAttr = 0x78;

// Keyboard
// One key without echo as (scan code of an extended key, else 0; character,
// 0 for an extended key); Ctrl-C ends the program.
void readKeyPair(int16_t& ext, int16_t& ch);
// The same without the Ctrl-C check.
void readKeyPairNoBreak(int16_t& ext, int16_t& ch);
// One line with echo, at most max-1 characters, into buf padded with blanks
// to len characters.
void readLine(char* buf, const int16_t& max, const int16_t& len);

// Screen (seg is the video segment variable, B800h or B000h)
// n bytes from src to video memory from (row, col).
void copyToVideo(const int16_t& row, const int16_t& col, const void* src, const int16_t& n,
                 const uint16_t& seg);
// The character bytes of n cells from (row, col) set to ch, attributes kept.
void fillVideoChars(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& ch,
                    const uint16_t& seg);
// The attribute bytes of n cells from (row, col) set to attr, characters kept.
void fillVideoAttrs(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& attr,
                    const uint16_t& seg);
// n bytes of src into the character bytes of n cells of an image.
void putCharsInImage(const int16_t& row, const int16_t& col, const void* src, const int16_t& n,
                     uint8_t* image);
void setCursorPos(const int16_t& row, const int16_t& col);
// The cursor's start and end scan lines; a start with bit 5 set hides it.
void setCursorLines(const int16_t& start, const int16_t& end);
// The video mode (7 monochrome, else colour); cols returns the text columns.
int16_t currentVideoMode(int16_t& cols);
// The video mode set again: the screen cleared, the cursor home.
void resetVideoMode();
void ringBell();

// Memory
// n bytes from src to dst; the areas may overlap.
void moveBytes(const void* src, void* dst, const int16_t& n);
void fillBytes(void* dst, const int16_t& val, const int16_t& n);
// n bytes at dst, dst+2, dst+4, ... set to val.
void fillEveryOtherByte(void* dst, const int16_t& val, const int16_t& n);
// The column of the row's last non-blank character, 0 for a blank row.
int16_t lastNonBlankCol(const int16_t& row, const uint8_t* image);
// 81 minus the column of the row's first non-blank character, 0 for a blank row.
int16_t firstNonBlankFromRight(const int16_t& row, const uint8_t* image);

// Files: name is a field of len characters typed in code page 437; trailing
// blanks are not part of it. The file system sees the name in UTF-8.
// 0 when an ordinary file of that name exists, else an error code.
int16_t findFile(const char* name, const int16_t& len);
int64_t sizeOfFile(const char* name, const int16_t& len);  // 0 when not an ordinary file
// The name as the file system spells it; false when it holds a control code.
bool fileNameOf(const char* name, const int16_t& len, std::string& host);

// Bits and digits
// 1 when bit n-1 (n = 1..16) of w is set, else 0.
int16_t testBit(const int16_t& n, const int16_t& w);
void setBit(const int16_t& n, int16_t& w);
// 4 upper-case hex digits of v as an unsigned 16-bit number.
std::string hexWord(const int16_t& v);
// The same of the absolute value of v.
std::string hexMagnitude(const int16_t& v);
// '+' for 0 and above, '-' below.
char signChar(const int16_t& v);

}  // namespace vistel2::screen
