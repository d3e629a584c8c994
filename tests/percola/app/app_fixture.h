// Helpers of the main-flow tests: a small screen file with percola's five
// records built in memory, a started headless PC, a printer file in a
// temporary folder and scripted keys.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "percola/app/app.h"
#include "platform/headless.h"
#include "screenfile/screenfile.h"

namespace afx {

inline sf::ScreenRecord record(uint8_t attr, const std::string& mark) {
  sf::ScreenRecord r;
  sf::defaultRecord(r, attr);
  std::memset(&r.Trailer, 0, sizeof r.Trailer);
  for (size_t i = 0; i < mark.size(); ++i) r.Image[sf::cellOffset(10, 1 + static_cast<int>(i))] = mark[i];
  return r;
}

inline void entry(sf::ScreenRecord& r, int k, int code, int row, int col, int length) {
  sf::TrailerEntry& e = r.Trailer.Entry[k - 1];
  e.Code = static_cast<uint8_t>(code);
  e.Row = static_cast<uint8_t>(row);
  e.Col = static_cast<uint8_t>(col);
  e.Length = static_cast<uint8_t>(length);
}

inline void header(sf::ScreenRecord& r, int entries, int perRow, int moveCount) {
  r.Trailer.EntryCount = static_cast<uint8_t>(entries);
  r.Trailer.ItemsPerRow = static_cast<uint8_t>(perRow);
  r.Trailer.MoveCount = static_cast<uint8_t>(moveCount);
  r.Trailer.HighlightAttr = 112;
}

// Field places of the test forms: first form rows 6..18 at column 40,
// second form rows 8..11, step at column 30 and minutes at column 50.
constexpr int kFirstRow = 6, kFirstCol = 40, kRealLength = 12;
constexpr int kSecondRow = 8, kStepCol = 30, kMinutesCol = 50;

inline std::vector<sf::ScreenRecord> percolaRecords() {
  std::vector<sf::ScreenRecord> recs;
  recs.push_back(record(0x17, "HELP ONE"));
  recs.push_back(record(0x17, "HELP TWO FRAME"));
  sf::ScreenRecord first = record(0x17, "FIRST FORM");
  header(first, 13, 1, 13);
  for (int k = 1; k <= 12; ++k) entry(first, k, 30, kFirstRow + k - 1, kFirstCol, kRealLength);
  entry(first, 13, 16, kFirstRow + 12, kFirstCol, 3);
  recs.push_back(first);
  sf::ScreenRecord menu = record(0x17, "MENU");
  header(menu, 3, 1, 3);
  entry(menu, 1, '1', 8, 20, 30);
  entry(menu, 2, '2', 9, 20, 30);
  entry(menu, 3, '3', 10, 20, 30);
  recs.push_back(menu);
  sf::ScreenRecord second = record(0x17, "SECOND FORM");
  header(second, 8, 2, 8);
  for (int k = 0; k < 4; ++k) {
    entry(second, 2 * k + 1, 24, kSecondRow + k, kStepCol, 5);
    entry(second, 2 * k + 2, 24, kSecondRow + k, kMinutesCol, 5);
  }
  recs.push_back(second);
  return recs;
}

inline std::string tempDir() {
  static int serial = 0;
  auto p = std::filesystem::temp_directory_path() /
           ("percola_app_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
  std::filesystem::create_directories(p);
  return p.string();
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keys: a positive number is an ordinary key, a negative one the extended
// key with that scan code.
using pc::headless::script;

constexpr int F1 = -pc::scan::F1, F3 = -pc::scan::F3, PgUp = -pc::scan::PgUp,
              PgDn = -pc::scan::PgDn, Down = -pc::scan::Down, Up = -pc::scan::Up,
              CtrlY = 25, Del = -pc::scan::Del;
constexpr int Enter = 13, Esc = 27;

// A started headless PC, the program state after start-up (printer in a
// temporary folder) and the test screen file open.
struct AppTest : ::testing::Test {
  std::string dir;
  std::string printerPath;
  percola::app::App a;

  void SetUp() override {
    pc::headless::start(3);
    dir = tempDir();
    printerPath = dir + "/LPT1";
    std::ofstream out(dir + "/PERCOLA.MEN", std::ios::binary);
    for (const auto& r : percolaRecords()) out.write(reinterpret_cast<const char*>(sf::bytes(r)), sf::kRecordSize);
    out.close();
    percola::app::startUp(a, printerPath);
    percola::forms::openScreenFile(a.unit, a.screenFile, dir + "/PERCOLA.MEN");
    ASSERT_EQ(a.unit.screenStatus, 0);
  }
  void TearDown() override {
    if (sf::isOpen(a.screenFile)) sf::closeRecords(a.screenFile);
    if (pc::printerIsOpen()) pc::printerClose();
    std::filesystem::remove_all(dir);
    pc::headless::stop();
  }

  std::string printed() { return readFile(printerPath); }
  // The printer channel on a new, empty printer file.
  void freshPrinter() {
    std::filesystem::remove(printerPath);
    pc::printerOpen(printerPath);
  }
  std::string row(int r) { return pc::headless::rowText(r); }
};

// Status of the program end that f runs into; -1 when it returns.
template <class F>
int exitStatusOf(F&& f) {
  try {
    f();
  } catch (const pc::ProgramExit& e) {
    return e.status;
  }
  return -1;
}

}  // namespace afx
