// mentool: compiles a screen-file source into a .MEN file and decompiles a
// .MEN file into a source.
//   mentool compile SOURCE OUT.MEN
//   mentool decompile IN.MEN SOURCE
// and shows, exports and imports screens (tools/mentool/cli.h).
// A file name of - stands for standard input or standard output.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/platform.h"
#include "platform/result.h"
#include "screenfile/record_file.h"
#include "tools/mentool/cli.h"
#include "tools/mentool/menformat.h"

namespace {

std::string displayName(const std::string& n) { return n == "-" ? "<stdin>" : n; }

// Standard input, or a file; a folder or anything unreadable is an error.
pc::Result<std::string> readAll(const std::string& name) {
  std::string data;
  if (int err = pc::readWholeFile(name, data)) return pc::systemError(err, "cannot read " + displayName(name));
  return data;
}

// Writes the whole output or nothing, through the platform's atomic writer:
// a device or pipe is written in place, a link's target replaced, a regular
// file replaced through a temporary beside it.
pc::Result<void> writeAll(const std::string& name, const std::string& data) {
  if (int err = pc::writeFileAtomically(name, data))
    return pc::Error{pc::writeErrorText(name == "-" ? "standard output" : name, err), pc::errorKind(err)};
  return {};
}

int usage() {
  std::cerr << "usage: mentool compile SOURCE OUT.MEN\n"
               "       mentool decompile IN.MEN SOURCE\n"
               "(- for standard input or output)\n";
  // Status 2 marks a wrong command line; failures in reading, converting or writing return 1 from
  // main.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; mentool::handleCommandLine(argc, argv, status)) return status;
  if (argc != 4) return usage();
  std::string cmd = argv[1], in = argv[2], out = argv[3];
  if (cmd != "compile" && cmd != "decompile") return usage();

  // Exit status 2: the input cannot be used (unreadable, not of its format);
  // 1: the output could not be written.
  std::string result;
  if (cmd == "compile") {
    const pc::Result<std::string> data = readAll(in);
    if (!data) {
      std::cerr << "mentool: " << data.error().message << "\n";
      return 2;
    }
    const pc::Result<std::vector<uint8_t>> bytes = mentool::compileSource(data.value(), displayName(in));
    if (!bytes) {
      std::cerr << "mentool: " << bytes.error().message << "\n";
      return 2;
    }
    // A screen file is written by the screen-file unit, whole or not at all.
    if (const pc::Result<void> saved = sf::saveRecords(out, bytes.value()); !saved) {
      std::cerr << "mentool: " << sf::describe(saved.error(), "write", out == "-" ? "standard output" : out) << "\n";
      return 1;
    }
    return 0;
  } else {
    std::vector<uint8_t> bytes;
    // A file of the wrong size is still decompiled, which says what is wrong with it.
    const pc::Result<void> loaded = sf::loadRecords(in, sf::SizeRule::WholeRecords, bytes);
    if (!loaded && sf::faultOf(loaded) != sf::Fault::NotScreenFile) {
      std::cerr << "mentool: " << sf::describe(loaded.error(), "read", displayName(in)) << "\n";
      return 2;
    }
    pc::Result<std::string> source = mentool::decompileFile(bytes, displayName(in));
    if (!source) {
      std::cerr << "mentool: " << source.error().message << "\n";
      return 2;
    }
    result = std::move(source.value());
  }
  if (const pc::Result<void> written = writeAll(out, result); !written) {
    std::cerr << "mentool: " << written.error().message << "\n";
    return 1;
  }
  return 0;
}
