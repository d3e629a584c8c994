// The per-step report with its checkpoints, the grid tables, the print
// question and menu, and the closing line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/cp437.h"

namespace {

using afx::AppTest;

// Drives the reporting side of a run and compares the printer file and the screen rows with exact
// texts. The report tests set period steps, step number and print option by hand, call reportStep
// and read back what came out; no simulation runs. The option picks the place of the tables: 1 the
// screen, 2 the printer, while 0 leaves the printer empty. Further tests call the grid printing
// directly, script the question and menu that set the option, and end the run with a working and a
// failing printer.
std::vector<std::string> splitCrLf(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t p = s.find("\r\n", start);
    if (p == std::string::npos) {
      // The mark keeps a last line that lost its CR LF from matching the expected text. Text that
      // does end in CR LF gives no extra empty line.
      if (start < s.size()) lines.push_back(s.substr(start) + "<no line end>");
      return lines;
    }
    lines.push_back(s.substr(start, p - start));
    start = p + 2;
  }
}

size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

const std::string kHeading = "IMPRESION DE RESULTADOS DE LA MATRIZ";

// ------------------------------------------------------------ checkpoints
struct Schedule {
  const char* name;
  std::array<int16_t, 4> periods;
  std::vector<std::pair<int, int>> tables;  // step, tables written after it
};

// One table is due at step 1, and one more for each period whose running total of steps equals the
// current step. Periods {1, 5, 0, 3} end at 1, 6, 6 and 9: step 1 gives 1 + 1 = 2 tables, step 6
// gives 2 because the empty third period ends there too, and step 9 gives 1. An empty first period
// ends at 0, which no step reaches.
TEST_F(AppTest, TablesComeAtStepOneAndAtEveryPeriodEnd) {
  const Schedule schedules[] = {
      {"defaults", {11, 26, 54, 87}, {{1, 1}, {11, 1}, {37, 1}, {91, 1}, {178, 1}}},
      {"step 1 ends period 1, period 3 empty", {1, 5, 0, 3}, {{1, 2}, {6, 2}, {9, 1}}},
      {"empty first and last periods", {0, 4, 4, 0}, {{1, 1}, {4, 1}, {8, 2}}},
      {"one step in all", {1, 0, 0, 0}, {{1, 5}}},
  };
  for (const auto& sc : schedules) {
    SCOPED_TRACE(sc.name);
    freshPrinter();
    a.printOption = 2;
    percola::Solver& s = a.solver;
    s.periodSteps = sc.periods;
    s.totalSteps = sc.periods[0] + sc.periods[1] + sc.periods[2] + sc.periods[3];
    s.timeStep = 60;
    std::vector<std::pair<int, int>> seen;
    for (int step = 1; step <= s.totalSteps; ++step) {
      s.stepNumber = static_cast<int16_t>(step);
      size_t before = printed().size();
      percola::app::reportStep(a, s);
      // The printer file grows through the whole schedule, so only the part this step added is
      // examined.
      std::string out = printed().substr(before);
      int tables = static_cast<int>(countOf(out, kHeading));
      if (tables) seen.emplace_back(step, tables);
      // Each table is followed by the step line; the count line closes the step.
      EXPECT_EQ(countOf(out, "DIFERENCIAL DE TIEMPO NO.   " + std::to_string(step) + "   DT =    60\r\n"),
                static_cast<size_t>(step == 1 && tables == 0 ? 1 : tables)) << "step " << step;
      EXPECT_TRUE(out.ends_with("NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION " +
                                std::to_string(step) + "\r\n")) << "step " << step;
    }
    EXPECT_EQ(seen, sc.tables);
  }
}

TEST_F(AppTest, StepOneOrderOnPrinterAndScreen) {
  percola::Solver& s = a.solver;
  s.periodSteps = {11, 26, 54, 87};
  s.totalSteps = 178;
  s.stepNumber = 1;
  s.timeStep = 60;
  const std::string step = "DIFERENCIAL DE TIEMPO NO.   1   DT =    60";
  const std::string count = "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 1";

  a.printOption = 2;
  // On the bottom row each line end scrolls the screen, so the two lines written end up on rows 23
  // and 24.
  pc::setCursor(25, 1);
  percola::app::reportStep(a, s);
  std::vector<std::string> lines = splitCrLf(printed());
  // A table is 3 opening lines and 6 lines for each of the 41 values of i, 249 in all; the step
  // and count lines make 251.
  ASSERT_EQ(lines.size(), 3u + 41 * 6 + 2);
  EXPECT_EQ(lines[0], "\x0F");
  EXPECT_EQ(lines[lines.size() - 2], step);
  EXPECT_EQ(lines.back(), count);
  // The screen gets the step line and the count line.
  EXPECT_EQ(row(23), step + std::string(80 - step.size(), ' '));
  EXPECT_EQ(row(24), count + std::string(80 - count.size(), ' '));

  // Not printing: the printer stays empty, the screen is the same.
  freshPrinter();
  a.printOption = 0;
  pc::consoleClear();
  pc::setCursor(25, 1);
  percola::app::reportStep(a, s);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(row(23), step + std::string(80 - step.size(), ' '));
  EXPECT_EQ(row(24), count + std::string(80 - count.size(), ' '));

  // A later step that ends nothing: only the count line.
  s.stepNumber = 12;
  // The first two periods end at steps 11 and 37, so step 12 is no checkpoint. The option 0 call
  // left the printer file empty, so the whole file can be compared with one line.
  s.timeStep = 115;
  a.printOption = 2;
  percola::app::reportStep(a, s);
  EXPECT_EQ(printed(), "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 12\r\n");
}

TEST_F(AppTest, ScreenTablesComeBeforeTheStepLineAndNeverReachThePrinter) {
  percola::Solver& s = a.solver;
  s.periodSteps = {11, 26, 54, 87};
  s.totalSteps = 178;
  s.timeStep = 60;
  // A value set only at the last grid node makes the table's last entry recognizable on the
  // screen.
  s.head(40, 70) = -1.5;
  a.printOption = 1;
  const std::string lastTableLine = " 40 70 -1.500";

  // Step 1: the table, then the step line and the count line under it.
  s.stepNumber = 1;
  pc::setCursor(25, 1);
  percola::app::reportStep(a, s);
  // The last table line holds four entries of 13 characters, so the final one starts at offset 3 *
  // 13 = 39. The two lines after the table push it up to row 22.
  EXPECT_EQ(row(22).substr(39, 14), lastTableLine + " ");
  EXPECT_EQ(row(23).substr(0, 42), "DIFERENCIAL DE TIEMPO NO.   1   DT =    60");
  EXPECT_EQ(row(24).substr(0, 59), "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 1");

  // The end of a period: the table and the count line, no step line.
  s.stepNumber = 11;
  percola::app::reportStep(a, s);
  EXPECT_EQ(row(23).substr(39, 13), lastTableLine);
  EXPECT_EQ(row(24).substr(0, 60), "NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 11");
  EXPECT_EQ(printed(), "");
}

// ------------------------------------------------------------ grid tables
percola::HeadGrid sampleGrid() {
  // The value depends on i alone, so with three decimals a printed value tells its i: -0.250 for
  // 0, -0.290 for 40.
  percola::HeadGrid g;
  for (int i = 0; i <= 40; ++i)
    for (int j = -30; j <= 70; ++j) g(i, j) = -0.25 - 0.001 * i;
  return g;
}

TEST_F(AppTest, PrinterTableLines) {
  percola::HeadGrid g = sampleGrid();
  g(0, -30) = -0.0;
  g(3, 5) = -12345.678;  // wider than its field
  percola::app::printGridPrinter(g);
  std::vector<std::string> lines = splitCrLf(printed());
  ASSERT_EQ(lines.size(), 3u + 41 * 6);
  EXPECT_EQ(lines[0], "\x0F");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], std::string(14, ' ') + kHeading);
  for (int i = 0; i <= 40; ++i) {
    for (int k = 0; k < 6; ++k) {
      const std::string& line = lines[3 + 6 * i + k];
      size_t want = (k < 5 ? 19 : 6) * 12 + (i == 3 && k == 1 ? 3 : 0);
      EXPECT_EQ(line.size(), want) << "i " << i << " line " << k;
    }
  }
  EXPECT_EQ(lines[3].substr(0, 24), " 0,-30  0.00 0,-29 -0.25");
  EXPECT_EQ(lines[3 + 6 * 40 + 5], "40, 65 -0.2940, 66 -0.2940, 67 -0.2940, 68 -0.2940, 69 -0.2940, 70 -0.29");
  // i 3, j 5 is entry 36: the second line, 17th entry.
  EXPECT_EQ(lines[3 + 6 * 3 + 1].substr(16 * 12, 17), " 3,  5-12345.68 3");
}

TEST_F(AppTest, ScreenTableLines) {
  percola::HeadGrid g = sampleGrid();
  g(40, 70) = -0.0;
  pc::setCursor(25, 1);
  percola::app::printGridScreen(g);
  // 18 lines for each i; the last i fills rows 7 to 24, the cursor under it.
  EXPECT_EQ(pc::cursorRow(), 25);
  EXPECT_EQ(pc::cursorCol(), 1);
  auto entry = [](int i, int j, const char* v) { return percola::app::intText(i, 3) + percola::app::intText(j, 3) + v; };
  std::string six;
  for (int j = 61; j <= 66; ++j) six += entry(40, j, " -0.290");
  EXPECT_EQ(row(23), six + std::string(2, ' '));
  EXPECT_EQ(row(24), entry(40, 67, " -0.290") + entry(40, 68, " -0.290") + entry(40, 69, " -0.290") +
                         entry(40, 70, "  0.000") + std::string(80 - 52, ' '));
  // The first line of an i holds only j -30. The other 100 entries take 16 lines of six and one of
  // four, which gives the 18 lines.
  EXPECT_EQ(row(7), entry(40, -30, " -0.290") + std::string(80 - 13, ' '));
  EXPECT_EQ(row(8).substr(0, 26), entry(40, -29, " -0.290") + entry(40, -28, " -0.290"));
  EXPECT_EQ(row(6), entry(39, 67, " -0.289") + entry(39, 68, " -0.289") + entry(39, 69, " -0.289") +
                        entry(39, 70, " -0.289") + std::string(80 - 52, ' '));
}

// ---------------------------------------------------- question and menu
struct AskCase {
  const char* name;
  std::vector<int> keys;
  int16_t option;
  int bells;
};

TEST_F(AppTest, PrintQuestionAndMenu) {
  using namespace afx;
  const AskCase cases[] = {
      {"Enter takes the S shown", {Enter, '1'}, 1, 0},
      {"N", {'N', Enter}, 0, 0},
      {"n", {'n', Enter}, 0, 0},
      {"s and the printer", {'s', Enter, '2'}, 2, 0},
      {"Esc restores S", {'N', Esc, '1'}, 1, 0},
      {"deleted answer", {Del, Enter}, 0, 0},
      {"other letters beep", {'x', 'N', Enter}, 0, 1},
      {"menu item 3 acts as none", {Enter, '3'}, 3, 0},
      {"menu by arrows", {Enter, Down, Enter}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc::headless::start(3);
    freshPrinter();
    percola::forms::initScreenUnit(a.unit);
    // No menu item gives -7, so it shows whether the option was written at all.
    a.printOption = -7;
    for (int k : c.keys) afx::script({k});
    int bellsBefore = pc::headless::bells();
    percola::app::askPrinting(a);
    EXPECT_EQ(a.printOption, c.option == 0 ? int16_t(-7) : c.option);  // N leaves it alone
    EXPECT_EQ(pc::headless::keysLeft(), 0u);
    EXPECT_EQ(pc::headless::bells() - bellsBefore, c.bells);
    // Choosing item 2 prints a table at once, inside askPrinting.
    EXPECT_EQ(countOf(printed(), kHeading), c.option == 2 ? 1u : 0u);
  }
}

TEST_F(AppTest, MenuScreen) {
  a.printOption = 5;
  afx::script({afx::Enter});  // S: the menu then waits for a key
  EXPECT_THROW(percola::app::askPrinting(a), pc::headless::ScriptExhausted);
  // Answering S has already replaced the 5 with 0, before a menu item is chosen.
  EXPECT_EQ(a.printOption, 0);
  EXPECT_EQ(row(10).substr(0, 4), "MENU");
  // The CP437 title has one byte a cell, so its size is the number of columns to read.
  EXPECT_EQ(pc::headless::rowText(2, 6, static_cast<int>(percola::app::kTitle.size())), pc::cp437ToUtf8(percola::app::kTitle));
  EXPECT_EQ(pc::headless::attrAt(2, 6), 26);
  EXPECT_EQ(pc::headless::rowText(6, 15, 49), "Elija una de las siguientes opciones de impresión");
  EXPECT_EQ(pc::headless::attrAt(6, 15), 30);
  EXPECT_EQ(pc::headless::attrAt(6, 63), 30);
  EXPECT_EQ(pc::headless::attrAt(6, 64), 0x17);
}

TEST_F(AppTest, QuestionScreen) {
  // With no keys scripted the call stops at its first wait, which leaves the question on the
  // screen for the checks.
  EXPECT_THROW(percola::app::askPrinting(a), pc::headless::ScriptExhausted);
  EXPECT_EQ(row(10).substr(0, 14), "HELP TWO FRAME");
  EXPECT_EQ(pc::headless::rowText(12, 26, 25), "Desea impresión (Si/No) ?");
  EXPECT_EQ(pc::headless::attrAt(12, 26), 26);
  EXPECT_EQ(pc::headless::charAt(12, 52), 'S');
  EXPECT_EQ(pc::cursorRow(), 12);
  EXPECT_EQ(pc::cursorCol(), 52);
}

// ------------------------------------------------------------ closing
TEST_F(AppTest, ClosingClearsTheScreenAndPrintsTheLastLine) {
  pc::printerWrite("before\r\n");
  pc::consoleWrite("some result\r\n");
  // finishRun ends by throwing ProgramExit, which exitStatusOf turns into the status.
  EXPECT_EQ(afx::exitStatusOf([&] { percola::app::finishRun(a); }), 0);
  EXPECT_EQ(printed(), "before\r\n\r\nTERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION\r\n\r\n");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
  EXPECT_EQ(pc::cursorRow(), 1);
  EXPECT_EQ(pc::cursorCol(), 1);
}

// A printer that cannot take the closing line: a run that printed nothing
// else ends normally with a note for standard error; a run that printed
// ends with the printer's run-time error.
TEST_F(AppTest, ClosingLineThatCannotBePrinted) {
  std::filesystem::create_directory(printerPath);  // LPT1 cannot be opened
  for (int16_t option : {0, 1, 3}) {
    SCOPED_TRACE(option);
    // Opening raises no error although the path is a directory; the failure comes up inside
    // finishRun. That call also leaves the channel closed, so every round opens it again.
    pc::printerOpen(printerPath);
    a.printOption = option;
    try {
      percola::app::finishRun(a);
      FAIL() << "finishRun returned";
    } catch (const pc::ProgramExit& e) {
      EXPECT_EQ(e.status, 0);
      EXPECT_NE(e.note.find("cannot open the printer file " + printerPath), std::string::npos) << e.note;
      EXPECT_NE(e.note.find("closing line was not printed"), std::string::npos) << e.note;
    }
    EXPECT_FALSE(pc::printerIsOpen());
  }
  pc::printerOpen(printerPath);
  a.printOption = 2;
  EXPECT_THROW(percola::app::finishRun(a), pc::RuntimeError);
}

}  // namespace
