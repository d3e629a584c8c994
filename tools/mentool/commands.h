// The show, export and import commands: files in, files out, messages on
// standard error. Each returns the exit status: 0 done, 2 when the command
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

struct ExportArgs {
  std::vector<std::string> positional;  // FILE.MEN N OUT, or FILE.MEN with allDir
  std::string allDir;
  std::string format;  // an extension without the dot; empty: OUT's
  std::string title;
  bool titleGiven = false;
  bool ice = false;
  bool blink = false;
  bool truecolor = false;
  bool uncompressed = false;
  std::string font;
  int scale = 1;
  int columns = 8;      // the letter spacing: 8 or 9 pixels
  bool columnsGiven = false;
  bool sauce = false;   // .bin: a SAUCE record after the pairs
  std::vector<std::string> optionsGiven;  // the format options given, as written
};
int runExport(const ExportArgs& a);

struct ImportArgs {
  std::string art;
  std::string file;
  std::string record;  // empty: append
  std::string format;
  std::string encoding = "auto";  // .ans: cp437, utf8 or auto
  bool encodingGiven = false;
};
int runImport(const ImportArgs& a);

}  // namespace mentool
