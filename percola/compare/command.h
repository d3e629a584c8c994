// The `percola compare` subcommand. Its exit status goes into status; it
// does not run after a command of the same line that failed.
#pragma once

#include <CLI/CLI.hpp>

namespace percola::compare {

void addCompareCommand(CLI::App& app, int& status);

}  // namespace percola::compare
