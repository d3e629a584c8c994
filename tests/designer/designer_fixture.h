// Test fixtures of the designer: small help screens built in memory, a help
// file holding them, a private temporary working folder, file bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "designer/editor/status_line.h"
#include "designer/session/helpcheck.h"
#include "designer/session/session.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "screenfile/screenfile.h"

namespace fixture {

namespace fs = std::filesystem;

inline int off(int row, int col) { return (row - 1) * 160 + (col - 1) * 2; }

// Writes text into the characters of an image from (row, col).
inline void text(uint8_t* image, int row, int col, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) image[off(row, col) + 2 * i] = static_cast<uint8_t>(s[i]);
}

// Help screen n: blanks in attribute 7 with "HELP n" at row 1; screen 1 is
// made so that its check value is the one the program expects; screen 2
// carries the record menu's five items in attribute 6.
inline void helpScreen(sf::ScreenRecord& r, int n) {
  sf::defaultRecord(r, 7);
  if (n == 1) {
    uint32_t rest = vistel2::session::kHelpCheck;
    for (int i = 1999; i >= 0; --i) {
      uint32_t c = rest / uint32_t(i + 1);
      if (c > 255) c = 255;
      r.Image[2 * i] = static_cast<uint8_t>(c);
      rest -= c * uint32_t(i + 1);
    }
    return;
  }
  text(r.Image, 1, 1, "HELP " + std::to_string(n));
  if (n == 2) {
    const int rows[5] = {9, 11, 13, 15, 18};
    const int widths[5] = {40, 21, 20, 30, 17};
    for (int i = 0; i < 5; ++i)
      for (int c = 0; c < widths[i]; ++c) r.Image[off(rows[i], 22 + c) + 1] = 6;
  }
}

inline void helpScreens(vistel2::session::DesignerState& st) {
  for (int n = 1; n <= vistel2::session::kHelpScreens; ++n) helpScreen(st.HelpScreens[n - 1], n);
}

inline std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares file contents without printing kilobytes of binary on failure.
inline testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return testing::AssertionFailure() << got.size() << " bytes, " << want.size()
                                     << " expected; first difference at byte " << i;
}

inline void writeBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string recordBytes(const sf::ScreenRecord& r) {
  return std::string(reinterpret_cast<const char*>(&r), sf::kRecordSize);
}

// Record n (1-based) of a screen file's bytes.
inline sf::ScreenRecord recordOf(const std::string& bytes, int n) {
  sf::ScreenRecord r{};
  if (bytes.size() >= size_t(n) * sf::kRecordSize)
    std::memcpy(&r, bytes.data() + size_t(n - 1) * sf::kRecordSize, sf::kRecordSize);
  return r;
}

// A record of blanks in attribute 7 whose row 1 starts with label.
inline sf::ScreenRecord labelled(const std::string& label) {
  sf::ScreenRecord r{};
  sf::defaultRecord(r, 7);
  text(r.Image, 1, 1, label);
  return r;
}

// A private temporary folder, the current directory while the test runs.
struct TempDir {
  std::string path;
  fs::path old;
  TempDir() {
    old = fs::current_path();
    char tmpl[] = "/tmp/designer_test_XXXXXX";
    path = mkdtemp(tmpl);
    fs::current_path(path);
  }
  ~TempDir() {
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The designer state with the fixture's help screens and status lines.
inline std::unique_ptr<vistel2::session::DesignerState> state() {
  auto st = std::make_unique<vistel2::session::DesignerState>();
  helpScreens(*st);
  vistel2::editor::buildStatusTemplate(st->StatusTemplate);
  std::memset(st->FileName, ' ', sizeof st->FileName);
  return st;
}

}  // namespace fixture
