// ^K F / ^K P: the generated FORTRAN and Pascal texts and their dialogue.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "designer/editor/editor.h"
#include "designer/editor/generate.h"
#include "designer/editor/transfer.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/designer/designer_fixture.h"

namespace {

namespace fs = std::filesystem;
using vistel2::editor::fortranSource;
using vistel2::editor::pascalSource;

// Every character code and every attribute (blink bit included) appears;
// the trailer holds bytes of every kind too.
sf::ScreenRecord patternRecord() {
  sf::ScreenRecord r;
  // 13 has no factor in common with 256, so any 256 cells in a row run through every attribute.
  // Adding k / 256 shifts the pairing from block to block: character 0 has attribute 0 at cell 0
  // and attribute 1 at cell 256.
  for (int k = 0; k < 2000; ++k) {
    r.Image[2 * k] = static_cast<uint8_t>(k % 256);
    r.Image[2 * k + 1] = static_cast<uint8_t>((k * 13 + k / 256) % 256);
  }
  uint8_t* t = sf::bytes(r.Trailer);
  // The first byte, the entry count, becomes 250, far above the 16 entries there is room for. The
  // generators must copy the trailer byte for byte and not act on what it says.
  for (int i = 0; i < sf::kTrailerSize; ++i) t[i] = static_cast<uint8_t>(250 + 37 * i);
  return r;
}

// The record as 16-bit words, low byte first: 4000 image bytes and 70 trailer bytes make 2035
// words. The character is the low byte and the attribute the high one, so 'A' in attribute 7 is
// 0x0741.
std::vector<uint16_t> wordsOf(const sf::ScreenRecord& r) {
  std::vector<uint16_t> w;
  const uint8_t* b = sf::bytes(r);
  for (int k = 0; k < 2035; ++k) w.push_back(static_cast<uint16_t>(b[2 * k] | b[2 * k + 1] << 8));
  return w;
}

// Turns one item back into its word, checking the fixed width of six on the way. "-#78E0" gives
// 0x10000 - 0x78E0 = 0x8720.
uint16_t parseFortranItem(const std::string& s) {
  EXPECT_EQ(s.size(), 6u);
  EXPECT_TRUE(s[0] == '+' || s[0] == '-') << s;
  EXPECT_EQ(s[1], '#') << s;
  EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF", 2), std::string::npos) << s;
  unsigned mag = std::stoul(s.substr(2), nullptr, 16);
  return static_cast<uint16_t>(s[0] == '-' ? (0x10000 - mag) & 0xFFFF : mag);
}

// INTEGER*2 is signed, so a word from 0x8000 up is written as minus its distance from 0x10000:
// 0x8FDB becomes -#7025. The Pascal WORD is unsigned and takes the digits as they are. 0x7FFF and
// 0x8000 stand on either side of the change.
TEST(ValueItems, SignedFortranAndUnsignedPascal) {
  struct Case { uint16_t word; const char* fortran; const char* pascal; };
  const Case cases[] = {
      {0x0741, "+#0741", "$0741"},  // A on light grey
      {0x8720, "-#78E0", "$8720"},  // blank, blinking
      {0x8FDB, "-#7025", "$8FDB"},
      {0x0720, "+#0720", "$0720"},
      {0x8000, "-#8000", "$8000"},
      {0xFFFF, "-#0001", "$FFFF"},
      {0x7FFF, "+#7FFF", "$7FFF"},
      {0x0000, "+#0000", "$0000"},
      {0x00AB, "+#00AB", "$00AB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vistel2::editor::fortranItem(c.word), c.fortran) << std::hex << c.word;
    EXPECT_EQ(vistel2::editor::pascalItem(c.word), c.pascal) << std::hex << c.word;
  }
}

TEST(FortranText, LayoutAndEveryWordInOrder) {
  sf::ScreenRecord r = patternRecord();
  r.Image[0] = 'A';
  r.Image[1] = 7;
  // Row 25 starts at byte 3840, which is word 1920 counted from 0 and so MON(1921), the first
  // value of L0M. A blinking attribute there makes that item negative.
  r.Image[sf::cellOffset(25, 1)] = 0xDB;
  r.Image[sf::cellOffset(25, 1) + 1] = 0x8F;
  const std::vector<std::string> L = fortranSource(r);
  // 7 header lines, 12 * 18 + 13 = 229 data lines and 3 closing lines.
  ASSERT_EQ(L.size(), 239u);
  // Twelve pieces of 160 and one of 115 add up to 2035. EQUIVALENCE lays them over MON, so each
  // DATA statement fills its own part of the one array.
  EXPECT_EQ(L[0], "      INTEGER*2 MON(2035),L0A(160),L0B(160),L0C(160),L0D(160),L0E(160),");
  EXPECT_EQ(L[2], "     &          L0L(160),L0M(115)");
  EXPECT_EQ(L[3], "      EQUIVALENCE     (MON(   1),L0A),(MON( 161),L0B),");
  EXPECT_EQ(L[6], "     &(MON(1601),L0K),(MON(1761),L0L),(MON(1921),L0M)");
  EXPECT_EQ(L[236], "      CALL MOVEP(1,1,MON,4000,#B800)");
  EXPECT_EQ(L[237], "      CALL LEE(N1,N2)");
  EXPECT_EQ(L[238], "      END");
  // Fixed-form FORTRAN ignores whatever stands past column 72, so a longer line would be cut
  // without a word.
  for (int i = 0; i < 7; ++i) EXPECT_LE(L[i].size(), 72u) << "header line " << i + 1;

  // Thirteen DATA statements: L0A..L0L of 18 lines, L0M of 13.
  std::vector<uint16_t> parsed;
  size_t at = 7;
  for (int j = 0; j < 13; ++j) {
    const char letter = static_cast<char>('A' + j);
    const size_t nLines = j < 12 ? 18 : 13;
    const int nItems = j < 12 ? 160 : 115;
    int items = 0;
    for (size_t li = 0; li < nLines; ++li, ++at) {
      const std::string& s = L[at];
      // Both kinds of line come out equally long, 20 + 7 * 7 and 6 + 9 * 7, an item with its
      // separator taking 7 columns.
      ASSERT_EQ(s.size(), 69u) << "line " << at + 1 << ": " << s;
      std::string prefix = li == 0 ? std::string("      DATA L0") + letter + "/     " : "     &";
      ASSERT_EQ(s.substr(0, prefix.size()), prefix) << "line " << at + 1;
      for (size_t p = prefix.size(); p < s.size(); p += 7) {
        ++items;
        parsed.push_back(parseFortranItem(s.substr(p, 6)));
        // Commas separate the values across line ends too. Only the last item of a statement is
        // followed by the slash that closes it.
        char end = (li == nLines - 1 && p + 7 == s.size()) ? '/' : ',';
        ASSERT_EQ(s[p + 6], end) << "line " << at + 1 << " column " << p + 7;
      }
    }
    EXPECT_EQ(items, nItems) << "L0" << letter;
  }
  ASSERT_EQ(at, 236u);
  EXPECT_EQ(parsed, wordsOf(r));
  EXPECT_EQ(L[7].substr(20, 6), "+#0741");
  // The first 80 values of L0M are row 25; its last 35 the trailer.
  EXPECT_EQ(L[223].substr(0, 26), "      DATA L0M/     -#7025");
  const std::vector<uint16_t> w = wordsOf(r);
  EXPECT_EQ(std::vector<uint16_t>(parsed.end() - 35, parsed.end()),
            std::vector<uint16_t>(w.begin() + 2000, w.end()));
}

TEST(FortranText, BlankScreenIsAllPlus0720) {
  sf::ScreenRecord r;
  sf::defaultRecord(r, 7);
  const std::vector<std::string> L = fortranSource(r);
  ASSERT_EQ(L.size(), 239u);
  std::string all;
  // An '&' in column 6 marks a continuation, whose items start at index 6. The first line of a
  // statement has them at index 20. Joined this way, item k starts at 7 * k.
  for (size_t i = 7; i < 236; ++i) all += L[i].substr(L[i][5] == '&' ? 6 : 20);
  // 2000 cells, then the default trailer: 9, 1 -> +#0109; 7, 112 -> +#7007.
  for (int k = 0; k < 2000; ++k) ASSERT_EQ(all.substr(7 * k, 6), "+#0720") << k;
  EXPECT_EQ(all.substr(7 * 2000, 13), "+#0109,+#7007");
  EXPECT_EQ(all.back(), '/');
}

TEST(PascalText, LayoutAndEveryWordInOrder) {
  sf::ScreenRecord r = patternRecord();
  // Character 32 in attribute 0x87 makes $8720, a word above 0x7FFF, to show that the Pascal text
  // carries no sign.
  r.Image[0] = 32;
  r.Image[1] = 0x87;
  const std::vector<std::string> L = pascalSource(r);
  // 3 opening lines, 102 lines of values and 4 closing lines. The values are 101 * 20 + 15 = 2035.
  ASSERT_EQ(L.size(), 109u);
  EXPECT_EQ(L[0], "PROGRAM VisTel;");
  EXPECT_EQ(L[1], "   CONST");
  EXPECT_EQ(L[2], "      Scr01 : ARRAY[0..2034] OF WORD = (");
  EXPECT_EQ(L[105], "BEGIN");
  EXPECT_EQ(L[106], "   MOVE(Scr01, PTR($B800,0)^, 4070);");
  EXPECT_EQ(L[107], "READLN");
  EXPECT_EQ(L[108], "END.");
  std::vector<uint16_t> parsed;
  for (size_t i = 3; i <= 104; ++i) {
    const std::string& s = L[i];
    const bool last = i == 104;
    // A full line is 6 blanks and 20 items of 5 characters with a comma each, 126 in all. The last
    // has 15 items, 14 commas and the closing ");", which makes 97.
    ASSERT_EQ(s.size(), last ? 97u : 126u) << "line " << i + 1;
    ASSERT_EQ(s.substr(0, 6), "      ");
    const size_t n = last ? 15 : 20;
    for (size_t q = 0; q < n; ++q) {
      const std::string item = s.substr(6 + 6 * q, 5);
      ASSERT_EQ(item[0], '$') << "line " << i + 1;
      parsed.push_back(static_cast<uint16_t>(std::stoul(item.substr(1), nullptr, 16)));
      if (q + 1 < n) {
        ASSERT_EQ(s[11 + 6 * q], ',') << "line " << i + 1;
      }
    }
    if (last) {
      EXPECT_EQ(s.substr(95), ");");
    }
  }
  EXPECT_EQ(parsed, wordsOf(r));
  EXPECT_EQ(L[3].substr(6, 5), "$8720");
}

// ---------------------------------------------------------------- dialogue

std::string crlfText(const std::vector<std::string>& lines) {
  std::string t;
  // Every line ends in CR LF, the last one included.
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

// The generator command run on a real open screen file in a directory of its own. Each test starts
// with the pattern record on the page and ABIERTO.MEN as the only file there, which is what the
// directory counts in the tests rely on.
class Generate : public ::testing::Test {
 protected:
  // Declared first and so destroyed last, after the state that holds the screen file.
  fixture::TempDir ws;
  vistel2::session::DesignerState st;
  vistel2::editor::EditorState ed;

  void SetUp() override {
    pc::headless::start();
    st.WorkRecord = patternRecord();
    // The file stays open until TearDown, because the command must refuse to write over the screen
    // file in use.
    ASSERT_TRUE(sf::openRecords(st.ScreenFile, "ABIERTO.MEN", sf::Access::Create, sf::SizeRule::WholeRecords).ok());
    ASSERT_TRUE(sf::writeRecord(st.ScreenFile, 1, &st.WorkRecord).ok());
    // Puts the record on the page, so that row 23 has known contents to come back once the
    // question bar is gone.
    vistel2::editor::redrawRecord(st);
  }
  void TearDown() override {
    sf::closeRecords(st.ScreenFile);
    pc::headless::stop();
  }
  // Runs the command on the scripted keys; true when it ran out of keys
  // (it was waiting for one more), false when it came back.
  bool run(int16_t letter, const std::string& keys) {
    pc::headless::keys(keys);
    try {
      vistel2::editor::generateSource(st, ed, letter);
    } catch (const pc::headless::ScriptExhausted&) {
      return true;
    }
    // Keys left over mean the command returned sooner than the script expected, which the return
    // value alone would not show.
    EXPECT_EQ(pc::headless::keysLeft(), 0u);
    return false;
  }
  // The questions and messages are drawn over row 23. Once the command ends, both character and
  // attribute of each cell must match the record again.
  void expectRow23Restored() {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(pc::headless::charAt(23, c), st.WorkRecord.Image[sf::cellOffset(23, c)]) << c;
      ASSERT_EQ(pc::headless::attrAt(23, c), st.WorkRecord.Image[sf::cellOffset(23, c) + 1]) << c;
    }
  }
};

TEST_F(Generate, NameQuestionOnABarWithTheLetterAsTyped) {
  ASSERT_TRUE(run('f', ""));
  EXPECT_EQ(pc::headless::charAt(24, 3), 'f');
  // The question takes 31 columns and blanks fill the other 49, which puts the input cursor in
  // column 32.
  EXPECT_EQ(pc::headless::rowText(23), std::string(vistel2::editor::kAskFileName) + std::string(49, ' '));
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(pc::headless::attrAt(23, c), 0x78) << c;
  EXPECT_EQ(pc::cursorRow(), 23);
  EXPECT_EQ(pc::cursorCol(), 32);
}

TEST_F(Generate, WritesBothProgramsWithCrLfAndLeavesTheRecordAlone) {
  const sf::ScreenRecord before = st.WorkRecord;
  for (int16_t letter : {'F', 'f', 'P', 'p'}) {
    const bool fortran = letter == 'F' || letter == 'f';
    // On a case-sensitive disk PANTF.FOR and PANTf.FOR are two files, so none of the four runs
    // meets the overwrite question.
    const std::string name = std::string("PANT") + char(letter) + (fortran ? ".FOR" : ".PAS");
    ASSERT_FALSE(run(letter, name + "\r"));
    const std::string text = fixture::fileBytes(name);
    EXPECT_TRUE(fixture::sameBytes(text, crlfText(fortran ? fortranSource(before) : pascalSource(before)))) << name;
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') {
        ++lines;
        // A line feed without a carriage return in front of it would mean the text was written
        // with plain Unix line ends.
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << name << " byte " << i;
      }
    EXPECT_EQ(lines, fortran ? 239u : 109u) << name;
    expectRow23Restored();
  }
  EXPECT_EQ(std::memcmp(&before, &st.WorkRecord, sizeof before), 0);
  EXPECT_EQ(ed.RecordChanged, 0);
  EXPECT_EQ(pc::headless::bells(), 0);
}

TEST_F(Generate, BlankNameTouchesNothing) {
  ASSERT_FALSE(run('P', "   \r"));
  // Three blanks count as no name at all, so ABIERTO.MEN is still the only entry.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  expectRow23Restored();
}

// In the first script the 'x' is refused with a beep, N leads back to the name question, the same
// name brings up the overwrite question again, n declines once more and the bare Enter gives up.
TEST_F(Generate, ExistingFileNeedsYesAndNoAsksAgain) {
  { std::ofstream("OLD.PAS") << "old"; }
  // N (and n): another name is asked; a blank one ends it.
  ASSERT_FALSE(run('P', "OLD.PAS\rxNOLD.PAS\rn\r"));
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("OLD.PAS"), "old"));
  EXPECT_EQ(pc::headless::bells(), 3);  // two questions and the refused x
  // The question itself, hot letters S and N.
  ASSERT_TRUE(run('P', "OLD.PAS\r"));
  EXPECT_EQ(pc::headless::rowText(23, 41, 31), vistel2::editor::kMsgOverwrite);
  // Offsets 25 and 28 are the two answer letters in their brighter attribute. Offset 26, between
  // them, keeps the 0x78 of the bar.
  EXPECT_EQ(pc::headless::attrAt(23, 41 + 25), 0x7E);
  EXPECT_EQ(pc::headless::attrAt(23, 41 + 28), 0x7E);
  EXPECT_EQ(pc::headless::attrAt(23, 41 + 26), 0x78);
  // S replaces it.
  ASSERT_FALSE(run('P', "OLD.PAS\rs"));
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("OLD.PAS"), crlfText(pascalSource(st.WorkRecord))));
}

// The four names all lead to the same open file: directly, through a path, through a symbolic link
// and through a hard link. Comparing names would let the last two through, so the files themselves
// have to be compared.
TEST_F(Generate, OpenScreenFileRefusedUnderAnyName) {
  ASSERT_EQ(::symlink("ABIERTO.MEN", "ENLACE.MEN"), 0);
  ASSERT_EQ(::link("ABIERTO.MEN", "DURO.MEN"), 0);
  const std::string original = fixture::fileBytes("ABIERTO.MEN");
  for (const char* name : {"ABIERTO.MEN", "./ABIERTO.MEN", "ENLACE.MEN", "DURO.MEN"}) {
    // The bell is counted from here because the second run of the pass before has already added to
    // it.
    const int bells = pc::headless::bells();
    ASSERT_TRUE(run('F', std::string(name) + "\r"));
    EXPECT_EQ(pc::headless::rowText(23, 41, 31), vistel2::editor::kMsgActive) << name;
    EXPECT_EQ(pc::headless::bells(), bells + 1) << name;
    pc::headless::stop();
    pc::headless::start();
    // A key, then the name is asked again; a blank one ends the command.
    ASSERT_FALSE(run('F', std::string(name) + "\r\x1b\r"));
    EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("ABIERTO.MEN"), original)) << name;
  }
  EXPECT_TRUE(fs::is_symlink("ENLACE.MEN"));
}

TEST_F(Generate, UnwritableNameReportedAndNothingLeftBehind) {
  fs::create_directory("CARPETA");
  // Opening a FIFO for writing normally waits until somebody reads it, so a command that simply
  // opened the name would hang here.
  ASSERT_EQ(::mkfifo("TUBO", 0600), 0);
  for (const char* name : {"NOHAY/X.FOR", "CARPETA", "TUBO"}) {
    ASSERT_TRUE(run('F', std::string(name) + "\r")) << name;
    EXPECT_EQ(pc::headless::rowText(23, 41, 31), vistel2::editor::kMsgCantCreate) << name;
    pc::headless::stop();
    pc::headless::start();
    // The restart leaves the page without the record, and the row 23 check below compares against
    // it.
    vistel2::editor::redrawRecord(st);
    // One key dismisses the message and the command ends. Unlike the refusal of the open screen
    // file, it does not ask for another name.
    ASSERT_FALSE(run('F', std::string(name) + "\r\x1b")) << name;
    EXPECT_EQ(pc::headless::bells(), 1) << name;
    expectRow23Restored();
  }
  EXPECT_TRUE(fs::is_directory("CARPETA"));
  EXPECT_TRUE(fs::is_empty("CARPETA"));
  EXPECT_TRUE(fs::is_fifo("TUBO"));
  // ABIERTO.MEN, CARPETA and TUBO: no temporary file may stay behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

TEST_F(Generate, FullDiskLeavesTheOldFileWhole) {
  { std::ofstream("OLD.FOR") << "old"; }
  // A write past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error, much as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{}, lim{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  lim = old;
  // The 229 data lines alone take 71 bytes each with CR LF, about 16,000 bytes, so the write
  // breaks off part way. Only the soft limit is lowered, so it can be raised again afterwards.
  lim.rlim_cur = 5000;  // the FORTRAN text is far longer
  ::setrlimit(RLIMIT_FSIZE, &lim);
  // The result is kept and asserted only after the old limit is back. A failing ASSERT returns at
  // once and would leave the limit on for the tests that follow.
  const bool waiting = run('F', "OLD.FOR\rS");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(pc::headless::rowText(23, 41, 31), vistel2::editor::kMsgCantWrite);
  // The old file may not be emptied or replaced before the new text has been written in full.
  EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("OLD.FOR"), "old"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST_F(Generate, ReadOnlyTargetIsRefusedAndKeptEvenAfterYes) {
  { std::ofstream("RO.FOR") << "keep"; }
  // Moving a finished file over this one would need write permission on the directory only, so the
  // protection of the file itself has to be respected separately.
  fs::permissions("RO.FOR", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("RO.FOR", "RO_LINK.FOR");
  for (const char* name : {"RO.FOR", "RO_LINK.FOR"}) {
    pc::headless::stop();
    pc::headless::start();
    ASSERT_TRUE(run('F', std::string(name) + "\rS")) << name;
    EXPECT_EQ(pc::headless::rowText(23, 41, 31), vistel2::editor::kMsgCantCreate) << name;
    EXPECT_EQ(fixture::fileBytes("RO.FOR"), "keep") << name;
  }
  EXPECT_TRUE(fs::is_symlink("RO_LINK.FOR"));
  // ABIERTO.MEN, RO.FOR and its link, with no leftover from the two refused attempts.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

TEST_F(Generate, DanglingLinkGetsItsTargetCreatedAndStays) {
  fs::create_directory("SRC");
  fs::create_symlink("SRC/NUEVO.PAS", "ENLACE.PAS");
  // The target does not exist yet, so there is nothing to overwrite and no question. The text goes
  // through the link into SRC, and the link itself is not replaced by a file.
  ASSERT_FALSE(run('P', "ENLACE.PAS\r"));
  EXPECT_TRUE(fs::is_symlink("ENLACE.PAS"));
  EXPECT_EQ(fixture::fileBytes("SRC/NUEVO.PAS"), crlfText(vistel2::editor::pascalSource(st.WorkRecord)));
}

TEST_F(Generate, TypedNameReachesTheDiskInUtf8) {
  ASSERT_FALSE(run('F', "A\xA5O.FOR\r"));  // Ñ typed, as code page 437
  // 0xA5 is the letter in code page 437 and C3 91 the same letter in UTF-8. The O after each
  // escape is not a hexadecimal digit, so the escape ends where it should.
  EXPECT_EQ(fixture::fileBytes("A\xC3\x91O.FOR"), crlfText(vistel2::editor::fortranSource(st.WorkRecord)));
  EXPECT_FALSE(fs::exists("A\xA5O.FOR"));
}

// ------------------------------------------------------------- compilers

bool haveTool(const char* tool) {
  // The shell's own "command -v" succeeds only if the tool can be found. Its output is thrown away
  // and only the exit status counts.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(GeneratedPascal, CompilesWithFreePascal) {
  // A missing compiler fails the test instead of skipping it, so the generated text can't go
  // unchecked unnoticed.
  ASSERT_TRUE(haveTool("fpc")) << "fpc (Free Pascal, Debian package fp-compiler) is not installed";
  fixture::TempDir ws;
  sf::ScreenRecord r = patternRecord();
  ASSERT_EQ(pc::writeTextFile("VISTEL.PAS", pascalSource(r)), 0);
  // The program is only built, never run: its MOVE writes to segment $B800, the text memory of a
  // PC.
  int rc = std::system("fpc -vew VISTEL.PAS >fpc.log 2>&1");
  EXPECT_EQ(rc, 0) << fixture::fileBytes("fpc.log");
  EXPECT_TRUE(fs::exists("VISTEL")) << fixture::fileBytes("fpc.log");
}

// gfortran has no #hex constants: each item +#HHHH / -#HHHH becomes a signed
// 5-digit decimal of the same width and #B800 its signed value, so that the
// statements, continuations and value counts are checked as generated.
std::string asGfortran(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if ((text[i] == '+' || text[i] == '-') && text.compare(i + 1, 1, "#") == 0) {
      char buf[8];
      // The largest magnitude is 0x8000 = 32768, so five digits are always enough. Sign and digits
      // take six characters, as the item did, and the data lines keep their length.
      std::snprintf(buf, sizeof buf, "%c%05lu", text[i], std::stoul(text.substr(i + 2, 4), nullptr, 16));
      out += buf;
      i += 6;
    } else if (text.compare(i, 5, "#B800") == 0) {
      // 0xB800 is 47104, and 47104 - 65536 = -18432.
      out += "-18432";
      i += 5;
    } else {
      out += text[i++];
    }
  }
  return out;
}

TEST(GeneratedFortran, CompilesWithGfortranAndStubs) {
  ASSERT_TRUE(haveTool("gfortran")) << "gfortran (Debian package gfortran) is not installed";
  fixture::TempDir ws;
  ASSERT_EQ(pc::writeTextFile("VISTEL.FOR", fortranSource(patternRecord())), 0);
  { std::ofstream("vistel.f", std::ios::binary) << asGfortran(fixture::fileBytes("VISTEL.FOR")); }
  {
    // The generated program calls two routines from outside. Empty ones are enough for it to link,
    // and the closing brace flushes the file before the compiler reads it.
    std::ofstream stubs("stubs.f");
    stubs << "      SUBROUTINE MOVEP(IR,IC,A,N,ISEG)\n      INTEGER*2 A(*)\n      END\n"
             "      SUBROUTINE LEE(I,J)\n      END\n";
  }
  // The .f ending selects fixed source form, so the continuation marks in column 6 and the limit
  // at column 72 are applied as in the generated text.
  int rc = std::system("gfortran -std=legacy -fno-range-check -o vistel vistel.f stubs.f >f.log 2>&1");
  EXPECT_EQ(rc, 0) << fixture::fileBytes("f.log");
}

}  // namespace
