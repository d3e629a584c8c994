// Both programs, started the ways a user can start them: where they cannot
// draw their screen they say so and fail; where they can, every way out
// leaves the user's terminal as it was.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

const char* const kPrograms[] = {"vistel2", "percola"};

std::string readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(ProgramStart, RefusesWhenStandardInputOrOutputIsNotATerminal) {
  for (const char* program : kPrograms) {
    for (bool redirectStdout : {false, true}) {
      SCOPED_TRACE(std::string(program) + (redirectStdout ? ", stdout to a file" : ", stdin from /dev/null"));
      e2e::WorkDir wd;
      e2e::Options o = e2e::programOptions(program, wd);
      if (redirectStdout) {
        o.stdoutFile = wd.file("out.txt");
      } else {
        o.stdinFile = "/dev/null";
      }
      e2e::Term t(o);
      e2e::ExitStatus st = t.waitExit();
      EXPECT_TRUE(st.exited && st.code != 0) << st.describe() << t.dump();
      std::string said = t.output() + (redirectStdout ? readFile(o.stdoutFile) : "");
      EXPECT_NE(said.find("terminal"), std::string::npos) << "no clear message:\n" << t.dump();
      EXPECT_FALSE(t.everAltScreen()) << t.dump();
      EXPECT_TRUE(t.terminalRestored());
      if (redirectStdout) {
        EXPECT_EQ(readFile(o.stdoutFile).find('\x1b'), std::string::npos) << "screen codes written to the file";
      }
    }
  }
}

TEST(ProgramStart, RefusesATerminalSmallerThan80x25) {
  struct Size {
    int rows, cols;
  } sizes[] = {{24, 79}, {25, 79}, {24, 80}};
  for (const char* program : kPrograms) {
    for (Size s : sizes) {
      SCOPED_TRACE(std::string(program) + " in " + std::to_string(s.cols) + "x" + std::to_string(s.rows));
      e2e::WorkDir wd;
      e2e::Options o = e2e::programOptions(program, wd);
      o.rows = s.rows;
      o.cols = s.cols;
      e2e::Term t(o);
      e2e::ExitStatus st = t.waitExit();
      EXPECT_TRUE(st.exited && st.code != 0) << st.describe() << t.dump();
      // The raw output: the message may wrap on a narrow terminal.
      const std::string& said = t.output();
      EXPECT_TRUE(said.find("80") != std::string::npos && said.find("25") != std::string::npos)
          << "the message should name the size needed:\n"
          << t.dump();
      EXPECT_TRUE(t.terminalRestored());
    }
  }
}

// A terminal type that cannot place the cursor: a one-line refusal, status 1,
// nothing drawn.
TEST(ProgramStart, RefusesATerminalWithoutCursorAddressing) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    e2e::WorkDir wd;
    e2e::Options o = e2e::programOptions(program, wd);
    o.env.emplace_back("TERM", "dumb");
    e2e::Term t(o);
    e2e::ExitStatus st = t.waitExit();
    EXPECT_TRUE(st.exited && st.code == 1) << st.describe() << t.dump();
    const std::string& said = t.output();
    EXPECT_NE(said.find(std::string(program) + ": the terminal type \"dumb\" cannot place the cursor"),
              std::string::npos) << t.dump();
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line:\n" << t.dump();
    EXPECT_FALSE(t.everAltScreen()) << t.dump();
  }
}

// A window made smaller than 80x25 while the program runs shows a centred
// notice until it is big enough again; then the whole screen is back.
TEST(ProgramStart, SmallWindowShowsANoticeUntilEnlarged) {
  const char* const kNotice = "AMPLIE LA VENTANA A 80x25";
  const std::pair<const char*, const char*> firstScreens[] = {{"vistel2", "NOMBRE DEL ARCHIVO:"},
                                                               {"percola", "Indique los siguientes datos:"}};
  for (auto [program, prompt] : firstScreens) {
    SCOPED_TRACE(program);
    e2e::WorkDir wd;
    e2e::Term t(e2e::programOptions(program, wd));
    ASSERT_TRUE(t.waitForText(prompt));
    struct Size {
      int rows, cols;
    } sizes[] = {{24, 80}, {25, 60}, {10, 20}};
    for (Size s : sizes) {
      SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
      t.resize(s.rows, s.cols);
      const int row = s.rows / 2 + 1;
      const int len = static_cast<int>(std::string(kNotice).size());
      const int col = s.cols > len ? (s.cols - len) / 2 + 1 : 1;
      const int shown = std::min(len, s.cols - col + 1);
      // The notice alone, centred (cut at the right edge of a narrow window).
      const std::string notice = std::string(kNotice).substr(0, static_cast<size_t>(shown));
      auto alone = [&] {
        std::string all = t.screenText();
        size_t a = all.find_first_not_of(" \n"), b = all.find_last_not_of(" \n");
        return a != std::string::npos && all.substr(a, b - a + 1) == notice.substr(0, notice.find_last_not_of(' ') + 1) &&
               t.rowText(row, col, shown) == notice;
      };
      ASSERT_TRUE(t.waitFor(alone, "the notice alone, centred"));
      EXPECT_TRUE(t.running());
    }
    t.resize(25, 80);
    auto firstScreenBack = [&] {
      return t.contains(prompt) && !t.contains("AMPLIE") && t.rowText(25).starts_with("╚") &&
             t.rowText(1).starts_with("╔");
    };
    ASSERT_TRUE(t.waitFor(firstScreenBack, "the first screen again, whole"));
    t.signal(SIGHUP);
    t.waitExit();
  }
}

// Keys typed while the notice shows are dropped with a beep each: the field
// holds what was typed before and after, nothing of what came between.
TEST(ProgramStart, KeysTypedWhileTheNoticeShowsAreDroppedWithABeep) {
  struct Case {
    const char* program;
    const char* prompt;
    const char *before, *during, *after;
    int row;              // the row of the field
    const char* first;    // on that row once the first keys are in
    const char* result;   // on that row once all is typed
  };
  const Case cases[] = {
      {"vistel2", "NOMBRE DEL ARCHIVO:", "HI", "XY", "Z", 23, "ARCHIVO:  HI ", "ARCHIVO:  HIZ "},
      {"percola", "Indique los siguientes datos:", "2", "34", "5", 6, "... 0.12 ", "... 0.125 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    e2e::WorkDir wd;
    e2e::Term t(e2e::programOptions(c.program, wd));
    ASSERT_TRUE(t.waitForText(c.prompt));
    t.send(c.before);
    ASSERT_TRUE(t.waitFor([&] { return t.rowText(c.row).find(c.first) != std::string::npos; }, "the first keys"))
        << t.dump();
    t.resize(25, 70);
    ASSERT_TRUE(t.waitForText("AMPLIE LA VENTANA A 80x25"));
    const int bells = t.bells();
    t.send(c.during);
    const int want = bells + static_cast<int>(std::string(c.during).size());
    ASSERT_TRUE(t.waitFor([&] { return t.bells() >= want; }, "a beep for each key"));
    t.resize(25, 80);
    ASSERT_TRUE(t.waitForText(c.prompt));
    t.send(c.after);
    ASSERT_TRUE(t.waitFor([&] { return t.rowText(c.row).find(c.result) != std::string::npos; }, "the last keys"))
        << t.dump();
    EXPECT_EQ(t.bells(), want);
    EXPECT_EQ(t.screenText().find(c.during), std::string::npos) << t.dump();
    t.signal(SIGHUP);
    t.waitExit();
  }
}

// Esc on percola's form ends it with the form in view on the restored
// terminal, as it stayed on a PC's screen.
TEST(ProgramStart, PercolaEscLeavesTheFormInView) {
  e2e::WorkDir wd;
  e2e::Term t(e2e::programOptions("percola", wd));
  ASSERT_TRUE(t.waitForText("Indique los siguientes datos:"));
  t.key(e2e::Key::Esc);
  const e2e::ExitStatus st = t.waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
  EXPECT_TRUE(t.terminalRestored());
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.contains("Indique los siguientes datos:")) << t.dump();
  EXPECT_TRUE(t.contains("ESC Para cancelar")) << t.dump();
  EXPECT_TRUE(t.contains("Contenido de humedad inicial")) << t.dump();
}

// Without its screen file neither program can run: it ends with an error
// report on the restored terminal and a non-zero status.
TEST(ProgramStart, WithoutItsScreenFileEndsWithAnErrorReport) {
  struct Case {
    const char* program;
    const char* file;
    std::vector<std::string> named;  // what the report must name
  } cases[] = {
      // The error, the file, and the folders looked in.
      {"vistel2", "VISTEL2.MEN", {"Runtime error 2: cannot open the help file VISTEL2.MEN", "(looked in ",
                                  PCPORT_DATADIR ")", "/share/pcport, "}},
      {"percola", "PERCOLA.MEN", {"Runtime error 103: cannot open the screen file PERCOLA.MEN", "(looked in ",
                                  PCPORT_DATADIR ")", "/share/pcport, "}},
  };
  std::string hidden;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    if (std::filesystem::exists(std::string(PCPORT_DATADIR) + "/" + c.file)) {
      // The program would take the installed file instead: nothing to test.
      hidden += std::string(" ") + c.file;
      continue;
    }
    e2e::WorkDir wd(false);
    e2e::Term t(e2e::programOptions(c.program, wd));
    e2e::ExitStatus st = t.waitExit();
    EXPECT_TRUE(st.exited && st.code != 0) << st.describe() << t.dump();
    EXPECT_NE(t.output().find("error"), std::string::npos) << t.dump();
    for (const std::string& n : c.named) EXPECT_NE(t.output().find(n), std::string::npos) << n << t.dump();
    EXPECT_NE(t.output().find("(looked in " + std::filesystem::canonical(wd.path).string() + ", "), std::string::npos)
        << t.dump();
    EXPECT_TRUE(t.terminalRestored());
  }
  if (!hidden.empty()) GTEST_SKIP() << "installed in " << PCPORT_DATADIR << ":" << hidden;
}

// A full program waits for the user on its first screen; a signal from
// outside must still leave the terminal restored and not report success.
void endBySignal(const char* program, int sig) {
  e2e::WorkDir wd;
  e2e::Term t(e2e::programOptions(program, wd));
  ASSERT_TRUE(t.waitFor(
      [&] { return t.altScreen() && t.screenText().find_first_not_of(" \n") != std::string::npos; },
      "the first screen drawn"));
  t.signal(sig);
  e2e::ExitStatus st = t.waitExit();
  EXPECT_FALSE(st.timedOut) << t.dump();
  EXPECT_FALSE(st.exited && st.code == 0) << st.describe();
  EXPECT_TRUE(t.terminalRestored());
}

TEST(ProgramStart, SignalsRestoreTheTerminal) {
  for (const char* program : kPrograms) {
    for (int sig : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(program) + " " + strsignal(sig));
      endBySignal(program, sig);
    }
  }
}

}  // namespace
