// The designer's routines under the short upper-case names of the program it
// ports, each a forwarder to the routine of the designer's own layers that
// does the work, with the same arguments: every one by reference, numbers
// signed 16-bit, byte values in their low 8 bits. The units follow the
// original program's order; the code of the designer calls the descriptive
// names, this header is for a reader who knows the original's names.
#pragma once

#include <cstdint>
#include <string>

#include "designer/dialogs/dialogs.h"
#include "designer/editor/commands.h"
#include "designer/editor/editor.h"
#include "designer/editor/generate.h"
#include "designer/editor/param_form.h"
#include "designer/editor/params.h"
#include "designer/editor/transfer.h"
#include "designer/screen/screen.h"
#include "designer/session/session.h"
#include "platform/keys.h"
#include "screenfile/screenfile.h"

namespace vistel2 {

// ------------------------------------------------- text-screen primitives
// One key as (scan code, character), Ctrl-C ending the program.
inline void LEE(int16_t& ext, int16_t& ch) { screen::readKeyPair(ext, ch); }
// One key as (scan code, character), Ctrl-C an ordinary key.
inline void LEED(int16_t& ext, int16_t& ch) { screen::readKeyPairNoBreak(ext, ch); }
// One line with echo, at most max-1 characters, blank-padded to len.
inline void LINEIN(char* buf, const int16_t& max, const int16_t& len) { screen::readLine(buf, max, len); }
// n bytes from src to video memory from (row, col).
inline void MOVEP(const int16_t& row, const int16_t& col, const void* src, const int16_t& n, const uint16_t& seg) {
  screen::copyToVideo(row, col, src, n, seg);
}
// The characters of n cells of video memory from (row, col) set to ch.
inline void FILLC(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& ch, const uint16_t& seg) {
  screen::fillVideoChars(row, col, n, ch, seg);
}
// The attributes of n cells of video memory from (row, col) set to attr.
inline void FILLA(const int16_t& row, const int16_t& col, const int16_t& n, const int16_t& attr,
                  const uint16_t& seg) {
  screen::fillVideoAttrs(row, col, n, attr, seg);
}
// n bytes of src into the characters of n cells of an image from (row, col).
inline void PUTCI(const int16_t& row, const int16_t& col, const void* src, const int16_t& n, uint8_t* image) {
  screen::putCharsInImage(row, col, src, n, image);
}
// The cursor to (row, col).
inline void CURPOS(const int16_t& row, const int16_t& col) { screen::setCursorPos(row, col); }
// The cursor's start and end scan lines; a start of 32 hides it.
inline void CURSHP(const int16_t& start, const int16_t& end) { screen::setCursorLines(start, end); }
// The video mode; cols returns the text columns.
inline int16_t VMODE(int16_t& cols) { return screen::currentVideoMode(cols); }
// The video mode set again: screen cleared, cursor home.
inline void RESETV() { screen::resetVideoMode(); }
// The bell.
inline void BEEP() { screen::ringBell(); }
// n bytes from src to dst, the areas may overlap.
inline void MOVEB(const void* src, void* dst, const int16_t& n) { screen::moveBytes(src, dst, n); }
// n bytes from dst set to val.
inline void FILLB(void* dst, const int16_t& val, const int16_t& n) { screen::fillBytes(dst, val, n); }
// Every other byte from dst, n of them, set to val.
inline void FILL2(void* dst, const int16_t& val, const int16_t& n) { screen::fillEveryOtherByte(dst, val, n); }
// The column of the row's last non-blank character, 0 for a blank row.
inline int16_t LASTNB(const int16_t& row, const uint8_t* image) { return screen::lastNonBlankCol(row, image); }
// 81 minus the column of the row's first non-blank character, 0 for a blank row.
inline int16_t FRSTNB(const int16_t& row, const uint8_t* image) { return screen::firstNonBlankFromRight(row, image); }
// 0 when an ordinary file of the blank-padded name exists, else an error code.
inline int16_t FEXIST(const char* name, const int16_t& len) { return screen::findFile(name, len); }
// The size of the file of the blank-padded name, 0 when it has none.
inline int64_t FSIZE(const char* name, const int16_t& len) { return screen::sizeOfFile(name, len); }
// 1 when bit n-1 of w is set, else 0.
inline int16_t BITTST(const int16_t& n, const int16_t& w) { return screen::testBit(n, w); }
// Bit n-1 of w set.
inline void BITSET(const int16_t& n, int16_t& w) { screen::setBit(n, w); }
// 4 hex digits of v as an unsigned word.
inline std::string HEX4(const int16_t& v) { return screen::hexWord(v); }
// 4 hex digits of the absolute value of v.
inline std::string HEXABS(const int16_t& v) { return screen::hexMagnitude(v); }
// The sign of v as '+' or '-'.
inline char SIGNCH(const int16_t& v) { return screen::signChar(v); }

// ---------------------------------------------- the trailer's parameter texts
// A trailer as the parameter page's texts.
inline void TRLTXT(const sf::ScreenTrailer& trailer, editor::ParamTexts& texts, const editor::ParamTable& widths) {
  editor::trailerToTexts(trailer, texts, widths);
}
// The parameter page's texts back into a trailer.
inline void TXTTRL(sf::ScreenTrailer& trailer, const editor::ParamTexts& texts, const editor::ParamTable& widths) {
  editor::textsToTrailer(trailer, texts, widths);
}
// A byte as a zero-padded decimal text of width digits.
inline void NUMTXT(const int16_t& byte, char* text, const int16_t& width) { editor::byteToText(byte, text, width); }
// The number a text of width characters holds.
inline int16_t TXTNUM(const char* text, const int16_t& width) { return editor::textToNumber(text, width); }
// The texts in use written onto the parameter page.
inline void PARPUT(const editor::ParamTexts& texts, const editor::ParamTable& rows, const editor::ParamTable& cols,
                   const editor::ParamTable& widths, uint8_t* image) {
  editor::putParamTexts(texts, rows, cols, widths, image);
}
// The fields in use blanked on the parameter page.
inline void PARCLR(const editor::ParamTexts& texts, const editor::ParamTable& rows, const editor::ParamTable& cols,
                   const editor::ParamTable& widths, uint8_t* image) {
  editor::clearParamTexts(texts, rows, cols, widths, image);
}
// One text into the characters of an image from (row, col).
inline void TXTPUT(const char* text, const int16_t& row, const int16_t& col, const int16_t& width, uint8_t* image) {
  editor::putFieldText(text, row, col, width, image);
}

// ------------------------------------------- help screens, menus, numbers
// Help screen n, the whole record, to the screen.
inline void SHOWHELP(session::DesignerState& st, const int16_t& n) { dialogs::showHelpScreen(st, n); }
// An item of menu m picked, the cursor hidden meanwhile; choice returns its number.
inline void MENU(session::DesignerState& st, const int16_t& m, int16_t& choice) {
  dialogs::chooseFromMenu(st, m, choice);
}
// The selection loop of MENU.
inline void MENUSEL(session::DesignerState& st, const int16_t& m, int16_t& choice) {
  dialogs::pickMenuItem(st, m, choice);
}
// The next key that suits a menu of count items.
inline pc::Key MENUKEY(const int16_t& count) { return dialogs::readMenuKey(count); }
// A number in min..max typed at (row, col), -1 for an empty entry.
inline void LEENUM(int16_t& value, const int16_t& min, const int16_t& max, const int16_t& row, const int16_t& col) {
  dialogs::readNumber(value, min, max, row, col);
}

// ----------------------------------------------------------------- editor
// The editor of WorkRecord; RecNo returns how the editing ended.
inline void EDITOR(session::DesignerState& st, int16_t& RecNo, int16_t& Key, int16_t& RecordCount, bool& StatusShown,
                   bool& RecordChanged) {
  editor::editRecord(st, RecNo, Key, RecordCount, StatusShown, RecordChanged);
}
// The prefix indicator removed from row 24.
inline void CLRPFX(session::DesignerState& st, editor::EditorState& ed) { editor::clearPrefix(st, ed); }
// WorkRecord redrawn in full.
inline void REDRAW(session::DesignerState& st) { editor::redrawRecord(st); }

// -------------------------------------------------------- editor commands
// A frame of style 0, 1 or 2 round the rectangle, into WorkRecord.
inline void FRAME(session::DesignerState& st, const int16_t& top, const int16_t& left, const int16_t& bottom,
                  const int16_t& right, const int16_t& style) {
  editor::drawFrame(st, top, left, bottom, right, style);
}
// Help screens first..last, turned with PgUp and PgDn until Esc.
inline void PAGER(session::DesignerState& st, const int16_t& first, const int16_t& last) {
  editor::pageHelpScreens(st, first, last);
}

// ------------------------------------------------------- source generation
// ^K F and ^K P: WorkRecord as a FORTRAN or Pascal program in a named file.
inline void GENSRC(session::DesignerState& st, editor::EditorState& ed, int16_t letter) {
  editor::generateSource(st, ed, letter);
}

// --------------------------------------------------------- screen transfer
// ^K R: a record of another screen file into WorkRecord.
inline void READSCR(session::DesignerState& st, editor::EditorState& ed) { editor::readScreenFromFile(st, ed); }
// ^K W: WorkRecord written to another screen file.
inline void WRITESCR(session::DesignerState& st, editor::EditorState& ed) { editor::writeScreenToFile(st, ed); }

// -------------------------------------------------------- parameter editor
// F5: the parameter page's fields edited until Esc.
inline void PAREDIT(session::DesignerState& st, editor::ParamTexts& texts, const editor::ParamTable& rows,
                    const editor::ParamTable& cols, const editor::ParamTable& widths,
                    const editor::ParamTable& minima, const editor::ParamTable& maxima, bool& changed) {
  editor::editParameterPage(st, texts, rows, cols, widths, minima, maxima, changed);
}
// One field of the parameter page edited in place; key returns the key that ended it.
inline void PARFLD(const int16_t& row, const int16_t& col, char* text, const int16_t& width, const int16_t& minimum,
                   const int16_t& maximum, pc::Key& key, int16_t& value, bool& changed, const uint16_t& seg) {
  editor::editParameterField(row, col, text, width, minimum, maximum, key, value, changed, seg);
}

}  // namespace vistel2
