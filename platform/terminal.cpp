// Terminal front end on ncursesw: shows the text page cell by cell with the
// code page 437 glyphs and PC colours, delivers keys as DOS does, and gives
// the terminal back on every way out.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keydecode.h"
#include "platform/platform.h"

#include <curses.h>
#include <term.h>
#undef bell  // term.h's names for capabilities
#undef lines
#undef columns

namespace pc {
namespace {

enum class Colours { Mono, Eight, Sixteen };

struct Terminal {
  bool active = false;
  Colours colours = Colours::Mono;
  term::NamedKeys namedKeys;
  term::Decoder decoder;
  std::deque<Key> keys;                // decoded but not yet read
  std::chrono::steady_clock::time_point lastPresent{};
  std::chrono::steady_clock::time_point lastBreakPoll{};
  int cursorShown = -1;                // what curs_set was last given
  wchar_t glyph[256] = {};
};
Terminal T;

// For the signal handler: what gives the terminal back without curses.
volatile sig_atomic_t g_sigActive = 0;
// A termination request (SIGTERM, SIGINT) the main flow has not yet acted on.
volatile sig_atomic_t g_termSignal = 0;
struct termios g_savedTermios;
bool g_haveTermios = false;
char g_restoreSeq[256];
size_t g_restoreLen = 0;

// PC colour numbers (blue, green, red bits) to curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char* programName() { return program_invocation_short_name; }

// Curses attributes and colour pair of a PC attribute byte. Pair 0 is light
// grey on black (set with assume_default_colors), the commonest attribute.
// Returns false when the cell is to be shown blank (monochrome "invisible").
bool cellLook(uint8_t a, attr_t& at, short& pair) {
  int fg = a & 15, bg = (a >> 4) & 7;
  at = (a & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  bool mono = T.colours == Colours::Mono || detail::state().mode == 7;
  if (mono) {
    if ((fg & 7) == 0 && bg == 0) return false;  // 00h, 08h, 80h, 88h show nothing
    if ((fg & 7) == 0) at |= A_REVERSE;          // dark on a light background
    else if ((fg & 7) == 1 && bg == 0) at |= A_UNDERLINE;
    if (fg & 8) at |= A_BOLD;
    return true;
  }
  if (T.colours == Colours::Sixteen) {
    pair = static_cast<short>((fg ^ 7) + 16 * bg);
  } else {
    pair = static_cast<short>(((fg & 7) ^ 7) + 8 * bg);
    if (fg & 8) at |= A_BOLD;
  }
  return true;
}

void draw();

bool tooSmall() { return LINES < 25 || COLS < 80; }

// Keys decoded from the input: queued for the program, or, while the window
// is too small and the notice shows instead of the screen, dropped with a
// beep each, since the user cannot see where they would go.
void takeKeys(const std::vector<Key>& keys) {
  if (!tooSmall()) {
    T.keys.insert(T.keys.end(), keys.begin(), keys.end());
    return;
  }
  for (size_t i = 0; i < keys.size(); ++i) beep();
}

// A window made smaller than the page while the program runs: a centred
// notice instead of a cropped screen, until it is big enough again.
void drawTooSmall() {
  static const char kNotice[] = "AMPLIE LA VENTANA A 80x25";
  const int len = static_cast<int>(sizeof kNotice - 1);
  erase();
  int col = COLS > len ? (COLS - len) / 2 : 0;
  mvaddnstr(LINES / 2, col, kNotice, COLS - col);
  if (T.cursorShown != 0) {
    curs_set(0);
    T.cursorShown = 0;
  }
  refresh();
  T.lastPresent = std::chrono::steady_clock::now();
  if (LINES >= 25 && COLS >= 80) {  // made big enough while the notice went out
    clearok(curscr, TRUE);
    draw();
  }
}

void draw() {
  if (tooSmall()) {
    drawTooSmall();
    return;
  }
  const uint8_t* p = detail::state().page;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      uint8_t ch = p[r * 160 + c * 2], a = p[r * 160 + c * 2 + 1];
      attr_t at;
      short pair;
      wchar_t w[2] = {T.glyph[ch], 0};
      if (!cellLook(a, at, pair)) w[0] = L' ';
      cchar_t cc;
      setcchar(&cc, w, at, pair, nullptr);
      mvadd_wch(r, c, &cc);
    }
  }
  int row = cursorRow(), col = cursorCol();
  bool show = cursorVisible() && row >= 1 && row <= 25 && col >= 1 && col <= 80;
  if (show != (T.cursorShown == 1)) {
    curs_set(show ? 1 : 0);
    T.cursorShown = show ? 1 : 0;
  }
  if (show) move(row - 1, col - 1);
  else move(0, 0);
  refresh();
  T.lastPresent = std::chrono::steady_clock::now();
  if (LINES < 25 || COLS < 80) drawTooSmall();  // made smaller while the page went out
}

void tPresent() {
  if (T.active) draw();
}

void tPresentSoon() {
  if (!T.active) return;
  if (std::chrono::steady_clock::now() - T.lastPresent >= std::chrono::milliseconds(40)) draw();
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void tRestore();

// A SIGTERM or SIGINT arrived: the program ends as it does at a break, its
// result lines shown again after the terminal is given back, then it dies of
// the signal so that its parent sees why.
void takeTermination() {
  const int sig = g_termSignal;
  if (sig == 0) return;
  ::alarm(0);
  detail::state().keepTranscript = false;
  tRestore();
  detail::endBySignal(sig);
}

// A window size that curses has not taken in yet: a SIGWINCH that came just
// before a wait would otherwise be seen only with the next key.
void takeResize() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == LINES && ws.ws_col == COLS) return;
  resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  draw();
}

// Reads one item of input into T.input; false when none came within
// timeoutMs (negative: wait as long as it takes, waking now and then for a
// termination request or a new window size).
bool readInput(int timeoutMs) {
  int failures = 0;
  for (;;) {
    takeTermination();
    takeResize();
    const int wait = timeoutMs < 0 ? 200 : timeoutMs;
    const auto began = std::chrono::steady_clock::now();
    wtimeout(stdscr, wait);
    wint_t wch = 0;
    errno = 0;
    int r = wget_wch(stdscr, &wch);
    if (r == KEY_CODE_YES) {
      if (wch == KEY_RESIZE) {
        clearok(curscr, TRUE);
        draw();
      }
      if (timeoutMs >= 0) return false;
      continue;  // no other key codes come with the keypad left to the decoder
    }
    if (r == OK) {
      std::vector<Key> keys;
      term::feed(T.decoder, static_cast<char32_t>(wch), nowMs(), keys);
      takeKeys(keys);
      return true;
    }
    if (timeoutMs >= 0) return false;
    // A read that fails at once, again and again, has lost its terminal.
    const bool atOnce = std::chrono::steady_clock::now() - began < std::chrono::milliseconds(wait / 2);
    if (!atOnce || errno == EINTR) {
      failures = 0;
    } else if (++failures > 100) {
      runtimeError(rte::DiskRead, "keyboard input: the terminal is gone");
    }
  }
}

// Settles input that has waited long enough for the rest of its sequence.
void settleInput() {
  std::vector<Key> keys;
  term::expire(T.decoder, nowMs(), keys);
  takeKeys(keys);
}

void tNextKey(std::string& out) {
  draw();
  for (;;) {
    if (!T.keys.empty()) {
      const Key k = T.keys.front();
      T.keys.pop_front();
      out.assign(1, static_cast<char>(k.ch));
      if (k.extended()) out.push_back(static_cast<char>(k.scan));
      return;
    }
    // An Esc or a sequence under way: wait for the rest only so long.
    int wait = term::waitMs(T.decoder, nowMs());
    if (!readInput(wait)) settleInput();
  }
}

void tBell() {
  if (T.active) beep();
}

void tPause(int ms) {
  if (!T.active) return;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    takeTermination();
    napms(static_cast<int>(left.count()));
  }
}

void tRestore() {
  if (!T.active) return;
  g_sigActive = 0;
  T.active = false;
  curs_set(1);
  if (keypad_local) putp(keypad_local);
  endwin();
  std::fflush(stdout);
}

// Looks for a Ctrl-C among the keys typed ahead, at most every 40 ms so that
// long output stays fast; other keys stay queued for the program's next read.
bool tBreakPending() {
  if (!T.active) return false;
  takeTermination();
  auto now = std::chrono::steady_clock::now();
  if (now - T.lastBreakPoll < std::chrono::milliseconds(40)) return false;
  T.lastBreakPoll = now;
  while (readInput(0)) {
  }
  settleInput();
  for (size_t i = 0; i < T.keys.size(); ++i) {
    if (T.keys[i] == key::ctrl('C')) {
      T.keys.erase(T.keys.begin(), T.keys.begin() + static_cast<long>(i) + 1);
      return true;
    }
  }
  return false;
}

void tExit(int status, std::string_view farewell, std::string_view note) {
  tRestore();
  detail::endProcess(status, farewell, note);
}

void tFail(int code, std::string_view what) {
  tRestore();
  detail::failProcess(code, what);
}

const detail::Backend kTerminal{tNextKey, tBell, tPause, tPresent, tPresentSoon, tBreakPending, tExit, tFail};

// ---------------------------------------------------------------- leaving
void appendCap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  for (const char* q = s; *q; ++q) {
    if (q[0] == '$' && q[1] == '<') {  // padding: not needed on a modern terminal
      while (*q && *q != '>') ++q;
      if (!*q) break;
      continue;
    }
    if (g_restoreLen + 1 < sizeof g_restoreSeq) g_restoreSeq[g_restoreLen++] = *q;
  }
}

// SIGTERM and SIGINT: only noted here; the main flow ends the program at its
// next key wait, pause or console output (takeTermination). Should it not
// get there within two seconds, or a second request come, the terminal is
// given back from here as for any fatal signal.
void onFatalSignal(int sig);
void onTermination(int sig) {
  if (g_termSignal != 0 || !g_sigActive) {
    onFatalSignal(sig);
    return;
  }
  g_termSignal = sig;
  ::alarm(2);
}
void onLateTermination(int) {
  const int sig = g_termSignal ? g_termSignal : SIGTERM;
  onFatalSignal(sig);
}

void onFatalSignal(int sig) {
  atomicRemovePendingTemporaries();  // a file being replaced stays as it was
  if (g_sigActive) {
    g_sigActive = 0;
    ssize_t w = ::write(STDOUT_FILENO, g_restoreSeq, g_restoreLen);
    (void)w;
    if (g_haveTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void restoreAtExit() { tRestore(); }

std::terminate_handler g_previousTerminate = nullptr;
void onTerminate() {
  tRestore();
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

[[noreturn]] void refuse(const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", programName(), why.c_str());
  std::exit(1);
}

bool utf8Locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

}  // namespace

namespace {

std::string tooSmall(int rows, int cols) {
  return "the terminal has " + std::to_string(cols) + " columns and " + std::to_string(rows) +
         " rows; this program needs at least 80 columns and 25 rows.";
}

// Standard input and output a terminal of 80x25 at least, a UTF-8 locale.
void checkTerminalAndLocale() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    refuse("standard input and standard output must be a terminal (this program draws an 80x25 text screen).");
  }
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row < 25 || ws.ws_col < 80)) {
    refuse(tooSmall(ws.ws_row, ws.ws_col));
  }
  // Only the character type: numbers keep the C locale's decimal point.
  std::setlocale(LC_CTYPE, "");
  if (!utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!utf8Locale()) std::setlocale(LC_CTYPE, "en_US.UTF-8");
  if (!utf8Locale()) refuse("no UTF-8 locale is available (C.UTF-8 was tried); the screen cannot be drawn.");
}

// Curses on the terminal, which must place the cursor: one that cannot
// would get the page as one stream of text.
void openCurses() {
  if (int err = 0; setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    char* cup = tigetstr(const_cast<char*>("cup"));
    const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
      const char* t = std::getenv("TERM");
      refuse(std::string("the terminal type \"") + (t ? t : "") +
             "\" cannot place the cursor; this program needs one that can (TERM=xterm-256color, for example).");
    }
  }
  SCREEN* scr = newterm(nullptr, stdout, stdin);
  if (scr == nullptr) {
    const char* t = std::getenv("TERM");
    refuse(std::string("cannot use the terminal type \"") + (t ? t : "") + "\".");
  }
  set_term(scr);
  if (LINES < 25 || COLS < 80) {
    int rows = LINES, cols = COLS;
    endwin();
    refuse(tooSmall(rows, cols));
  }
}

// Every key as it is typed, read by our own decoder.
void rawKeys() {
  raw();  // no signals, no flow control: Ctrl-C, Ctrl-S, Ctrl-Q arrive as keys
  noecho();
  nonl();
  // The keypad in application mode as before, but its sequences are read by
  // our own decoder, not by curses.
  keypad(stdscr, FALSE);
  if (keypad_xmit) {
    putp(keypad_xmit);
    std::fflush(stdout);  // putp writes through stdio, not curses' own buffer
  }
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  if (g_haveTermios) {
    struct termios t;
    if (::tcgetattr(STDIN_FILENO, &t) == 0) {
      t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
  }
}

// Sixteen colours, eight, or none (NO_COLOR, or a terminal without them).
void setUpColours() {
  const char* noColour = std::getenv("NO_COLOR");
  T.colours = Colours::Mono;
  if ((noColour == nullptr || *noColour == '\0') && has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128) T.colours = Colours::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64) T.colours = Colours::Eight;
  }
  if (T.colours == Colours::Mono) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int nfg = T.colours == Colours::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < nfg; ++fg) {
      short pair = static_cast<short>((fg ^ 7) + nfg * bg);
      if (pair == 0) continue;
      short f = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(pair, f, kCursesColour[bg]);
    }
  }
}

// The terminal put back as it was whatever ends the program: a fatal
// signal, SIGTERM or SIGINT, exit, an uncaught exception.
void installRestorers() {
  g_restoreLen = 0;
  appendCap("sgr0");
  appendCap("cnorm");
  appendCap("rmkx");
  appendCap("rmcup");
  g_sigActive = 1;
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::sigaction(sig, &sa, nullptr);
  }
  sa.sa_handler = onTermination;
  for (int sig : {SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
  sa.sa_handler = onLateTermination;
  ::sigaction(SIGALRM, &sa, nullptr);
  // A printer FIFO whose reader went away is a write error, not a silent death.
  ::signal(SIGPIPE, SIG_IGN);
  static bool once = false;
  if (!once) {
    once = true;
    std::atexit(restoreAtExit);
    g_previousTerminate = std::set_terminate(onTerminate);
  }
}

}  // namespace

void startTerminal() {
  if (T.active) return;
  checkTerminalAndLocale();
  g_haveTermios = ::tcgetattr(STDIN_FILENO, &g_savedTermios) == 0;
  openCurses();
  T.active = true;
  rawKeys();
  setUpColours();

  T.namedKeys = term::namedKeysOfTerminal();
  T.decoder = term::Decoder{};
  T.decoder.named = &T.namedKeys;
  T.keys.clear();
  for (int c = 0; c < 256; ++c) {
    wchar_t w = static_cast<wchar_t>(cp437Glyph(static_cast<uint8_t>(c)));
    T.glyph[c] = ::wcwidth(w) == 1 ? w : L'?';  // a glyph must fill exactly one cell
  }
  installRestorers();

  detail::setBackend(&kTerminal);
  detail::resetPage(T.colours == Colours::Mono ? 7 : 3);
  setConsoleAttr(7);
  T.cursorShown = -1;
  clear();
  draw();
}

}  // namespace pc
