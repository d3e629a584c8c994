// The show command: files in, files out, messages on
// standard error. It returns the exit status: 0 done, 2 when the command
// cannot start on what it was given, 1 when the work fails.
#pragma once

#include <string>
#include <vector>

namespace mentool {

struct ShowArgs {
  std::string file;
  std::string record;  // empty: 1
  bool all = false;
  bool truecolor = false;
  bool ice = false;
  std::string colour = "auto";  // auto, always, never
  bool stdoutIsTerminal = false;
};
int runShow(const ShowArgs& a);

}  // namespace mentool
