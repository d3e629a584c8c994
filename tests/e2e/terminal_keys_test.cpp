// Keys that a PC keyboard has and the programs' own key table lacks, in a
// real terminal: the keypad types what is printed on it, other keys beep
// where any unknown extended key beeps, and sequences without a PC key do
// nothing. None of them is read as Esc and characters.
#include <string>

#include "tests/e2e/harness.h"

namespace {

const char* const kFirstPrompt = "Indique los siguientes datos:";

// The keypad in application mode: 5, 7 and Enter.
const char* const kKeypad5 = "\x1bOu";
const char* const kKeypad7 = "\x1bOw";
const char* const kKeypadPoint = "\x1bOn";
const char* const kNoPcKey = "\x1b[1;5X";      // a well-formed sequence no PC key gives
const char* const kCtrlRight = "\x1b[1;5C";   // a PC key the forms do not use
const char* const kShiftF1 = "\x1b[1;2P";

TEST(TerminalKeys, KeypadAndUnknownKeysKeepPercolaOnItsForm) {
  e2e::WorkDir wd;
  e2e::Options o = e2e::programOptions("percola", wd);
  o.env.push_back({"TERM", "tmux-256color"});
  e2e::Term t(o);
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.key(e2e::Key::CtrlHome);
  t.ctrl('y');  // the field emptied
  t.send(std::string(kKeypad5) + kNoPcKey + kKeypadPoint + kKeypad7);
  ASSERT_TRUE(t.waitFor(
      [&] { return t.cursorCol() > 3 && t.rowText(t.cursorRow(), t.cursorCol() - 3, 3) == "5.7"; },
      "5.7 typed on the keypad before the cursor"));
  const int bells = t.bells();
  t.send(kCtrlRight);
  ASSERT_TRUE(t.waitFor([&] { return t.bells() > bells; }, "a bell for Ctrl-Right"));
  t.send(kShiftF1);
  ASSERT_TRUE(t.waitFor([&] { return t.bells() > bells + 1; }, "a bell for Shift-F1"));
  EXPECT_TRUE(t.running()) << t.dump();
  EXPECT_TRUE(t.contains(kFirstPrompt)) << t.dump();
  // Esc itself still ends the program from the first form.
  t.key(e2e::Key::Esc);
  e2e::ExitStatus st = t.waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
  EXPECT_TRUE(t.terminalRestored());
}

TEST(TerminalKeys, KeypadAndUnknownKeysPaintNothingIntoTheEditor) {
  e2e::WorkDir wd;
  e2e::Term t(e2e::programOptions("vistel2", wd));
  ASSERT_TRUE(t.waitForText("NOMBRE DEL ARCHIVO:"));
  t.send("TECLAS.MEN\r");
  ASSERT_TRUE(t.waitForText("EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)"));
  t.send("S");
  ASSERT_TRUE(t.waitForText("MENU DE REGISTROS"));
  t.send("1");
  ASSERT_TRUE(t.waitForText("Reg: 1"));
  t.send(std::string(kKeypad5) + kNoPcKey + kCtrlRight + kShiftF1 + "\x1bOq" + kKeypadPoint + kKeypad7);
  ASSERT_TRUE(t.waitForText("Col: 5")) << t.dump();
  EXPECT_EQ(t.rowText(1, 1, 8), "51.7    ") << t.dump();
  EXPECT_TRUE(t.running());
}

// The keypad's Enter is Enter on every terminal type: the program puts the
// keypad in application mode, so the terminal sends it as a sequence and not
// as a line feed (which the forms would refuse with a beep). The Linux
// console has no application keypad; its keypad Enter is a carriage return.
TEST(TerminalKeys, KeypadEnterMovesToTheNextFieldOnEveryTerminalType) {
  for (const char* type : {"xterm-256color", "tmux-256color", "screen-256color", "vt100", "rxvt"}) {
    SCOPED_TRACE(type);
    e2e::WorkDir wd;
    e2e::Options o = e2e::programOptions("percola", wd);
    o.env.push_back({"TERM", type});
    e2e::Term t(o);
    ASSERT_TRUE(t.waitForText(kFirstPrompt));
    ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 6; }, "the cursor in the first field"));
    const int bells = t.bells();
    t.key(e2e::Key::KpEnter);
    EXPECT_TRUE(t.waitFor([&] { return t.cursorRow() == 7; }, "the cursor in the second field")) << t.dump();
    t.pump(std::chrono::milliseconds(100));
    EXPECT_EQ(t.bells(), bells) << t.dump();
  }
}

}  // namespace
