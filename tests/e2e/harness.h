// End-to-end harness: runs a built program in a pseudo-terminal behind a real
// terminal emulator (libvterm) and reads its screen cell by cell.
//
//   e2e::WorkDir wd;                       // fresh temporary folder holding the
//                                          // screen files of the build (if built)
//   e2e::Term t(e2e::programOptions("vistel2", wd));   // 80x25, TERM=xterm-256color
//   ASSERT_TRUE(t.waitForText("Nombre"));  // polls the pty, dumps the screen on failure
//   t.key(e2e::Key::F1); t.send("abc"); t.ctrl('s');
//   e2e::Cell c = t.cell(1, 1);            // rows and columns 1-based
//   EXPECT_EQ(e2e::pcAttr(c), 0x1F);       // back to the PC attribute byte
//   e2e::ExitStatus st = t.waitExit();     // drains the output, reaps the process
//   EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
//   EXPECT_TRUE(t.terminalRestored());
//
// Starting: Options names argv (argv[0] the program path), the working folder,
// the terminal size and extra environment. The child's environment is small
// and fixed: TERM=xterm-256color, LANG=C.UTF-8, PATH, HOME, TMPDIR and the
// sanitizer option variables when set; Options::env adds or replaces entries.
// stdinFile / stdoutFile put a file (e.g. /dev/null) in place of the terminal.
//
// Reading: every accessor reflects the output read so far. Output is read only
// inside pump(), the waits and waitExit(), so the screen never changes under a
// test between two accessor calls. Waits poll the pty until the condition
// holds or the deadline passes (never a fixed sleep) and return a
// testing::AssertionResult that carries dump() when they fail.
//
// Keys: key() asks libvterm to encode a named key, so the bytes follow the
// modes the program set as a real xterm would (cursor keys and Home/End give
// ESC O A / ESC O H in application cursor mode, ESC [ A / ESC [ H otherwise;
// F1-F4 ESC O P..S, F5 ESC [ 15 ~, Ins/Del/PgUp/PgDn ESC [ 2/3/5/6 ~,
// Ctrl-Home ESC [ 1 ; 5 H, Ctrl-End ESC [ 1 ; 5 F, Enter CR, Esc 0x1B,
// Backspace 0x7F, Tab 0x09). send() writes raw bytes; ctrl('a'..'z') one
// control code 1..26.
//
// Colours: Cell::fg / Cell::bg are libvterm's colour indices (ANSI order:
// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white,
// 8-15 bright, up to 255), kDefaultColour for the terminal's default colour
// and kRgbColour for a direct RGB colour. pcColour() turns an index 0..15 into
// the PC's BGR numbering; pcForeground() / pcBackground() / pcAttr() give what
// a PC would show (default foreground 7, default background 0, bold lifting
// a dark foreground to its bright form as on an 8-colour terminal, reverse
// swapping the two, blink as bit 7).
//
// Terminal state: cursorRow/cursorCol (1-based), cursorVisible(), bells()
// (BEL received), altScreen() (alternate screen in use now), everAltScreen().
// terminalRestored() checks what a user's shell needs after the program:
// the alternate screen left and the cursor visible.
//
// This build: programPath("vistel2"), screenFilePath(), WorkDir(false) for a
// folder without the screen files. Test files are tests/e2e/*_test.cpp
// (one binary, test_e2e); tmux smoke tests are tests/e2e/*_tmux.sh, run by
// bash with E2E_PROBE, E2E_VISTEL2, E2E_PERCOLA and E2E_BUILD_DIR set.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;

// Generous: the sanitizer build starts programs several times slower.
constexpr milliseconds kDefaultWait{15000};

constexpr int kDefaultColour = -1;
constexpr int kRgbColour = -2;

struct Options {
  std::vector<std::string> argv;  // argv[0]: path of the program
  std::string cwd;                // working folder; empty: the current one
  std::vector<std::pair<std::string, std::string>> env;  // added to / replacing the defaults
  int rows = 25;
  int cols = 80;
  std::string stdinFile;   // non-empty: standard input is this file, not the terminal
  std::string stdoutFile;  // non-empty: standard output goes to this file (created)
};

enum class Key {
  F1, F2, F3, F4, F5,
  Up, Down, Left, Right,
  Home, End, PgUp, PgDn, Ins, Del,
  CtrlHome, CtrlEnd,
  Enter, Esc, Backspace, Tab,
  KpEnter,  // what the terminal sends for it in its current keypad mode
};

struct Cell {
  char32_t ch = U' ';  // first character of the cell; an empty cell is a blank
  std::string text;    // the cell's characters as UTF-8 (" " when empty)
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  uint8_t rgbFg[3] = {0, 0, 0};  // valid when fg == kRgbColour
  uint8_t rgbBg[3] = {0, 0, 0};  // valid when bg == kRgbColour
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

// PC colour number (BGR order: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms) of terminal
// colour index 0..15; -1 for anything else.
int pcColour(int index);
// What a PC shows for the cell; -1 where the terminal colour has no PC form.
int pcForeground(const Cell& c);
int pcBackground(const Cell& c);
// Attribute byte: foreground | background << 4 | blink << 7 (reverse applied).
// -1 when either colour has no PC form.
int pcAttr(const Cell& c);

struct ExitStatus {
  bool timedOut = false;  // still running at the deadline
  bool exited = false;    // ended by exit(); code valid
  int code = -1;
  int signal = 0;         // ended by this signal
  std::string describe() const;
};

class Term {
 public:
  // Starts the program; throws std::runtime_error when the pseudo-terminal
  // cannot be made. A program that cannot be executed exits with status 127
  // after printing "e2e: cannot execute <path>" on the terminal.
  explicit Term(const Options& options);
  ~Term();  // kills the program (SIGKILL) if it still runs
  Term(const Term&) = delete;
  Term& operator=(const Term&) = delete;

  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // ---- input
  void send(std::string_view bytes);
  void key(Key k);
  void ctrl(char letter);  // 'a'..'z' or 'A'..'Z' -> 1..26
  void resize(int rows, int cols);  // the program gets SIGWINCH
  void signal(int sig);             // sends sig to the program

  // ---- screen as read so far
  Cell cell(int row, int col) const;
  std::string rowText(int row) const;                 // all columns, UTF-8, blanks kept
  std::string rowText(int row, int col, int n) const; // n cells from col
  std::string screenText() const;  // rows joined by '\n', trailing blanks cut
  bool contains(std::string_view text) const;  // on any one row
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  int bells() const { return bells_; }
  bool altScreen() const { return altScreen_; }
  bool everAltScreen() const { return everAltScreen_; }
  const std::string& output() const { return output_; }  // every byte the program wrote

  // ---- waiting
  // Reads whatever output is there within at most ms milliseconds.
  void pump(milliseconds ms = milliseconds(0));
  testing::AssertionResult waitFor(const std::function<bool()>& pred, std::string_view what,
                                   milliseconds timeout = kDefaultWait);
  testing::AssertionResult waitForText(std::string_view text, milliseconds timeout = kDefaultWait);
  testing::AssertionResult waitForNoText(std::string_view text, milliseconds timeout = kDefaultWait);
  // Waits for the program to end, reading its output meanwhile and after.
  ExitStatus waitExit(milliseconds timeout = kDefaultWait);
  bool running();

  // Alternate screen off and cursor visible (see the top of this file).
  testing::AssertionResult terminalRestored() const;

  // The screen framed with row numbers, the cursor, bells, modes, the process
  // state and the tail of the raw output: for failure messages.
  std::string dump() const;
  // One row's cells as "char fg/bg flags" entries, for colour failures.
  std::string dumpCells(int row) const;

  // libvterm callbacks (internal).
  void onTermProp(int prop, bool value);
  void onBell() { ++bells_; }
  void onOutput(const char* s, size_t len) { pendingInput_.append(s, len); }

 private:
  void feed(const char* data, size_t len);
  void writeAll(std::string_view bytes);
  void flushPending();
  bool readAvailable();  // false once the pty is closed
  void reap(bool block);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  int rows_, cols_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  bool everAltScreen_ = false;
  int bells_ = 0;
  bool eof_ = false;
  bool reaped_ = false;
  int rawStatus_ = 0;
  std::string output_;
  std::string pendingInput_;  // terminal replies and encoded keys, to the program
};

// ---- the programs of this build

// Path of a built program: "vistel2", "percola" or "e2e_probe".
std::string programPath(std::string_view name);
// Path of the program's screen file in the build folder (VISTEL2.MEN,
// PERCOLA.MEN), whether it exists or not; empty for other names.
std::string screenFilePath(std::string_view name);
std::string buildDir();
std::string sourceDir();

// A fresh temporary working folder, removed with everything in it when the
// object goes. The screen files of the build are copied in (unless
// withScreenFiles is false); a build without them throws std::runtime_error
// naming the missing file, so the test fails.
struct WorkDir {
  std::string path;
  explicit WorkDir(bool withScreenFiles = true);
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

// Options that start a program of this build in wd at 80x25.
Options programOptions(std::string_view name, const WorkDir& wd);

}  // namespace e2e
