/*
 * Checks how a screen record is drawn for a terminal, first at the level of sgrText and then
 * through the whole program. The first test compares sgrText with byte streams written out by
 * hand; the later ones run mentool and use sgrText to build much of what they expect, so they rest
 * on the first. Runs through the fixture have no terminal on standard output, so onTerminal starts
 * the program on a pseudo-terminal to reach the other side of automatic colour. The last test
 * covers refusals: status 2, a message on standard error and nothing on standard output.
 */
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/tools/mentool_fixture.h"
#include "tools/mentool/show.h"

namespace {

using namespace mentool_test;
using mentool::Image;

std::string times(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Row 1: "AB" white on blue, a blinking yellow-on-blue frame corner, code 0
// and a smiley in attribute 7, the rest blank.
Image sampleImage() {
  // Cells 4 and 5 get a character but no attribute, so they keep attribute 7 of the blank image
  // and share one escape with the blanks after them.
  Image im = mentool::blankImage();
  mentool::charAt(im, 1, 1) = 'A', mentool::attrAt(im, 1, 1) = 0x1F;
  mentool::charAt(im, 1, 2) = 'B', mentool::attrAt(im, 1, 2) = 0x1F;
  mentool::charAt(im, 1, 3) = 0xC9, mentool::attrAt(im, 1, 3) = 0x9E;
  mentool::charAt(im, 1, 4) = 0x00;
  mentool::charAt(im, 1, 5) = 0x01;
  return im;
}

TEST(ShowText, AnSgrWhereTheAttributeChangesAndSgr0AtEveryRowEnd) {
  const std::string blankRow = "\x1b[0;37;40m" + std::string(80, ' ') + "\x1b[0m\n";
  struct Case {
    const char* name;
    mentool::SgrStyle style;
    std::string row1;
  };
  // 0x1F is background 1 and foreground 15, that is bold plus 7; PC blue 1 is SGR colour 4, hence
  // 1;37;44. 0x9E adds the blink bit to background 1 and foreground 14, hence 1;5;33;44, or 104
  // without the 5 when the bit means a bright background. Code 0 is expected as a blank, and five
  // cells plus 75 blanks make the 80 columns.
  const Case cases[] = {
      {"eight colours", {true, false, false},
       "\x1b[0;1;37;44mAB\x1b[0;1;5;33;44m\xE2\x95\x94\x1b[0;37;40m \xE2\x98\xBA" + std::string(75, ' ') + "\x1b[0m\n"},
      {"truecolor", {true, true, false},
       "\x1b[0;38;2;255;255;255;48;2;0;0;170mAB\x1b[0;5;38;2;255;255;85;48;2;0;0;170m\xE2\x95\x94"
       "\x1b[0;38;2;170;170;170;48;2;0;0;0m \xE2\x98\xBA" + std::string(75, ' ') + "\x1b[0m\n"},
      {"ice", {true, false, true},
       "\x1b[0;1;37;44mAB\x1b[0;1;33;104m\xE2\x95\x94\x1b[0;37;40m \xE2\x98\xBA" + std::string(75, ' ') + "\x1b[0m\n"},
      {"no colour", {false, false, false}, "AB\xE2\x95\x94 \xE2\x98\xBA" + std::string(75, ' ') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = mentool::sgrText(sampleImage(), c.style);
    // Row 1 is checked by itself, which leaves 24 blank rows; the truecolor case replaces this
    // value below because its blank rows carry another escape.
    const std::string rest = c.style.colour ? times(blankRow, 24) : times(std::string(80, ' ') + "\n", 24);
    EXPECT_EQ(text.substr(0, c.row1.size()), c.row1);
    EXPECT_EQ(text.substr(c.row1.size()), c.style.truecolor
                                              ? times("\x1b[0;38;2;170;170;170;48;2;0;0;0m" + std::string(80, ' ') + "\x1b[0m\n", 24)
                                              : rest);
  }
}

class ShowProgram : public ToolDir {};

// Record 2 of PERCOLA.MEN opens with its double frame in bright cyan on blue.
TEST_F(ShowProgram, KnownRecordGivesItsEscapeStream) {
  // Colour has to be forced here, because auto would drop the escapes when the output is not a
  // terminal.
  ToolResult r = mentool({"show", PERCOLA_MEN, "2", "--color=always"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string frame = "\x1b[0;1;36;44m";
  const std::string row1 = frame + "\xE2\x95\x94" + times("\xE2\x95\x90", 78) + "\xE2\x95\x97\x1b[0m\n";
  // The interior is grey on blue without bold, so the row needs three escapes: frame, 78 blanks,
  // frame again.
  const std::string row2 = frame + "\xE2\x95\x91\x1b[0;37;44m" + std::string(78, ' ') + frame + "\xE2\x95\x91\x1b[0m\n";
  EXPECT_EQ(r.out.substr(0, row1.size() + row2.size()), row1 + row2);
  EXPECT_EQ(r.out, mentool::sgrText(imageOf(deliveredFile(PERCOLA_MEN), 2), {true, false, false}));

  // Standard output here is a file: auto gives the characters alone.
  ToolResult plain = mentool({"show", PERCOLA_MEN, "2"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, mentool::sgrText(imageOf(deliveredFile(PERCOLA_MEN), 2), {false, false, false}));
  EXPECT_EQ(mentool({"show", PERCOLA_MEN, "2", "--color=never"}).out, plain.out);
}

// Runs mentool on a terminal and gives what it wrote there.
std::string onTerminal(const std::vector<std::string>& args, bool noColor) {
  int master = -1;
  // The child gets the pseudo-terminal as its standard input, output and error, so its messages
  // arrive in the same stream as the picture.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    // Both branches set the variable's state, so the result does not depend on the environment the
    // tests run in.
    if (noColor) ::setenv("NO_COLOR", "1", 1);
    else ::unsetenv("NO_COLOR");
    std::vector<char*> argv{const_cast<char*>(MENTOOL_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MENTOOL_PATH, argv.data());
    ::_exit(127);
  }
  std::string out;
  char buf[4096];
  // The output is drained before waitpid: a child with more to write than the terminal buffers
  // would block, and the wait would not end.
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // On Linux a read from the master fails with EIO once the child's side is closed, so an error
    // ends the loop just as 0 does.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  ::close(master);
  return out;
}

TEST_F(ShowProgram, AutoColourOnATerminalUnlessNoColor) {
  const std::string coloured = onTerminal({"show", PERCOLA_MEN, "2"}, false);
  // These checks search instead of comparing whole streams, since a terminal by default turns each
  // LF into CR LF.
  EXPECT_NE(coloured.find("\x1b[0;1;36;44m"), std::string::npos) << coloured.substr(0, 200);
  const std::string plain = onTerminal({"show", PERCOLA_MEN, "2"}, true);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain.substr(0, 200);
  // Without this check an empty output or a failed start would pass the test for no escapes.
  EXPECT_NE(plain.find("SEGUNDA FORMA"), std::string::npos) << plain.substr(0, 200);
}

TEST_F(ShowProgram, AllRecordsOneAfterAnother) {
  const std::string file = deliveredFile(VISTEL2_MEN);
  const size_t count = file.size() / sf::kRecordSize;
  ToolResult r = mentool({"show", "--all", VISTEL2_MEN, "--truecolor", "--color=always"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string want;
  // A record's text already ends with a newline, so the extra one before records 2 and up shows as
  // an empty line between pictures.
  for (size_t n = 1; n <= count; ++n) want += (n > 1 ? "\n" : "") + mentool::sgrText(imageOf(file, n), {true, true, false});
  EXPECT_EQ(r.out, want);
}

TEST_F(ShowProgram, RefusesWhatItCannotShow) {
  // One byte more than a 4070-byte record, the smallest excess that breaks the whole-number rule.
  spit(at("ODD.MEN"), std::string(4071, 'x'));
  spit(at("EMPTY.MEN"), "");
  fs::create_directories(dir / "DIR.MEN");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"show", PERCOLA_MEN, "6"}, "record 6 is past the end of " + std::string(PERCOLA_MEN) + " (5 records)"},
      {{"show", PERCOLA_MEN, "0"}, "record number 0 is not valid: records are numbered from 1"},
      {{"show", PERCOLA_MEN, "-2"}, "record number -2 is not valid"},
      {{"show", PERCOLA_MEN, "two"}, "record number 'two' is not a number"},
      {{"show", at("ODD.MEN")}, "4071 bytes is not a whole number of 4070-byte records: not a screen file"},
      {{"show", at("EMPTY.MEN")}, "has no records"},
      {{"show", at("DIR.MEN")}, "cannot read " + at("DIR.MEN") + ": Is a directory"},
      {{"show", at("NONE.MEN")}, "cannot read " + at("NONE.MEN") + ": No such file or directory"},
      {{"show", PERCOLA_MEN, "--color=sometimes"}, "sometimes"},
      {{"show", PERCOLA_MEN, "1", "2"}, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ToolResult r = mentool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
