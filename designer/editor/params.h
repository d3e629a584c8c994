// The trailer parameters edited on the parameter page (F5), and Ctrl-S, which
// takes an entry's place and length from the screen.
#pragma once

#include <cstdint>

#include "designer/editor/editor.h"
#include "designer/editor/param_form.h"
#include "designer/session/session.h"
#include "platform/keys.h"

namespace vistel2::editor {

extern const ParamTable ParamMin;
extern const ParamTable ParamMax;
// F5: the parameter page shown and its fields edited until Esc; changed is
// set when a field took a new value.
void editParameterPage(session::DesignerState& st, ParamTexts& texts, const ParamTable& rows,
                       const ParamTable& cols, const ParamTable& widths, const ParamTable& minima,
                       const ParamTable& maxima, bool& changed);
// One field edited in place on the screen; key returns the key that ended
// it (Enter, Esc, or an arrow's scan code), value what was entered.
void editParameterField(const int16_t& row, const int16_t& col, char* text, const int16_t& width,
                        const int16_t& minimum, const int16_t& maximum, pc::Key& key, int16_t& value,
                        bool& changed, const uint16_t& seg);
// Ctrl-S m: entry m's place and length from the text under the cursor.
void cmdTakePlace(session::DesignerState& st, EditorState& ed, int16_t m);

}  // namespace vistel2::editor
