// percola: infiltration of water from a pit into the soil (Richards equation).
// Without arguments the interactive PC program; otherwise one subcommand of
// the command line.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "percola/app/app.h"
#include "percola/batch/commands.h"
#include "percola/compare/command.h"
#include "percola/sweep/command.h"
#include "percola/fit/command.h"

#include "platform/version.h"

int main(int argc, char** argv) {
  if (argc <= 1) percola::app::runInteractive();

  CLI::App cli{"percola: infiltration of water from a pit into the soil.\n"
               "Without arguments, the interactive program; with a subcommand, a tool for batch work.",
               "percola"};
  cli.footer("percola SUBCOMMAND --help shows a subcommand's options.");
  const std::string version = std::string("percola ") + pc::kVersion;
  cli.set_version_flag("--version", version, "Show the version and exit");
  int status = 0;  // the subcommand's own
  percola::batch::addCaseCommand(cli, status);
  percola::batch::addRunCommand(cli, status);
  // The runs a sweep keeps are made and written as percola run makes them.
  percola::sweeps::KeptRuns kept;
  kept.record = percola::batch::recordRun;
  kept.write = percola::batch::writeOutputs;
  percola::sweeps::addCommands(cli, status, kept);
  percola::fit::addFitCommand(cli, status);
  percola::compare::addCompareCommand(cli, status);
  for (CLI::App* sub : cli.get_subcommands([](CLI::App*) { return true; }))
    sub->set_version_flag("--version", version, "Show the version and exit");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return cli.exit(e);  // --help, --version
  } catch (const CLI::ParseError& e) {
    // Every usage error is status 2.
    std::cerr << "percola: " << e.what() << "\n\n" << cli.help();
    return 2;
  }
  if (cli.get_subcommands().empty()) {
    std::cerr << "percola: a subcommand is required\n\n" << cli.help();
    return 2;
  }
  return status;
}
