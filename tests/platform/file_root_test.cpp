/*
 * Checks that names given to the file calls resolve inside one root folder while a root is set.
 * The fixture builds a scratch folder holding the root and a separate current directory, so a
 * relative name that slipped out would leave a trace there. One test compares resolved names as
 * text; the other goes through the file, printer and data file calls and ends by listing what lies
 * outside the root. The root is state shared by these calls, so it is cleared after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file_root.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder holding the root and, beside it, the current directory: a name
// that got out of the root would land in one of them.
class FileRoot : public ::testing::Test {
 protected:
  fs::path base, root, cwd, oldCwd;
  void SetUp() override {
    char tmpl[] = "/tmp/pc_root_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string constant.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    root = base / "root";
    cwd = base / "cwd";
    fs::create_directories(root / "sub");
    fs::create_directories(cwd);
    oldCwd = fs::current_path();
    fs::current_path(cwd);
    pc::headless::start();
    // Set with a trailing slash, while the expected names are built without one: "A.MEN" must
    // still give root/A.MEN with a single slash.
    pc::setFileRoot(root.string() + "/");
  }
  void TearDown() override {
    pc::setFileRoot("");
    if (pc::printerIsOpen()) pc::printerClose();
    pc::headless::stop();
    // Leaves the scratch folder before deleting it, so the process is not left in a directory that
    // is gone.
    fs::current_path(oldCwd);
    fs::remove_all(base);
  }
  // Everything below base that is not below root.
  std::vector<std::string> outside() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      const std::string p = e.path().string();
      // With start position 0, rfind can match only at the beginning, which makes this a prefix
      // test. The root folder itself passes it too and is left out.
      if (p.rfind(root.string(), 0) != 0) found.push_back(p);
    }
    return found;
  }
};

TEST_F(FileRoot, NamesResolveInsideTheRoot) {
  const std::string r = root.string();
  struct Case {
    const char* name;
    std::string host;
  };
  // A ".." at the root stays there. "sub/../../cwd/B" enters sub, comes back to the root, is held
  // there by the second "..", and ends as cwd/B below the root.
  const Case cases[] = {
      {"A.MEN", r + "/A.MEN"},
      {"./sub/A.MEN", r + "/sub/A.MEN"},
      {"/A.MEN", r + "/A.MEN"},
      {"/etc/passwd", r + "/etc/passwd"},
      {"../A.MEN", r + "/A.MEN"},
      {"../../../../x", r + "/x"},
      {"sub/../../cwd/B", r + "/cwd/B"},
      {"//sub///B", r + "/sub/B"},
      {"..", r},
      {"sub/", r + "/sub/"},
      {"-", r + "/-"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::rootedPath(c.name), c.host) << c.name;
  // An empty name stays empty and does not turn into the root folder.
  EXPECT_EQ(pc::rootedPath(""), "");
  // An empty root switches the mapping off, and names come back unchanged.
  pc::setFileRoot("");
  EXPECT_EQ(pc::rootedPath("../x"), "../x");
  EXPECT_EQ(pc::rootedPath("/etc/passwd"), "/etc/passwd");
}

// Every entry point of the file API: what is written lands in the root,
// what is read comes from there, and nothing outside is touched.
TEST_F(FileRoot, EveryFileCallStaysInside) {
  // Same name, different contents: 8 bytes of r in the root, 16 of c outside, so size or text
  // tells which file was reached.
  std::ofstream(root / "IN.DAT", std::ios::binary) << std::string(8, 'r');
  std::ofstream(cwd / "IN.DAT", std::ios::binary) << std::string(16, 'c');

  EXPECT_TRUE(pc::isRegularFile("/IN.DAT"));
  EXPECT_TRUE(pc::isRegularFile("../../IN.DAT"));
  EXPECT_FALSE(pc::isRegularFile("/sub"));
  // Even the full host path is read as a name below the root, where those folders do not exist.
  EXPECT_FALSE(pc::isRegularFile(fs::absolute(cwd / "IN.DAT").string()));
  pc::FileInfo info;
  ASSERT_EQ(pc::pathInfo("IN.DAT", info), 0);
  EXPECT_EQ(info.size, 8);
  EXPECT_EQ(pc::pathInfo("/etc/passwd", info), ENOENT);
  EXPECT_EQ(pc::linkInfo("/etc/passwd", info), ENOENT);
  EXPECT_EQ(pc::checkWritable("/etc/passwd"), ENOENT);
  std::string text;
  EXPECT_EQ(pc::readWholeFile("/etc/passwd", text), ENOENT);
  ASSERT_EQ(pc::readWholeFile("../IN.DAT", text), 0);
  EXPECT_EQ(text, std::string(8, 'r'));

  pc::File f;
  ASSERT_EQ(pc::fileOpen(f, "../IN.DAT", pc::OpenMode::Existing), 0);
  pc::FileInfo open;
  ASSERT_EQ(pc::fileInfo(f, open), 0);
  ASSERT_EQ(pc::pathInfo("/IN.DAT", info), 0);
  EXPECT_TRUE(pc::sameFile(info, open));
  EXPECT_EQ(f.name, "../IN.DAT") << "the name as given, for messages";
  pc::fileClose(f);
  EXPECT_EQ(pc::fileOpen(f, "/etc/passwd", pc::OpenMode::ReadOnly), ENOENT);
  EXPECT_EQ(pc::fileOpen(f, "/", pc::OpenMode::ReadOnly), EISDIR);
  ASSERT_EQ(pc::fileOpen(f, "../../NEW.MEN", pc::OpenMode::Create), 0);
  EXPECT_EQ(pc::fileWriteAt(f, 0, "abcd", 4), 0);
  pc::fileClose(f);
  EXPECT_EQ(slurp(root / "NEW.MEN"), "abcd");
  std::ofstream(root / "GONE.TXT") << "x";
  EXPECT_EQ(pc::removeFile("/GONE.TXT"), 0);
  EXPECT_FALSE(fs::exists(root / "GONE.TXT"));

  EXPECT_EQ(pc::writeTextFile("/sub/../../T.TXT", {"x"}), 0);
  EXPECT_EQ(slurp(root / "T.TXT"), "x\r\n");
  EXPECT_EQ(pc::writeFileAtomically("-", "dash"), 0);
  EXPECT_EQ(slurp(root / "-"), "dash");
  EXPECT_EQ(pc::writeFileAtomically("/dev/null", "x"), ENOENT) << "no folder dev in the root";

  pc::printerOpen("../../LPT1");
  pc::printerWrite("p");
  pc::printerClose();
  EXPECT_EQ(slurp(root / "LPT1"), "p");

  EXPECT_EQ(pc::dataFile("IN.DAT"), "IN.DAT");
  EXPECT_EQ(pc::dataFile("VISTEL2.MEN"), "VISTEL2.MEN") << "no installed copy is looked for under a root";
  EXPECT_EQ(pc::dataFileFolders(), std::vector<std::string>{root.string()});

  // A folder is visited before its contents and each level has one entry outside the root, so this
  // order is fixed.
  EXPECT_EQ(outside(), (std::vector<std::string>{cwd.string(), (cwd / "IN.DAT").string()}));
  EXPECT_EQ(slurp(cwd / "IN.DAT"), std::string(16, 'c'));
}

}  // namespace
