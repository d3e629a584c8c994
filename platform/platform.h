// The PC stand-in: text page, cursor, video mode, keyboard as DOS delivers it,
// console text, bell, pause, record files, text files and the printer channel.
//
// Two back ends sit behind this interface: the terminal front end (ncursesw),
// started by the programs' main, and the headless back end (platform/headless.h)
// used by the unit tests. Everything above this layer sees only these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/result.h"

namespace pc {

// ---------------------------------------------------------------- text page
constexpr int kPageBytes = 4096;     // text page 0
constexpr int kScreenBytes = 4000;   // 80x25 cells, character then attribute
constexpr uint16_t kSegColour = 0xB800;
constexpr uint16_t kSegMono = 0xB000;

// Start of text page 0. Both video segments denote the same page; any other
// segment is a programming error and ends the program with a run-time error.
uint8_t* pageAt(uint16_t segment);
uint8_t* page();

// Hardware cursor of page 0, 1-based row 1..25 and column 1..80.
void setCursor(int row, int col);
int cursorRow();
int cursorCol();

// Cursor shape as BIOS function 01h: a start line with bit 5 set hides it.
void setCursorShape(int start, int end);
int cursorShapeStart();
int cursorShapeEnd();
bool cursorVisible();

// Current BIOS video mode: 3 on a colour terminal, 7 where there is no colour.
int videoMode();
// Set mode: clears the page (blanks in attribute 7, the hidden bytes 0),
// homes the cursor and gives the mode's default cursor shape.
void setVideoMode(int mode);

// -------------------------------------------------------------- keyboard

// One byte of keyboard input, as DOS functions 08h (breakCheck) and 07h
// deliver it: an ordinary key is its character code, an extended key is 0
// and then, on the next call, its scan code. With breakCheck, Ctrl-C ends the
// program as DOS does ("^C", terminal restored, non-zero exit status).
// The page is shown before the call waits.
uint8_t readKey(bool breakCheck);
// One whole key (both bytes of an extended key), with readKey's break check.
Key getKey(bool breakCheck);

// The terminal bell (the BEL character written through DOS).
void bell();

// Waits ms milliseconds, the page shown first.
void pauseMs(int ms);

// ------------------------------------------------------------ display
// Shows the page now.
void present();
// Shows the page unless it was shown very recently; for long scrolling output.
void presentSoon();

// --------------------------------------------------------------- console
// Console text output at the cursor, as the PC's teletype output: CR to
// column 1, LF to the next row (scrolling rows 1..25 up past row 25, the new
// row blank in the console attribute), BS one column back, BEL the bell;
// every other byte (code page 437) is written with the console attribute and
// the cursor advances, wrapping to the next row after column 80.
void consoleWrite(std::string_view bytes);
void setConsoleAttr(uint8_t attr);  // 7 unless set
uint8_t consoleAttr();
// Clears the page to blanks in the console attribute and homes the cursor.
void consoleClear();

// Keeps a copy of every text written with consoleWrite from now on. When the
// program ends (exitProgram, runtimeError, a break), the terminal front end
// writes the copy to standard output after restoring the terminal, so that
// results that scrolled past, or were cleared at the end, stay readable in
// the terminal. The page itself is not affected.
void keepConsoleTranscript(bool on);
const std::string& consoleTranscript();

// DOS buffered line input (function 0Ah) with echo at the cursor: at most
// max-1 characters, Backspace corrects, Esc abandons the typed text and
// starts the line again, Enter ends it (the cursor goes back to the column
// where input began, as the echoed CR does). Returns the typed characters.
// Ctrl-C ends the program as in readKey(true).
std::string lineInput(int max);

// Reads a line from the console's standard input with echo, as a Pascal
// readln does: like lineInput(128), then the cursor goes to the next line.
std::string consoleReadLine();

// The page's text as UTF-8 glyphs, a line a row, without the blanks at the
// end of each row and the blank rows at the bottom: what a program that ends
// leaving its screen in view writes after the terminal is given back (as
// exitProgram's farewell), since leaving the full-screen mode takes the page
// away with it.
std::string pageText();

// ------------------------------------------------------------ program end
// Ends the program: the terminal is restored, farewell (if any) is written to
// standard output after it, note (if any) to standard error, and the process
// exits with status. Under the headless back end it throws ProgramExit instead.
[[noreturn]] void exitProgram(int status, std::string_view farewell = {}, std::string_view note = {});

// A failure the program does not handle (a file that cannot be read or
// written, a division by zero, a range-check failure): the terminal is
// restored, "Runtime error <code>: <what>" goes to standard error and the
// process exits with a non-zero status. Headless: throws RuntimeError.
[[noreturn]] void runtimeError(int code, std::string_view what);

// Run-time error codes as the programs' original platform numbered them.
namespace rte {
constexpr int FileNotFound = 2, FileNotOpen = 103, DiskRead = 100, DiskWrite = 101;
constexpr int DivisionByZero = 200, RangeCheck = 201, FloatOverflow = 205, InvalidOperation = 207;
}  // namespace rte

struct ProgramExit {
  int status;
  std::string note;      // what would have gone to standard error
  std::string farewell;  // what would have gone to standard output after the terminal
};
struct RuntimeError : std::runtime_error {
  int code;
  RuntimeError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

// ------------------------------------------------------------- files
// The project's own access to the file system. Every call that can fail
// returns 0 or the system's error number (an errno value), nothing else.

enum class FileKind { Missing, Regular, Directory, Other };

struct FileInfo {
  FileKind kind = FileKind::Missing;
  int64_t size = 0;
  uint64_t device = 0, inode = 0;
  unsigned mode = 0;  // permission bits
};

// What name leads to, links followed (ENOENT, with kind Missing, when nothing
// is there).
int pathInfo(const std::string& name, FileInfo& out);
// The entry name itself: a symbolic link is Other, whatever it points at.
int linkInfo(const std::string& name, FileInfo& out);
// True when both describe the same file (device and inode).
bool sameFile(const FileInfo& a, const FileInfo& b);
// 0 when name could be opened for writing; EACCES for a file without any
// write permission bit (a read-only file stays read-only even for root, as
// the read-only mark of a DOS file does) or one the user may not write; the
// system's error otherwise (ENOENT when there is no file).
int checkWritable(const std::string& name);
// Makes a folder (mode 0777 less the umask).
int makeFolder(const std::string& name);
// Makes name and every folder missing above it; 0 when name is a folder
// already, ENOTDIR when something else is there.
int makeFolders(const std::string& name);
// Removes a file (never a folder).
int removeFile(const std::string& name);
// Removes name only when it is a regular file: a link, FIFO, device or
// folder of that name stays (ENOTSUP); for a program's outputs.
int removeRegularFile(const std::string& name);
// Removes name and, when it is a folder, everything in it (links are
// removed, never followed); 0 when nothing is there.
int removeTree(const std::string& name);
// The entries of folder name (without "." and ".."), sorted.
int listFolder(const std::string& name, std::vector<std::string>& out);
// Adds the execute bits of the owner and the group to name's permissions.
int addExecuteBits(const std::string& name);
// The whole content of name ("-" for standard input). A folder gives EISDIR.
int readWholeFile(const std::string& name, std::string& out);
// The content of the file name ("-" is a name here like any other), which
// may be a device or a pipe, up to limit bytes: EFBIG when it holds more (so
// that /dev/zero ends there), EISDIR for a folder.
int readFileUpTo(const std::string& name, size_t limit, std::string& out);
// True when name is an existing ordinary file (directories, devices, sockets
// and the like do not count).
bool isRegularFile(const std::string& name);

// An open ordinary file, read and written at given offsets.
struct File {
  int fd = -1;
  std::string name;
  bool writable = false;
  int openResult = 0;  // what the last fileOpen returned; closing keeps it
};

enum class OpenMode {
  Existing,   // read and write an existing file
  ReadOnly,   // read an existing file
  Create,     // create, or empty an existing file, then read and write
};

// Opens name; anything but an ordinary file is refused (EISDIR for a folder,
// ENODEV for a device, pipe or socket). A file open before is closed first.
int fileOpen(File& f, const std::string& name, OpenMode mode);
bool fileIsOpen(const File& f);
// The I/O result code of f's last open, 0 when it opened: the number a
// program's status word keeps, whose kind and words errorKind and
// errorText give.
int fileOpenResult(const File& f);
int fileInfo(const File& f, FileInfo& out);
// Reads or writes n bytes at offset at, whole: a read that finds fewer bytes
// there gives ENODATA.
int fileReadAt(File& f, int64_t at, void* buf, size_t n);
int fileWriteAt(File& f, int64_t at, const void* buf, size_t n);
// Sets the size of the file to size bytes.
int fileTruncate(File& f, int64_t size);
void fileClose(File& f);

// Writes a text file whose lines end with CR LF, completely or not at all
// (a temporary file in the same folder, renamed into place).
// Returns 0, or the system's error number.
int writeTextFile(const std::string& name, const std::vector<std::string>& lines);

// Writes bytes to standard output, whole (a write cut short by a signal
// goes on). Returns 0, or the system's error number.
int writeStandardOutput(std::string_view bytes);

// File names, as text: nothing here looks at the disk, except that the
// absolute and canonical forms start from the current folder.
// folder/name, or name itself when it is absolute or folder is empty.
std::string joinPath(const std::string& folder, const std::string& name);
// The folder part of name ("" for a bare name, "/" for "/x").
std::string parentFolder(const std::string& name);
// The last part of name without its last extension ("runs" for "a/runs.toml").
std::string pathStem(const std::string& name);
// name without ".", empty parts, and "x/.." pairs.
std::string normalPath(const std::string& name);
// name from the root, normal, without a trailing "/".
std::string absolutePath(const std::string& name);
// The absolute name with every link resolved as far as the parts exist.
std::string canonicalPath(const std::string& name);
// The running program's own file, absolute ("" when the system does not say).
std::string programFile();

// A fixed data file of a program (VISTEL2.MEN, PERCOLA.MEN): the one in the
// current directory when it exists there, else the one installed with the
// programs (PCPORT_DATADIR), else name itself (so that the open fails and
// names it).
std::string dataFile(const std::string& name);
// The folders dataFile looks in, in its order: the current one (absolute),
// share/pcport beside the program's folder, PCPORT_DATADIR.
std::vector<std::string> dataFileFolders();
// What a message about a data file that did not open (with error err, or a
// failure of that kind) adds: " (looked in A, B, C)" for a bare name that is
// nowhere (ENOENT, Missing), which dataFile looked for in those folders; ""
// otherwise.
std::string dataFileSearched(const std::string& name, int err);
std::string dataFileSearched(const std::string& name, ErrorKind kind);

// ------------------------------------------------------- printer channel
// LPT1: the file of that name in the current directory. printerOpen names the
// file; it is opened when the first byte is printed, for appending (never
// emptied, a link's target written, a device or FIFO written as it comes; a
// FIFO that no program reads is a failure). A file that already holds an
// earlier printout gets a form feed first, so the new printout starts on a
// new page. Bytes reach it unchanged. A failure to open or write is a
// run-time error.
void printerOpen(const std::string& path = "LPT1");
void printerWrite(std::string_view bytes);
// The last bytes of a printout, then the channel closed; a failure to open,
// write or close is returned as its message ("" when all went out) instead
// of ending the program.
std::string printerWriteLast(std::string_view bytes);
void printerClose();
bool printerIsOpen();  // named by printerOpen and not yet closed

// ------------------------------------------------------- terminal start
// Starts the terminal front end for a program: UTF-8 locale, ncursesw in raw
// mode, colours, signal handlers that restore the terminal. When standard
// input or output is not a terminal, or the terminal is smaller than 80x25,
// prints a clear message and exits with status 1.
void startTerminal();

}  // namespace pc
