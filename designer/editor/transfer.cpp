// ^K R and ^K W: a whole screen (image and trailer) from any screen file into
// WorkRecord, or WorkRecord into another screen file; and the dialogue steps
// that the file commands share.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "designer/dialogs/dialogs.h"
#include "designer/editor/editor.h"
#include "designer/editor/param_form.h"
#include "designer/editor/transfer.h"
#include "designer/screen/screen.h"
#include "platform/result.h"
#include "platform/platform.h"

namespace vistel2::editor {

namespace {

constexpr int16_t kHotAttr = 0x7E;
constexpr int16_t kNameMax = 18;  // readLine max: 17 characters typed
constexpr int16_t kNameLen = 20;

// Every question and message of row 23 fills 31 cells.
constexpr bool is31(const char* s) { return std::char_traits<char>::length(s) == 31; }
static_assert(is31(kAskFileName) && is31(kAskRecordNo) && is31(kMsgActive) &&
              is31(kMsgOverwrite) && is31(kMsgMissing) && is31(kMsgIncompatible) &&
              is31(kMsgExists) && is31(kMsgCantOpen) && is31(kMsgCantCreate) &&
              is31(kMsgCantRead) && is31(kMsgCantWrite) && is31(kMsgBadName));

int16_t fieldLen(const std::string& name) { return static_cast<int16_t>(name.size()); }

bool isOpenScreenFile(const session::DesignerState& st, const std::string& host) {
  return sf::namesOpenFile(st.ScreenFile, host);
}

void keyToGoOn() {
  int16_t ext = 0, ch = 0;
  screen::readKeyPairNoBreak(ext, ch);
}

// A file failure: bell, its message, a key; the command then ends.
void reportFailure(session::DesignerState& st, const char* text) {
  screen::ringBell();
  showMessageAndWait(st, text);
}

}  // namespace

// ------------------------------------------------------ shared dialogue steps

bool isNonRegularEntry(const std::string& host) {
  pc::FileInfo info;
  return pc::pathInfo(host, info) == 0 && info.kind != pc::FileKind::Regular;
}

bool askHostName(session::DesignerState& st, std::string& host) {
  for (;;) {
    const std::string name = askFileName(st);
    if (name.empty()) {
      host.clear();
      return false;
    }
    if (screen::fileNameOf(name.c_str(), fieldLen(name), host)) return true;
    screen::ringBell();
    showMessageAndWait(st, kMsgBadName);
  }
}

void showCommandLetter(session::DesignerState& st, int16_t letter) {
  screen::fillVideoChars(24, 3, 1, letter, st.VideoSeg);
}

std::string askFileName(session::DesignerState& st) {
  screen::fillVideoAttrs(23, 1, 80, screen::kBarAttr, st.VideoSeg);
  screen::fillVideoChars(23, 1, 80, ' ', st.VideoSeg);
  showText(st, 1, kAskFileName);
  screen::setCursorPos(23, 32);
  char buf[kNameLen + 4];
  std::memset(buf, ' ', sizeof buf);
  screen::readLine(buf, kNameMax, kNameLen);
  std::string name(buf, kNameLen);
  name.erase(name.find_last_not_of(' ') + 1);  // npos + 1 == 0 for all blanks
  return name;
}

void showText(session::DesignerState& st, int16_t col, const char* text, int hot1, int hot2) {
  uint8_t cells[160];
  int n = std::min<int>(static_cast<int>(std::strlen(text)), 80 - col + 1);
  for (int i = 0; i < n; ++i) {
    cells[2 * i] = static_cast<uint8_t>(text[i]);
    cells[2 * i + 1] = static_cast<uint8_t>((i == hot1 || i == hot2) ? kHotAttr : screen::kBarAttr);
  }
  screen::copyToVideo(23, col, cells, static_cast<int16_t>(2 * n), st.VideoSeg);
}

void showMessageAndWait(session::DesignerState& st, const char* text) {
  screen::fillVideoChars(23, 41, 40, ' ', st.VideoSeg);
  showText(st, 41, text);
  keyToGoOn();
}

void finishCommand(session::DesignerState& st, EditorState& ed) {
  screen::copyToVideo(23, 1, st.WorkRecord.Image + sf::cellOffset(23, 1), 160, st.VideoSeg);
  clearPrefix(st, ed);
}

// ------------------------------------------------------------------- ^K R

void readScreenFromFile(session::DesignerState& st, EditorState& ed) {
  showCommandLetter(st, 'R');
  std::string name;
  for (;;) {
    if (!askHostName(st, name)) {
      finishCommand(st, ed);
      return;
    }
    if (pc::isRegularFile(name)) break;
    screen::ringBell();
    showMessageAndWait(st, kMsgMissing);
  }

  // The open screen file is read through the connection the main loop holds;
  // any other file is opened here, read only, and closed again.
  const bool active = isOpenScreenFile(st, name);
  sf::RecordFile other;
  sf::RecordFile* src = &st.ScreenFile;
  int64_t count = ed.RecordCount;
  if (!active) {
    if (sf::faultOf(sf::measureRecords(name, sf::SizeRule::WholeRecords)) == sf::Fault::NotScreenFile) {
      showMessageAndWait(st, kMsgIncompatible);
      finishCommand(st, ed);
      return;
    }
    const pc::Result<void> opened = sf::openRecords(other, name, sf::Access::Read, sf::SizeRule::WholeRecords);
    if (sf::faultOf(opened) == sf::Fault::NotScreenFile) {
      showMessageAndWait(st, kMsgIncompatible);
      finishCommand(st, ed);
      return;
    }
    if (!opened) {
      reportFailure(st, kMsgCantOpen);
      finishCommand(st, ed);
      return;
    }
    count = other.count;
    src = &other;
  }

  showText(st, 45, kAskRecordNo);
  int16_t n = -1;
  const int16_t lo = 1, row = 23, col = 76;
  const int16_t hi = static_cast<int16_t>(std::clamp<int64_t>(count, 0, 9999));
  dialogs::readNumber(n, lo, hi, row, col);

  bool readFailed = false;
  if (n >= 1) {
    // Read into a spare record so that a failed read leaves WorkRecord whole.
    sf::ScreenRecord rec;
    if (sf::readRecord(*src, n, &rec).ok()) {
      st.WorkRecord = rec;
      ed.RecordChanged = true;
    } else {
      readFailed = true;
    }
  }
  if (!active) sf::closeRecords(other);
  if (readFailed) {
    reportFailure(st, kMsgCantRead);
    finishCommand(st, ed);
    return;
  }

  // The parameter page follows the new trailer, as between two records.
  uint8_t* page = paramPage(st);
  clearParamTexts(ed.ParamText, ParamRow, ParamCol, ParamWidth, page);
  std::memset(ed.ParamText, ' ', sizeof ed.ParamText);
  trailerToTexts(st.WorkRecord.Trailer, ed.ParamText, ParamWidth);
  putParamTexts(ed.ParamText, ParamRow, ParamCol, ParamWidth, page);
  redrawRecord(st);
}

// ------------------------------------------------------------------- ^K W

namespace {

// Writes WorkRecord as the only record of name, a new file or one that
// replaces the old one whole: a failure leaves what was there (or nothing)
// as it was. A file marked read only is not replaced.
void writeAsOnlyRecord(session::DesignerState& st, const std::string& name) {
  if (isNonRegularEntry(name) || (pc::isRegularFile(name) && pc::checkWritable(name) != 0)) {
    reportFailure(st, kMsgCantCreate);
    return;
  }
  const std::vector<uint8_t> bytes(sf::bytes(st.WorkRecord), sf::bytes(st.WorkRecord) + sf::kRecordSize);
  const pc::Result<void> saved = sf::saveRecords(name, bytes);
  if (saved) return;
  const pc::ErrorKind kind = saved.error().kind;
  const bool full = kind == pc::ErrorKind::DiskFull || kind == pc::ErrorKind::InputOutput;
  reportFailure(st, full ? kMsgCantWrite : kMsgCantCreate);
}

// Appends WorkRecord after the last record; a failed write cuts the file back
// to the records it had.
void appendRecord(session::DesignerState& st, const std::string& name) {
  if (sf::faultOf(sf::measureRecords(name, sf::SizeRule::WholeRecords)) == sf::Fault::NotScreenFile) {
    reportFailure(st, kMsgIncompatible);
    return;
  }
  sf::RecordFile f;
  const pc::Result<void> opened = sf::openRecords(f, name, sf::Access::ReadWrite, sf::SizeRule::WholeRecords);
  if (!opened) {
    reportFailure(st, sf::faultOf(opened) == sf::Fault::NotScreenFile ? kMsgIncompatible : kMsgCantOpen);
    return;
  }
  const bool ok = sf::writeRecord(f, f.count + 1, &st.WorkRecord).ok();
  sf::closeRecords(f);
  if (!ok) reportFailure(st, kMsgCantWrite);
}

}  // namespace

void writeScreenToFile(session::DesignerState& st, EditorState& ed) {
  showCommandLetter(st, 'W');
  for (;;) {
    std::string name;
    if (!askHostName(st, name)) break;
    if (!pc::isRegularFile(name)) {
      writeAsOnlyRecord(st, name);
      break;
    }
    if (isOpenScreenFile(st, name)) {
      screen::ringBell();
      showMessageAndWait(st, kMsgActive);
      continue;
    }
    screen::ringBell();
    showText(st, 41, kMsgExists, 17, 24);
    int16_t ext = 0, ch = 0;
    for (;;) {
      screen::readKeyPairNoBreak(ext, ch);
      if (ch == 'A' || ch == 'B') break;
      screen::ringBell();
    }
    if (ch == 'A')
      appendRecord(st, name);
    else
      writeAsOnlyRecord(st, name);
    break;
  }
  finishCommand(st, ed);
}

}  // namespace vistel2::editor
