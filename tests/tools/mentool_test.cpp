#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "screenfile/screenfile.h"
#include "tools/mentool/menformat.h"

namespace {

namespace fs = std::filesystem;

// A record with every character code, every attribute (256 distinct ones)
// and an odd trailer: entries beyond EntryCount, a sign bit on a zero code,
// bits above the entries.
sf::ScreenRecord oddRecord() {
  sf::ScreenRecord r;
  // The 2000 cells are 25 rows of 80, each a character byte followed by an attribute byte. Since 7
  // is odd, i * 7 + 3 takes all 256 values within 256 cells in a row: cell 0 gives 3, cell 36
  // gives 255 and cell 37 wraps round to 6.
  for (int i = 0; i < 2000; ++i) {
    r.Image[2 * i] = static_cast<uint8_t>(i % 256);
    r.Image[2 * i + 1] = static_cast<uint8_t>((i * 7 + 3) % 256);
  }
  // The record starts out uninitialised. Zeroing the trailer gives a known value to the entries
  // not set below, which the byte comparisons depend on.
  std::memset(&r.Trailer, 0, sizeof r.Trailer);
  r.Trailer.EntryCount = 3;
  r.Trailer.ItemsPerRow = 255;
  r.Trailer.MoveCount = 0;
  r.Trailer.HighlightAttr = 0x8F;
  r.Trailer.Entry[0] = {59, 25, 80, 80};
  r.Trailer.Entry[1] = {0, 0, 0, 0};    // within the count, all zero, sign bit set
  r.Trailer.Entry[2] = {255, 1, 1, 0};
  r.Trailer.Entry[9] = {0, 0, 7, 0};    // beyond the count
  r.Trailer.Entry[15] = {200, 3, 4, 5};
  // Entry n has bit n - 1, so 0xC003 marks entries 1, 2, 15 and 16. Entries 2 and 15 have code 0,
  // where a minus sign could not carry the mark. This has to come after the memset, which would
  // clear it.
  sf::setNegativeCodes(r.Trailer, 0xC003);  // bits 1, 2 and 16, plus bit 15 with nothing behind it
  return r;
}

// Copies the records as they lie in memory, so their layout in memory is also the layout in the
// file.
std::vector<uint8_t> fileOf(const std::vector<sf::ScreenRecord>& recs) {
  std::vector<uint8_t> f;
  for (const auto& r : recs) f.insert(f.end(), sf::bytes(r), sf::bytes(r) + sf::kRecordSize);
  return f;
}

TEST(MenSource, RoundTripKeepsEveryByte) {
  sf::ScreenRecord plain;
  sf::defaultRecord(plain, 7);
  sf::ScreenRecord zero{};
  sf::ScreenRecord neg = oddRecord();
  // 0x0005 marks entries 1 and 3, whose codes 59 and 255 are not zero, so -59 and -255 say
  // everything. Together with the 0xC003 of the first record, both ways of keeping the word are
  // covered.
  sf::setNegativeCodes(neg.Trailer, 0x0005);  // the signs alone give this word
  const std::vector<uint8_t> file = fileOf({oddRecord(), plain, zero, neg});

  const auto decompiled = mentool::decompileFile(file, "X.MEN");
  ASSERT_TRUE(decompiled) << decompiled.error().message;
  const std::string& src = decompiled.value();
  const auto compiled = mentool::compileSource(src, "x.txt");
  ASSERT_TRUE(compiled) << compiled.error().message;
  const std::vector<uint8_t>& back = compiled.value();
  ASSERT_EQ(back.size(), file.size());
  // Compared byte by byte so that a failure tells the place: index 4075 is reported as record 2
  // byte 5.
  for (size_t i = 0; i < file.size(); ++i)
    ASSERT_EQ(back[i], file[i]) << "record " << i / 4070 + 1 << " byte " << i % 4070;

  // Uniform attributes are written as a fill; a source of a source is stable.
  EXPECT_NE(src.find("attr fill 0x07"), std::string::npos);
  // This fill comes from the all-zero record, the one above from the default record made with 7.
  EXPECT_NE(src.find("attr fill 0x00"), std::string::npos);
  const auto again = mentool::decompileFile(back, "X.MEN");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), src);
}

// The two screen files the build delivers go through decompile and compile
// unchanged.
TEST(MenSource, RoundTripOnTheDeliveredScreenFiles) {
  for (const char* name : {VISTEL2_MEN, PERCOLA_MEN}) {
    SCOPED_TRACE(name);
    std::ifstream in(name, std::ios::binary);
    // The extra parentheses round the first iterator are needed: without them the line would
    // declare a function named file.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without this check a file that could not be opened would pass, since zero bytes also go
    // round unchanged.
    ASSERT_GE(file.size(), 5u * sf::kRecordSize);
    const auto src = mentool::decompileFile(file, name);
    ASSERT_TRUE(src) << src.error().message;
    const auto back = mentool::compileSource(src.value(), "round.txt");
    ASSERT_TRUE(back) << back.error().message;
    // A plain comparison with the two sizes as message keeps a failure from printing the contents
    // of both vectors.
    EXPECT_TRUE(back.value() == file) << back.value().size() << " bytes back of " << file.size();
  }
}

TEST(MenSource, EmptyFileIsZeroRecords) {
  // Zero bytes are a whole number of records, namely none, so this is a success and not the error
  // of the next test.
  const auto src = mentool::decompileFile({}, "E.MEN");
  ASSERT_TRUE(src) << src.error().message;
  const auto back = mentool::compileSource(src.value(), "e.txt");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_TRUE(back.value().empty());
}

TEST(MenSource, SizeNotWholeRecordsIsRefused) {
  // One byte more and one byte less than a record, a single byte, and one byte less than two
  // records (2 * 4070 - 1 = 8139).
  for (size_t size : {size_t(4071), size_t(4069), size_t(1), size_t(8139)}) {
    const auto src = mentool::decompileFile(std::vector<uint8_t>(size), "BAD.MEN");
    ASSERT_FALSE(src) << size;
    const std::string& err = src.error().message;
    EXPECT_NE(err.find("BAD.MEN"), std::string::npos) << err;
    EXPECT_NE(err.find(std::to_string(size)), std::string::npos) << err;
    EXPECT_NE(err.find("not a screen file"), std::string::npos) << err;
  }
}

TEST(MenSource, LegendKeysAreDistinctAndUsable) {
  const auto& keys = mentool::legendKeys();
  // A record can hold 256 different attributes, as oddRecord does, and each needs a key of its own
  // in the legend.
  ASSERT_GE(keys.size(), 256u);
  std::set<char32_t> seen(keys.begin(), keys.end());
  EXPECT_EQ(seen.size(), keys.size());
  // These characters have a meaning in the source or cannot be told apart by eye: the bar encloses
  // rows, # starts a comment, and blanks separate a key from its value.
  for (char32_t k : {U' ', U'|', U'#', U'\t'}) EXPECT_EQ(seen.count(k), 0u) << int(k);
  EXPECT_EQ(keys[0], U'!');
}

// ------------------------------------------------------------ a hand-written source
// Line numbers of the base source below:
//   1 comment, 2 record 1, 3 text, 4-28 rows, 29 attr, 30-54 rows, 55 legend,
//   56-57 keys, 58 trailer, 59-62 fields, 63 end.
std::vector<std::string> baseLines() {
  // Line n of the source is element n - 1 here. Tests address lines by these numbers, so a line
  // added or removed moves every number they use.
  std::vector<std::string> l;
  l.push_back("# a test screen");
  l.push_back("record 1");
  l.push_back("text");
  for (int r = 1; r <= 25; ++r) {
    std::string row(80, ' ');
    // Codes 0 and 255 are written as the visible sign U+2400 and the no-break space U+00A0. Each
    // takes several bytes but counts as one character: 1 + 78 + 1 = 80.
    if (r == 1) row = "\xE2\x90\x80" + std::string(78, 'x') + "\xC2\xA0";  // code 0, 78 x, code 255
    // 2 + 78 characters again make 80. The bars inside are ordinary cells, so a reader must not
    // end the row at the first one it meets.
    if (r == 2) row = "\xC3\xB1" "\xE2\x95\x94" + std::string(78, '|');    // ñ ╔ and bars inside
    l.push_back("|" + row + "|");
  }
  l.push_back("attr");
  for (int r = 1; r <= 25; ++r) l.push_back("|" + std::string(40, 'A') + std::string(40, '.') + "|");
  l.push_back("legend");
  l.push_back("A 7");
  l.push_back(". 0x70");
  l.push_back("trailer");
  l.push_back("EntryCount 2");
  l.push_back("entry 1 code 49 row 9 col 22 length 40");
  // The minus sign is not stored in the code byte: that becomes 59, and bit 1 of the negative
  // codes word is set for entry 2.
  l.push_back("entry 2 code -59 row 11 col 22 length 21");
  l.push_back("HighlightAttr 0x70");
  l.push_back("end");
  return l;
}

std::string join(const std::vector<std::string>& l) {
  std::string s;
  for (const auto& x : l) s += x + "\n";
  return s;
}

TEST(MenSource, HandWrittenSourceGivesTheBytesItSays) {
  auto compiled = mentool::compileSource(join(baseLines()), "s.txt");
  ASSERT_TRUE(compiled) << compiled.error().message;
  std::vector<uint8_t> out = compiled.value();
  ASSERT_EQ(out.size(), 4070u);
  sf::ScreenRecord r;
  std::memcpy(&r, out.data(), 4070);
  // cellOffset takes row and column counted from 1 and gives the character byte; the attribute is
  // the byte after it.
  EXPECT_EQ(r.Image[sf::cellOffset(1, 1)], 0);
  EXPECT_EQ(r.Image[sf::cellOffset(1, 2)], 'x');
  EXPECT_EQ(r.Image[sf::cellOffset(1, 80)], 255);
  EXPECT_EQ(r.Image[sf::cellOffset(2, 1)], 0xA4);
  EXPECT_EQ(r.Image[sf::cellOffset(2, 2)], 0xC9);
  EXPECT_EQ(r.Image[sf::cellOffset(2, 80)], '|');
  EXPECT_EQ(r.Image[sf::cellOffset(3, 1)], ' ');
  // Columns 40 and 41 are the last A and the first dot of the attr row, so the change of attribute
  // must fall exactly between them.
  EXPECT_EQ(r.Image[sf::cellOffset(7, 40) + 1], 7);
  EXPECT_EQ(r.Image[sf::cellOffset(7, 41) + 1], 0x70);
  // Four header bytes, of which the two the source does not mention stay 0, then four bytes per
  // entry: code, row, column and length. The code of entry 2 is 59 without its sign.
  const uint8_t want[12] = {2, 0, 0, 0x70, 49, 9, 22, 40, 59, 11, 22, 21};
  EXPECT_EQ(0, std::memcmp(sf::bytes(r.Trailer), want, 12));
  EXPECT_EQ(sf::negativeCodes(r.Trailer), 0x0002);
  // Sixteen entries of four bytes after the four header bytes end at 68, so this covers entries 3
  // to 16, which the source leaves out.
  for (int i = 12; i < 68; ++i) EXPECT_EQ(sf::bytes(r.Trailer)[i], 0) << i;

  // CR LF line ends, a raw word that overrides the signs, attr fill, blank lines.
  auto l = baseLines();
  l[61] = "NegativeCodes 0x8001";
  l.insert(l.begin() + 2, "");
  std::string crlf;
  for (const auto& x : l) crlf += x + "\r\n";
  compiled = mentool::compileSource(crlf, "s.txt");
  ASSERT_TRUE(compiled) << compiled.error().message;
  ASSERT_EQ(compiled.value().size(), 4070u);
  std::memcpy(&r, compiled.value().data(), 4070);
  // The raw word replaces the one made from the signs: entry 2 still has code -59, and merging its
  // bit would give 0x8003.
  EXPECT_EQ(sf::negativeCodes(r.Trailer), 0x8001);
  EXPECT_EQ(r.Trailer.HighlightAttr, 0);  // replaced by the raw word line
}

TEST(MenSource, MalformedSourcesNameTheLine) {
  enum Op { Replace, Erase, Cut };  // Cut: keep lines before the given one
  // line and count refer to the base source, while wantLine is the line in the altered text. The
  // two differ where lines are erased: without the 26 lines of a block, 'end' moves from 63 to 37.
  struct Case { Op op; int line; int count; std::string text; int wantLine; const char* wantText; };
  const std::string row79 = "|" + std::string(79, ' ') + "|";
  // 40 + 1 + 39 characters make a row of the right length, so the unknown key is the only thing
  // wrong with it.
  const std::string badKey = "|" + std::string(40, 'A') + "Z" + std::string(39, '.') + "|";
  const Case cases[] = {
      {Replace, 10, 1, row79, 10, "79 characters between the bars, expected 80"},
      {Replace, 10, 1, std::string(80, ' '), 10, "expected | followed by 80 characters"},
      {Replace, 10, 1, "|\xE4\xB8\x80" + std::string(79, ' ') + "|", 10, "has no code page 437 code"},
      {Replace, 11, 1, "|\xFF" + std::string(79, ' ') + "|", 11, "not valid UTF-8"},
      {Replace, 40, 1, badKey, 40, "key 'Z' is not in the legend"},
      {Erase, 57, 1, "", 30, "key '.' is not in the legend"},
      {Replace, 57, 1, ". 256", 57, "out of range 0..255"},
      {Replace, 57, 1, ". 0xZZ", 57, "bad number '0xZZ'"},
      {Replace, 57, 1, "A 8", 57, "defined twice"},
      {Replace, 57, 1, "AB 8", 57, "one-character key"},
      {Replace, 59, 1, "EntryCount x", 59, "bad number 'x'"},
      {Replace, 59, 1, "Colour 3", 59, "unknown trailer field 'Colour'"},
      {Replace, 60, 1, "entry 17 code 1", 60, "entry number 17 is out of range 1..16"},
      {Replace, 60, 1, "entry 1 code 300", 60, "code 300 is out of range -255..255"},
      {Replace, 60, 1, "entry 1 kode 3", 60, "unknown field 'kode'"},
      {Replace, 61, 1, "entry 1 row 3", 61, "entry 1 is given twice"},
      {Replace, 62, 1, "EntryCount 1", 62, "EntryCount is given twice (first on line 59)"},
      {Replace, 2, 1, "record 2", 2, "expected record 1"},
      {Replace, 2, 1, "screen 1", 2, "expected 'record 1'"},
      {Replace, 29, 1, "attr fill", 29, "expected 'attr' alone or 'attr fill <value>'"},
      {Replace, 29, 1, "colours", 29, "expected text, attr, legend, trailer or end"},
      {Erase, 63, 1, "", 62, "record 1 (line 2) has no 'end'"},
      {Erase, 3, 26, "", 37, "record 1 has no text block"},
      {Erase, 29, 26, "", 37, "record 1 has no attr block"},
      {Cut, 21, 0, "", 20, "text block (line 3) ends after 17 of 25 rows"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so changes do not add up.
    auto l = baseLines();
    if (c.op == Replace) l[c.line - 1] = c.text;
    if (c.op == Erase) l.erase(l.begin() + c.line - 1, l.begin() + c.line - 1 + c.count);
    if (c.op == Cut) l.resize(c.line - 1);
    const auto out = mentool::compileSource(join(l), "bad.txt");
    ASSERT_FALSE(out) << c.wantText;
    const std::string& err = out.error().message;
    const std::string prefix = "bad.txt:" + std::to_string(c.wantLine) + ": ";
    // rfind with position 0 can match only at the start, so the message has to begin with file
    // name and line.
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << "want " << prefix << " got: " << err;
    EXPECT_NE(err.find(c.wantText), std::string::npos) << "want '" << c.wantText << "' got: " << err;
  }
}

TEST(MenSource, SecondRecordMustFollowInOrder) {
  auto l = baseLines();
  auto two = baseLines();
  two[1] = "record 3";
  l.insert(l.end(), two.begin(), two.end());
  auto out = mentool::compileSource(join(l), "two.txt");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "two.txt:65: record 3 out of order: expected record 2");
  l[63 + 1] = "record 2";
  out = mentool::compileSource(join(l), "two.txt");
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out.value().size(), 2u * 4070u);
}

// ----------------------------------------------------------------- the program
struct ToolRun {
  int status;
  std::string err;
};

// args goes to the shell as it is, so callers quote their paths. dir must exist already, because
// the shell opens stderr.txt there before it starts the program. Standard output is not captured.
ToolRun runTool(const std::string& args, const fs::path& dir) {
  std::string errFile = (dir / "stderr.txt").string();
  std::string cmd = std::string("'") + MENTOOL_PATH + "' " + args + " 2>'" + errFile + "'";
  int st = std::system(cmd.c_str());
  std::ifstream in(errFile);
  std::string e((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A status of -1 means that the shell did not exit normally, which keeps it apart from the exit
  // codes 0 to 255.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, e};
}

TEST(MentoolProgram, CompilesDecompilesAndRefuses) {
  fs::path dir = fs::temp_directory_path() / ("mentool_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto path = [&](const char* n) { return "'" + (dir / n).string() + "'"; };
  const std::vector<uint8_t> file = fileOf({oddRecord()});
  std::ofstream(dir / "IN.MEN", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  ToolRun r = runTool("decompile " + path("IN.MEN") + " " + path("src.txt"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = runTool("compile " + path("src.txt") + " " + path("OUT.MEN"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream o(dir / "OUT.MEN", std::ios::binary);
  std::vector<uint8_t> back((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, file);

  // The third line has 5 characters between its bars, so compiling stops there with the line
  // number in the message.
  std::ofstream(dir / "bad.txt") << "record 1\ntext\n|short|\n";
  r = runTool("compile " + path("bad.txt") + " " + path("NEW.MEN"), dir);
  EXPECT_EQ(r.status, 2);  // input not of its format
  EXPECT_NE(r.err.find("bad.txt:3: text row 1 has 5 characters"), std::string::npos) << r.err;
  // A refused source must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir / "NEW.MEN"));

  std::ofstream(dir / "ODD.MEN", std::ios::binary) << std::string(4071, 'a');
  r = runTool("decompile " + path("ODD.MEN") + " -", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("4071 bytes is not a whole number of 4070-byte records"), std::string::npos) << r.err;

  r = runTool("frobnicate a b", dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("usage"), std::string::npos);
  fs::remove_all(dir);
}

TEST(MentoolProgram, InputsThatAreNotFilesAndOutputsThatAreNotRegular) {
  fs::path dir = fs::temp_directory_path() / ("mentool_io_" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left; create_symlink below would
  // throw if its link already existed.
  fs::remove_all(dir);
  fs::create_directories(dir / "FOLDER");
  auto path = [&](const fs::path& n) { return "'" + (dir / n).string() + "'"; };
  const std::vector<uint8_t> file = fileOf({oddRecord()});
  std::ofstream(dir / "IN.MEN", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  // A folder as input: a message naming it, status 2.
  for (const char* cmd : {"compile", "decompile"}) {
    ToolRun r = runTool(std::string(cmd) + " " + path("FOLDER") + " " + path("OUT"), dir);
    // Status 2 stands for input that cannot be read or is not of its format, status 1 for output
    // that cannot be written.
    EXPECT_EQ(r.status, 2) << cmd;
    EXPECT_NE(r.err.find("cannot read " + (dir / "FOLDER").string() + ": Is a directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "OUT"));
  }
  ToolRun r = runTool("decompile " + path("NONE.MEN") + " " + path("OUT"), dir);
  EXPECT_EQ(r.status, 2);

  // Devices are written in place and stay devices; a full one is a failure.
  r = runTool("decompile " + path("IN.MEN") + " /dev/null", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // On Linux every write to /dev/full fails for lack of space, which tests the error path without
  // filling a disk.
  r = runTool("decompile " + path("IN.MEN") + " /dev/full", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  // A program that wrote a new file and renamed it over the output would turn the device into a
  // regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // A folder as output is refused.
  r = runTool("decompile " + path("IN.MEN") + " " + path("FOLDER"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::is_directory(dir / "FOLDER"));

  // A link's target is written and the link stays; a planted link at the
  // old fixed temporary name leads nowhere.
  std::ofstream(dir / "VICTIM") << "precious";
  fs::create_symlink(dir / "VICTIM", dir / "SRC.txt.tmp");
  // REAL.txt does not exist yet, so the program has to create the target through a link that leads
  // nowhere so far.
  fs::create_symlink(dir / "REAL.txt", dir / "SRC.txt");
  r = runTool("decompile " + path("IN.MEN") + " " + path("SRC.txt"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "SRC.txt"));
  // oddRecord has no uniform attribute, so the source holds two blocks of 25 rows with 82
  // characters each, at least 4100 bytes. A larger size than 4070 thus shows that the text arrived
  // here.
  EXPECT_GT(fs::file_size(dir / "REAL.txt"), 4070u);
  std::ifstream v(dir / "VICTIM");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(v)), std::istreambuf_iterator<char>()), "precious");
  r = runTool("compile " + path("SRC.txt") + " /dev/full", dir);  // a full device
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // The output keeps its mode when replaced.
  fs::permissions(dir / "REAL.txt", fs::perms::owner_read | fs::perms::owner_write);
  r = runTool("compile " + path("SRC.txt") + " " + path("IN.MEN"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Mode 0604 is one that a newly created file would hardly get from a usual umask, so finding it
  // after the second compile shows that it was carried over.
  fs::permissions(dir / "IN.MEN", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  r = runTool("compile " + path("SRC.txt") + " " + path("IN.MEN"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The mask keeps only the nine read, write and execute bits for the comparison.
  EXPECT_EQ(fs::status(dir / "IN.MEN").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  fs::remove_all(dir);
}

}  // namespace
