#include "fixture.h"

namespace {

using namespace fx;
namespace hl = pc::headless;
using percola::forms::FieldVars;

const percola::forms::KeySet kEnd = percola::forms::keySet({27, percola::forms::extMember(pc::scan::F3)});

// Four fields at rows 3..6, column 10, length 6, kind 30; the fourth is
// beyond MoveCount. Each cell has its own attribute.
sf::ScreenRecord formRecord() {
  sf::ScreenRecord r = blankRecord(0x1F);
  for (int k = 1; k <= 4; ++k) {
    setEntry(r, k, 30, 2 + k, 10, 6);
    for (int c = 0; c < 8; ++c) r.Image[sf::cellOffset(2 + k, 9 + c) + 1] = static_cast<uint8_t>(0x20 + 8 * k + c);
  }
  setHeader(r, 4, 1, 3, 0x70);
  return r;
}

struct EditFormTest : FormsTest {
  double v[4] = {1.5, -2.0, 0.25, 4.0};
  FieldVars vars{percola::forms::var(v[0]), percola::forms::var(v[1]), percola::forms::var(v[2]), percola::forms::var(v[3])};
  std::vector<uint8_t> image;  // the form's attributes before editing

  void load() {
    sf::ScreenRecord r = formRecord();
    show(r);
    image.assign(r.Image, r.Image + sf::kImageSize);
    int16_t result = 0;
    percola::forms::putFields(u, vars, result);
  }

  // Runs the editor on the keys; true when an end key ended it, false when
  // it was left waiting for more keys (the page then shows it mid-edit).
  bool run(std::initializer_list<int> keys, int16_t& key, int helpFirst = 0, int helpLast = 0) {
    script(keys);
    try {
      percola::forms::editForm(u, kEnd, helpFirst, helpLast, file, key);
      return true;
    } catch (const hl::ScriptExhausted&) {
      return false;
    }
  }

  // Which fields (1..4) show the highlight on all their cells, and that
  // every other cell has its own attribute.
  std::vector<int> highlighted() {
    std::vector<int> ks;
    for (int k = 1; k <= 4; ++k) {
      bool all = true;
      for (int c = 0; c < 6; ++c) all = all && hl::attrAt(2 + k, 10 + c) == 0x70;
      if (all) ks.push_back(k);
    }
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        int k = row - 2;
        bool inHighlight = k >= 1 && k <= 4 && col >= 10 && col < 16 &&
                           std::find(ks.begin(), ks.end(), k) != ks.end();
        if (!inHighlight) {
          EXPECT_EQ(hl::attrAt(row, col), image[sf::cellOffset(row, col) + 1]) << row << "," << col;
        }
      }
    return ks;
  }
};

TEST_F(EditFormTest, MovementWrapsAtMoveCountAndMovesTheHighlight) {
  struct Case { int start; std::vector<int> keys; int field; };
  const Case cases[] = {
      {1, {}, 1},
      {1, {Enter}, 2},
      {1, {Down, Down}, 3},
      {3, {Enter}, 1},          // Enter on MoveCount wraps to 1
      {3, {Down}, 1},
      {1, {Up}, 3},             // Up on 1 wraps to MoveCount
      {2, {Up, Up, Up}, 2},
      {4, {}, 4},               // beyond MoveCount: still highlighted when current
      {4, {Enter}, 1},
      {9, {}, 9},               // beyond the form's fields: nothing highlighted
      {9, {'5', Down}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    hl::start(3);
    percola::forms::initScreenUnit(u);
    load();
    u.currentField = static_cast<int16_t>(c.start);
    int16_t key = 0;
    std::vector<int> keys = c.keys;
    for (int k : keys) script({k});
    EXPECT_FALSE(run({}, key));
    EXPECT_EQ(u.currentField, c.field);
    std::vector<int> want;
    if (c.field <= 4) want.push_back(c.field);
    EXPECT_EQ(highlighted(), want);
    if (c.field <= 4) {
      // The cursor stands after the field's text.
      EXPECT_EQ(pc::cursorRow(), 2 + c.field);
      EXPECT_EQ(pc::cursorCol(), 10 + entry(c.field).TextLength);
    }
  }
  EXPECT_EQ(hl::bells(), 1);  // the '5' typed where there is no field
}

TEST_F(EditFormTest, EndKeysRemoveTheHighlightAndKeepTheTexts) {
  struct Case { int end; int16_t key; };
  for (Case c : {Case{Esc, 27}, Case{F3, -61}}) {
    hl::start(3);
    percola::forms::initScreenUnit(u);
    load();
    int16_t key = 0;
    ASSERT_TRUE(run({Down, '7', c.end}, key));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(u.currentField, 2);
    EXPECT_TRUE(highlighted().empty());
    EXPECT_EQ(hl::rowText(4, 10, 6), "-2.7  ");  // overwrite at the end of "-2."
    EXPECT_EQ(entry(2).TextLength, 4);
  }
}

TEST_F(EditFormTest, TypingFollowsTheFieldKindAndTheMode) {
  struct Case { bool insert; std::vector<int> keys; const char* shown; int textLength, bells; };
  const Case cases[] = {
      {false, {'9'}, "1.59  ", 4, 0},
      {false, {CtrlHome, '-'}, "-.5   ", 3, 0},
      {false, {Left, '8', 'a', '-'}, "1.8   ", 3, 2},        // letters and a late minus refused
      {false, {'1', '2', '3', '4'}, "1.5123", 6, 1},         // full: the fourth beeps
      {false, {CtrlHome, Del, BS}, ".5    ", 2, 1},
      {false, {CtrlHome, Right, CtrlY}, "1     ", 1, 0},
      {false, {Home, End, F5}, "1.5   ", 3, 1},
      {true, {'7'}, "1.57  ", 4, 0},                          // appends at the end
      {true, {CtrlHome, '2'}, "21.5  ", 4, 0},
      {true, {CtrlHome, '.'}, "1.5   ", 3, 1},               // a second point
      {true, {'1', '2', '3', '4'}, "1.5123", 6, 1},
      {true, {Ins, '7'}, "1.57  ", 4, 0},                     // back to overwrite
  };
  for (const Case& c : cases) {
    hl::start(3);
    percola::forms::initScreenUnit(u);
    load();
    if (c.insert) percola::forms::toggleInsert(u);
    int16_t key = 0;
    for (int k : c.keys) script({k});
    ASSERT_TRUE(run({F3}, key));
    EXPECT_EQ(hl::rowText(3, 10, 6), c.shown);
    EXPECT_EQ(entry(1).TextLength, c.textLength) << c.shown;
    EXPECT_EQ(hl::bells(), c.bells) << c.shown;
  }
}

// Help pages: records 1-3 of a file whose record 4 is the form.
struct HelpTest : EditFormTest {
  void SetUp() override {
    EditFormTest::SetUp();
    std::vector<sf::ScreenRecord> recs;
    for (int n = 1; n <= 3; ++n) {
      sf::ScreenRecord h = blankRecord(0x30 + n);
      writeText(h, 1, 1, "Ayuda " + std::to_string(n));
      setHeader(h, 9, 1, 7, 112);  // a trailer of its own, as the designer writes
      recs.push_back(h);
    }
    recs.push_back(formRecord());
    openFile("help.men", recs);
  }
  void loadFromFile() {
    percola::forms::showScreen(u, 4, file);
    sf::ScreenRecord r = formRecord();
    image.assign(r.Image, r.Image + sf::kImageSize);
    int16_t result = 0;
    percola::forms::putFields(u, vars, result);
  }
};

TEST_F(HelpTest, F1LeavesPageAndDescriptorByteIdentical) {
  int16_t key = 0;
  loadFromFile();
  ASSERT_FALSE(run({Down, Ins, '3', Left}, key));
  const std::vector<uint8_t> before = pageBytes(u);
  const int row = pc::cursorRow(), col = pc::cursorCol();

  hl::start(3);
  percola::forms::initScreenUnit(u);
  loadFromFile();
  ASSERT_FALSE(run({Down, Ins, '3', Left, F1, PgUp, PgDn, PgDn, PgDn, 'x', F5, PgUp, Esc}, key, 1, 3));
  EXPECT_EQ(pageBytes(u), before);
  EXPECT_EQ(hl::bells(), 4);
  EXPECT_EQ(pc::cursorRow(), row);
  EXPECT_EQ(pc::cursorCol(), col);
  EXPECT_TRUE(pc::cursorVisible());

  // Editing goes on where it was: the cursor still stands before the '3'.
  hl::start(3);
  percola::forms::initScreenUnit(u);
  loadFromFile();
  ASSERT_TRUE(run({Down, Ins, '3', Left, F1, PgDn, Esc, '1', F3}, key, 1, 3));
  EXPECT_EQ(hl::rowText(4, 10, 6), "-2.13 ");
  double got[4] = {};
  FieldVars back{percola::forms::var(got[0]), percola::forms::var(got[1]), percola::forms::var(got[2]), percola::forms::var(got[3])};
  int16_t result = 9;
  percola::forms::getFields(u, back, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(got[1], -2.13);
  EXPECT_EQ(got[3], 4.0);
}

TEST_F(HelpTest, F1WithoutHelpDoesNothing) {
  int16_t key = 0;
  loadFromFile();
  ASSERT_FALSE(run({'3'}, key));
  const std::vector<uint8_t> before = pageBytes(u);
  hl::start(3);
  percola::forms::initScreenUnit(u);
  loadFromFile();
  ASSERT_FALSE(run({'3', F1}, key, 0, 3));
  EXPECT_EQ(pageBytes(u), before);
  EXPECT_EQ(hl::bells(), 0);
}

TEST_F(HelpTest, HelpPagesPageBetweenFirstAndLast) {
  struct Case { int mode; std::vector<int> keys; int page; int bells; int shapeStart, shapeEnd; };
  const Case cases[] = {
      {3, {Esc}, 1, 0, 6, 7},
      {3, {PgUp, PgDn, PgDn, PgDn, Esc}, 3, 2, 6, 7},
      {7, {PgDn, 13, Up, Esc}, 2, 2, 12, 13},
  };
  for (const Case& c : cases) {
    hl::start(c.mode);
    percola::forms::initScreenUnit(u);
    for (int k : c.keys) script({k});
    percola::forms::showHelpPages(u, 1, 3, file);
    EXPECT_EQ(hl::rowText(1, 1, 7), "Ayuda " + std::to_string(c.page));
    EXPECT_EQ(hl::bells(), c.bells);
    EXPECT_EQ(pc::cursorShapeStart(), c.shapeStart);
    EXPECT_EQ(pc::cursorShapeEnd(), c.shapeEnd);
  }
  // While the pages are shown the cursor is hidden.
  script({PgDn});
  EXPECT_THROW(percola::forms::showHelpPages(u, 1, 3, file), hl::ScriptExhausted);
  EXPECT_FALSE(pc::cursorVisible());
  // First 0: nothing at all.
  const std::vector<uint8_t> before = pageBytes(u);
  percola::forms::showHelpPages(u, 0, 3, file);
  EXPECT_EQ(pageBytes(u), before);
}

}  // namespace
