// A tiny terminal program that exercises every feature of the end-to-end
// harness with plain escape sequences (no curses):
//
//   e2e_probe info         prints which of stdin/stdout/stderr are terminals,
//                          the terminal size, TERM, LANG, E2E_PROBE_VAR and the
//                          working folder, then exits with status 7.
//   e2e_probe show [code]  takes the alternate screen and draws:
//       row 1  "PROBE READY"
//       row 2  A..H in foreground SGR 30..37, a..h in SGR 90..97,
//              then 'X' in 38;5;12
//       row 3  '0'..'7' on background SGR 40..47, then 'Y' on 48;5;9
//       row 4  'B' bold red, 'K' blink, 'R' reverse, 'Z' bold+blink+reverse
//              blue on green, 'U' underlined
//       row 5  code page 437 glyphs as UTF-8: ☺♥♦♣♠•◘○░▒▓█═║╬⌂ñ
//       row 14 "SIZE <rows>x<cols>", redrawn on SIGWINCH
//     rings the bell twice, hides the cursor and parks it at row 10, col 20.
//     Then it reads keys raw. Bytes collect into a group; '.' closes the
//     group and shows it on row 12 as "GROUP <n>: <hex bytes>". Command
//     bytes (never part of a key sequence): 'a' application cursor keys on,
//     'n' off, 'v' cursor visible, 'b' bell, 'q' restore the terminal, print
//     "PROBE BYE" and exit with code, 'x' exit with code leaving the alternate
//     screen and the hidden cursor behind.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t resized = 0;

void onWinch(int) { resized = 1; }

void out(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(1, s.data() + done, s.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

std::string at(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

std::string sizeText() {
  winsize ws{};
  if (ioctl(1, TIOCGWINSZ, &ws) != 0) return "SIZE unknown";
  return "SIZE " + std::to_string(ws.ws_row) + "x" + std::to_string(ws.ws_col);
}

int info() {
  const char* term = std::getenv("TERM");
  const char* lang = std::getenv("LANG");
  const char* var = std::getenv("E2E_PROBE_VAR");
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) std::strcpy(cwd, "?");
  std::string s = "TTY in=" + std::to_string(isatty(0)) + " out=" + std::to_string(isatty(1)) +
                  " err=" + std::to_string(isatty(2)) + "\r\n";
  winsize ws{};
  if (ioctl(2, TIOCGWINSZ, &ws) == 0)
    s += "SIZE " + std::to_string(ws.ws_row) + "x" + std::to_string(ws.ws_col) + "\r\n";
  s += std::string("TERM=") + (term ? term : "(unset)") + "\r\n";
  s += std::string("LANG=") + (lang ? lang : "(unset)") + "\r\n";
  s += std::string("VAR=") + (var ? var : "(unset)") + "\r\n";
  s += std::string("CWD=") + cwd + "\r\n";
  // Written to the terminal on stderr, so that it shows even when stdout
  // is redirected; stdout gets the first line as well.
  ssize_t ignored = write(2, s.data(), s.size());
  (void)ignored;
  out("STDOUT LINE\n");
  return 7;
}

int show(int code) {
  termios saved{};
  bool haveTty = tcgetattr(0, &saved) == 0;
  if (haveTty) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
  }
  struct sigaction sa {};
  sa.sa_handler = onWinch;  // no SA_RESTART: read() returns EINTR
  sigaction(SIGWINCH, &sa, nullptr);

  std::string s = "\x1b[?1049h\x1b[H\x1b[2J";
  s += at(1, 1) + "PROBE READY";
  s += at(2, 1);
  for (int i = 0; i < 8; ++i) s += "\x1b[3" + std::to_string(i) + "m" + static_cast<char>('A' + i);
  for (int i = 0; i < 8; ++i) s += "\x1b[9" + std::to_string(i) + "m" + static_cast<char>('a' + i);
  s += "\x1b[38;5;12mX\x1b[0m";
  s += at(3, 1);
  for (int i = 0; i < 8; ++i) s += "\x1b[4" + std::to_string(i) + "m" + static_cast<char>('0' + i);
  s += "\x1b[48;5;9mY\x1b[0m";
  s += at(4, 1) + "\x1b[1;31mB\x1b[0m\x1b[5mK\x1b[0m\x1b[7mR\x1b[0m\x1b[1;5;7;34;42mZ\x1b[0m\x1b[4mU\x1b[0m";
  s += at(5, 1) + "☺♥♦♣♠•◘○░▒▓█═║╬⌂ñ";
  s += at(14, 1) + sizeText();
  s += "\a\a\x1b[?25l" + at(10, 20);
  out(s);

  std::string group;
  int groups = 0;
  for (;;) {
    if (resized) {
      resized = 0;
      out(at(14, 1) + "\x1b[2K" + sizeText() + at(10, 20));
    }
    unsigned char c;
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 2;
    switch (c) {
      case '.': {
        ++groups;
        std::string line = "GROUP " + std::to_string(groups) + ":";
        for (unsigned char b : group) {
          char hex[4];
          std::snprintf(hex, sizeof hex, " %02x", b);
          line += hex;
        }
        group.clear();
        out(at(12, 1) + "\x1b[2K" + line + at(10, 20));
        break;
      }
      case 'a': out("\x1b[?1h\x1b="); break;
      case 'n': out("\x1b[?1l\x1b>"); break;
      case 'v': out("\x1b[?25h"); break;
      case 'b': out("\a"); break;
      case 'q':
        out("\x1b[?25h\x1b[?1l\x1b>\x1b[?1049lPROBE BYE\r\n");
        if (haveTty) tcsetattr(0, TCSANOW, &saved);
        return code;
      case 'x': return code;
      default: group += static_cast<char>(c); break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "info") return info();
  if (mode == "show") return show(argc > 2 ? std::atoi(argv[2]) : 0);
  std::fprintf(stderr, "usage: e2e_probe info | show [exit code]\n");
  return 64;
}
