// Helpers of the mentool tests: a temporary folder, whole files, running the
// real mentool binary, records of the delivered screen files.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screenfile/screenfile.h"
#include "tools/mentool/image.h"

namespace mentool_test {

namespace fs = std::filesystem;

// Reads in binary mode so that no byte is changed. A file that cannot be opened gives an empty
// string, because the stream iterator is at its end from the start.
inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so a program started on the
// next line finds the bytes written. An existing file is replaced.
inline void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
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
    // Suite name, test name and process id keep tests that run side by side in separate folders.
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
    // env goes in front of the command unquoted, so that the shell takes NAME=value as an
    // assignment. The caller has to quote such a value where it needs it.
    std::string cmd = env + (env.empty() ? "" : " ") + quote(MENTOOL_PATH);
    for (const auto& a : args) cmd += " " + quote(a);
    // Each run overwrites the same two files, which is why their text is copied into the result
    // before returning.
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

// n counts from 1 and the file must hold at least n records. With records of 4070 bytes, record 2
// starts at offset 4070; only its image is copied and the trailer is left out.
inline mentool::Image imageOf(const std::string& file, size_t n) {
  mentool::Image im;
  std::copy(file.begin() + static_cast<long>((n - 1) * sf::kRecordSize),
            file.begin() + static_cast<long>((n - 1) * sf::kRecordSize + sf::kImageSize), im.begin());
  return im;
}

inline std::string bytesOf(const mentool::Image& im) { return std::string(im.begin(), im.end()); }

// A PNG file as 8-bit RGB; empty when it cannot be read.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Packs a pixel as 0xRRGGBB. Rows follow each other without padding: at width 10, pixel (2, 1)
  // starts at byte 3 * (1 * 10 + 2) = 36. x and y must lie inside the picture.
  uint32_t at(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * width + x);
    return static_cast<uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2];
  }
};

inline Picture readPng(const std::string& path) {
  Picture p;
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&im, path.c_str())) return p;
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format as well as
  // from width and height.
  im.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, p.rgb.data(), 0, nullptr)) {
    p.rgb.clear();
    return p;
  }
  // The size is set only after a complete read, so a failed one leaves 0 by 0.
  p.width = static_cast<int>(im.width);
  p.height = static_cast<int>(im.height);
  return p;
}

// A screen file of the given records (trailers all zero).
inline std::string screenFileOf(const std::vector<mentool::Image>& images) {
  std::string f;
  // The zero trailer fills each record up to its full size, so imageOf can find the n-th image
  // again.
  for (const auto& im : images) f += bytesOf(im) + std::string(sf::kTrailerSize, '\0');
  return f;
}

}  // namespace mentool_test
