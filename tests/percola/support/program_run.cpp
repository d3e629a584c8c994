/*
 * Forks a child that enters the given folder and executes the program, its standard output going
 * to a temporary file and its standard error to a pipe or pseudo-terminal. startProgram hands back
 * the pid, the descriptor to read and the file's name. finishProgram has to follow it: it drains
 * the descriptor, reaps the child, reads and removes the file, and resets the Started. The cue for
 * an interrupt is looked for on standard error, because standard output is read after the end.
 */
#include "tests/percola/support/program_run.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace percola_test {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

namespace {

// Runs in the forked child, so it leaves through _exit, which skips the exit handlers and buffered
// streams copied from the parent.
[[noreturn]] void execIn(const std::string& program, const fs::path& dir, const std::vector<std::string>& args,
                         int outFd) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(outFd, 1);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

Started startProgram(const std::string& program, const fs::path& dir, const std::vector<std::string>& args,
                     bool onTerminal) {
  Started s;
  std::string outName = (fs::temp_directory_path() / "percola_out.XXXXXX").string();
  const int outFd = mkstemp(outName.data());
  if (outFd < 0) return s;
  s.outFile = outName;
  if (onTerminal) {
    s.pid = forkpty(&s.errFd, nullptr, nullptr, nullptr);
    if (s.pid == 0) execIn(program, dir, args, outFd);
  } else {
    int fds[2];
    if (pipe(fds) != 0) {
      close(outFd);
      return s;
    }
    s.pid = fork();
    if (s.pid == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      execIn(program, dir, args, outFd);
    }
    // With the parent's copy of the write end open, read would never report end of file after the
    // child's exit.
    close(fds[1]);
    s.errFd = fds[0];
  }
  close(outFd);
  return s;
}

Ran finishProgram(Started& s, const std::string& interruptAt) {
  Ran r;
  if (s.pid <= 0) return r;
  bool sent = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(s.errFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a pseudo-terminal whose program has ended gives EIO
    r.err.append(buf, static_cast<size_t>(n));
    // The whole text so far is searched, so a cue split across two reads is still found.
    if (!sent && !interruptAt.empty() && contains(r.err, interruptAt)) {
      kill(s.pid, SIGINT);
      sent = true;
    }
  }
  close(s.errFd);
  int w = 0;
  waitpid(s.pid, &w, 0);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
  r.out = readFile(s.outFile);
  fs::remove(s.outFile);
  s = Started{};
  return r;
}

Ran runProgram(const std::string& program, const fs::path& dir, const std::vector<std::string>& args,
               const std::string& interruptAt, bool onTerminal) {
  Started s = startProgram(program, dir, args, onTerminal);
  return finishProgram(s, interruptAt);
}

}  // namespace percola_test
