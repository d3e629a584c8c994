// mentool: compiles a screen-file source into a .MEN file and decompiles a
// .MEN file into a source.
//   mentool compile SOURCE OUT.MEN
//   mentool decompile IN.MEN SOURCE
// and shows, exports and imports screens (tools/mentool/cli.h).
// A file name of - stands for standard input or standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/mentool/cli.h"
#include "tools/mentool/menformat.h"

namespace {

bool readAll(const std::string& name, std::string& data) {
  if (name == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    data = ss.str();
    return !std::cin.bad();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes the whole output or nothing: a temporary file beside the target,
// renamed into place.
bool writeAll(const std::string& name, const std::string& data, std::string& error) {
  if (name == "-") {
    std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
    std::cout.flush();
    if (!std::cout) error = "cannot write to standard output";
    return static_cast<bool>(std::cout);
  }
  std::string tmp = name + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (out) out.flush();
    if (!out) {
      error = "cannot write " + name + ": " + std::strerror(errno);
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), name.c_str()) != 0) {
    error = "cannot write " + name + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

int usage() {
  std::cerr << "usage: mentool compile SOURCE OUT.MEN\n"
               "       mentool decompile IN.MEN SOURCE\n"
               "(- for standard input or output)\n";
  return 2;
}

std::string displayName(const std::string& n) { return n == "-" ? "<stdin>" : n; }

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; mentool::handleCommandLine(argc, argv, status)) return status;
  if (argc != 4) return usage();
  std::string cmd = argv[1], in = argv[2], out = argv[3];
  if (cmd != "compile" && cmd != "decompile") return usage();

  std::string data, error;
  if (!readAll(in, data)) {
    std::cerr << "mentool: cannot read " << displayName(in) << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::string result;
  if (cmd == "compile") {
    std::vector<uint8_t> bytes;
    if (!mt::compileSource(data, displayName(in), bytes, error)) {
      std::cerr << "mentool: " << error << "\n";
      return 1;
    }
    result.assign(bytes.begin(), bytes.end());
  } else {
    std::vector<uint8_t> bytes(data.begin(), data.end());
    if (!mt::decompileFile(bytes, displayName(in), result, error)) {
      std::cerr << "mentool: " << error << "\n";
      return 1;
    }
  }
  if (!writeAll(out, result, error)) {
    std::cerr << "mentool: " << error << "\n";
    return 1;
  }
  return 0;
}
