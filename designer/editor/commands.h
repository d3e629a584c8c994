// The editor's prompted, block, frame, centring and attribute commands and the
// help pager.
#pragma once

#include <cstdint>

#include "designer/editor/editor.h"
#include "designer/session/session.h"

namespace vistel2::editor {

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
// A frame of style 0 (blanks), 1 (double line) or 2 (solid) round the
// rectangle, into WorkRecord.
void drawFrame(session::DesignerState& st, const int16_t& top, const int16_t& left,
               const int16_t& bottom, const int16_t& right, const int16_t& style);
void cmdCentre(session::DesignerState& st, EditorState& ed);      // ^O C
void cmdReplaceAttr(session::DesignerState& st, EditorState& ed); // ^Q A
// Help screens first..last shown one at a time, PgUp and PgDn turning, Esc
// ending.
void pageHelpScreens(session::DesignerState& st, const int16_t& first, const int16_t& last);

}  // namespace vistel2::editor
