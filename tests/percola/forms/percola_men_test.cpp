// The unit on the program's own screen file, where the build made it.
#include "fixture.h"

#ifdef PERCOLA_MEN_PATH
namespace {

using namespace fx;
namespace hl = pc::headless;

struct PercolaMenTest : FormsTest {
  void SetUp() override {
    FormsTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so a missing file is reported
    // once, as itself.
    ASSERT_TRUE(pc::isRegularFile(PERCOLA_MEN_PATH)) << "the build has no " PERCOLA_MEN_PATH " (the screen_files target compiles it)";
    percola::forms::openScreenFile(u, file, PERCOLA_MEN_PATH);
    ASSERT_EQ(u.screenStatus, 0);
  }
};

TEST_F(PercolaMenTest, FirstFormSurvivesItsHelpPages) {
  const percola::forms::KeySet endKeys = percola::forms::keySet({27, percola::forms::extMember(pc::scan::F3)});
  double v[12] = {0.1, 0.45, 0.05, 0.000002777, -0.3237, 4.1738, 0.01, 0.01, 1.0, 0.6, 0.3, 0.5};
  uint8_t pond = 25;
  percola::forms::FieldVars vars{};
  // The order is that of the form's fields: v[3] is what field 4 shows below. The one byte-sized
  // variable goes last.
  for (int k = 0; k < 12; ++k) vars[k] = percola::forms::var(v[k]);
  vars[12] = percola::forms::var(pond);
  auto start = [&] {
    hl::start(3);
    percola::forms::initScreenUnit(u);
    percola::forms::showScreen(u, 3, file);
    int16_t result = 0;
    percola::forms::putFields(u, vars, result);
  };
  int16_t key = 0;
  start();
  // Three steps take the cursor from field 1 to field 4. The queue then runs dry and the throw
  // leaves the form open, which gives the page to compare with.
  script({Down, Down, Down});
  EXPECT_THROW(percola::forms::editForm(u, endKeys, 1, 3, file, key), hl::ScriptExhausted);
  const std::vector<uint8_t> before = pageBytes(u);
  EXPECT_EQ(hl::rowText(entry(4).Row, entry(4).Col, 11), "0.000002777");

  start();
  // The same walk, then through the help and back with Esc; the page must come back byte for byte.
  script({Down, Down, Down, F1, PgDn, PgDn, PgDn, PgUp, PgUp, PgUp, Esc});
  EXPECT_THROW(percola::forms::editForm(u, endKeys, 1, 3, file, key), hl::ScriptExhausted);
  EXPECT_EQ(pageBytes(u), before);
  EXPECT_EQ(hl::bells(), 2);

  // No fresh start here: editForm resumes in field 4, where the throw left it, and F3 returns
  // minus its scan code.
  script({F3});
  percola::forms::editForm(u, endKeys, 1, 3, file, key);
  EXPECT_EQ(key, -61);
  EXPECT_EQ(u.currentField, 4);
}

TEST_F(PercolaMenTest, PrintMenuChoosesByArrowAndHotKey) {
  percola::forms::showScreen(u, 4, file);
  const percola::forms::ScreenDescriptor& d = percola::forms::descriptor(u);
  // Down from item 1 needs a second item to land on.
  ASSERT_GE(d.MoveCount, 2);
  script({Down, Enter});
  EXPECT_EQ(percola::forms::menuChoice(u), 2);
  // The hot key is read from the loaded descriptor, so the test does not depend on which key the
  // file assigns.
  script({d.Entry[0].Code});
  EXPECT_EQ(percola::forms::menuChoice(u), 1);
  EXPECT_EQ(u.menuCode, d.Entry[0].Code);
}

}  // namespace
#endif
