// `percola fit FIT.toml [--out DIR] [--jobs N] [--quiet]`: estimates inputs from a
// measured infiltration curve.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace percola::fit {

struct CommandOptions {
  std::string fitFile;
  std::string outDir;  // empty: ./NAME, NAME the fit file's name without extension
  int jobs = 0;        // 0: every core
  bool quiet = false;  // no progress and no report of the result: only warnings and errors
};

// The whole command; returns the exit status (0 fitted, 1 the fit or a write
// failed, 2 unusable input, 130 interrupted by Ctrl-C, 143 by SIGTERM).
int runFitCommand(const CommandOptions& options);

// Registers the `fit` subcommand; its exit status goes into status (it does
// not run after a command of the same line that failed).
void addFitCommand(CLI::App& app, int& status);

}  // namespace percola::fit
