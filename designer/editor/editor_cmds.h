// The editor's commands and the helpers they share with the key loop.
#pragma once

#include <cstdint>
#include <string_view>

#include "designer/editor/editor.h"
#include "platform/keys.h"

namespace editor {



// "nn" right-aligned, as the status lines show numbers 1..80 (NumberLabels).
void numberLabel(int16_t n, char* out);
// Writes characters into row 24 of StatusLines from column col.
void statusText(EditorState& ed, int col, std::string_view text);
// The four block numbers into StatusLines.
void statusBlock(EditorState& ed);
// The mode label (columns 55-63) for text or attribute mode.
void statusMode(session::DesignerState& st, EditorState& ed);

// The cursor one cell on, wrapping to the next row and from (LastRow, 80) to (1, 1).
void cursorRight(EditorState& ed);
void cursorLeft(EditorState& ed);

// The prefix indicator: "^" and the letter in row 24, columns 1-2 (video only),
// and an optional letter in column 3.
void showPrefix(session::DesignerState& st, char letter);
void showPrefixThird(session::DesignerState& st, char letter);

// Prompt row helpers: blank the characters of columns 1-40 of row 23, and
// copy those 40 cells back from WorkRecord.
void blankPromptRow(session::DesignerState& st);
void restorePromptRow(session::DesignerState& st);

// The parameter page (help screen 10) as an image.
uint8_t* paramPage(session::DesignerState& st);

// Prompted commands
void cmdGotoRow(session::DesignerState& st, EditorState& ed);     // Ctrl-R
void cmdGotoCol(session::DesignerState& st, EditorState& ed);     // Ctrl-C
void cmdShowCode(session::DesignerState& st, EditorState& ed);    // Ctrl-D
void cmdTypeCode(session::DesignerState& st, EditorState& ed);    // Ctrl-E
void cmdChooseAttr(session::DesignerState& st, EditorState& ed);  // Ctrl-L
// Block commands
void cmdBlockBegin(session::DesignerState& st, EditorState& ed);  // ^K B
void cmdBlockEnd(session::DesignerState& st, EditorState& ed);    // ^K K
void cmdBlockPaint(session::DesignerState& st, EditorState& ed);  // ^K A
void cmdBlockFill(session::DesignerState& st, EditorState& ed);   // ^K C
// Frames, centring, attribute replacement, help pages
void FRAME(session::DesignerState& st, const int16_t& top, const int16_t& left, const int16_t& bottom,
           const int16_t& right, const int16_t& style);
void cmdCentre(session::DesignerState& st, EditorState& ed);      // ^O C
void cmdReplaceAttr(session::DesignerState& st, EditorState& ed); // ^Q A
void PAGER(session::DesignerState& st, const int16_t& first, const int16_t& last);

// The trailer parameters
extern const ParamTable ParamMin;
extern const ParamTable ParamMax;
void PAREDIT(session::DesignerState& st, ParamTexts& texts, const ParamTable& rows,
             const ParamTable& cols, const ParamTable& widths, const ParamTable& minima,
             const ParamTable& maxima, int16_t& changed);
void PARFLD(const int16_t& row, const int16_t& col, char* text, const int16_t& width,
            const int16_t& minimum, const int16_t& maximum, pc::Key& key, int16_t& value,
            int16_t& changed, const uint16_t& seg);
// Ctrl-S m: entry m's place and length from the text under the cursor.
void cmdTakePlace(session::DesignerState& st, EditorState& ed, int16_t m);

}  // namespace editor
