/*
 * Runs a program on a pseudo-terminal and lets a test type to it and look at its screen as
 * libvterm draws it. Output read from the terminal goes through feed, which logs it and hands it
 * to the emulator; the emulator's replies and encoded keys go back to the program through
 * flushPending. The screen is therefore only as recent as the last read, and a test should call
 * one of the waiting methods or pump before it looks at cells. The exit status is collected once,
 * by reap, and kept for the other methods. Helpers turn cell colours into PC attributes and
 * prepare temporary working folders.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Appends one code point as one to four bytes, six bits in each byte after the first. U+2665
// becomes E2 99 A5.
void appendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// The default flag is tested first, because a default colour in libvterm also carries an ordinary
// index or RGB value. rgb is written only when kRgbColour is returned.
int colourIndex(const VTermColor& c, bool background, uint8_t rgb[3]) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  rgb[0] = c.rgb.red;
  rgb[1] = c.rgb.green;
  rgb[2] = c.rgb.blue;
  return kRgbColour;
}

// Only these two properties are passed on, since onTermProp expects a boolean and other properties
// carry numbers or strings in the same union. Returning 1 tells libvterm that the event was
// handled.
int cbSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE || prop == VTERM_PROP_ALTSCREEN)
    static_cast<Term*>(user)->onTermProp(prop, val->boolean != 0);
  return 1;
}

int cbBell(void* user) {
  static_cast<Term*>(user)->onBell();
  return 1;
}

void cbOutput(const char* s, size_t len, void* user) { static_cast<Term*>(user)->onOutput(s, len); }

// The entries are positional and must keep the order of the libvterm struct. The null ones are not
// needed, as cells are read from the screen on demand.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,         // damage
    nullptr,         // moverect
    nullptr,         // movecursor
    cbSetTermProp,   // settermprop
    cbBell,          // bell
    nullptr,         // resize
    nullptr,         // sb_pushline
    nullptr,         // sb_popline
};

// Makes program output readable in a failure message. A newline is shown as an escape and also
// breaks the line; bytes from 0x80 up pass unchanged, so UTF-8 text stays legible.
std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------- colours

int pcColour(int index) {
  // Palette entries beyond the first 16 have no PC number. Within them 1 becomes 4 and 12 becomes
  // 9.
  if (index < 0 || index > 15) return -1;
  // ANSI order is RGB in bits 0..2; the PC's is BGR: swap bits 0 and 2.
  return (index & 8) | ((index & 1) << 2) | (index & 2) | ((index & 4) >> 2);
}

namespace {
// Visible colours of a cell in PC numbers, before reverse.
int rawFg(const Cell& c) { return c.fg == kDefaultColour ? 7 : pcColour(c.fg); }
int rawBg(const Cell& c) { return c.bg == kDefaultColour ? 0 : pcColour(c.bg); }
}  // namespace

// Bold is applied after the swap for reverse, so it brightens the colour the character is seen in.
// A bright colour is not raised again, and -1 passes through.
int pcForeground(const Cell& c) {
  int fg = c.reverse ? rawBg(c) : rawFg(c);
  if (fg >= 0 && fg < 8 && c.bold) fg += 8;
  return fg;
}

int pcBackground(const Cell& c) { return c.reverse ? rawFg(c) : rawBg(c); }

// Foreground in bits 0 to 3, background from bit 4, blink in bit 7. Blue on green with bold, blink
// and reverse has foreground 2 + 8 = 10 and background 1, which gives 0x9A. A bright background
// sets bit 7 too, so the result does not tell it from blink.
int pcAttr(const Cell& c) {
  int fg = pcForeground(c), bg = pcBackground(c);
  if (fg < 0 || bg < 0) return -1;
  return fg | ((bg & 0x0F) << 4) | (c.blink ? 0x80 : 0);
}

std::string ExitStatus::describe() const {
  // The deadline is tested first, because a timed-out status carries neither an exit code nor a
  // signal.
  if (timedOut) return "still running at the deadline";
  if (exited) return "exited with status " + std::to_string(code);
  return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// ------------------------------------------------------------- start, end

Term::Term(const Options& o) : rows_(o.rows), cols_(o.cols) {
  if (o.argv.empty()) throw std::runtime_error("e2e::Term: no program given");

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are made.
  std::map<std::string, std::string> env;
  // Later assignments win: these defaults, then the listed variables of the test process, then
  // o.env. Nothing else is inherited, so the TERM and LANG of whoever runs the tests have no
  // influence.
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  for (const char* name : {"PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) env[name] = v;
  for (const auto& [k, v] : o.env) env[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // Pointers are taken once envStrings is complete; adding to it afterwards could move the
  // strings.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = o.argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string execFail = "e2e: cannot execute " + o.argv[0] + "\r\n";

  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // The child gets the terminal as its standard input, output and error. The size is set here so
  // that its first query already sees it.
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Status 126 means that the setup failed and 127 that the program could not be executed. _exit
    // skips the exit handlers and buffered output copied from the test process.
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    if (!o.stdinFile.empty()) {
      int fd = open(o.stdinFile.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
      close(fd);
    }
    if (!o.stdoutFile.empty()) {
      int fd = open(o.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      close(fd);
    }
    ::signal(SIGPIPE, SIG_DFL);
    // A signal that is ignored stays ignored across execve, which is why SIGPIPE was put back to
    // its default. execve returns only when it fails.
    execve(argv[0], argv.data(), envp.data());
    ssize_t ignored = write(2, execFail.data(), execFail.size());
    (void)ignored;
    _exit(127);
  }
  // writeAll and readAvailable rely on EAGAIN to notice a full or empty terminal; with a blocking
  // descriptor they would hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  // libvterm keeps this pointer, so the object must stay at its address as long as vt_ lives.
  vterm_output_set_callback(vt_, cbOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Without this libvterm does not carry out a program's request for the alternate screen, and
  // altScreen_ would not follow.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Comes after the callbacks are set, so that the properties set by the reset reach onTermProp.
  vterm_screen_reset(screen_, 1);
}

Term::~Term() {
  // The kill has to come first: reap(true) waits until the child has ended, and a program waiting
  // for a key would not end by itself.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

// Stores the status the first time waitpid delivers it. From then on the system may give the
// process number to another process, so the code that sends signals checks reaped_ first.
void Term::reap(bool block) {
  if (reaped_ || pid_ <= 0) return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    reaped_ = true;
    rawStatus_ = status;
  }
}

bool Term::running() {
  reap(false);
  return !reaped_;
}

void Term::signal(int sig) {
  if (!reaped_) kill(pid_, sig);
}

void Term::onTermProp(int prop, bool value) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    cursorVisible_ = value;
  } else if (prop == VTERM_PROP_ALTSCREEN) {
    altScreen_ = value;
    // Stays set after the program leaves the alternate screen, so the fact can still be checked
    // once it has ended.
    if (value) everAltScreen_ = true;
  }
}

// ------------------------------------------------------------- input

void Term::writeAll(std::string_view bytes) {
  // write may take just a part of the bytes; the loop goes on with the rest until all is written
  // or the terminal is closed.
  while (!bytes.empty() && !eof_) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // The program is not reading: keep reading its output so that it is
      // never blocked on us, then try again.
      pollfd p{master_, POLLOUT | POLLIN, 0};
      poll(&p, 1, 20);
      if (p.revents & POLLIN) readAvailable();
    } else {
      return;  // the program has gone
    }
  }
}

void Term::flushPending() {
  while (!pendingInput_.empty()) {
    std::string bytes;
    // The bytes are taken out before writing, because writeAll may read output and so come back
    // here. Nothing is then sent twice, and replies added meanwhile are picked up by the loop.
    bytes.swap(pendingInput_);
    writeAll(bytes);
  }
}

void Term::send(std::string_view bytes) {
  // Replies that are already waiting go out first, which keeps the input in order.
  flushPending();
  writeAll(bytes);
}

// libvterm encodes the key for the modes the program has set: with application cursor keys on, Up
// is sent as ESC O A instead of ESC [ A. The output that switches the mode must have been read
// before the key is sent.
void Term::key(Key k) {
  VTermKey vk = VTERM_KEY_NONE;
  VTermModifier mod = VTERM_MOD_NONE;
  switch (k) {
    case Key::F1: vk = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)); break;
    case Key::F2: vk = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)); break;
    case Key::F3: vk = static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)); break;
    case Key::F4: vk = static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)); break;
    case Key::F5: vk = static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)); break;
    case Key::Up: vk = VTERM_KEY_UP; break;
    case Key::Down: vk = VTERM_KEY_DOWN; break;
    case Key::Left: vk = VTERM_KEY_LEFT; break;
    case Key::Right: vk = VTERM_KEY_RIGHT; break;
    case Key::Home: vk = VTERM_KEY_HOME; break;
    case Key::End: vk = VTERM_KEY_END; break;
    case Key::PgUp: vk = VTERM_KEY_PAGEUP; break;
    case Key::PgDn: vk = VTERM_KEY_PAGEDOWN; break;
    case Key::Ins: vk = VTERM_KEY_INS; break;
    case Key::Del: vk = VTERM_KEY_DEL; break;
    case Key::CtrlHome: vk = VTERM_KEY_HOME; mod = VTERM_MOD_CTRL; break;
    case Key::CtrlEnd: vk = VTERM_KEY_END; mod = VTERM_MOD_CTRL; break;
    case Key::Enter: vk = VTERM_KEY_ENTER; break;
    case Key::Esc: vk = VTERM_KEY_ESCAPE; break;
    case Key::Backspace: vk = VTERM_KEY_BACKSPACE; break;
    case Key::Tab: vk = VTERM_KEY_TAB; break;
    case Key::KpEnter: vk = VTERM_KEY_KP_ENTER; break;
  }
  vterm_keyboard_key(vt_, vk, mod);
  flushPending();
}

void Term::ctrl(char letter) {
  // Keeps the low five bits, so 'c' and 'C' both give 3.
  char c = static_cast<char>(letter & 0x1F);
  send(std::string_view(&c, 1));
}

void Term::resize(int rows, int cols) {
  // The terminal first, so that a redraw caused by SIGWINCH lands on the
  // new size.
  vterm_set_size(vt_, rows, cols);
  rows_ = rows;
  cols_ = cols;
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // Setting the size makes the kernel send SIGWINCH to the foreground processes of the terminal.
  ioctl(master_, TIOCSWINSZ, &ws);
}

// ------------------------------------------------------------- output

void Term::feed(const char* data, size_t len) {
  // The raw bytes are kept in full; dump prints the end of them.
  output_.append(data, len);
  vterm_input_write(vt_, data, len);
  vterm_screen_flush_damage(screen_);
  flushPending();  // replies to the program's queries
}

// Reads until nothing is left for the moment. True means that more may come, false that the
// terminal is closed for good.
bool Term::readAvailable() {
  if (eof_) return false;
  char buf[8192];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return true;
    } else {
      eof_ = true;  // EIO: every holder of the terminal's other side is gone
      return false;
    }
  }
}

// Keeps the screen up to date for the given time, or until the terminal closes. The time left is
// computed before the poll, so even a call with 0 ms does one read.
void Term::pump(milliseconds ms) {
  auto deadline = Clock::now() + ms;
  for (;;) {
    flushPending();
    if (eof_) return;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left > 0 ? left : 0)) > 0) readAvailable();
    if (left <= 0) return;
  }
}

testing::AssertionResult Term::waitFor(const std::function<bool()>& pred, std::string_view what,
                                       milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  // Reading before the loop means that the predicate sees current output and is tested at least
  // once, even with a timeout of 0.
  readAvailable();
  for (;;) {
    if (pred()) return testing::AssertionSuccess();
    auto now = Clock::now();
    if (now >= deadline) break;
    if (eof_) {
      // No more output can arrive; only the process state can still change.
      reap(false);
      if (reaped_) {
        // The predicate may depend on running(), which has possibly just changed, so it gets one
        // last test.
        if (pred()) return testing::AssertionSuccess();
        break;
      }
      // poll would return at once on a closed terminal and make this a busy loop.
      usleep(2000);
      continue;
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
    pollfd p{master_, POLLIN, 0};
    // Slices of at most 50 ms, so that a predicate that does not depend on output is tested again
    // while the program is silent.
    int r = poll(&p, 1, static_cast<int>(left < 50 ? left : 50));
    if (r > 0) readAvailable();
  }
  auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - (deadline - timeout)).count();
  return testing::AssertionFailure() << "waited " << waited << " ms (of " << timeout.count() << ") for " << what
                                     << (eof_ ? " (the program has closed the terminal)" : "") << "\n"
                                     << dump();
}

testing::AssertionResult Term::waitForText(std::string_view text, milliseconds timeout) {
  std::string t(text);
  return waitFor([this, t] { return contains(t); }, "text \"" + t + "\"", timeout);
}

// Succeeds at once if the text has not been drawn yet, so wait for it to appear before waiting for
// it to go.
testing::AssertionResult Term::waitForNoText(std::string_view text, milliseconds timeout) {
  std::string t(text);
  return waitFor([this, t] { return !contains(t); }, "text \"" + t + "\" to go", timeout);
}

// Output is read while waiting, because a program blocked on a full terminal could not exit. After
// a timeout the program is left running, and the call can be repeated.
ExitStatus Term::waitExit(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    reap(false);
    if (reaped_) break;
    if (Clock::now() >= deadline) {
      readAvailable();
      ExitStatus st;
      st.timedOut = true;
      return st;
    }
    pollfd p{master_, POLLIN, 0};
    int r = eof_ ? 0 : poll(&p, 1, 20);
    if (r > 0) {
      readAvailable();
    } else if (eof_) {
      usleep(2000);  // terminal closed, process not yet reaped
    }
  }
  // What the program wrote just before it ended is still in the pty.
  while (readAvailable()) {
    // True from readAvailable means that another process may still hold the terminal. If nothing
    // is ready now, the loop stops instead of waiting for that process.
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
  }
  ExitStatus st;
  if (WIFEXITED(rawStatus_)) {
    st.exited = true;
    st.code = WEXITSTATUS(rawStatus_);
  } else if (WIFSIGNALED(rawStatus_)) {
    st.signal = WTERMSIG(rawStatus_);
  }
  return st;
}

// ------------------------------------------------------------- screen

Cell Term::cell(int row, int col) const {
  // Rows and columns count from 1 here and from 0 in libvterm.
  if (row < 1 || row > rows_ || col < 1 || col > cols_)
    throw std::out_of_range("e2e::Term::cell(" + std::to_string(row) + ", " + std::to_string(col) + ")");
  VTermScreenCell vc;
  std::memset(&vc, 0, sizeof vc);
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &vc);
  Cell c;
  // libvterm marks this half with all bits set. Its text is empty, so that the joined text of a
  // row does not gain a blank after the character.
  if (vc.chars[0] == static_cast<uint32_t>(-1)) {
    c.ch = 0;  // right half of a double-width character
    c.text.clear();
  } else if (vc.chars[0] != 0) {
    c.ch = static_cast<char32_t>(vc.chars[0]);
    c.text.clear();
    // The first code point may be followed by combining ones; a zero ends the list. ch holds the
    // first alone.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) appendUtf8(c.text, vc.chars[i]);
  } else {
    c.text = " ";
  }
  c.fg = colourIndex(vc.fg, false, c.rgbFg);
  c.bg = colourIndex(vc.bg, true, c.rgbBg);
  c.bold = vc.attrs.bold;
  c.blink = vc.attrs.blink;
  c.reverse = vc.attrs.reverse;
  c.underline = vc.attrs.underline != 0;
  return c;
}

// Cut off at the right edge if n is too large. The result is UTF-8, so a byte position in it need
// not be a column.
std::string Term::rowText(int row, int col, int n) const {
  std::string out;
  for (int c = col; c < col + n && c <= cols_; ++c) out += cell(row, c).text;
  return out;
}

std::string Term::rowText(int row) const { return rowText(row, 1, cols_); }

std::string Term::screenText() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    std::string line = rowText(r);
    // For a blank row find_last_not_of returns npos, and adding 1 wraps to 0, which erases the
    // whole row.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (r < rows_) out += '\n';
  }
  return out;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool Term::contains(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r)
    if (rowText(r).find(text) != std::string::npos) return true;
  return false;
}

int Term::cursorRow() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row + 1;
}

int Term::cursorCol() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col + 1;
}

// Looks at the screen in use and the cursor alone; other modes and colours are not examined.
testing::AssertionResult Term::terminalRestored() const {
  if (!altScreen_ && cursorVisible_) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal not restored:"
                                     << (altScreen_ ? " still on the alternate screen" : "")
                                     << (cursorVisible_ ? "" : " cursor hidden") << "\n"
                                     << dump();
}

std::string Term::dump() const {
  std::string ended;
  // Uses what is already known and does not call reap, so a program that has just ended may still
  // be listed as running.
  if (reaped_) {
    ExitStatus st;
    st.exited = WIFEXITED(rawStatus_);
    st.code = st.exited ? WEXITSTATUS(rawStatus_) : -1;
    st.signal = WIFSIGNALED(rawStatus_) ? WTERMSIG(rawStatus_) : 0;
    ended = st.describe();
  }
  std::string out;
  out += "---- terminal " + std::to_string(cols_) + "x" + std::to_string(rows_) + ", cursor (" +
         std::to_string(cursorRow()) + "," + std::to_string(cursorCol()) + ") " +
         (cursorVisible_ ? "visible" : "hidden") + ", " + (altScreen_ ? "alternate" : "normal") +
         " screen, bells " + std::to_string(bells_) + ", program " + (reaped_ ? ended : "running") + "\n";
  out += "   +";
  // Marks every tenth column with its tens digit: 8 at column 80, 0 at column 100.
  for (int c = 1; c <= cols_; ++c) out += (c % 10 == 0) ? static_cast<char>('0' + (c / 10) % 10) : '-';
  out += "+\n";
  for (int r = 1; r <= rows_; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d |", r);
    out += num + rowText(r) + "|\n";
  }
  out += "   +" + std::string(static_cast<size_t>(cols_), '-') + "+\n";
  constexpr size_t kTail = 600;
  std::string_view tail(output_);
  // The cut is made by bytes and may fall inside an escape sequence or a UTF-8 character.
  if (tail.size() > kTail) tail = tail.substr(tail.size() - kTail);
  out += "---- last " + std::to_string(tail.size()) + " of " + std::to_string(output_.size()) +
         " bytes written by the program:\n" + printable(tail) + "\n----";
  return out;
}

std::string Term::dumpCells(int row) const {
  std::string out = "row " + std::to_string(row) + ":";
  for (int c = 1; c <= cols_; ++c) {
    Cell x = cell(row, c);
    out += "\n  " + std::to_string(c) + " '" + x.text + "' fg " + std::to_string(x.fg) + " bg " +
           std::to_string(x.bg) + " pc " + std::to_string(pcAttr(x)) + (x.bold ? " bold" : "") +
           (x.blink ? " blink" : "") + (x.reverse ? " reverse" : "");
  }
  return out;
}

// ------------------------------------------------------------- programs

std::string buildDir() { return E2E_BUILD_DIR; }
std::string sourceDir() { return E2E_SOURCE_DIR; }

// The paths are fixed when the tests are built. An unknown name throws, so a misspelt one fails
// here and not at the start of the program.
std::string programPath(std::string_view name) {
  if (name == "vistel2") return E2E_VISTEL2;
  if (name == "percola") return E2E_PERCOLA;
  if (name == "e2e_probe") return E2E_PROBE;
  throw std::invalid_argument("e2e::programPath: unknown program " + std::string(name));
}

std::string screenFilePath(std::string_view name) {
  if (name == "vistel2") return buildDir() + "/VISTEL2.MEN";
  if (name == "percola") return buildDir() + "/PERCOLA.MEN";
  return {};
}

WorkDir::WorkDir(bool withScreenFiles) {
  namespace fs = std::filesystem;
  std::string templ = (fs::temp_directory_path() / "e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the path is taken from templ afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  path = templ;
  for (const char* program : {"vistel2", "percola"}) {
    if (!withScreenFiles) break;
    fs::path f = screenFilePath(program);
    if (!fs::is_regular_file(f)) {
      // The destructor does not run when the constructor throws, so the folder has to be removed
      // here.
      fs::remove_all(path);
      throw std::runtime_error("the build has no " + f.string() + " (the screen_files target compiles it)");
    }
    fs::copy_file(f, fs::path(path) / f.filename());
  }
}

WorkDir::~WorkDir() {
  // With an error code remove_all reports failure without throwing, which would end the process in
  // a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Only the path is copied from wd, so wd must outlive the Term started with these options.
Options programOptions(std::string_view name, const WorkDir& wd) {
  Options o;
  o.argv = {programPath(name)};
  o.cwd = wd.path;
  return o;
}

}  // namespace e2e
