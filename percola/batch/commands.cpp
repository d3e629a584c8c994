/*
 * Registers the two subcommands with CLI11, which fills their option values while parsing and then
 * runs their callbacks. Those values are held by shared pointers that the callbacks copy, because
 * both outlive the registering call. The caller's status is captured by reference, so it must live
 * until parsing is over, and it must start at 0 or neither command does its work.
 */
#include "percola/batch/commands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "percola/batch/run.h"
#include "percola/case/case.h"
#include "platform/atomic_file.h"

namespace percola::batch {

void addCaseCommand(CLI::App& app, int& status) {
  auto file = std::make_shared<std::string>();
  auto scheme = std::make_shared<std::string>("conservative");
  CLI::App* sub = app.add_subcommand("case", "Write a commented case file holding every input with its default");
  sub->add_option("FILE", *file, "Where to write it (standard output without FILE)");
  sub->add_option("--scheme", *scheme, "The scheme whose keys it holds (default: conservative)")
      ->check(CLI::IsMember({"faithful", "conservative"}))
      ->type_name("faithful|conservative");
  sub->callback([file, scheme, &status] {
    if (status != 0) return;
    // The check on --scheme lets only two names through, so whatever is not faithful here is
    // conservative.
    const std::string text = *scheme == "faithful" ? casefile::caseFileText(percola::SolverInputs{})
                                                   : casefile::conservativeCaseFileText(conservative::Inputs{});
    // An empty name means that FILE was not given; "-" stands for standard output.
    const int err = pc::writeFileAtomically(file->empty() ? "-" : *file, text);
    if (err) {
      std::fprintf(stderr, "percola: %s\n", pc::writeErrorText(file->empty() ? "standard output" : *file, err).c_str());
      status = 1;
    }
  });
}

void addRunCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<RunOptions>();
  auto noPlots = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand("run", "Run a case file without a terminal and write its outputs");
  sub->add_option("CASE", options->casePath, "The case file (TOML)")->required();
  sub->add_option("--out", options->outDir, "Folder of the outputs (default: ./NAME, NAME the case file's name)")
      ->type_name("DIR");
  sub->add_flag("--no-plots", *noPlots, "Make no plots (and remove those of an earlier run)");
  sub->add_flag("-q,--quiet", options->quiet, "No progress bar, only warnings and errors");
  sub->callback([options, noPlots, &status] {
    if (status != 0) return;
    RunOptions o = *options;
    // The flag is stored as given and inverted here: without --no-plots it is false and plots
    // becomes true.
    o.plots = !*noPlots;
    // Passes on runCase's own codes, for example 2 for an unreadable case file or 130 (128 + 2)
    // after Ctrl-C.
    status = runCase(o);
  });
}

}  // namespace percola::batch
