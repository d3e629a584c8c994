// The designer's main loop: help screens, integrity check and display at
// start-up, the screen-file question, the record menu (add, edit, delete,
// insert, end) and the edit loop that pages between records.
#include "designer/main/mainloop.h"

#include <cstring>
#include <string>

#include "designer/dialogs/dialogs.h"
#include "designer/editor/editor.h"
#include "designer/editor/status_line.h"
#include "designer/editor/transfer.h"
#include "designer/screen/screen.h"
#include "designer/session/helpcheck.h"
#include "designer/session/session.h"
#include "platform/result.h"

namespace vistel2::main {

namespace {

// Messages of row 24 (column 5), answered by a key (and the file commands'
// "ARCH. INCOMPATIBLE").
constexpr const char* kMsgNotAFile = "NO ES UN ARCHIVO OPRIMA <ESC>";
constexpr const char* kMsgNameInvalid = "NOMBRE NO VALIDO OPRIMA <ESC>";
constexpr const char* kMsgCannotOpenFile = "NO SE PUEDE ABRIR EL ARCHIVO OPRIMA <ESC>";
constexpr const char* kMsgCannotCreateFile = "NO SE PUEDE CREAR EL ARCHIVO OPRIMA <ESC>";
constexpr const char* kMsgReadOnly = "ARCH. DE SOLO LECTURA: SE ABRE PARA VER OPRIMA <ESC>";
constexpr const char* kMsgNoSaveReadOnly = "ARCH. DE SOLO LECTURA, NO SE GRABA OPRIMA <ESC>";
constexpr const char* kMsgDiskFull = "DISCO LLENO, NO SE GRABO. HAGA LUGAR Y GRABE OTRA VEZ OPRIMA <ESC>";
constexpr const char* kMsgSaveFailed = "ERROR AL GRABAR EL ARCHIVO, NO SE GRABO OPRIMA <ESC>";
constexpr const char* kMsgFull = "EL ARCH. YA TIENE 32766 REGISTROS OPRIMA <ESC>";
// A question of row 24 answered S or N.
constexpr const char* kAskChanged = "EL ARCH. FUE CAMBIADO POR OTRO PROGRAMA. GRABAR EN EL (Si/No)";

std::string nameOf(const session::DesignerState& st) {
  int n = 20;
  while (n > 0 && st.FileName[n - 1] == ' ') --n;
  return std::string(st.FileName, n);
}

// The open file's name as the file system spells it.
std::string hostNameOf(const session::DesignerState& st) {
  std::string host;
  screen::fileNameOf(st.FileName, 20, host);
  return host;
}

[[noreturn]] void readFailure(const session::DesignerState& st, int16_t rec, const pc::Error& e) {
  pc::runtimeError(pc::rte::DiskRead,
                   sf::describe(e, "read record " + std::to_string(rec) + " of the screen file", nameOf(st)));
}

void readRecord(session::DesignerState& st, int16_t n) {
  const pc::Result<void> r = sf::readRecord(st.ScreenFile, n, &st.WorkRecord);
  if (!r) readFailure(st, n, r.error());
}

[[noreturn]] void endProgram(int status) {
  screen::resetVideoMode();
  pc::exitProgram(status, kFarewell);
}

// Clears a message of n cells at row 24, column 5, and the typed name.
void clearMessageAndName(session::DesignerState& st, int16_t n) {
  screen::fillVideoAttrs(24, 5, n, 7, st.VideoSeg);
  screen::fillVideoChars(24, 5, n, 32, st.VideoSeg);
  screen::fillVideoChars(23, 38, 17, 32, st.VideoSeg);
}

// A message at row 24, column 5, a key, and the message gone again.
void message(session::DesignerState& st, const char* text) {
  const auto n = static_cast<int16_t>(std::strlen(text));
  dialogs::putText(st, 24, 5, text, screen::kBarAttr);
  int16_t ext = 0, ch = 0;
  screen::readKeyPairNoBreak(ext, ch);
  screen::fillVideoAttrs(24, 5, n, 7, st.VideoSeg);
  screen::fillVideoChars(24, 5, n, 32, st.VideoSeg);
}

// A question at row 24, column 5, with its answer letters (the capitals
// inside the parentheses) highlighted. Returns the letter typed, in capitals,
// one of those letters; any other key beeps.
char ask(session::DesignerState& st, const char* text) {
  dialogs::putText(st, 24, 5, text, 0x20);
  const char* choices = std::strchr(text, '(');
  std::string letters;
  for (const char* p = choices; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') {
      letters += *p;
      screen::fillVideoAttrs(24, static_cast<int16_t>(5 + (p - text)), 1, screen::kBarAttr, st.VideoSeg);
    }
  for (;;) {
    int16_t ext = 0, ch = 0;
    screen::readKeyPairNoBreak(ext, ch);
    const char up = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (ch != 0 && letters.find(up) != std::string::npos) return up;
    screen::ringBell();
  }
}

// "EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)": true to create the
// file, false to ask for another name; T ends the program.
bool askCreate(session::DesignerState& st) {
  static const char kMsg[] = "EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)";
  switch (ask(st, kMsg)) {
    case 'S': return true;
    case 'N': clearMessageAndName(st, 53); return false;
    default: endProgram(0);
  }
}

// The message for a write that failed.
const char* writeFailureText(const pc::Error& e) {
  if (sf::faultOf(e) == sf::Fault::NoAccess) return kMsgNoSaveReadOnly;
  const bool full = e.kind == pc::ErrorKind::DiskFull;
  return full ? kMsgDiskFull : kMsgSaveFailed;
}

// Before a write: the file must be writable and still be the one opened, of
// the size it had. When another program replaced or cut it, the user decides
// whether to write into the file now under that name (it is opened again) or
// to go on without writing. False when nothing may be written now.
bool readyToWrite(session::DesignerState& st) {
  if (!st.ScreenFile.writable) {
    screen::ringBell();
    message(st, kMsgNoSaveReadOnly);
    return false;
  }
  if (sf::checkUnchanged(st.ScreenFile).ok()) return true;
  screen::ringBell();
  const char answer = ask(st, kAskChanged);
  const auto n = static_cast<int16_t>(std::strlen(kAskChanged));
  screen::fillVideoAttrs(24, 5, n, 7, st.VideoSeg);
  screen::fillVideoChars(24, 5, n, 32, st.VideoSeg);
  if (answer != 'S') return false;
  const std::string host = hostNameOf(st);
  pc::FileInfo info;
  const bool missing = pc::errorKind(pc::pathInfo(host, info)) == pc::ErrorKind::Missing;
  sf::RecordFile now;
  pc::Result<void> opened = sf::openRecords(now, host, missing ? sf::Access::Create : sf::Access::ReadWrite,
                                            sf::SizeRule::WholeRecords);
  if (opened && now.count > session::kMaxRecords) opened = sf::faultError(sf::Fault::NotScreenFile);
  if (!opened) {
    sf::closeRecords(now);
    const sf::Fault fault = sf::faultOf(opened);
    message(st, fault == sf::Fault::NotScreenFile ? editor::kMsgIncompatible
                : fault == sf::Fault::NoAccess    ? kMsgNoSaveReadOnly
                                                  : kMsgCannotOpenFile);
    return false;
  }
  sf::closeRecords(st.ScreenFile);
  st.ScreenFile = now;
  st.RecordCount = static_cast<int16_t>(now.count);
  // A record past the new end is added after the last one.
  if (st.CurrentRecord > st.RecordCount + 1) st.CurrentRecord = static_cast<int16_t>(st.RecordCount + 1);
  return true;
}

// Asks for a record number in 1..RecordCount at row 21; -1 for an empty answer.
int16_t askRecordNumber(session::DesignerState& st) {
  screen::fillVideoChars(21, 22, 40, 32, st.VideoSeg);
  dialogs::putText(st, 21, 22, "INDIQUE EL NUMERO DE REGISTRO: ", screen::kBarAttr);
  int16_t n = -1;
  dialogs::readNumber(n, 1, st.RecordCount, 21, 53);
  return n;
}

void deleteRecord(session::DesignerState& st, int16_t n) {
  if (!readyToWrite(st)) return;
  if (n > st.RecordCount) return;  // the file now has fewer records
  const pc::Result<void> r = sf::deleteRecord(st.ScreenFile, n);
  if (!r) {
    screen::ringBell();
    message(st, writeFailureText(r.error()));
  }
  if (sf::isOpen(st.ScreenFile)) st.RecordCount = static_cast<int16_t>(st.ScreenFile.count);
}

void insertRecord(session::DesignerState& st, int16_t n) {
  if (!readyToWrite(st)) return;
  if (n > st.RecordCount + 1) return;
  if (st.RecordCount >= session::kMaxRecords) {
    screen::ringBell();
    message(st, kMsgFull);
    return;
  }
  sf::defaultRecord(st.WorkRecord, 7);
  const pc::Result<void> r = sf::insertRecord(st.ScreenFile, n, &st.WorkRecord);
  if (!r) {
    screen::ringBell();
    message(st, writeFailureText(r.error()));
  }
  if (sf::isOpen(st.ScreenFile)) st.RecordCount = static_cast<int16_t>(st.ScreenFile.count);
}

// Saves WorkRecord as the current record. On failure the user is told on
// row 24 and nothing changes: the screen stays in memory to be saved again.
bool storeCurrent(session::DesignerState& st) {
  if (!readyToWrite(st)) return false;
  if (st.CurrentRecord > session::kMaxRecords) {
    screen::ringBell();
    message(st, kMsgFull);
    return false;
  }
  const pc::Result<void> r = sf::writeRecord(st.ScreenFile, st.CurrentRecord, &st.WorkRecord);
  if (!r) {
    screen::ringBell();
    message(st, writeFailureText(r.error()));
    return false;
  }
  st.RecordCount = static_cast<int16_t>(st.ScreenFile.count);
  return true;
}

}  // namespace

void loadHelpScreens(session::DesignerState& st, const std::string& helpFile) {
  sf::RecordFile f;
  if (const pc::Result<void> r = sf::openRecords(f, helpFile, sf::Access::Read, sf::SizeRule::IgnorePartial); !r)
    pc::runtimeError(pc::rte::FileNotFound, sf::describe(r.error(), "open the help file", helpFile) +
                                                pc::dataFileSearched(helpFile, r.error().kind));
  if (f.count < session::kHelpScreens) {
    const int64_t count = f.count;
    sf::closeRecords(f);
    pc::runtimeError(pc::rte::DiskRead, "the help file " + helpFile + " holds " +
                                            std::to_string(count) + " of the " +
                                            std::to_string(session::kHelpScreens) + " screens it needs");
  }
  for (int n = 1; n <= session::kHelpScreens; ++n) {
    const pc::Result<void> r = sf::readRecord(f, n, &st.HelpScreens[n - 1]);
    if (!r) {
      sf::closeRecords(f);
      pc::runtimeError(pc::rte::DiskRead,
                       sf::describe(r.error(), "read screen " + std::to_string(n) + " of the help file", helpFile));
    }
  }
  sf::closeRecords(f);
}

namespace {

// A new, empty screen file of that name, when the user asks for it: true
// when it is open.
bool createScreenFile(session::DesignerState& st, const std::string& host) {
  if (!askCreate(st)) return false;
  if (!sf::openRecords(st.ScreenFile, host, sf::Access::Create, sf::SizeRule::WholeRecords)) {
    clearMessageAndName(st, 53);
    screen::ringBell();
    message(st, kMsgCannotCreateFile);
    return false;
  }
  st.RecordCount = 0;
  st.CurrentRecord = 1;
  return true;
}

// The existing screen file, for writing or else for reading only: true when
// it is open.
bool openScreenFile(session::DesignerState& st, const std::string& host) {
  pc::Result<void> opened = sf::openRecords(st.ScreenFile, host, sf::Access::ReadWrite, sf::SizeRule::WholeRecords);
  bool readOnly = false;
  if (sf::faultOf(opened) == sf::Fault::NoAccess) {
    opened = sf::openRecords(st.ScreenFile, host, sf::Access::Read, sf::SizeRule::WholeRecords);
    readOnly = true;
  }
  if (opened && st.ScreenFile.count > session::kMaxRecords) opened = sf::faultError(sf::Fault::NotScreenFile);
  if (!opened) {
    sf::closeRecords(st.ScreenFile);
    if (sf::faultOf(opened) == sf::Fault::NotScreenFile) {
      dialogs::putText(st, 24, 5, editor::kMsgIncompatible, screen::kBarAttr);
      int16_t ext = 0, ch = 0;
      screen::readKeyPairNoBreak(ext, ch);
      clearMessageAndName(st, 31);
    } else {
      screen::ringBell();
      message(st, kMsgCannotOpenFile);
      clearMessageAndName(st, 0);
    }
    return false;
  }
  st.RecordCount = static_cast<int16_t>(st.ScreenFile.count);
  if (readOnly) message(st, kMsgReadOnly);
  return true;
}

}  // namespace

void chooseScreenFile(session::DesignerState& st) {
  for (;;) {
    screen::setCursorPos(23, 38);
    screen::readLine(st.FileName, 18, 20);
    if (nameOf(st).empty()) {  // a blank name is never a file
      screen::ringBell();
      continue;
    }
    std::string host;
    if (!screen::fileNameOf(st.FileName, 20, host)) {
      screen::ringBell();
      message(st, kMsgNameInvalid);
      clearMessageAndName(st, 0);
      continue;
    }
    pc::FileInfo info;
    const pc::ErrorKind kind = pc::errorKind(pc::pathInfo(host, info));
    if (kind == pc::ErrorKind::Missing || kind == pc::ErrorKind::FolderMissing) {
      if (createScreenFile(st, host)) break;
      continue;
    }
    if (kind != pc::ErrorKind::None || info.kind != pc::FileKind::Regular) {
      screen::ringBell();
      message(st, kind != pc::ErrorKind::None ? kMsgCannotOpenFile : kMsgNotAFile);
      clearMessageAndName(st, 0);
      continue;
    }
    if (openScreenFile(st, host)) break;
  }
  screen::putCharsInImage(1, 12, st.FileName, 17, st.StatusTemplate);
}

void editLoop(session::DesignerState& st) {
  bool reload = true;
  bool pending = false;  // changes of a refused move, still to be written
  for (;;) {
    if (reload) {
      if (st.CurrentRecord <= st.RecordCount) readRecord(st, st.CurrentRecord);
      else sf::defaultRecord(st.WorkRecord, static_cast<uint8_t>(st.CurrentAttr & 0xFF));
      pending = false;
    }
    int16_t code = st.CurrentRecord, key = 0;
    bool changed = false;
    editor::editRecord(st, code, key, st.RecordCount, st.StatusShown, changed);
    if (pending) changed = true;
    reload = true;
    if (code == editor::kEditNextRecord) {
      if (changed) {
        if (storeCurrent(st)) ++st.CurrentRecord;
        else reload = false;
      } else if (st.CurrentRecord < st.RecordCount) {
        ++st.CurrentRecord;
      } else {
        screen::ringBell();
        reload = false;
      }
    } else if (code == editor::kEditQuit) {
      return;
    } else if (code == editor::kEditSaveAndEnd) {
      if (storeCurrent(st)) return;
      reload = false;
    } else if (key == pc::scan::PgUp) {  // kEditTurnPage: PgUp back, PgDn on
      if (st.CurrentRecord > 1) {
        if (!changed || storeCurrent(st)) --st.CurrentRecord;
        else reload = false;
      } else {
        screen::ringBell();
        reload = false;
      }
    } else {
      if (st.CurrentRecord < st.RecordCount) {
        if (!changed || storeCurrent(st)) ++st.CurrentRecord;
        else reload = false;
      } else {
        screen::ringBell();
        reload = false;
      }
    }
    if (!reload) pending = changed != 0;
  }
}

void recordMenu(session::DesignerState& st) {
  for (;;) {
    dialogs::showHelpScreen(st, 2);
    int16_t choice = 1;
    dialogs::chooseFromMenu(st, 2, choice);
    switch (choice) {
      case 1:
        st.CurrentRecord = static_cast<int16_t>(st.RecordCount + 1);
        editLoop(st);
        break;
      case 2: {
        int16_t n = askRecordNumber(st);
        if (n == -1) break;
        st.CurrentRecord = n;
        editLoop(st);
        break;
      }
      case 3: {
        int16_t n = askRecordNumber(st);
        if (n != -1) deleteRecord(st, n);
        break;
      }
      case 4: {
        int16_t n = askRecordNumber(st);
        if (n != -1) insertRecord(st, n);
        break;
      }
      default:
        sf::closeRecords(st.ScreenFile);
        endProgram(0);
    }
  }
}

void runDesigner(session::DesignerState& st, const std::string& helpFile) {
  loadHelpScreens(st, helpFile);
  if (session::helpCheckValue(st.HelpScreens[0].Image) != session::kHelpCheck)
    pc::exitProgram(kIntegrityStatus, kFarewell);  // no screen shown, only the console line
  int16_t cols = 0;
  st.VideoSeg = screen::currentVideoMode(cols) == 7 ? pc::kSegMono : pc::kSegColour;
  st.CurrentAttr = 7;
  st.StatusShown = true;
  editor::buildStatusTemplate(st.StatusTemplate);
  std::memset(st.FileName, ' ', sizeof st.FileName);
  dialogs::showHelpScreen(st, 1);
  chooseScreenFile(st);
  recordMenu(st);
}

}  // namespace vistel2::main
