// mentool's command line.
#pragma once

namespace mentool {

// Parses the command line. Returns true with status set when the command is
// done here (show, export, import, --help, --version, a usage error); false
// for compile and decompile with their two file names, which the caller runs.
bool handleCommandLine(int argc, char** argv, int& status);

}  // namespace mentool
