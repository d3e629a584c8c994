// percola-sweep: `percola sweep` and `percola merge` in a program without
// the libraries of the fits, of NetCDF and of the runs' plots, so that they
// start sooner; sweep.png is drawn by a module it opens when it draws
// (sweep/plot_module.cpp). It defines the two subcommands as
// percola-commands does (sweeps::addCommands) and runs them; any other
// command line, usage errors, --help and --version included, and a sweep
// that keeps its runs' outputs (--keep-runs), it hands to percola-commands
// beside it, so that every message and status is the whole program's.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "percola/sweep/command.h"
#include "platform/platform.h"

namespace {

[[noreturn]] void runTheWholeProgram(char** argv) {
  const std::string self = pc::programFile();
  const std::string commands = self.substr(0, self.rfind('/') + 1) + "percola-commands";
  ::execv(commands.c_str(), argv);
  std::fprintf(stderr, "percola: cannot run %s: %s\n", commands.c_str(), pc::errorText(pc::lastError()).c_str());
  std::exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"percola", "percola"};
  int status = 0;  // the subcommand's own
  percola::sweeps::addCommands(cli, status);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Error&) {
    runTheWholeProgram(argv);  // its messages
  }
  if (cli.get_subcommands().empty() || status == percola::sweeps::kHandOn) runTheWholeProgram(argv);  // --keep-runs
  return status;
}
