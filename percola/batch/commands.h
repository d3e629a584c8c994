// The batch subcommands of percola's command line, each registered by one
// call: `percola case` and `percola run`. A subcommand that ends with a
// status other than 0 throws CLI::RuntimeError with it.
#pragma once

#include <CLI/CLI.hpp>

namespace percola::batch {

void addCaseCommand(CLI::App& app);
void addRunCommand(CLI::App& app);

}  // namespace percola::batch
