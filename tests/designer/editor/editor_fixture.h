// The editor run on scripted keys: key lists, the fixture and its helpers.
#pragma once

#include "designer/editor/editor.h"
#include "tests/designer/designer_fixture.h"

namespace edfix {

namespace hl = pc::headless;
using namespace fixture;

// Control keys
constexpr int CtrlA = 1, CtrlC = 3, CtrlD = 4, CtrlE = 5, BS = 8, CtrlK = 11, CtrlL = 12,
              CtrlN = 14, CtrlO = 15, CtrlQ = 17, CtrlR = 18, CtrlS = 19, CtrlT = 20, CtrlW = 23,
              CtrlY = 25, Esc = 27, Enter = 13;
// Extended keys as negative numbers in a key list.
constexpr int Up = -72, Down = -80, Left = -75, Right = -77, Home = -71, End = -79, PgUp = -73,
              PgDn = -81, Ins = -82, Del = -83, CtrlHome = -119, CtrlEnd = -117, F1 = -59,
              F2 = -60, F3 = -61, F4 = -62, F5 = -63;

// Keys: a positive number is an ordinary key, a negative one the extended
// key with that scan code.
using pc::headless::script;

struct Result {
  int16_t code, key, changed;
};

class Editor : public ::testing::Test {
 protected:
  std::unique_ptr<vistel2::session::DesignerState> st = state();
  uint8_t* img = st->WorkRecord.Image;

  void SetUp() override {
    hl::start(3);
    sf::defaultRecord(st->WorkRecord, 7);
  }
  void TearDown() override { hl::stop(); }

  // Runs the editor on record recNo until it returns.
  Result edit(int16_t recNo = 1) {
    int16_t code = recNo, key = -1, count = 5;
    bool changed = true;  // editRecord sets it either way
    vistel2::editor::editRecord(*st, code, key, count, st->StatusShown, changed);
    return {code, key, static_cast<int16_t>(changed)};
  }
  // Runs the editor until the script is used up: the state at the last key.
  void editUntilEnd(int16_t recNo = 1) {
    EXPECT_THROW(edit(recNo), hl::ScriptExhausted);
  }
  uint8_t ch(int r, int c) const { return img[off(r, c)]; }
  uint8_t at(int r, int c) const { return img[off(r, c) + 1]; }
  std::string recRow(int r, int c = 1, int n = 80) const {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(ch(r, c + i)));
    return s;
  }
  void cursorIs(int r, int c) {
    EXPECT_EQ(pc::cursorRow(), r);
    EXPECT_EQ(pc::cursorCol(), c);
  }
};

}  // namespace edfix
