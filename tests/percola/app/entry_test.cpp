// The two data-entry forms: defaults, texts, values reaching the solver's
// inputs, the current field carried over, Esc and Ctrl-C, help pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/cp437.h"

namespace {

using afx::AppTest;
using namespace afx;

void spoil(percola::SolverInputs& in) {
  in.thetaInitial = in.thetaSat = in.thetaRes = in.condSat = in.headScale = in.shapeN = 9;
  in.spacingX = in.spacingZ = in.weightBelowPit = in.weightBelowSide = 9;
  in.weightBesideWater = in.weightBesideDry = 9;
  in.pondDepth = 9;
  in.periodStep = {9, 9, 9, 9};
  in.periodMinutes = {9, 9, 9, 9};
}

// Replaces the current field's text: cursor to the start, delete to the end, type.
std::vector<int> retype(const std::string& text) {
  std::vector<int> k = {-pc::scan::CtrlHome, CtrlY};
  for (char c : text) k.push_back(c);
  return k;
}

void run(const std::vector<int>& keys) {
  for (int k : keys) afx::script({k});
}

TEST_F(AppTest, F3OnBothFormsTakesTheDefaults) {
  spoil(a.solver.inputs);
  script({F3, F3});
  percola::app::enterData(a);
  const percola::SolverInputs& in = a.solver.inputs;
  const double reals[] = {in.thetaInitial, in.thetaSat, in.thetaRes, in.condSat, in.headScale, in.shapeN,
                          in.spacingX, in.spacingZ, in.weightBelowPit, in.weightBelowSide,
                          in.weightBesideWater, in.weightBesideDry};
  const double want[] = {0.1, 0.45, 0.05, 0.000002777, -0.3237, 4.1738, 0.01, 0.01, 1.0, 0.6, 0.3, 0.5};
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(reals[k], want[k]) << "field " << k + 1;
  EXPECT_EQ(in.pondDepth, 25);
  EXPECT_EQ(in.periodStep, (std::array<int16_t, 4>{60, 115, 120, 135}));
  EXPECT_EQ(in.periodMinutes, (std::array<int16_t, 4>{11, 49, 108, 195}));
  EXPECT_EQ(pc::headless::keysLeft(), 0u);
  // The second form is on screen with its texts and values.
  EXPECT_EQ(row(10).substr(0, 11), "SECOND FORM");
  EXPECT_EQ(pc::headless::rowText(4, 15, 49), "Indique los datos para cada diferencial de tiempo");
  EXPECT_EQ(pc::headless::rowText(kSecondRow + 3, kStepCol, 5), "135  ");
  EXPECT_EQ(pc::headless::rowText(kSecondRow + 3, kMinutesCol, 5), "195  ");
}

TEST_F(AppTest, FirstFormTextsAndValues) {
  // Esc ends the program with the form still shown.
  script({Esc});
  EXPECT_EQ(exitStatusOf([&] { percola::app::enterData(a); }), 0);
  EXPECT_EQ(row(10).substr(0, 10), "FIRST FORM");
  struct Text {
    int row, col;
    std::string text;
    int attr;
  };
  const Text texts[] = {
      {2, 6, pc::cp437ToUtf8(percola::app::kTitle), 26},
      {24, 8, "F3 Para continuar", 31},
      {24, 57, "ESC Para cancelar", 31},
      {4, 24, "Indique los siguientes datos:", 31},
  };
  for (const auto& t : texts) {
    // Count the cells, not the UTF-8 bytes.
    int cells = 0;
    for (unsigned char c : t.text) cells += (c & 0xC0) != 0x80;
    EXPECT_EQ(pc::headless::rowText(t.row, t.col, cells), t.text);
    EXPECT_EQ(pc::headless::attrAt(t.row, t.col), t.attr);
    EXPECT_EQ(pc::headless::attrAt(t.row, t.col + cells - 1), t.attr);
    EXPECT_EQ(pc::headless::attrAt(t.row, t.col + cells), 0x17);
  }
  const char* shown[] = {"0.1", "0.45", "0.05", "0.000002777", "-0.3237", "4.1738", "0.01", "0.01",
                         "1.", "0.6", "0.3", "0.5"};
  for (int k = 0; k < 12; ++k) {
    std::string s = shown[k];
    EXPECT_EQ(pc::headless::rowText(kFirstRow + k, kFirstCol, static_cast<int>(s.size())), s) << k + 1;
  }
  EXPECT_EQ(pc::headless::rowText(kFirstRow + 12, kFirstCol, 3), "25 ");
}

TEST_F(AppTest, ChangedValuesReachTheInputsAndTheFieldCarriesOver) {
  // First form: field 1 and, after three Downs, field 4; F3 there.
  std::vector<int> keys = retype("0.2");
  for (int k : {Down, Down, Down}) keys.push_back(k);
  for (int k : retype("0.00001")) keys.push_back(k);
  keys.push_back(F3);
  // The second form starts on field 4: minutes of period 2.
  for (int k : retype("30")) keys.push_back(k);
  keys.push_back(F3);
  run(keys);
  percola::app::enterData(a);
  EXPECT_DOUBLE_EQ(a.solver.inputs.thetaInitial, 0.2);
  EXPECT_DOUBLE_EQ(a.solver.inputs.condSat, 0.00001);
  EXPECT_DOUBLE_EQ(a.solver.inputs.thetaSat, 0.45);
  EXPECT_EQ(a.solver.inputs.periodMinutes, (std::array<int16_t, 4>{11, 30, 108, 195}));
  EXPECT_EQ(a.solver.inputs.periodStep, (std::array<int16_t, 4>{60, 115, 120, 135}));
  EXPECT_EQ(a.unit.currentField, 4);
}

TEST_F(AppTest, FieldBeyondTheSecondFormBeepsUntilMoved) {
  // Up on field 1 goes to field 13; the second form has 8 fields.
  run({Up, F3, '7', Enter});
  for (int k : retype("90")) afx::script({k});
  afx::script({F3});
  int bells = pc::headless::bells();
  percola::app::enterData(a);
  EXPECT_EQ(pc::headless::bells() - bells, 1);  // the 7 typed on no field
  EXPECT_EQ(a.solver.inputs.periodStep[0], 90);
}

TEST_F(AppTest, AFieldThatDoesNotConvertLeavesItsVariableZero) {
  // Field 2 emptied: it becomes 0 and the fields after it keep what they held.
  spoil(a.solver.inputs);
  run({Down, -pc::scan::CtrlHome, CtrlY, F3, F3});
  percola::app::enterData(a);
  EXPECT_DOUBLE_EQ(a.solver.inputs.thetaInitial, 0.1);
  EXPECT_DOUBLE_EQ(a.solver.inputs.thetaSat, 0.0);
  EXPECT_DOUBLE_EQ(a.solver.inputs.thetaRes, 0.05);  // the default set before the form
}

struct EndCase {
  const char* name;
  std::vector<int> keys;
  int status;
  bool firstTaken;
};

// Esc on either form leaves the form in view: its text is what the program
// writes after giving the terminal back. Ctrl-C writes only its ^C.
TEST_F(AppTest, EscLeavesTheFormWrittenOut) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* prompt;  // "" for Ctrl-C
  };
  const Case cases[] = {
      {"Esc on the first form", {Esc}, "Indique los siguientes datos:"},
      {"Esc on the second form", {F3, Esc}, "Indique los datos para cada diferencial de tiempo"},
      {"Ctrl-C on the first form", {3}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::headless::start(3);
    percola::forms::initScreenUnit(a.unit);
    run(c.keys);
    std::string farewell = "(none)";
    try {
      percola::app::enterData(a);
    } catch (const pc::ProgramExit& e) {
      farewell = e.farewell;
    }
    if (*c.prompt == '\0') {
      EXPECT_EQ(farewell, "^C\n");
      continue;
    }
    EXPECT_EQ(farewell, pc::pageText());
    EXPECT_NE(farewell.find(c.prompt), std::string::npos) << farewell;
    EXPECT_NE(farewell.find("ESC Para cancelar"), std::string::npos) << farewell;
    // A line a row from the top: the prompt on the fourth.
    std::vector<std::string> lines(1);
    for (char ch : farewell) {
      if (ch == '\n') lines.emplace_back();
      else lines.back().push_back(ch);
    }
    ASSERT_GE(lines.size(), 4u) << farewell;
    EXPECT_NE(lines[3].find(c.prompt), std::string::npos) << farewell;
  }
}

TEST_F(AppTest, EscAndCtrlCEndTheProgramWithoutPrinting) {
  const EndCase cases[] = {
      {"Esc on the first form", {Esc}, 0, false},
      {"Esc on the second form", {F3, Esc}, 0, true},
      {"Ctrl-C on the first form", {3}, 130, false},
      {"Ctrl-C on the second form", {F3, 3}, 130, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::headless::start(3);
    percola::forms::initScreenUnit(a.unit);
    spoil(a.solver.inputs);
    // The first form's field 1 always gets 0.7 typed into it.
    std::vector<int> keys = retype("0.7");
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    run(keys);
    EXPECT_EQ(exitStatusOf([&] { percola::app::enterData(a); }), c.status);
    EXPECT_EQ(pc::headless::keysLeft(), 0u);
    EXPECT_EQ(a.solver.inputs.thetaInitial, c.firstTaken ? 0.7 : 0.1);  // default set, not read
    EXPECT_EQ(a.solver.inputs.periodStep[0], c.firstTaken ? 60 : 9);
    EXPECT_EQ(printed(), "");
  }
}

TEST_F(AppTest, HelpPagesOneToThreeOnBothForms) {
  // Down to page 3, one PgDn too many, back to page 1, one PgUp too many.
  const std::vector<int> help = {F1, PgDn, PgDn, PgDn, PgUp, PgUp, PgUp, Esc};
  std::vector<int> keys = help;
  keys.push_back(F3);
  keys.insert(keys.end(), help.begin(), help.end());
  keys.push_back(Esc);
  run(keys);
  int bells = pc::headless::bells();
  EXPECT_EQ(exitStatusOf([&] { percola::app::enterData(a); }), 0);
  EXPECT_EQ(pc::headless::bells() - bells, 4);
  // The second form came back whole.
  EXPECT_EQ(row(10).substr(0, 11), "SECOND FORM");
  EXPECT_EQ(pc::headless::rowText(kSecondRow, kStepCol, 5), "60   ");
  EXPECT_EQ(pc::headless::rowText(4, 15, 7), "Indique");
}

}  // namespace
