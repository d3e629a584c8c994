// The editor's two status lines (rows 24 and 25): the template, the labels of
// numbers and the live values written into them.
#pragma once

#include <cstdint>
#include <string_view>

#include "designer/editor/editor.h"
#include "designer/session/session.h"

namespace vistel2::editor {

// The two status lines before the editor writes its live values into them:
// 320 bytes, every attribute 0x78, row 24 with its labels and the full-screen
// block, row 25 the key help. The main loop writes the file name at column 12.
void buildStatusTemplate(uint8_t* tpl);

// "nn" right-aligned, as the status lines show numbers 1..80 (NumberLabels).
void numberLabel(int16_t n, char* out);

// The record number as the status line shows it after "Reg:": 1..80 as their
// two-cell labels, higher numbers in up to four cells (columns 35-38), above
// 9999 as "****". Writes 4 characters.
void recordLabel(int16_t n, char* out);

// Where row 24 shows the live values (columns from 1).
inline constexpr int kStatusRecordCol = 35;  // the record number, after "Reg:"
inline constexpr int kStatusRowCol = 43;     // the cursor's row, after "Ren:"
inline constexpr int kStatusColCol = 51;     // the cursor's column, after "Col:"
inline constexpr int kStatusModeCol = 55;    // "Texto" or "Atr.=nnn"
inline constexpr int kStatusBlockCols[4] = {65, 68, 71, 74};  // the block: top, left, bottom, right
inline constexpr int kStatusInsertCol = 78;  // "Ins" while inserting

// Writes characters into row 24 of StatusLines from column col.
void statusText(EditorState& ed, int col, std::string_view text);
// The four block numbers into StatusLines.
void statusBlock(EditorState& ed);
// The mode label (columns 55-63) for text or attribute mode.
void statusMode(session::DesignerState& st, EditorState& ed);

}  // namespace vistel2::editor
