// percola from start to end in a real terminal: both forms, the print
// question with every option, the bytes of the printer file, Esc and Ctrl-C,
// the help pages, changed values reaching the computation and the data-error
// notice.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using e2e::Key;

const char* const kFirstPrompt = "Indique los siguientes datos:";
const char* const kSecondPrompt = "Indique los datos para cada diferencial de tiempo";
const char* const kQuestion = "Desea impresión (Si/No) ?";
const char* const kMenuPrompt = "Elija una de las siguientes opciones de impresión";
const char* const kNotice = "Tenga cuidado, ya que existe error de datos";
const std::string kClosing = "\r\nTERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION\r\n\r\n";

std::string readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<std::string> splitCrLf(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t p; (p = s.find("\r\n", start)) != std::string::npos; start = p + 2)
    lines.push_back(s.substr(start, p - start));
  if (start < s.size()) lines.push_back(s.substr(start) + "<no line end>");
  return lines;
}

struct Percola : ::testing::Test {
  e2e::WorkDir wd;
  std::unique_ptr<e2e::Term> t;

  void SetUp() override {
    t = std::make_unique<e2e::Term>(e2e::programOptions("percola", wd));
    ASSERT_TRUE(t->waitForText(kFirstPrompt));
  }
  std::string printed() const { return readFile(wd.file("LPT1")); }
  // percola started again in the same folder.
  void restart() {
    t = std::make_unique<e2e::Term>(e2e::programOptions("percola", wd));
    ASSERT_TRUE(t->waitForText(kFirstPrompt));
  }

  void keys(std::initializer_list<Key> ks) {
    for (Key k : ks) t->key(k);
  }
  // Both forms taken as they stand, then the question.
  void throughForms() {
    t->key(Key::F3);
    ASSERT_TRUE(t->waitForText(kSecondPrompt));
    t->key(Key::F3);
    ASSERT_TRUE(t->waitForText(kQuestion));
  }
  // The first form as it stands, a first period of 1 s steps for 500
  // minutes (30000 steps, far longer than a test waits), then the question.
  void throughFormsToALongRun() {
    t->key(Key::F3);
    ASSERT_TRUE(t->waitForText(kSecondPrompt));
    // The cursor starts after a field's text: Ctrl+Home first, then Ctrl+Y.
    t->key(Key::CtrlHome);
    t->ctrl('y');
    t->send("1");
    t->key(Key::Down);
    t->key(Key::CtrlHome);
    t->ctrl('y');
    t->send("500");
    t->key(Key::F3);
    ASSERT_TRUE(t->waitForText(kQuestion));
  }
  void answer(const std::string& option) {
    if (option.empty()) {
      t->send("N");
      t->key(Key::Enter);
      return;
    }
    t->key(Key::Enter);
    ASSERT_TRUE(t->waitForText(kMenuPrompt));
    t->send(option);
  }
  void expectNormalEnd() {
    e2e::ExitStatus st = t->waitExit(std::chrono::milliseconds(120000));
    EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t->dump();
    EXPECT_TRUE(t->terminalRestored());
  }
};

// What the printer gets with option 2: the table before the first step, then
// for every step its lines, with a table and a step line at step 1 and at the
// end of each period.
struct PrinterCheck {
  std::vector<std::string> lines;
  size_t at = 0;
  std::string where() const { return "printer line " + std::to_string(at + 1); }

  void table(const std::string& firstEntries) {
    ASSERT_LT(at + 3 + 41 * 6, lines.size() + 1) << where();
    EXPECT_EQ(lines[at], "\x0F") << where();
    EXPECT_EQ(lines[at + 1], "") << where();
    EXPECT_EQ(lines[at + 2], std::string(14, ' ') + "IMPRESION DE RESULTADOS DE LA MATRIZ") << where();
    if (!firstEntries.empty()) {
      ASSERT_EQ(lines[at + 3].substr(0, firstEntries.size()), firstEntries);
    }
    at += 3;
    static const std::regex entry(R"(( \d|\d\d),(-\d\d| -\d|  \d| \d\d) *-?\d+\.\d\d)");
    for (int i = 0; i <= 40; ++i) {
      for (int k = 0; k < 6; ++k, ++at) {
        const std::string& l = lines[at];
        ASSERT_EQ(l.size(), k < 5 ? 228u : 72u) << where() << ": " << l;
        for (size_t e = 0; e < l.size(); e += 12)
          ASSERT_TRUE(std::regex_match(l.substr(e, 12), entry)) << where() << ": " << l.substr(e, 12);
        const std::string lead = (i < 10 ? " " : "") + std::to_string(i) + ",";
        ASSERT_EQ(l.substr(0, 3), lead) << where();
      }
    }
  }
  void line(const std::string& want) {
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at], want) << where();
    ++at;
  }
  void volume() {
    static const std::regex v(R"(EL VOLUMEN DE AGUA CONSUMIDO ES: {1,9}-?\d+\.\d{15})");
    ASSERT_LT(at + 1, lines.size());
    EXPECT_TRUE(std::regex_match(lines[at], v)) << where() << ": " << lines[at];
    EXPECT_EQ(lines[at].size(), 33u + 25u) << where();
    EXPECT_EQ(lines[at + 1], "") << where();
    at += 2;
  }
};

std::string stepLine(int step, int dt) {
  std::string d = std::to_string(dt);
  return "DIFERENCIAL DE TIEMPO NO.   " + std::to_string(step) + "   DT = " + std::string(5 - d.size(), ' ') + d;
}

// Checks the whole printer file of a run with option 2.
void checkPrinterRun(const std::string& out, const std::vector<int>& periodEnds, const std::vector<int>& dts,
                     const std::string& initialEntries) {
  PrinterCheck c{splitCrLf(out)};
  c.table(initialEntries);
  const int total = periodEnds.back();
  for (int step = 1; step <= total; ++step) {
    int dt = dts[0];
    for (size_t p = 0; p < periodEnds.size(); ++p)
      if (step > (p ? periodEnds[p - 1] : 0)) dt = dts[p];
    if (step == 1) {
      c.table("");
      c.line(stepLine(step, dt));
    }
    for (int end : periodEnds) {
      if (end != step) continue;
      c.table("");
      c.line(stepLine(step, dt));
    }
    c.line("NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION " + std::to_string(step));
    c.volume();
    if (::testing::Test::HasFailure()) return;
  }
  c.line("");
  c.line("TERMINO SATISFACTORIAMENTE EL PROCESO DE INFILTRACION");
  c.line("");
  EXPECT_EQ(c.at, c.lines.size());
}

TEST_F(Percola, NoPrintingSendsOnlyTheClosingLine) {
  throughForms();
  answer("");
  expectNormalEnd();
  EXPECT_EQ(printed(), kClosing);
}

TEST_F(Percola, TablesOnTheScreenSendOnlyTheClosingLine) {
  throughForms();
  answer("1");
  expectNormalEnd();
  EXPECT_EQ(printed(), kClosing);
}

TEST_F(Percola, PrinterGetsTablesStepsCountsAndVolumes) {
  throughForms();
  answer("2");
  expectNormalEnd();
  // Pit air 0 at the top, water 0.24 at the bottom of a 25 cm pond.
  checkPrinterRun(printed(), {11, 37, 91, 178}, {60, 115, 120, 135}, " 0,-30  0.00 0,-29  0.00");
  const std::string out = printed();
  EXPECT_NE(out.find(" 0, -1  0.24 0,  0"), std::string::npos);
}

TEST_F(Percola, ChangedValuesOnBothFormsReachTheComputation) {
  // First form: Up wraps to the pond depth (field 13); 5 cm instead of 25.
  keys({Key::Up, Key::CtrlHome});
  t->ctrl('y');
  t->send("5");
  t->key(Key::F3);
  ASSERT_TRUE(t->waitForText(kSecondPrompt));
  // The second form starts on field 13, which it lacks: Enter wraps to field
  // 1, Down goes to the minutes of period 1: 5 instead of 11.
  keys({Key::Enter, Key::Down, Key::CtrlHome});
  t->ctrl('y');
  t->send("5");
  t->key(Key::F3);
  ASSERT_TRUE(t->waitForText(kQuestion));
  answer("2");
  expectNormalEnd();
  checkPrinterRun(printed(), {5, 31, 85, 172}, {60, 115, 120, 135}, " 0,-30  0.00");
  EXPECT_NE(printed().find(" 0, -1  0.04 0,  0"), std::string::npos);
}

TEST_F(Percola, EscOnTheFirstFormEndsAtOnce) {
  t->key(Key::Esc);
  e2e::ExitStatus st = t->waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t->dump();
  EXPECT_TRUE(t->terminalRestored());
  EXPECT_FALSE(std::filesystem::exists(wd.file("LPT1")));  // nothing printed, nothing created
}

TEST_F(Percola, EscOnTheSecondFormEndsWithoutComputing) {
  t->key(Key::F3);
  ASSERT_TRUE(t->waitForText(kSecondPrompt));
  t->key(Key::Esc);
  e2e::ExitStatus st = t->waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t->dump();
  EXPECT_TRUE(t->terminalRestored());
  EXPECT_EQ(printed(), "");
}

TEST_F(Percola, CtrlCOnAFormEndsWithTheTerminalRestored) {
  t->key(Key::F3);
  ASSERT_TRUE(t->waitForText(kSecondPrompt));
  t->ctrl('c');
  e2e::ExitStatus st = t->waitExit();
  EXPECT_TRUE(st.exited && st.code != 0) << st.describe() << t->dump();
  EXPECT_TRUE(t->terminalRestored());
  EXPECT_EQ(printed(), "");
}

TEST_F(Percola, ResultsStayInTheTerminalAfterTheEnd) {
  throughForms();
  answer("");
  expectNormalEnd();
  // The page was cleared at the end; the terminal shows the result lines again.
  EXPECT_TRUE(t->contains("NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION 178")) << t->dump();
  EXPECT_TRUE(t->contains("EL VOLUMEN DE AGUA CONSUMIDO ES:")) << t->dump();
}

TEST_F(Percola, CtrlCDuringALongRunEndsIt) {
  ASSERT_NO_FATAL_FAILURE(throughFormsToALongRun());
  answer("");
  ASSERT_TRUE(t->waitForText("NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION"));
  t->ctrl('c');
  e2e::ExitStatus st = t->waitExit(std::chrono::milliseconds(20000));
  EXPECT_TRUE(st.exited && st.code == 130) << st.describe() << t->dump();
  EXPECT_TRUE(t->terminalRestored());
  EXPECT_EQ(printed(), "");  // the closing line is never sent
}

TEST_F(Percola, CtrlCWhilePrintingLeavesOnlyWholeLines) {
  ASSERT_NO_FATAL_FAILURE(throughFormsToALongRun());
  answer("2");
  ASSERT_TRUE(t->waitForText("NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION"));
  t->ctrl('c');
  e2e::ExitStatus st = t->waitExit(std::chrono::milliseconds(20000));
  EXPECT_TRUE(st.exited && st.code == 130) << st.describe() << t->dump();
  EXPECT_TRUE(t->terminalRestored());
  const std::string out = printed();
  ASSERT_GT(out.size(), 41u * 6u * 72u);  // at least the table before the first step
  EXPECT_EQ(out.substr(0, 3), "\x0F\r\n");
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");  // the last line is whole
  EXPECT_EQ(out.find("TERMINO"), std::string::npos);
  for (const std::string& l : splitCrLf(out)) EXPECT_EQ(l.find("<no line end>"), std::string::npos);
}

// Ctrl-Z is a key, never a suspend; at the print-option menu Ctrl-C is an
// ordinary key too: the menu stays and takes the next choice.
TEST_F(Percola, CtrlZAndCtrlCAtThePrintMenuAreKeys) {
  t->ctrl('z');
  throughForms();
  t->key(Key::Enter);
  ASSERT_TRUE(t->waitForText(kMenuPrompt));
  t->ctrl('c');
  t->ctrl('z');
  t->send("1");
  expectNormalEnd();
  EXPECT_EQ(printed(), kClosing);
}

// SIGTERM ends a run as Ctrl-C does: the terminal restored and the result
// lines written so far shown again in it; the program dies of the signal.
TEST_F(Percola, SigtermDuringALongRunShowsTheResultLines) {
  ASSERT_NO_FATAL_FAILURE(throughFormsToALongRun());
  answer("");
  ASSERT_TRUE(t->waitForText("NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION"));
  t->signal(SIGTERM);
  e2e::ExitStatus st = t->waitExit(std::chrono::milliseconds(20000));
  EXPECT_EQ(st.signal, SIGTERM) << st.describe() << t->dump();
  EXPECT_TRUE(t->terminalRestored());
  EXPECT_FALSE(t->altScreen());
  EXPECT_TRUE(t->contains("NUMERO DE DIFERENCIAL DE TIEMPO EN PRUEBA DE INFILTRACION")) << t->dump();
  EXPECT_TRUE(t->contains("EL VOLUMEN DE AGUA CONSUMIDO ES:")) << t->dump();
  EXPECT_FALSE(std::filesystem::exists(wd.file("LPT1")));  // the closing line is never sent
}

// Each run's printout is added to LPT1 on a new page; a start never empties
// it, nor the file a link named LPT1 leads to.
TEST_F(Percola, PrinterKeepsEarlierPrintouts) {
  throughForms();
  answer("");
  expectNormalEnd();
  ASSERT_EQ(printed(), kClosing);
  restart();
  throughForms();
  answer("");
  expectNormalEnd();
  EXPECT_EQ(printed(), kClosing + "\x0C" + kClosing);

  std::filesystem::remove(wd.file("LPT1"));
  { std::ofstream(wd.file("OTHER"), std::ios::binary) << "someone's file\n"; }
  std::filesystem::create_symlink("OTHER", wd.file("LPT1"));
  restart();
  t->key(Key::Esc);
  ASSERT_TRUE(t->waitExit().exited);
  EXPECT_EQ(readFile(wd.file("OTHER")), "someone's file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(wd.file("LPT1")));
}

// A FIFO nobody reads as LPT1: the program starts; a run on the screen only
// ends normally with a note after the restored terminal; a printed run ends
// with the printer's error when it first prints.
TEST_F(Percola, PrinterFifoWithoutReader) {
  t->key(Key::Esc);
  ASSERT_TRUE(t->waitExit().exited);
  ASSERT_EQ(::mkfifo(wd.file("LPT1").c_str(), 0666), 0);
  restart();
  throughForms();
  answer("");
  expectNormalEnd();
  const std::string& out = t->output();
  const size_t note = out.find("percola: cannot open the printer file LPT1: no program is reading from it");
  ASSERT_NE(note, std::string::npos) << t->dump();
  EXPECT_NE(out.find("closing line was not printed", note), std::string::npos) << t->dump();
  EXPECT_GT(note, out.rfind("\x1b[?1049l")) << "the note came before the terminal was restored";

  restart();
  throughForms();
  answer("2");
  e2e::ExitStatus st = t->waitExit(std::chrono::milliseconds(20000));
  EXPECT_TRUE(st.exited && st.code != 0) << st.describe() << t->dump();
  EXPECT_TRUE(t->terminalRestored());
  EXPECT_NE(t->output().find("no program is reading from it"), std::string::npos) << t->dump();
}

TEST_F(Percola, HelpPagesFromBothForms) {
  for (const char* prompt : {kFirstPrompt, kSecondPrompt}) {
    SCOPED_TRACE(prompt);
    // Ins shows the insert indicator, a second Ins hides it: once it is gone
    // the form before it was whole on the screen, and is so again.
    t->key(Key::Ins);
    ASSERT_TRUE(t->waitForText("Inserción"));
    t->key(Key::Ins);
    ASSERT_TRUE(t->waitForNoText("Inserción"));
    const std::string form = t->screenText();
    t->key(Key::F1);
    ASSERT_TRUE(t->waitForText("Simula una prueba de infiltraci"));
    t->key(Key::PgDn);
    ASSERT_TRUE(t->waitForText("SEGUNDA FORMA: PERIODOS DE TIEMPO"));
    t->key(Key::PgDn);
    // Page 3 is the first form's picture, without the program's texts.
    ASSERT_TRUE(t->waitForText("SUELO"));
    EXPECT_FALSE(t->contains(kFirstPrompt)) << t->dump();
    const int bells = t->bells();
    t->key(Key::PgDn);  // no page 4
    ASSERT_TRUE(t->waitFor([&] { return t->bells() > bells; }, "a bell"));
    keys({Key::PgUp, Key::PgUp});
    ASSERT_TRUE(t->waitForText("Simula una prueba de infiltraci"));
    t->key(Key::Esc);
    ASSERT_TRUE(t->waitForText(prompt));
    ASSERT_TRUE(t->waitFor([&] { return t->screenText() == form; }, "the form as it was"));
    t->key(Key::F3);
    if (prompt == kFirstPrompt) {
      ASSERT_TRUE(t->waitForText(kSecondPrompt));
    }
  }
  ASSERT_TRUE(t->waitForText(kQuestion));
  answer("");
  expectNormalEnd();
}

TEST_F(Percola, ImpossiblePowerShowsTheNoticeAndWaitsForEnter) {
  // A water content below the residual one: the initial head needs powers of
  // negative numbers, twice.
  t->key(Key::CtrlHome);
  t->ctrl('y');
  t->send("0.01");
  t->key(Key::F3);
  ASSERT_TRUE(t->waitForText(kSecondPrompt));
  t->key(Key::F3);
  ASSERT_TRUE(t->waitForText(kNotice));
  // The notice waits for a line: what is typed is echoed under it.
  t->send("ab");
  ASSERT_TRUE(t->waitForText("ab"));
  EXPECT_TRUE(t->contains(kNotice)) << t->dump();
  EXPECT_TRUE(t->running());
  t->key(Key::Enter);
  // The second notice waits as well (the question would take no "cd").
  t->send("cd");
  ASSERT_TRUE(t->waitForText("cd"));
  EXPECT_TRUE(t->contains(kNotice)) << t->dump();
  EXPECT_FALSE(t->contains(kQuestion)) << t->dump();
  t->key(Key::Enter);
  ASSERT_TRUE(t->waitForText(kQuestion));
  answer("");
  expectNormalEnd();
  EXPECT_EQ(printed(), kClosing);
}

}  // namespace
