/*
 * Takes the screen unit from start-up to a record on the page, on a headless PC. One path goes
 * from initScreenUnit to a clean state, another from openScreenFile through showScreen to the page
 * image and the descriptor that expandTrailer spreads out behind it. Opening and showing share
 * screenStatus, which holds 0 after success, an I/O code after a failed open and 255 for a record
 * number outside the file. Most tests build records in memory, have openFile put them in a file,
 * and then compare the video page with those records.
 */
#include "fixture.h"

namespace {

using namespace fx;
using percola::forms::ScreenUnit;

TEST(InitScreenUnit, SegmentFollowsVideoModeAndStateStartsClean) {
  struct Case { int mode; uint16_t seg; };
  for (Case c : {Case{3, pc::kSegColour}, Case{7, pc::kSegMono}}) {
    pc::headless::start(c.mode);
    ScreenUnit u;
    // Wrong values go in first, so the clean ones checked below can only come from initScreenUnit.
    u.currentField = 9;
    u.insertMode = 1;
    u.menuCode = -5;
    percola::forms::initScreenUnit(u);
    EXPECT_EQ(u.videoSegment, c.seg);
    EXPECT_EQ(u.screenPage, pc::pageAt(c.seg));
    EXPECT_EQ(u.currentField, 1);
    EXPECT_EQ(u.insertMode, 0);
    EXPECT_EQ(u.screenStatus, 0);
    EXPECT_EQ(u.menuCode, 0);
    EXPECT_EQ(u.indicator.row, 25);
    EXPECT_EQ(u.indicator.col, 70);
    EXPECT_EQ(u.indicator.attr, 112);
    // The text is held in the PC's character bytes, where 0xA2 is the accented o.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.indicator.text), u.indicator.length),
              "Inserci\xA2n");
    EXPECT_EQ(pc::videoMode(), c.mode);  // the mode is not changed
  }
  pc::headless::stop();
}

// Every byte of the stored trailer lands where the descriptor wants it,
// whatever lay in the 25 bytes after the record.
TEST_F(FormsTest, TrailerExpandsInPlaceIntoDescriptor) {
  uint8_t* d = u.screenPage + percola::forms::kDescriptorOffset;
  uint8_t stored[70];
  for (int t = 0; t < 70; ++t) stored[t] = static_cast<uint8_t>(100 + t);
  std::memcpy(d, stored, 70);
  std::memset(d + 70, 0xEE, 25);
  percola::forms::expandTrailer(u.screenPage);

  // The stored 70 bytes are a 4-byte header, 16 entries of 4 bytes and 2 closing bytes. Expanded,
  // the header moves up by one, entry k moves from 4k to 5k and gains a zero TextLength byte, and
  // the rest up to 95 is zero. Stored bytes 64 to 67 (values 164 to 167) thus land at 80 to 83 as
  // Entry[15]. Targets lie above their sources, so a plain front-to-back copy would overwrite
  // bytes not yet read.
  std::vector<uint8_t> want(95, 0);
  for (int j = 0; j < 4; ++j) want[1 + j] = stored[j];
  for (int k = 1; k <= 16; ++k) {
    for (int j = 0; j < 4; ++j) want[5 * k + j] = stored[4 * k + j];
    want[5 * k + 4] = 0;
  }
  want[85] = stored[68];
  want[86] = stored[69];
  EXPECT_EQ(std::vector<uint8_t>(d, d + 95), want);

  const percola::forms::ScreenDescriptor& sd = percola::forms::descriptor(u);
  EXPECT_EQ(sd.EntryCount, 100);
  EXPECT_EQ(sd.HighlightAttr, 103);
  EXPECT_EQ(sd.Entry[15].Code, 164);
  EXPECT_EQ(sd.Entry[15].Length, 167);
}

TEST_F(FormsTest, ShowScreenCopiesRecordAndKeepsCurrentField) {
  sf::ScreenRecord r1 = blankRecord(0x1E), r2 = blankRecord(0x2F);
  writeText(r2, 3, 4, "Hola");
  setHeader(r2, 2, 1, 2, 112);
  setEntry(r2, 1, 21, 5, 10, 8);
  setEntry(r2, 2, -59, 6, 10, 4);
  r2.Trailer.Entry[5].Row = 77;  // beyond EntryCount, still carried over
  openFile("show.men", {r1, r2}, 100);  // a partial record at the end is ignored

  // Leave a text length behind: loading must clear it.
  percola::forms::showScreen(u, 2, file);
  entry(1).TextLength = 5;
  // A value other than the initial 1, so that a reset by showScreen would be noticed.
  u.currentField = 7;
  percola::forms::showScreen(u, 2, file);
  EXPECT_EQ(u.currentField, 7);
  EXPECT_EQ(u.screenStatus, 0);
  EXPECT_EQ(pc::headless::rowText(3, 4, 4), "Hola");
  EXPECT_EQ(pc::headless::attrAt(25, 80), 0x2F);
  EXPECT_EQ(0, std::memcmp(u.screenPage, r2.Image, sf::kImageSize));
  const percola::forms::ScreenDescriptor& d = percola::forms::descriptor(u);
  EXPECT_EQ(d.EntryCount, 2);
  EXPECT_EQ(d.MoveCount, 2);
  EXPECT_EQ(d.Entry[0].Code, 21);
  EXPECT_EQ(d.Entry[0].Col, 10);
  EXPECT_EQ(d.Entry[0].Length, 8);
  EXPECT_EQ(d.Entry[5].Row, 77);
  // negativeCode counts entries from 1 while Entry counts from 0: number 2 is Entry[1], stored
  // with code -59.
  EXPECT_FALSE(percola::forms::negativeCode(d, 1));
  EXPECT_TRUE(percola::forms::negativeCode(d, 2));
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(d.Entry[k - 1].TextLength, 0) << k;
}

// Past the end: status 255 and a blank page, never what was shown before.
TEST_F(FormsTest, RecordPastEndShowsBlankPage) {
  sf::ScreenRecord r = blankRecord(0x4F);
  writeText(r, 1, 1, "XYZ");
  setHeader(r, 3, 1, 3, 112);
  setEntry(r, 1, 19, 2, 2, 2);
  openFile("pastend.men", {r, r});
  percola::forms::showScreen(u, 2, file);  // the last record reads normally
  EXPECT_EQ(u.screenStatus, 0);
  // Records count from 1 and the file has two, so 3 is just past the end and 0 and -1 lie before
  // the start; all three are treated alike.
  for (int n : {3, 0, -1}) {
    // Puts a full page and descriptor back before each bad number, so there is something to wipe.
    percola::forms::showScreen(u, 2, file);
    percola::forms::showScreen(u, n, file);
    EXPECT_EQ(u.screenStatus, 255) << n;
    // A cell is a character byte followed by its attribute; blank means a space with attribute 7.
    for (int i = 0; i < sf::kImageSize; i += 2) {
      ASSERT_EQ(u.screenPage[i], ' ') << n << " " << i;
      ASSERT_EQ(u.screenPage[i + 1], 7) << n << " " << i;
    }
    for (int i = percola::forms::kDescriptorOffset; i < percola::forms::kPageCopy; ++i)
      ASSERT_EQ(u.screenPage[i], 0) << n << " " << i;
  }
}

TEST_F(FormsTest, UnreadableScreenFileStopsWithFileNotOpen) {
  // The failed open only sets the status. The run-time error comes later, from the attempt to
  // read.
  percola::forms::openScreenFile(u, file, tempPath("missing.men"));
  EXPECT_NE(u.screenStatus, 0);
  try {
    percola::forms::showScreen(u, 1, file);
    FAIL() << "no run-time error";
  } catch (const pc::RuntimeError& e) {
    EXPECT_EQ(e.code, pc::rte::FileNotOpen);
  }
}

TEST_F(FormsTest, StatusWordKeepsTheOpensResultCode) {
  // The word holds the I/O result code of the failed open, whose kind and
  // words say why; a good open sets it back to 0.
  const std::string folder = tempPath("folder.men");
  std::filesystem::create_directory(folder);
  files.push_back(folder);
  files.push_back(tempPath("plain.men"));
  struct Case { std::string name; pc::ErrorKind kind; const char* says; };
  // The second name runs through a regular file as if it were a folder, which counts as
  // FolderMissing although something of that name exists.
  const Case cases[] = {
      {tempPath("missing.men"), pc::ErrorKind::Missing, "No such file or directory"},
      {writeScreenFile("plain.men", {}) + "/x", pc::ErrorKind::FolderMissing, "Not a directory"},
      {folder, pc::ErrorKind::IsFolder, "Is a directory"},
      {"/dev/null", pc::ErrorKind::NoDevice, "No such device"},
  };
  for (const Case& c : cases) {
    percola::forms::openScreenFile(u, file, c.name);
    EXPECT_FALSE(sf::isOpen(file)) << c.name;
    EXPECT_EQ(pc::errorKind(u.screenStatus), c.kind) << c.name;
    EXPECT_EQ(pc::errorText(u.screenStatus), c.says) << c.name;
    // A good open between the cases clears the word, so a code cannot be left over from the case
    // before.
    openFile("good.men", {sf::ScreenRecord{}});
  }
}

TEST_F(FormsTest, EmptyScreenFileHasNoRecords) {
  // The open itself succeeds here, so record 1 is merely past the end: status 255, not a run-time
  // error.
  openFile("empty.men", {});
  percola::forms::showScreen(u, 1, file);
  EXPECT_EQ(u.screenStatus, 255);
}

}  // namespace
