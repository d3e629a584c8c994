// percola's front: the interactive program without arguments, and
// `percola --version`, here; `percola sweep` and `percola merge` go to
// percola-sweep (sweep_front.cpp), any other command line to
// percola-commands (main.cpp), the program that defines every subcommand:
// the front executes it in its place with the same arguments. The front
// links only what the interactive program needs, so that it starts without
// loading the libraries of the plots, NetCDF files, fits and sweeps.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "percola/app/app.h"
#include "platform/platform.h"
#include "platform/version.h"
// The folder percola-commands and percola-sweep are installed in, from the
// folder of this program.
#ifndef PERCOLA_COMMANDS_FROM_BIN
#define PERCOLA_COMMANDS_FROM_BIN "../libexec/percola"
#endif

namespace {

// The program `name` beside this one (the build tree), else where it is
// installed; empty if neither is there.
std::string programBeside(const std::string& name) {
  const std::string self = pc::programFile();
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  if (folder.empty()) return {};
  for (const std::string& p : {folder + name, folder + PERCOLA_COMMANDS_FROM_BIN "/" + name})
    if (pc::isRegularFile(p)) return p;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) percola::app::runInteractive();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("percola %s\n", pc::kVersion);
    return 0;
  }
  const bool sweeping = std::strcmp(argv[1], "sweep") == 0 || std::strcmp(argv[1], "merge") == 0;
  const char* const name = sweeping ? "percola-sweep" : "percola-commands";
  const std::string program = programBeside(name);
  if (!program.empty()) ::execv(program.c_str(), argv);
  std::fprintf(stderr, "percola: cannot run %s%s%s\n", name, program.empty() ? " (not found)" : ": ",
               program.empty() ? "" : pc::errorText(pc::lastError()).c_str());
  return 127;
}
