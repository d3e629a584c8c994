// The full-screen editor of one record, the state its commands share and the
// small helpers the commands share with the key loop.
#pragma once

#include <cstdint>

#include "designer/editor/param_form.h"
#include "designer/session/session.h"
#include "screenfile/screenfile.h"

namespace vistel2::editor {

// The editor's own state; everything is set afresh at each editRecord call.
struct EditorState {
  int16_t CursorRow = 1, CursorCol = 1;
  int16_t LastRow = 23;            // 23 with the status lines shown, else 25
  bool InsertOn = false;
  bool TextOn = true;
  int16_t BlockTop = 1, BlockLeft = 1, BlockBottom = 25, BlockRight = 80;
  uint8_t StatusLines[320]{};      // rows 24-25 while shown
  ParamTexts ParamText{};
  int16_t RecordCount = 0;         // the editor's third argument
  bool RecordChanged = false;
};

// What editRecord returns in RecNo: how the editing ended.
constexpr int16_t kEditNextRecord = 0;  // Enter
constexpr int16_t kEditQuit = 1;        // ^Q Q, the record as it was
constexpr int16_t kEditSaveAndEnd = 2;  // ^W
constexpr int16_t kEditTurnPage = 3;    // PgUp or PgDn, whose scan code is in Key

// editRecord(RecNo, Key, RecordCount, StatusShown, RecordChanged): edits
// st.WorkRecord; RecNo returns the code 0..3, Key the scan code for code 3.
void editRecord(session::DesignerState& st, int16_t& RecNo, int16_t& Key, int16_t& RecordCount,
                bool& StatusShown, bool& RecordChanged);

// Removes the prefix indicator from cells 1-3 of row 24.
void clearPrefix(session::DesignerState& st, EditorState& ed);

// Full redraw: all 4070 bytes of WorkRecord to the page.
void redrawRecord(session::DesignerState& st);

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

}  // namespace vistel2::editor
