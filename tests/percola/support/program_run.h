// percola run as a program by the command-line tests: started in a folder,
// its standard output and standard error collected, interrupted on a cue.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace percola_test {

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& text);
bool contains(const std::string& s, const std::string& part);

struct Ran {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// A program started in folder dir with args: standard input /dev/null,
// standard output into a file of its own outside dir, standard error into a
// pipe or, onTerminal, a pseudo-terminal.
struct Started {
  pid_t pid = -1;
  int errFd = -1;
  std::string outFile;
};
Started startProgram(const std::string& program, const std::filesystem::path& dir, const std::vector<std::string>& args,
                     bool onTerminal = false);
// Reads standard error until the program closes it, sending SIGINT once it
// holds interruptAt (when not empty); then waits for the program's end.
Ran finishProgram(Started& started, const std::string& interruptAt = "");
Ran runProgram(const std::string& program, const std::filesystem::path& dir, const std::vector<std::string>& args,
               const std::string& interruptAt = "", bool onTerminal = false);

}  // namespace percola_test
