// The harness itself, against e2e_probe: what a test reads must be what the
// program drew, and what a test sends must be what a terminal sends.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;

// Appends args after the program path that programOptions() puts in argv[0], so {"show", "3"} runs
// e2e_probe with argv[1] "show" and argv[2] "3". Nothing starts until a Term is built, so callers
// may still change the result.
e2e::Options probe(const e2e::WorkDir& wd, std::vector<std::string> args) {
  e2e::Options o = e2e::programOptions("e2e_probe", wd);
  for (auto& a : args) o.argv.push_back(a);
  return o;
}

// Each case builds its own Term, but they share one folder: a second case with stdoutFile set
// would write to the same out.txt.
TEST(E2EHarness, StartsWithTheGivenSizeFolderEnvironmentAndStreams) {
  e2e::WorkDir wd;
  struct Case {
    const char* name;
    int rows, cols;
    bool stdinNull, stdoutFile;
    const char* tty;
    const char* size;
  } cases[] = {
      {"default", 25, 80, false, false, "TTY in=1 out=1 err=1", "SIZE 25x80"},
      {"small terminal", 24, 79, false, false, "TTY in=1 out=1 err=1", "SIZE 24x79"},
      {"stdin from /dev/null", 25, 80, true, false, "TTY in=0 out=1 err=1", "SIZE 25x80"},
      {"stdout to a file", 25, 80, false, true, "TTY in=1 out=0 err=1", "SIZE 25x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Options o = probe(wd, {"info"});
    o.rows = c.rows;
    o.cols = c.cols;
    // Replaces the whole env list of the options. TERM and LANG, checked below, come from the
    // harness's fixed environment and need no entry here.
    o.env = {{"E2E_PROBE_VAR", "hola"}};
    if (c.stdinNull) o.stdinFile = "/dev/null";
    if (c.stdoutFile) o.stdoutFile = wd.file("out.txt");
    e2e::Term t(o);
    // Drains the output until the program ends, so the contains() checks below need no waits of
    // their own.
    e2e::ExitStatus st = t.waitExit();
    ASSERT_TRUE(st.exited) << st.describe() << t.dump();
    // Status 7 tells a completed info run from a plain 0 and from the 127 of a program that could
    // not be executed.
    EXPECT_EQ(st.code, 7);
    EXPECT_TRUE(t.contains(c.tty)) << t.dump();
    EXPECT_TRUE(t.contains(c.size)) << t.dump();
    EXPECT_TRUE(t.contains("TERM=xterm-256color")) << t.dump();
    EXPECT_TRUE(t.contains("LANG=C.UTF-8")) << t.dump();
    EXPECT_TRUE(t.contains("VAR=hola")) << t.dump();
    // canonical() resolves symbolic links, so the comparison also holds where the temporary folder
    // is reached through one.
    EXPECT_TRUE(t.contains("CWD=" + std::filesystem::canonical(wd.path).string())) << t.dump();
    // Compares two booleans: the line must be on the screen exactly when standard output was not
    // sent to the file.
    EXPECT_EQ(t.contains("STDOUT LINE"), !c.stdoutFile) << t.dump();
    if (c.stdoutFile) {
      std::ifstream f(wd.file("out.txt"));
      std::string line;
      // getline drops the newline; if the file is missing or empty, line stays empty and the
      // comparison fails.
      std::getline(f, line);
      EXPECT_EQ(line, "STDOUT LINE");
    }
    EXPECT_FALSE(t.everAltScreen());
  }
}

TEST(E2EHarness, ReadsCharactersColoursAttributesCursorAndBells) {
  e2e::WorkDir wd;
  e2e::Term t(probe(wd, {"show"}));
  // Output can arrive in pieces, so the wait asks for the text, both bells and the hidden cursor
  // together. Nothing is read again until the next wait, so the checks in between all see the same
  // screen.
  ASSERT_TRUE(t.waitFor([&] { return t.contains("SIZE 25x80") && t.bells() == 2 && !t.cursorVisible(); },
                        "the probe's screen"));
  EXPECT_EQ(t.rowText(1, 1, 11), "PROBE READY");
  // size() counts bytes, which equals the 80 columns only because this row is plain ASCII with its
  // blanks kept.
  EXPECT_EQ(t.rowText(1).size(), 80u);
  EXPECT_TRUE(t.altScreen());
  EXPECT_EQ(t.cursorRow(), 10);
  EXPECT_EQ(t.cursorCol(), 20);

  // SGR 30+i / 90+i are ANSI colours; the PC numbers them blue-green-red.
  const int pcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // For i = 1: cell (2,2) is 'B' in index 1, PC 4; cell (2,10) is index 9, PC 12; cell (3,2) has
  // background 1 under the default foreground, so its attribute is 7 | 4 << 4 = 0x47.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    e2e::Cell dark = t.cell(2, 1 + i), bright = t.cell(2, 9 + i), back = t.cell(3, 1 + i);
    EXPECT_EQ(dark.ch, static_cast<char32_t>('A' + i));
    EXPECT_EQ(dark.fg, i);
    // Found without e2e:: through the namespace of its Cell argument; pcBackground and pcAttr work
    // the same way.
    EXPECT_EQ(pcForeground(dark), pcOfAnsi[i]);
    EXPECT_EQ(bright.fg, 8 + i);
    EXPECT_EQ(pcForeground(bright), 8 + pcOfAnsi[i]);
    EXPECT_EQ(back.bg, i);
    EXPECT_EQ(back.fg, e2e::kDefaultColour);
    EXPECT_EQ(pcAttr(back), 7 | pcOfAnsi[i] << 4);
  }
  EXPECT_EQ(t.cell(2, 17).fg, 12);
  EXPECT_EQ(pcForeground(t.cell(2, 17)), 9);
  EXPECT_EQ(t.cell(3, 9).bg, 9);
  EXPECT_EQ(pcBackground(t.cell(3, 9)), 12);

  e2e::Cell bold = t.cell(4, 1), blink = t.cell(4, 2), rev = t.cell(4, 3), all = t.cell(4, 4), ul = t.cell(4, 5);
  EXPECT_TRUE(bold.bold && !bold.blink && !bold.reverse);
  EXPECT_EQ(pcAttr(bold), 0x0C) << t.dumpCells(4);  // bold red shows as light red
  EXPECT_TRUE(blink.blink && !blink.bold);
  // Default colours count as 7 on 0, so blink alone gives 0x80 | 0x07, and reverse alone, below,
  // swaps them to 0x70.
  EXPECT_EQ(pcAttr(blink), 0x87);
  EXPECT_TRUE(rev.reverse);
  EXPECT_EQ(pcAttr(rev), 0x70);
  // Blue on green, reversed: green on blue, bold brightens it, blinking.
  EXPECT_EQ(pcAttr(all), 0x80 | 1 << 4 | 10) << t.dumpCells(4);
  EXPECT_TRUE(ul.underline);
  EXPECT_EQ(pcAttr(t.cell(4, 6)), 0x07);  // plain blank

  // The count is in cells, not bytes: these 17 characters take 50 bytes in UTF-8.
  EXPECT_EQ(t.rowText(5, 1, 17), "☺♥♦♣♠•◘○░▒▓█═║╬⌂ñ");
  EXPECT_EQ(t.cell(5, 1).ch, U'\u263A');
  EXPECT_EQ(t.cell(5, 15).ch, U'\u256C');
  EXPECT_EQ(t.cell(5, 17).text, "ñ");

  t.send("b");
  // bells() is a running total, so one more bell after the first two makes 3.
  EXPECT_TRUE(t.waitFor([&] { return t.bells() == 3; }, "a third bell"));
  t.send("v");
  EXPECT_TRUE(t.waitFor([&] { return t.cursorVisible(); }, "the cursor shown"));
  std::string screen = t.screenText();
  EXPECT_EQ(screen.substr(0, 12), "PROBE READY\n");
  // Newlines on both sides show that the row holds this text alone, from column 1, with its
  // trailing blanks cut.
  EXPECT_NE(screen.find("\nSIZE 25x80\n"), std::string::npos);
}

TEST(E2EHarness, NamedKeysSendWhatAnXtermSends) {
  struct Case {
    e2e::Key key;
    const char* normal;       // cursor keys in normal mode
    const char* application;  // after the program asked for application cursor keys
  } cases[] = {
      {e2e::Key::F1, "1b 4f 50", "1b 4f 50"},
      {e2e::Key::F2, "1b 4f 51", "1b 4f 51"},
      {e2e::Key::F3, "1b 4f 52", "1b 4f 52"},
      {e2e::Key::F4, "1b 4f 53", "1b 4f 53"},
      {e2e::Key::F5, "1b 5b 31 35 7e", "1b 5b 31 35 7e"},
      {e2e::Key::Up, "1b 5b 41", "1b 4f 41"},
      {e2e::Key::Down, "1b 5b 42", "1b 4f 42"},
      {e2e::Key::Right, "1b 5b 43", "1b 4f 43"},
      {e2e::Key::Left, "1b 5b 44", "1b 4f 44"},
      {e2e::Key::Home, "1b 5b 48", "1b 4f 48"},
      {e2e::Key::End, "1b 5b 46", "1b 4f 46"},
      {e2e::Key::Ins, "1b 5b 32 7e", "1b 5b 32 7e"},
      {e2e::Key::Del, "1b 5b 33 7e", "1b 5b 33 7e"},
      {e2e::Key::PgUp, "1b 5b 35 7e", "1b 5b 35 7e"},
      {e2e::Key::PgDn, "1b 5b 36 7e", "1b 5b 36 7e"},
      {e2e::Key::CtrlHome, "1b 5b 31 3b 35 48", "1b 5b 31 3b 35 48"},
      {e2e::Key::CtrlEnd, "1b 5b 31 3b 35 46", "1b 5b 31 3b 35 46"},
      {e2e::Key::Enter, "0d", "0d"},
      {e2e::Key::Esc, "1b", "1b"},
      {e2e::Key::Backspace, "7f", "7f"},
      {e2e::Key::Tab, "09", "09"},
  };
  e2e::WorkDir wd;
  e2e::Term t(probe(wd, {"show"}));
  ASSERT_TRUE(t.waitForText("PROBE READY"));
  // Runs on through both passes: 21 keys give groups 1 to 21, then 22 to 42, and the control codes
  // 43. A number is never reused, so an earlier group still on row 12 cannot satisfy a later wait.
  int group = 0;
  for (bool app : {false, true}) {
    // key() encodes by the mode libvterm has read so far, not by what was just sent. F1 to F5 have
    // the same bytes in both modes, and waiting for their groups reads the mode switch before Up
    // is encoded. Keep a key that ignores the mode first in the table.
    if (app) t.send("a");
    for (const Case& c : cases) {
      t.key(c.key);
      t.send(".");
      std::string want = "GROUP " + std::to_string(++group) + ": " + (app ? c.application : c.normal);
      // rfind(want, 0) == 0 means "starts with". want is ASCII, so its length is also its width:
      // "GROUP 1: 1b 4f 50" fills 17 cells and cell 18 must be blank.
      EXPECT_TRUE(t.waitFor([&] { return t.rowText(12).rfind(want, 0) == 0 && t.rowText(12, want.size() + 1, 1) == " "; },
                            want));
    }
  }
  // Both letter cases give the same codes: s is 0x13, Q 0x11, c 0x03. Seeing them in the group
  // shows they arrive as bytes, not taken as flow control or an interrupt.
  t.ctrl('s');
  t.ctrl('Q');
  t.ctrl('c');
  // The hex escape ends at the dot because '.' is no hex digit; a digit or a letter a to f there
  // would become part of it.
  t.send("z\x01.");
  std::string want = "GROUP " + std::to_string(++group) + ": 13 11 03 7a 01";
  EXPECT_TRUE(t.waitForText(want));
}

TEST(E2EHarness, SeesTheExitStatusAndWhetherTheTerminalWasRestored) {
  e2e::WorkDir wd;
  {
    e2e::Term t(probe(wd, {"show", "3"}));
    ASSERT_TRUE(t.waitForText("PROBE READY"));
    EXPECT_FALSE(t.terminalRestored());
    // "q" makes the probe restore the terminal before it ends; "x" in the next block makes it end
    // with the alternate screen on and the cursor hidden.
    t.send("q");
    e2e::ExitStatus st = t.waitExit();
    EXPECT_TRUE(st.exited && st.code == 3) << st.describe();
    EXPECT_TRUE(t.terminalRestored());
    EXPECT_TRUE(t.everAltScreen());
    EXPECT_TRUE(t.contains("PROBE BYE")) << t.dump();
    EXPECT_FALSE(t.contains("PROBE READY")) << t.dump();  // the normal screen is back
    EXPECT_FALSE(t.running());
  }
  {
    e2e::Term t(probe(wd, {"show", "0"}));
    ASSERT_TRUE(t.waitForText("PROBE READY"));
    t.send("x");
    e2e::ExitStatus st = t.waitExit();
    EXPECT_TRUE(st.exited && st.code == 0) << st.describe();
    testing::AssertionResult restored = t.terminalRestored();
    EXPECT_FALSE(restored);
    // The message has to name both faults, not just the first one found.
    EXPECT_NE(std::string(restored.message()).find("alternate screen"), std::string::npos);
    EXPECT_NE(std::string(restored.message()).find("cursor hidden"), std::string::npos);
  }
  {
    e2e::Term t(probe(wd, {"show"}));
    ASSERT_TRUE(t.waitForText("PROBE READY"));
    t.signal(SIGHUP);  // the probe does not catch it
    e2e::ExitStatus st = t.waitExit();
    EXPECT_TRUE(!st.exited && st.signal == SIGHUP) << st.describe();
  }
  {
    e2e::Options o = probe(wd, {});
    // The fresh folder holds no such file. The failure shows up in the child, so the constructor
    // returns normally and the error is read as an exit status and screen text.
    o.argv[0] = wd.file("no-such-program");
    e2e::Term t(o);
    e2e::ExitStatus st = t.waitExit();
    EXPECT_TRUE(st.exited && st.code == 127) << st.describe();
    EXPECT_TRUE(t.contains("cannot execute")) << t.dump();
  }
}

TEST(E2EHarness, WaitsEndAtTheirDeadlineWithADump) {
  e2e::WorkDir wd;
  e2e::Term t(probe(wd, {"show"}));
  ASSERT_TRUE(t.waitForText("PROBE READY"));
  auto start = std::chrono::steady_clock::now();
  testing::AssertionResult r = t.waitForText("NEVER SHOWN", 300ms);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r);
  // The lower bound shows that the wait used its whole timeout; the upper one leaves room for a
  // slow machine yet stays far below the 15 s default.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
  std::string msg = r.message();
  EXPECT_NE(msg.find("NEVER SHOWN"), std::string::npos);
  EXPECT_NE(msg.find(" 1 |PROBE READY"), std::string::npos) << msg;
  EXPECT_NE(msg.find("cursor (10,20) hidden"), std::string::npos) << msg;
  // The dump writes the escape byte as a backslash and an e, hence the doubled backslash here.
  EXPECT_NE(msg.find("\\e[?1049h"), std::string::npos) << msg;  // raw output tail

  EXPECT_TRUE(t.waitForNoText("NEVER SHOWN", 300ms));
  EXPECT_FALSE(t.waitForNoText("PROBE READY", 200ms));
  // A wait that times out leaves the program running, which the resize below relies on.
  e2e::ExitStatus st = t.waitExit(200ms);
  EXPECT_TRUE(st.timedOut) << st.describe();
  EXPECT_TRUE(t.running());

  // A resized terminal reaches the program (SIGWINCH) and the emulator.
  t.resize(30, 100);
  EXPECT_TRUE(t.waitForText("SIZE 30x100"));
  EXPECT_EQ(t.rows(), 30);
  EXPECT_EQ(t.rowText(1).size(), 100u);
  // Rows are 1-based, so after the resize 30 is the last valid row and 31 the first one outside.
  EXPECT_THROW(t.cell(31, 1), std::out_of_range);
}

TEST(E2EHarness, WorkDirHoldsTheBuiltScreenFilesAndGoesAway) {
  std::string path;
  {
    e2e::WorkDir wd;
    path = wd.path;
    ASSERT_TRUE(std::filesystem::is_directory(path));
    for (const char* program : {"vistel2", "percola"}) {
      std::filesystem::path built = e2e::screenFilePath(program);
      // screenFilePath() returns a path whether or not the file exists, so its presence is checked
      // separately from the copy's.
      EXPECT_TRUE(std::filesystem::is_regular_file(built)) << built;
      EXPECT_TRUE(std::filesystem::exists(wd.file(built.filename().string()))) << program;
    }
    e2e::WorkDir empty(false);
    EXPECT_TRUE(std::filesystem::is_empty(empty.path));
    // The temporary stream closes at the end of the statement. The extra file makes the removal
    // cover something WorkDir did not put there itself.
    std::ofstream(wd.file("scratch")) << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
