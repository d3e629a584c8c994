// Helpers of the screen-forms tests: records built in memory, screen files in
// a temporary folder, scripted keys and a started unit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "percola/forms/editor.h"
#include "percola/forms/fields.h"
#include "percola/forms/indicator.h"
#include "percola/forms/key_sets.h"
#include "percola/forms/load.h"
#include "percola/forms/menu.h"
#include "percola/forms/screen_unit.h"
#include "percola/forms/text_field.h"
#include "percola/forms/window.h"
#include "platform/headless.h"
#include "screenfile/screenfile.h"

namespace fx {

// A record of blanks in attribute attr with an empty trailer.
inline sf::ScreenRecord blankRecord(uint8_t attr = 7) {
  sf::ScreenRecord r;
  sf::defaultRecord(r, attr);
  std::memset(&r.Trailer, 0, sizeof r.Trailer);
  return r;
}

inline void setHeader(sf::ScreenRecord& r, int entries, int perRow, int moveCount, int highlight) {
  r.Trailer.EntryCount = static_cast<uint8_t>(entries);
  r.Trailer.ItemsPerRow = static_cast<uint8_t>(perRow);
  r.Trailer.MoveCount = static_cast<uint8_t>(moveCount);
  r.Trailer.HighlightAttr = static_cast<uint8_t>(highlight);
}

// Entry k; a negative code is stored as its magnitude with the entry's bit set.
inline void setEntry(sf::ScreenRecord& r, int k, int code, int row, int col, int length) {
  sf::TrailerEntry& e = r.Trailer.Entry[k - 1];
  e.Code = static_cast<uint8_t>(code < 0 ? -code : code);
  e.Row = static_cast<uint8_t>(row);
  e.Col = static_cast<uint8_t>(col);
  e.Length = static_cast<uint8_t>(length);
  uint16_t w = sf::negativeCodes(r.Trailer);
  if (code < 0) w |= static_cast<uint16_t>(1u << (k - 1));
  else w &= static_cast<uint16_t>(~(1u << (k - 1)));
  sf::setNegativeCodes(r.Trailer, w);
}

inline void writeText(sf::ScreenRecord& r, int row, int col, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) r.Image[sf::cellOffset(row, col + static_cast<int>(i))] = s[i];
}

inline std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("forms_test_" + std::to_string(getpid()) + "_" + name))
      .string();
}

inline std::string writeScreenFile(const std::string& name, const std::vector<sf::ScreenRecord>& recs,
                                   size_t extraBytes = 0) {
  std::string path = tempPath(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& r : recs) out.write(reinterpret_cast<const char*>(sf::bytes(r)), sf::kRecordSize);
  out << std::string(extraBytes, 'x');
  return path;
}

// Keys: a positive number is an ordinary key, a negative one the extended
// key with that scan code.
using pc::headless::script;

constexpr int Left = -pc::scan::Left, Right = -pc::scan::Right, Up = -pc::scan::Up,
              Down = -pc::scan::Down, Home = -pc::scan::Home, End = -pc::scan::End,
              Ins = -pc::scan::Ins, Del = -pc::scan::Del, CtrlHome = -pc::scan::CtrlHome,
              CtrlEnd = -pc::scan::CtrlEnd, F1 = -pc::scan::F1, F3 = -pc::scan::F3,
              F5 = -pc::scan::F5, PgUp = -pc::scan::PgUp, PgDn = -pc::scan::PgDn;
constexpr int Enter = 13, Esc = 27, BS = 8, CtrlY = 25;

inline std::vector<uint8_t> pageBytes(const percola::forms::ScreenUnit& u, int n = percola::forms::kPageCopy) {
  return std::vector<uint8_t>(u.screenPage, u.screenPage + n);
}

// A started headless PC and an initialised unit.
struct FormsTest : ::testing::Test {
  percola::forms::ScreenUnit u;
  percola::forms::ScreenFile file;
  std::vector<std::string> files;

  void SetUp() override {
    pc::headless::start(3);
    percola::forms::initScreenUnit(u);
  }
  void TearDown() override {
    if (sf::isOpen(file)) sf::closeRecords(file);
    for (const auto& f : files) std::filesystem::remove(f);
    pc::headless::stop();
  }

  // Puts a record on the page as showScreen does, without a file.
  void show(const sf::ScreenRecord& r) {
    std::memcpy(u.screenPage, sf::bytes(r), sf::kRecordSize);
    percola::forms::expandTrailer(u.screenPage);
  }

  void openFile(const std::string& name, const std::vector<sf::ScreenRecord>& recs,
                size_t extraBytes = 0) {
    files.push_back(writeScreenFile(name, recs, extraBytes));
    percola::forms::openScreenFile(u, file, files.back());
    ASSERT_EQ(u.screenStatus, 0);
  }

  percola::forms::FieldEntry& entry(int k) { return *percola::forms::entryAt(u, k); }
};

}  // namespace fx
