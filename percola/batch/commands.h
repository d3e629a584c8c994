// The batch subcommands of percola's command line, each registered by one
// call: `percola case` and `percola run`. The exit status of the one run
// goes into status (neither runs after a command of the same line that
// failed).
#pragma once

#include <CLI/CLI.hpp>

namespace percola::batch {

void addCaseCommand(CLI::App& app, int& status);
void addRunCommand(CLI::App& app, int& status);

}  // namespace percola::batch
