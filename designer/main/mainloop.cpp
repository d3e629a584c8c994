// The designer's main loop: help screens, integrity check and display at
// start-up, the screen-file question, the record menu (add, edit, delete,
// insert, end) and the edit loop that pages between records.
#include "designer/main/mainloop.h"

#include <cerrno>
#include <cstring>

#include "designer/editor/editor.h"
#include "designer/main/dialogs.h"
#include "designer/main/helpcheck.h"
#include "designer/screen/screen.h"

namespace dm {

namespace {

// Starts the designer and runs it until the user ends it. runDesigner loads and checks the help
// screens, sets up the display, has chooseScreenFile open the file and hands over to recordMenu,
// which leaves through endProgram instead of returning. The functions share one DesignerState:
// RecordCount follows the length of the open ScreenFile, and WorkRecord is the buffer both for
// editing and for moving records, so deleting or inserting overwrites it. A failed record read or
// write ends the program.
std::string nameOf(const DesignerState& st) {
  int n = 20;
  while (n > 0 && st.FileName[n - 1] == ' ') --n;
  return std::string(st.FileName, n);
}

[[noreturn]] void fileFailure(const DesignerState& st, int code, const char* action, int16_t rec) {
  std::string what = "cannot " + std::string(action) + " record " + std::to_string(rec) +
                     " of the screen file " + nameOf(st);
  // The callers clear errno before the transfer, so a nonzero value comes from the failed
  // operation; with 0 no reason is added.
  if (errno != 0) what += std::string(": ") + std::strerror(errno);
  pc::runtimeError(code, what);
}

void readRecord(DesignerState& st, int16_t n) {
  errno = 0;
  if (!pc::rfRead(st.ScreenFile, n, &st.WorkRecord)) fileFailure(st, pc::rte::DiskRead, "read", n);
}

void writeRecord(DesignerState& st, int16_t n) {
  errno = 0;
  if (!pc::rfWrite(st.ScreenFile, n, &st.WorkRecord)) fileFailure(st, pc::rte::DiskWrite, "write", n);
}

[[noreturn]] void endProgram(int status) {
  ds::RESETV();
  pc::exitProgram(status, kFarewell);
}

// Clears a message of n cells at row 24, column 5, and the typed name.
void clearMessageAndName(DesignerState& st, int16_t n) {
  ds::FILLA(24, 5, n, 7, st.VideoSeg);
  ds::FILLC(24, 5, n, 32, st.VideoSeg);
  ds::FILLC(23, 38, 17, 32, st.VideoSeg);
}

// "EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)": true to create the
// file, false to ask for another name; T ends the program.
bool askCreate(DesignerState& st) {
  static const char kMsg[] = "EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)";
  putText(st, 24, 5, kMsg, 0x20);
  // Starting at the bracket leaves the capitals of the question itself unmarked; the S at offset
  // 39 is coloured in column 44.
  const char* choices = std::strchr(kMsg, '(');
  for (const char* p = choices; *p; ++p)
    if (*p == 'S' || *p == 'N' || *p == 'T')
      ds::FILLA(24, static_cast<int16_t>(5 + (p - kMsg)), 1, kPromptAttr, st.VideoSeg);
  for (;;) {
    int16_t ext = 0, ch = 0;
    ds::LEED(ext, ch);
    switch (ch) {
      case 'S': case 's': return true;
      case 'N': case 'n': clearMessageAndName(st, 53); return false;
      case 'T': case 't': endProgram(0);
      default: ds::BEEP();
    }
  }
}

void openScreenFile(DesignerState& st, pc::OpenMode mode) {
  std::string name = nameOf(st);
  int err = pc::rfOpen(st.ScreenFile, name, sf::kRecordSize, mode);
  if (err != 0)
    pc::runtimeError(mode == pc::OpenMode::Create ? pc::rte::DiskWrite : pc::rte::FileNotFound,
                     "cannot open the screen file " + name + ": " + std::strerror(err));
}

// Asks for a record number in 1..RecordCount at row 21; -1 for an empty answer.
int16_t askRecordNumber(DesignerState& st) {
  ds::FILLC(21, 22, 40, 32, st.VideoSeg);
  putText(st, 21, 22, "INDIQUE EL NUMERO DE REGISTRO: ", kPromptAttr);
  int16_t n = -1;
  // The prompt's 31 characters from column 22 end at column 52, so the entry begins at 53.
  LEENUM(n, 1, st.RecordCount, 21, 53);
  return n;
}

void deleteRecord(DesignerState& st, int16_t n) {
  int16_t count = static_cast<int16_t>(st.RecordCount - 1);
  // Deleting 3 of 5 copies 4 to 3 and 5 to 4, then cuts the file to 4 records. The order must
  // ascend, or records would be overwritten before they are copied. Deleting the last record only
  // cuts.
  for (int16_t i = n; i <= count; ++i) {
    readRecord(st, static_cast<int16_t>(i + 1));
    writeRecord(st, i);
  }
  errno = 0;
  if (!pc::rfTruncate(st.ScreenFile, count))
    fileFailure(st, pc::rte::DiskWrite, "cut the file after", count);
  st.RecordCount = count;
}

void insertRecord(DesignerState& st, int16_t n) {
  // Runs down from the end so that a record is copied before its place is overwritten: inserting
  // at 2 of 3 moves 3 to 4, then 2 to 3.
  for (int16_t j = st.RecordCount; j >= n; --j) {
    readRecord(st, j);
    writeRecord(st, static_cast<int16_t>(j + 1));
  }
  st.RecordCount = static_cast<int16_t>(st.RecordCount + 1);
  sf::defaultRecord(st.WorkRecord, 7);
  writeRecord(st, n);
}

void storeCurrent(DesignerState& st) {
  writeRecord(st, st.CurrentRecord);
  // Storing a new record, one past the end, makes the count grow.
  if (st.CurrentRecord > st.RecordCount) st.RecordCount = st.CurrentRecord;
}

}  // namespace

void loadHelpScreens(DesignerState& st, const std::string& helpFile) {
  pc::RecordFile f;
  int err = pc::rfOpen(f, helpFile, sf::kRecordSize, pc::OpenMode::ReadOnly);
  if (err != 0)
    pc::runtimeError(pc::rte::FileNotFound,
                     "cannot open the help file " + helpFile + ": " + std::strerror(err));
  int32_t count = pc::rfCount(f);
  if (count < kHelpScreens) {
    pc::rfClose(f);
    pc::runtimeError(pc::rte::DiskRead, "the help file " + helpFile + " holds " +
                                            std::to_string(count < 0 ? 0 : count) + " of the " +
                                            std::to_string(kHelpScreens) + " screens it needs");
  }
  for (int n = 1; n <= kHelpScreens; ++n) {
    if (!pc::rfRead(f, n, &st.HelpScreens[n - 1])) {
      pc::rfClose(f);
      pc::runtimeError(pc::rte::DiskRead,
                       "cannot read screen " + std::to_string(n) + " of the help file " + helpFile);
    }
  }
  pc::rfClose(f);
}

void chooseScreenFile(DesignerState& st) {
  for (;;) {
    ds::CURPOS(23, 38);
    ds::LINEIN(st.FileName, 18, 20);
    if (nameOf(st).empty()) {  // a blank name is never a file
      ds::BEEP();
      continue;
    }
    if (ds::FEXIST(st.FileName, 20) != 0) {
      if (!askCreate(st)) continue;
      openScreenFile(st, pc::OpenMode::Create);
      st.RecordCount = 0;
      st.CurrentRecord = 1;
      break;
    }
    int32_t size = ds::FSIZE(st.FileName, 20);
    // RecordCount has 16 bits, so more than 32767 records are refused here, before the cast below
    // could wrap.
    if (!sf::isScreenFileSize(size) || sf::recordCountOfSize(size) > INT16_MAX) {
      putText(st, 24, 5, "ARCH. INCOMPATIBLE OPRIMA <ESC>", kPromptAttr);
      int16_t ext = 0, ch = 0;
      ds::LEED(ext, ch);
      clearMessageAndName(st, 31);
      continue;
    }
    openScreenFile(st, pc::OpenMode::Existing);
    int32_t count = pc::rfCount(st.ScreenFile);
    if (count < 0) {
      errno = 0;
      pc::runtimeError(pc::rte::DiskRead, "cannot measure the screen file " + nameOf(st));
    }
    st.RecordCount = static_cast<int16_t>(count);
    break;
  }
  // The name goes into the finished template, so buildStatusTemplate must have run before.
  ds::PUTCI(1, 12, st.FileName, 17, st.StatusTemplate);
}

// Code 0 stores changes and goes forward, 1 leaves without storing, 2 stores and leaves, and other
// codes page by key. A refused move beeps and keeps WorkRecord as edited.
void editLoop(DesignerState& st) {
  bool reload = true;
  bool pending = false;  // changes of a refused move, still to be written
  for (;;) {
    if (reload) {
      // A number past the last record means a new one; it is not in the file until it is stored,
      // so leaving with code 1 adds nothing.
      if (st.CurrentRecord <= st.RecordCount) readRecord(st, st.CurrentRecord);
      else sf::defaultRecord(st.WorkRecord, static_cast<uint8_t>(st.CurrentAttr & 0xFF));
      pending = false;
    }
    int16_t code = st.CurrentRecord, key = 0, changed = 0;
    de::EDITOR(st, code, key, st.RecordCount, st.StatusShown, changed);
    // changed starts at 0 in each round, so edits made before a refused move are known only
    // through pending; without it the next move would reload over them.
    if (pending) changed = 1;
    reload = true;
    if (code == 0) {
      // After a change this may step past the last record and begin a new one; without a change it
      // stops at the last.
      if (changed) {
        storeCurrent(st);
        ++st.CurrentRecord;
      } else if (st.CurrentRecord < st.RecordCount) {
        ++st.CurrentRecord;
      } else {
        ds::BEEP();
        reload = false;
      }
    } else if (code == 1) {
      return;
    } else if (code == 2) {
      storeCurrent(st);
      return;
    } else if (key == pc::scan::PgUp) {
      if (st.CurrentRecord > 1) {
        if (changed) storeCurrent(st);
        --st.CurrentRecord;
      } else {
        ds::BEEP();
        reload = false;
      }
    } else {
      // Unlike code 0, this does not step past the last record, and changes to that record stay
      // pending.
      if (st.CurrentRecord < st.RecordCount) {
        if (changed) storeCurrent(st);
        ++st.CurrentRecord;
      } else {
        ds::BEEP();
        reload = false;
      }
    }
    if (!reload) pending = changed != 0;
  }
}

void recordMenu(DesignerState& st) {
  for (;;) {
    // Repainted in each round, because the number prompt and the highlight have drawn over it.
    SHOWHELP(st, 2);
    int16_t choice = 1;
    MENU(st, 2, choice);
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
        pc::rfClose(st.ScreenFile);
        endProgram(0);
    }
  }
}

void runDesigner(DesignerState& st, const std::string& helpFile) {
  loadHelpScreens(st, helpFile);
  // Exits directly and not through endProgram, as the display has not been touched yet.
  if (helpCheckValue(st.HelpScreens[0].Image) != kHelpCheck)
    pc::exitProgram(kIntegrityStatus, kFarewell);  // no screen shown, only the console line
  int16_t cols = 0;
  // Must come before SHOWHELP, which paints through VideoSeg. Mode 7 is monochrome text, whose
  // memory lies in a different segment.
  st.VideoSeg = ds::VMODE(cols) == 7 ? pc::kSegMono : pc::kSegColour;
  st.CurrentAttr = 7;
  st.StatusShown = 1;
  de::buildStatusTemplate(st.StatusTemplate);
  std::memset(st.FileName, ' ', sizeof st.FileName);
  SHOWHELP(st, 1);
  chooseScreenFile(st);
  recordMenu(st);
}

}  // namespace dm
