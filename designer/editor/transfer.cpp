// ^K R and ^K W: a whole screen (image and trailer) from any screen file into
// WorkRecord, or WorkRecord into another screen file; and the dialogue steps
// that the file commands share.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "designer/editor/editor.h"
#include "designer/editor/file_commands.h"
#include "designer/main/dialogs.h"
#include "designer/screen/screen.h"
#include "platform/file_root.h"
#include "platform/platform.h"

namespace de {

namespace {

constexpr int16_t kBarAttr = 0x78;
constexpr int16_t kHotAttr = 0x7E;
constexpr int16_t kNameMax = 18;  // LINEIN max: 17 characters typed
constexpr int16_t kNameLen = 20;
constexpr int kParamPage = 9;     // help screen 10

// Every question and message of row 23 fills 31 cells.
constexpr bool is31(const char* s) { return std::char_traits<char>::length(s) == 31; }
static_assert(is31(kAskFileName) && is31(kAskRecordNo) && is31(kMsgActive) &&
              is31(kMsgOverwrite) && is31(kMsgMissing) && is31(kMsgIncompatible) &&
              is31(kMsgExists) && is31(kMsgCantOpen) && is31(kMsgCantCreate) &&
              is31(kMsgCantRead) && is31(kMsgCantWrite));

int16_t fieldLen(const std::string& name) { return static_cast<int16_t>(name.size()); }

bool isOpenScreenFile(const dm::DesignerState& st, const std::string& name) {
  return pc::rfIsOpen(st.ScreenFile) && pc::sameFile(name, st.ScreenFile);
}

void keyToGoOn() {
  int16_t ext = 0, ch = 0;
  ds::LEED(ext, ch);
}

// A file failure: bell, its message, a key; the command then ends.
void reportFailure(dm::DesignerState& st, const char* text) {
  ds::BEEP();
  showMessageAndWait(st, text);
}

}  // namespace

// ------------------------------------------------------ shared dialogue steps

bool isNonRegularEntry(const std::string& name) {
  struct stat sb;
  return ::stat(pc::rootedPath(name).c_str(), &sb) == 0 && !S_ISREG(sb.st_mode);
}

void showCommandLetter(dm::DesignerState& st, int16_t letter) {
  ds::FILLC(24, 3, 1, letter, st.VideoSeg);
}

std::string askFileName(dm::DesignerState& st) {
  ds::FILLA(23, 1, 80, kBarAttr, st.VideoSeg);
  ds::FILLC(23, 1, 80, ' ', st.VideoSeg);
  showText(st, 1, kAskFileName);
  ds::CURPOS(23, 32);
  char buf[kNameLen + 4];
  std::memset(buf, ' ', sizeof buf);
  ds::LINEIN(buf, kNameMax, kNameLen);
  std::string name(buf, kNameLen);
  name.erase(name.find_last_not_of(' ') + 1);  // npos + 1 == 0 for all blanks
  return name;
}

void showText(dm::DesignerState& st, int16_t col, const char* text, int hot1, int hot2) {
  uint8_t cells[160];
  int n = std::min<int>(static_cast<int>(std::strlen(text)), 80 - col + 1);
  for (int i = 0; i < n; ++i) {
    cells[2 * i] = static_cast<uint8_t>(text[i]);
    cells[2 * i + 1] = static_cast<uint8_t>((i == hot1 || i == hot2) ? kHotAttr : kBarAttr);
  }
  ds::MOVEP(23, col, cells, static_cast<int16_t>(2 * n), st.VideoSeg);
}

void showMessageAndWait(dm::DesignerState& st, const char* text) {
  ds::FILLC(23, 41, 40, ' ', st.VideoSeg);
  showText(st, 41, text);
  keyToGoOn();
}

void finishCommand(dm::DesignerState& st, EditorState& ed) {
  ds::MOVEP(23, 1, st.WorkRecord.Image + sf::cellOffset(23, 1), 160, st.VideoSeg);
  CLRPFX(st, ed);
}

// ------------------------------------------------------------------- ^K R

void READSCR(dm::DesignerState& st, EditorState& ed) {
  showCommandLetter(st, 'R');
  std::string name;
  for (;;) {
    name = askFileName(st);
    if (name.empty()) {
      finishCommand(st, ed);
      return;
    }
    if (ds::FEXIST(name.c_str(), fieldLen(name)) == 0) break;
    ds::BEEP();
    showMessageAndWait(st, kMsgMissing);
  }

  // The open screen file is read through the connection the main loop holds;
  // any other file is opened here, read only, and closed again.
  const bool active = isOpenScreenFile(st, name);
  pc::RecordFile other;
  pc::RecordFile* src = &st.ScreenFile;
  int32_t count = ed.RecordCount;
  if (!active) {
    int32_t size = ds::FSIZE(name.c_str(), fieldLen(name));
    if (!sf::isScreenFileSize(size)) {
      showMessageAndWait(st, kMsgIncompatible);
      finishCommand(st, ed);
      return;
    }
    if (pc::rfOpen(other, name, sf::kRecordSize, pc::OpenMode::ReadOnly) != 0) {
      reportFailure(st, kMsgCantOpen);
      finishCommand(st, ed);
      return;
    }
    count = static_cast<int32_t>(sf::recordCountOfSize(size));
    src = &other;
  }

  showText(st, 45, kAskRecordNo);
  int16_t n = -1;
  const int16_t lo = 1, row = 23, col = 76;
  const int16_t hi = static_cast<int16_t>(std::clamp<int32_t>(count, 0, 9999));
  dm::LEENUM(n, lo, hi, row, col);

  bool readFailed = false;
  if (n >= 1) {
    // Read into a spare record so that a failed read leaves WorkRecord whole.
    sf::ScreenRecord rec;
    if (pc::rfRead(*src, n, &rec)) {
      st.WorkRecord = rec;
      ed.RecordChanged = 1;
    } else {
      readFailed = true;
    }
  }
  if (!active) pc::rfClose(other);
  if (readFailed) {
    reportFailure(st, kMsgCantRead);
    finishCommand(st, ed);
    return;
  }

  // The parameter page follows the new trailer, as between two records.
  uint8_t* page = sf::bytes(st.HelpScreens[kParamPage]);
  sf::PARCLR(ed.ParamText, sf::ParamRow, sf::ParamCol, sf::ParamWidth, page);
  std::memset(ed.ParamText, ' ', sizeof ed.ParamText);
  sf::TRLTXT(st.WorkRecord.Trailer, ed.ParamText, sf::ParamWidth);
  sf::PARPUT(ed.ParamText, sf::ParamRow, sf::ParamCol, sf::ParamWidth, page);
  REDRAW(st);
}

// ------------------------------------------------------------------- ^K W

namespace {

// Creates (or empties) name and writes WorkRecord as its record 1. A failed
// write leaves no partial record behind: a file made here is removed, an
// emptied one stays an empty screen file.
void writeAsOnlyRecord(dm::DesignerState& st, const std::string& name) {
  struct stat sb;
  const bool isNew = ::lstat(name.c_str(), &sb) != 0;  // nothing at all under that name
  pc::RecordFile f;
  if (isNonRegularEntry(name) ||
      pc::rfOpen(f, name, sf::kRecordSize, pc::OpenMode::Create) != 0) {
    reportFailure(st, kMsgCantCreate);
    return;
  }
  bool ok = pc::rfWrite(f, 1, &st.WorkRecord);
  if (!ok && !isNew) pc::rfTruncate(f, 0);
  pc::rfClose(f);
  if (!ok) {
    if (isNew) std::remove(name.c_str());
    reportFailure(st, kMsgCantWrite);
  }
}

// Appends WorkRecord after the last record; a failed write cuts the file back
// to the records it had.
void appendRecord(dm::DesignerState& st, const std::string& name) {
  int32_t size = ds::FSIZE(name.c_str(), fieldLen(name));
  if (!sf::isScreenFileSize(size)) {
    reportFailure(st, kMsgIncompatible);
    return;
  }
  pc::RecordFile f;
  if (pc::rfOpen(f, name, sf::kRecordSize, pc::OpenMode::Existing) != 0) {
    reportFailure(st, kMsgCantOpen);
    return;
  }
  int32_t count = pc::rfCount(f);
  bool ok = count >= 0 && pc::rfWrite(f, count + 1, &st.WorkRecord);
  if (!ok && count >= 0) pc::rfTruncate(f, count);
  pc::rfClose(f);
  if (!ok) reportFailure(st, kMsgCantWrite);
}

}  // namespace

void WRITESCR(dm::DesignerState& st, EditorState& ed) {
  showCommandLetter(st, 'W');
  for (;;) {
    std::string name = askFileName(st);
    if (name.empty()) break;
    if (ds::FEXIST(name.c_str(), fieldLen(name)) != 0) {
      writeAsOnlyRecord(st, name);
      break;
    }
    if (isOpenScreenFile(st, name)) {
      ds::BEEP();
      showMessageAndWait(st, kMsgActive);
      continue;
    }
    ds::BEEP();
    showText(st, 41, kMsgExists, 17, 24);
    int16_t ext = 0, ch = 0;
    for (;;) {
      ds::LEED(ext, ch);
      if (ch == 'A' || ch == 'B') break;
      ds::BEEP();
    }
    if (ch == 'A')
      appendRecord(st, name);
    else
      writeAsOnlyRecord(st, name);
    break;
  }
  finishCommand(st, ed);
}

}  // namespace de
