// percola's sweep and merge commands on a command line of their own, for the
// tests: the same registration percola's main uses.
#include <CLI/CLI.hpp>

#include "percola/sweep/command.h"

int main(int argc, char** argv) {
  CLI::App app{"percola sweep and merge"};
  app.require_subcommand(1);
  int status = 0;
  percola::sweeps::addCommands(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return status;
}
