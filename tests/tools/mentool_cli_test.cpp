/*
 * Runs the real mentool program through the ToolDir fixture and checks its exit status, standard
 * output and standard error for help, version and wrong arguments. The last test also calls the
 * table of formats inside the test process and compares it with the help the program prints, so
 * the two must be built from the same table.
 */
#include <regex>

#include "tests/tools/mentool_fixture.h"
#include "tools/mentool/formats.h"

namespace {

using namespace mentool_test;

class MentoolCommandLine : public ToolDir {};

TEST_F(MentoolCommandLine, HelpAndVersionOnStandardOutput) {
  ToolResult help = mentool({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.err.empty()) << help.err;
  for (const char* cmd : {"compile", "decompile", "show", "export", "import"}) EXPECT_NE(help.out.find(cmd), std::string::npos) << cmd;

  ToolResult version = mentool({"--version"});
  EXPECT_EQ(version.status, 0);
  // regex_match must cover the whole output, so a second line or a missing newline at the end
  // fails as well.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("mentool \\(pcport\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;

  struct Case {
    const char* command;
    const char* mentions;
  };
  for (const Case& c : {Case{"compile", "SOURCE"}, Case{"decompile", "IN.MEN"}, Case{"show", "--truecolor"},
                      Case{"export", "--font"}, Case{"import", "ART"}}) {
    ToolResult r = mentool({c.command, "--help"});
    EXPECT_EQ(r.status, 0) << c.command << r.err;
    EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.command << ": " << r.out;
  }
}

TEST_F(MentoolCommandLine, WrongArgumentsGiveUsageAndStatus2) {
  // The empty list runs the program with no arguments at all, which counts as wrong usage and not
  // as a request for help.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "a", "b"},
      {"--frobnicate"},
      {"compile", "only-one"},
      {"compile", "a", "b", "c"},
      {"decompile", "a", "b", "--bogus"},
      {"show"},
      {"show", "X.MEN", "--bogus"},
  };
  for (const auto& args : cases) {
    ToolResult r = mentool(args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(r.status, 2) << line;
    EXPECT_NE(r.err.find("usage: mentool"), std::string::npos) << line << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << line;
  }
}

// The help of export and import is built from the table of formats: every
// row is named, in the words the help has always had.
TEST_F(MentoolCommandLine, HelpNamesEveryFormatOfTheTable) {
  ToolResult exportHelp = mentool({"export", "--help"});
  ToolResult importHelp = mentool({"import", "--help"});
  ASSERT_EQ(exportHelp.status, 0) << exportHelp.err;
  ASSERT_EQ(importHelp.status, 0) << importHelp.err;
  for (const mentool::Format& f : mentool::formats()) {
    const std::string ext = std::string(".") + f.extension;
    EXPECT_NE(exportHelp.out.find(ext), std::string::npos) << ext << " in export --help:\n" << exportHelp.out;
    // An equality of two conditions: an extension has to appear in the import help when its row
    // has an importer, and has to be absent when it has none.
    EXPECT_EQ(importHelp.out.find(ext) != std::string::npos, f.importer != nullptr)
        << ext << " in import --help:\n" << importHelp.out;
    // Addresses are compared, so findFormat must return a pointer to the row in the table itself,
    // not to a copy.
    EXPECT_EQ(mentool::findFormat(f.extension, false), &f) << f.extension;
    for (const char* alias : f.aliases) EXPECT_EQ(mentool::findFormat(std::string("x.") + alias, true), &f) << alias;
  }
  EXPECT_EQ(mentool::describedFormats(), ".ans (ANSI art with SAUCE), .bin, .xb (XBin), .txt (UTF-8 with SGR), .html or .png");
  EXPECT_EQ(mentool::formatList(false, " or "), "ans, bin, xb, txt, html or png");
  EXPECT_EQ(mentool::formatList(true), "ans, bin, xb");
  EXPECT_EQ(mentool::formatList(true, ", ", "."), ".ans, .bin, .xb");
  EXPECT_EQ(mentool::findFormat("PICTURE.HTM", true)->extension, std::string("html"));
  // The dot belongs to the folder and not to the file name, so a path like this has no extension
  // to look up.
  EXPECT_EQ(mentool::findFormat("dir.ans/file", true), nullptr);
  EXPECT_EQ(mentool::findFormat("gif", false), nullptr);
}

}  // namespace
