// Helpers of the mentool tests: a temporary folder, whole files, running the
// real mentool binary, records of the delivered screen files.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screenfile/screenfile.h"
#include "tools/mentool/image.h"

namespace mentool_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ToolResult {
  int status;
  std::string out, err;
};

// A folder of its own for each test, removed afterwards.
class ToolDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("mentool_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string at(const std::string& name) const { return (dir / name).string(); }

  // Runs mentool with the arguments (each quoted), standard input from
  // /dev/null unless given.
  ToolResult mentool(const std::vector<std::string>& args, const std::string& env = "",
              const std::string& stdinFile = "/dev/null") const {
    std::string cmd = env + (env.empty() ? "" : " ") + quote(MENTOOL_PATH);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " <" + quote(stdinFile) + " >" + quote(at("stdout.txt")) + " 2>" + quote(at("stderr.txt"));
    const int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(at("stdout.txt")), slurp(at("stderr.txt"))};
  }

  fs::path dir;
};

inline std::string deliveredFile(const char* path) {
  std::string f = slurp(path);
  EXPECT_GE(f.size(), 5u * sf::kRecordSize) << path << " is missing or short: build the screen files first";
  return f;
}

inline mentool::Image imageOf(const std::string& file, size_t n) {
  mentool::Image im;
  std::copy(file.begin() + static_cast<long>((n - 1) * sf::kRecordSize),
            file.begin() + static_cast<long>((n - 1) * sf::kRecordSize + sf::kImageSize), im.begin());
  return im;
}

inline std::string bytesOf(const mentool::Image& im) { return std::string(im.begin(), im.end()); }

}  // namespace mentool_test
