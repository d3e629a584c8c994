// percola's front: the interactive program without arguments, and
// `percola --version`, here; any other command line goes to
// percola-commands (main.cpp), the program that defines the subcommands,
// which this one executes in its place with the same arguments. The front
// links only what the interactive program needs, so that it starts without
// loading the libraries of the plots, NetCDF files, fits and sweeps.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "percola/app/app.h"
#include "platform/platform.h"

#ifndef PERCOLA_VERSION
#define PERCOLA_VERSION "unknown"
#endif
// Where percola-commands is installed, from the folder of this program.
#ifndef PERCOLA_COMMANDS_FROM_BIN
#define PERCOLA_COMMANDS_FROM_BIN "../libexec/percola/percola-commands"
#endif

namespace {

// percola-commands beside this program (the build tree), else where it is
// installed; empty if neither is there.
std::string commandsProgram() {
  const std::string self = pc::programFile();
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  if (folder.empty()) return {};
  for (const std::string& p : {folder + "percola-commands", folder + PERCOLA_COMMANDS_FROM_BIN})
    if (pc::isRegularFile(p)) return p;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) app::runInteractive();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("percola " PERCOLA_VERSION "\n", stdout);
    return 0;
  }
  const std::string commands = commandsProgram();
  if (!commands.empty()) ::execv(commands.c_str(), argv);
  std::fprintf(stderr, "percola: cannot run percola-commands%s%s\n", commands.empty() ? " (not found)" : ": ",
               commands.empty() ? "" : std::strerror(errno));
  return 127;
}
