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
void LEE(int16_t& ext, int16_t& ch);    // with Ctrl-C checking
void LEED(int16_t& ext, int16_t& ch);   // without
void LINEIN(char* buf, const int16_t& max, const int16_t& len);

// Screen (seg is the video segment variable, B800h or B000h)
void MOVEP(const int16_t& row, const int16_t& col, const void* src, const int16_t& n,
           const uint16_t& seg);
void FILLC(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& ch,
           const uint16_t& seg);
void FILLA(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& attr,
           const uint16_t& seg);
void PUTCI(const int16_t& row, const int16_t& col, const void* src, const int16_t& n,
           uint8_t* image);
void CURPOS(const int16_t& row, const int16_t& col);
void CURSHP(const int16_t& start, const int16_t& end);
int16_t VMODE(int16_t& cols);
void RESETV();
void BEEP();

// Memory
void MOVEB(const void* src, void* dst, const int16_t& n);
void FILLB(void* dst, const int16_t& val, const int16_t& n);
void FILL2(void* dst, const int16_t& val, const int16_t& n);
int16_t LASTNB(const int16_t& row, const uint8_t* image);
int16_t FRSTNB(const int16_t& row, const uint8_t* image);

// Files: name is a field of len characters typed in code page 437; trailing
// blanks are not part of it. The file system sees the name in UTF-8.
int16_t FEXIST(const char* name, const int16_t& len);
int64_t FSIZE(const char* name, const int16_t& len);  // 0 when not an ordinary file
// The name as the file system spells it; false when it holds a control code.
bool fileNameOf(const char* name, const int16_t& len, std::string& host);

// Bits and digits
int16_t BITTST(const int16_t& n, const int16_t& w);
void BITSET(const int16_t& n, int16_t& w);
std::string HEX4(const int16_t& v);
std::string HEXABS(const int16_t& v);
char SIGNCH(const int16_t& v);

}  // namespace vistel2::screen
