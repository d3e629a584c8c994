// vistel2, the screen designer: reads its command line, starts the terminal
// and runs the designer.
#include <CLI/CLI.hpp>
#include <string>

#include "designer/main/mainloop.h"
#include "designer/session/session.h"
#include "platform/platform.h"
#include "platform/version.h"

int main(int argc, char** argv) {
  CLI::App cli{
      "vistel2, the screen designer: paints 80x25 text screens cell by cell and keeps\n"
      "them as records of .MEN screen files. It runs full screen in the terminal\n"
      "(at least 80x25), in the current folder, and takes no other arguments.\n"
      "See man vistel2.",
      "vistel2"};
  cli.set_version_flag("--version", std::string("vistel2 ") + pc::kVersion, "Print the version and exit");
  // An argument it does not know: the error and the usage on standard error.
  cli.failure_message(CLI::FailureMessage::help);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e) == 0 ? 0 : 2;
  }

  pc::startTerminal();
  static vistel2::session::DesignerState st;
  vistel2::main::runDesigner(st, pc::dataFile("VISTEL2.MEN"));
}
