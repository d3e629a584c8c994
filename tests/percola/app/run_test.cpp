// Whole runs of the program on the headless PC: forms, question, the
// solver's steps through the hooks, the closing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

using afx::AppTest;
using namespace afx;

size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

const std::string kClosing = "\r\nTERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION\r\n\r\n";

struct RunCase {
  const char* name;
  std::vector<int> keys;
  size_t tables, stepLines, countLines, volumeLines;
};

TEST_F(AppTest, WholeRunsWithEveryPrintOption) {
  const RunCase cases[] = {
      {"no printing", {F3, F3, 'N', Enter}, 0, 0, 0, 0},
      {"tables on the screen", {F3, F3, Enter, '1'}, 0, 0, 0, 0},
      {"the printer", {F3, F3, Enter, '2'}, 6, 5, 178, 178},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::headless::start(3);
    std::filesystem::remove(printerPath);
    percola::app::startUp(a, printerPath);
    for (int k : c.keys) afx::script({k});
    EXPECT_EQ(exitStatusOf([&] { percola::app::runProgram(a, dir + "/PERCOLA.MEN"); }), 0);
    EXPECT_EQ(pc::headless::keysLeft(), 0u);
    EXPECT_EQ(a.solver.stepNumber, 178);
    const std::string out = printed();
    ASSERT_TRUE(out.ends_with(kClosing));
    EXPECT_EQ(countOf(out, "IMPRESION DE RESULTADOS DE LA MATRIZ"), c.tables);
    EXPECT_EQ(countOf(out, "DIFERENCIAL DE TIEMPO NO."), c.stepLines);
    EXPECT_EQ(countOf(out, "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION "), c.countLines);
    EXPECT_EQ(countOf(out, "EL VOLUMEN DE AGUA CONSUMIDO ES:"), c.volumeLines);
    if (c.tables == 0) {
      EXPECT_EQ(out, kClosing);
    }
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
  }
}

// A step cap ends the run after that many steps with the closing line, as
// a finished run ends.
TEST_F(AppTest, StepCapEndsTheRunEarly) {
  a.stepCap = 3;
  afx::script({F3, F3, Enter, '2'});
  EXPECT_EQ(exitStatusOf([&] { percola::app::runProgram(a, dir + "/PERCOLA.MEN"); }), 0);
  EXPECT_EQ(a.solver.stepNumber, 3);
  const std::string out = printed();
  EXPECT_EQ(countOf(out, "EL VOLUMEN DE AGUA CONSUMIDO ES:"), 3u);
  EXPECT_TRUE(out.ends_with(kClosing));
}

TEST_F(AppTest, ImpossiblePowerShowsTheNoticeAndTheRunGoesOn) {
  // A water content below the residual one: the initial head needs the power
  // of a negative number, twice; each notice waits for its own Enter, then
  // the question and the run follow.
  afx::script({-pc::scan::CtrlHome, CtrlY, '0', '.', '0', '1', F3, F3});
  pc::headless::keys("\r\r");
  script({'N', Enter});
  EXPECT_EQ(exitStatusOf([&] { percola::app::runProgram(a, dir + "/PERCOLA.MEN"); }), 0);
  EXPECT_EQ(pc::headless::keysLeft(), 0u);
  EXPECT_EQ(a.solver.stepNumber, 178);
  EXPECT_EQ(printed(), kClosing);

  // Without the second Enter the program waits at the notice.
  pc::headless::start(3);
  percola::app::startUp(a, printerPath);
  a.solver.stepNumber = 0;
  afx::script({-pc::scan::CtrlHome, CtrlY, '0', '.', '0', '1', F3, F3});
  pc::headless::keys("\r");
  EXPECT_THROW(percola::app::runProgram(a, dir + "/PERCOLA.MEN"), pc::headless::ScriptExhausted);
  EXPECT_EQ(pc::headless::rowText(12, 20, 43), "Tenga cuidado, ya que existe error de datos");
  EXPECT_EQ(a.solver.stepNumber, 0);
}

}  // namespace
