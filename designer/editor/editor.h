// The full-screen editor of one record and the state its commands share.
#pragma once

#include <cstdint>

#include "designer/editor/param_form.h"
#include "designer/session/session.h"
#include "screenfile/screenfile.h"

namespace editor {

// The editor's own state; everything is set afresh at each EDITOR call.
struct EditorState {
  int16_t CursorRow = 1, CursorCol = 1;
  int16_t LastRow = 23;            // 23 with the status lines shown, else 25
  bool InsertOn = false;
  bool TextOn = true;
  int16_t BlockTop = 1, BlockLeft = 1, BlockBottom = 25, BlockRight = 80;
  uint8_t StatusLines[320]{};      // rows 24-25 while shown
  ParamTexts ParamText{};
  int16_t RecordCount = 0;         // the editor's third argument
  int16_t RecordChanged = 0;       // logical
};

// What EDITOR returns in RecNo: how the editing ended.
constexpr int16_t kEditNextRecord = 0;  // Enter
constexpr int16_t kEditQuit = 1;        // ^Q Q, the record as it was
constexpr int16_t kEditSaveAndEnd = 2;  // ^W
constexpr int16_t kEditTurnPage = 3;    // PgUp or PgDn, whose scan code is in Key

// EDITOR(RecNo, Key, RecordCount, StatusShown, RecordChanged): edits
// st.WorkRecord; RecNo returns the code 0..3, Key the scan code for code 3.
void EDITOR(session::DesignerState& st, int16_t& RecNo, int16_t& Key, int16_t& RecordCount,
            int16_t& StatusShown, int16_t& RecordChanged);

// Removes the prefix indicator from cells 1-3 of row 24.
void CLRPFX(session::DesignerState& st, EditorState& ed);

// Full redraw: all 4070 bytes of WorkRecord to the page.
void REDRAW(session::DesignerState& st);

// The two status lines before the editor writes its live values into them:
// 320 bytes, every attribute 0x78, row 24 with its labels and the full-screen
// block, row 25 the key help. The main loop writes the file name at column 12.
void buildStatusTemplate(uint8_t* tpl);

// The record number as the status line shows it after "Reg:": 1..80 as their
// two-cell labels, higher numbers in up to four cells (columns 35-38), above
// 9999 as "****". Writes 4 characters.
void recordLabel(int16_t n, char* out);

// The file commands of the ^K prefix, each run from the key loop and back.
// letter is the second key as typed (F, f, P or p).
void GENSRC(session::DesignerState& st, EditorState& ed, int16_t letter);  // ^K F, ^K P
void READSCR(session::DesignerState& st, EditorState& ed);                 // ^K R
void WRITESCR(session::DesignerState& st, EditorState& ed);                // ^K W

}  // namespace editor
