// The trailer parameters: the parameter page (F5) with one numeric field per
// trailer value, and Ctrl-S, which takes an entry's place from the screen.
#include <algorithm>
#include <cstring>

#include "designer/editor/editor.h"
#include "designer/editor/param_form.h"
#include "designer/editor/params.h"
#include "designer/screen/screen.h"
#include "platform/platform.h"

namespace vistel2::editor {

// Each macro stands for four initialisers: code, row, column and length. Sixteen uses after the
// four header values fill the 68 slots in the order of ParamWidth. The code may be negative
// because textsToTrailer stores its magnitude and its sign separately.
#define DE_ENTRY_MIN -255, 1, 1, 0
#define DE_ENTRY_MAX 255, 25, 80, 80
const ParamTable ParamMin = {
    0, 0, 0, 0,
    DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN,
    DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN,
    DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN,
    DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN, DE_ENTRY_MIN,
};
const ParamTable ParamMax = {
    16, 16, 255, 255,
    DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX,
    DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX,
    DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX,
    DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX, DE_ENTRY_MAX,
};
#undef DE_ENTRY_MIN
#undef DE_ENTRY_MAX

namespace {

// Fields in use for an entry count: the header and four per entry, 4..68.
int fieldCount(int entries) { return std::clamp(4 * entries + 4, 4, kParamTexts); }

}  // namespace

// Typed characters collect in a local buffer, so text changes only when Enter accepts a number in
// range. Arrows and Esc leave only while nothing is typed. key is set on every return, value only
// together with changed.
void editParameterField(const int16_t& row, const int16_t& col, char* text, const int16_t& width,
                        const int16_t& minimum, const int16_t& maximum, pc::Key& key, int16_t& value,
                        bool& changed, const uint16_t& seg) {
  char typed[kParamTextLen] = {};
  int16_t p = 0;
  changed = false;
  for (;;) {
    screen::setCursorPos(row, static_cast<int16_t>(col + p));
    const pc::Key got = pc::getKey(true);
    const int16_t ch = got.ch;
    if (got.extended()) {
      const bool arrow = got == pc::key::Up || got == pc::key::Down || got == pc::key::Left ||
                         got == pc::key::Right;
      if (arrow && p == 0) {
        key = got;
        return;
      }
      screen::ringBell();
    } else if ((ch >= '0' && ch <= '9') || (ch == '-' && p == 0)) {
      if (p < width && p < kParamTextLen) {
        screen::fillVideoChars(row, static_cast<int16_t>(col + p), 1, ch, seg);
        typed[p++] = static_cast<char>(ch);
      } else {
        screen::ringBell();
      }
    } else if (got == pc::key::Backspace) {
      if (p > 0) {
        --p;
        screen::fillVideoChars(row, static_cast<int16_t>(col + p), 1, 32, seg);
      } else {
        screen::ringBell();
      }
    } else if (got == pc::key::Enter) {
      key = got;
      if (p == 0) return;
      int16_t v = textToNumber(typed, p);
      // An out-of-range number keeps its typed characters, so Backspace can correct it.
      if (v < minimum || v > maximum) {
        screen::ringBell();
        continue;
      }
      // The typed characters right-aligned, zero-filled; a minus sign goes
      // to the first place.
      int w = std::min<int>(width, kParamTextLen);
      std::memset(text, '0', w);
      std::memcpy(text + (w - p), typed, p);
      // With width 4, typing -5 first gives "00-5", then "0005", and ends as "-005". A lone minus
      // or -0 counts as zero and keeps no sign.
      if (typed[0] == '-') {
        text[w - p] = '0';
        if (v < 0) text[0] = '-';
      }
      for (int j = 0; j < w; ++j)
        screen::fillVideoChars(row, static_cast<int16_t>(col + j), 1, static_cast<uint8_t>(text[j]), seg);
      value = v;
      changed = true;
      return;
    } else if (got == pc::key::Esc) {
      if (p == 0) {
        key = got;
        return;
      }
      screen::ringBell();
    } else {
      screen::ringBell();
    }
  }
}

// The fields form rows of four, numbered from 1, with the header as first row. changed is only
// ever raised here, so the caller must clear it beforehand. Accepted texts also go into the page
// image, to keep it in step with the screen.
void editParameterPage(session::DesignerState& st, ParamTexts& texts, const ParamTable& rows,
                       const ParamTable& cols, const ParamTable& widths, const ParamTable& minima,
                       const ParamTable& maxima, bool& changed) {
  uint8_t* page = paramPage(st);
  int nf = fieldCount(textToNumber(texts[0], 2));
  int i = 1;
  screen::copyToVideo(1, 1, page, sf::kRecordSize, st.VideoSeg);
  for (;;) {
    pc::Key key{};
    int16_t value = 0;
    bool fieldChanged = false;
    editParameterField(rows[i - 1], cols[i - 1], texts[i - 1], widths[i - 1], minima[i - 1], maxima[i - 1], key,
                       value, fieldChanged, st.VideoSeg);
    if (fieldChanged) {
      putFieldText(texts[i - 1], rows[i - 1], cols[i - 1], widths[i - 1], page);
      changed = true;
    }
    if (key == pc::key::Esc) return;
    if (key == pc::key::Up) {
      // The field count is a multiple of four, so wrapping keeps the column: with 12 fields, Up
      // from 2 gives -2, then 10.
      i -= 4;
      if (i < 1) i += nf;
    } else if (key == pc::key::Down) {
      i += 4;
      // Down from 10 of 12 gives 14, which wraps to 2, the same column in the header.
      if (i > nf) i = (i - 1) % 4 + 1;
    } else if (key == pc::key::Left) {
      if (--i < 1) i = nf;
    } else {  // Right or Enter
      // A smaller entry count blanks the dropped fields in texts, page and video: going from 3
      // entries to 1 cuts 16 fields to 8 and clears 9 to 16. This comes before the step to the
      // next field, which wraps at the new count.
      if (key == pc::key::Enter && i == 1 && fieldChanged) {
        int nf2 = fieldCount(value);
        for (int j = nf2 + 1; j <= nf; ++j) {
          std::memset(texts[j - 1], ' ', kParamTextLen);
          putFieldText(texts[j - 1], rows[j - 1], cols[j - 1], widths[j - 1], page);
          screen::fillVideoChars(rows[j - 1], cols[j - 1], widths[j - 1], 32, st.VideoSeg);
        }
        nf = nf2;
      }
      if (++i > nf) i = 1;
    }
  }
}

// Entry m counts from 1; its code byte at 4m stays as it is, and the three bytes after it are
// replaced.
void cmdTakePlace(session::DesignerState& st, EditorState& ed, int16_t m) {
  const uint8_t* img = st.WorkRecord.Image;
  auto blank = [img](int p) { return p < 2000 && img[2 * p] == 32; };
  int p = (ed.CursorRow - 1) * 80 + (ed.CursorCol - 1);
  int16_t len = 0;
  for (;;) {
    // Two blanks in a row end the text, so single spaces count: "AB CD" followed by two blanks has
    // length 5. Starting on two blanks gives 0.
    if (blank(p) && blank(p + 1)) break;
    // Stops at column 80, so a length never runs into the next row.
    if (len == 81 - ed.CursorCol) break;
    ++len;
    ++p;
  }
  uint8_t* t = sf::bytes(st.WorkRecord.Trailer);
  // Trailer, texts and page image are updated together, so the parameter page shows the new place.
  int16_t values[3] = {ed.CursorRow, ed.CursorCol, len};
  for (int j = 0; j < 3; ++j) {
    t[4 * m + 1 + j] = static_cast<uint8_t>(values[j]);
    int idx = 4 * m + 1 + j;  // 0-based index of text 4m+2+j
    byteToText(values[j], ed.ParamText[idx], ParamWidth[idx]);
    putFieldText(ed.ParamText[idx], ParamRow[idx], ParamCol[idx], ParamWidth[idx],
                 paramPage(st));
  }
  ed.RecordChanged = true;
}

}  // namespace vistel2::editor
