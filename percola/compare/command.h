// The `percola compare` subcommand.
#pragma once

#include <CLI/CLI.hpp>

namespace percola::compare {

void addCompareCommand(CLI::App& app);

}  // namespace percola::compare
