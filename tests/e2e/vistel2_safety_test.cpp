// vistel2 in a real terminal where the disk and the file system get in the
// way: a full disk (a small tmpfs), names with Spanish letters, and, run as
// an ordinary user, files and folders it may not read or write.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kRec = 4070;

std::string readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// n records of blanks, record k starting with the letter 'a' + k - 1.
std::string records(int n) {
  std::string bytes;
  for (int k = 1; k <= n; ++k) {
    std::string r(kRec, '\0');
    for (int c = 0; c < 2000; ++c) {
      r[2 * c] = ' ';
      r[2 * c + 1] = 7;
    }
    r[0] = static_cast<char>('a' + k - 1);
    bytes += r;
  }
  return bytes;
}

testing::AssertionResult inMenu(e2e::Term& t) { return t.waitForText("MENU DE REGISTROS"); }

// A tmpfs of the given size mounted on a folder, unmounted when it goes.
struct SmallDisk {
  std::string at;
  bool mounted = false;
  int err = 0;
  SmallDisk(const std::string& folder, const char* size) : at(folder) {
    fs::create_directory(at);
    const std::string opts = std::string("size=") + size;
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    if (!mounted) err = errno;
  }
  bool grow(const char* size) {
    const std::string opts = std::string("size=") + size;
    return ::mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT, opts.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

TEST(Vistel2Safety, FullDiskKeepsTheFileAndTheScreenUntilThereIsRoom) {
  e2e::WorkDir wd;
  SmallDisk disk(wd.file("M"), "20k");
  ASSERT_TRUE(disk.mounted) << "cannot mount a tmpfs for the full-disk test (it needs root): "
                            << std::strerror(disk.err);
  { std::ofstream(wd.file("M/T.MEN"), std::ios::binary) << records(4); }
  e2e::Term t(e2e::programOptions("vistel2", wd));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 23 && t.cursorCol() == 38; }, "the file-name question"));
  t.send("M/T.MEN\r");
  ASSERT_TRUE(inMenu(t));
  t.send("1");  // record 5: fits
  ASSERT_TRUE(t.waitForText("Reg: 5"));
  t.send("Z");
  t.ctrl('w');
  ASSERT_TRUE(inMenu(t));
  ASSERT_EQ(readFile(wd.file("M/T.MEN")).size(), 5 * kRec);
  t.send("1");  // record 6: the disk is full
  ASSERT_TRUE(t.waitForText("Reg: 6"));
  t.send("Y");
  t.ctrl('w');
  ASSERT_TRUE(t.waitForText("DISCO LLENO, NO SE GRABO. HAGA LUGAR Y GRABE OTRA VEZ OPRIMA <ESC>"));
  EXPECT_TRUE(t.running());
  std::string bytes = readFile(wd.file("M/T.MEN"));
  ASSERT_EQ(bytes.size(), 5 * kRec);  // cut back to the last whole record
  EXPECT_EQ(bytes.substr(0, 4 * kRec), records(4));
  EXPECT_EQ(bytes[4 * kRec], 'Z');
  t.key(e2e::Key::Esc);
  ASSERT_TRUE(t.waitForText("Reg: 6"));
  EXPECT_TRUE(t.waitFor([&] { return t.cell(1, 1).text == "Y"; }, "the unsaved screen"));
  // Room is made; the same screen is saved.
  ASSERT_TRUE(disk.grow("64k")) << std::strerror(errno);
  t.ctrl('w');
  ASSERT_TRUE(inMenu(t));
  bytes = readFile(wd.file("M/T.MEN"));
  ASSERT_EQ(bytes.size(), 6 * kRec);
  EXPECT_EQ(bytes[5 * kRec], 'Y');
  t.send("5");
  e2e::ExitStatus st = t.waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
}

TEST(Vistel2Safety, TerminatedWhileDeletingLeavesTheOldFileOrTheNewOneAndNothingBeside) {
  // Records numbered in their first four cells, so that a record twice or
  // one missing would show.
  constexpr int kCount = 10000;
  std::string old;
  old.reserve(kCount * kRec);
  const std::string blank = records(1);
  for (int k = 1; k <= kCount; ++k) {
    std::string r = blank;
    const std::string label = std::to_string(10000 + k).substr(1);
    for (int i = 0; i < 4; ++i) r[2 * i] = label[i];
    old += r;
  }
  const std::string without1 = old.substr(kRec);
  e2e::WorkDir wd;
  { std::ofstream(wd.file("G.MEN"), std::ios::binary) << old; }
  e2e::Term t(e2e::programOptions("vistel2", wd));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 23 && t.cursorCol() == 38; }, "the file-name question"));
  t.send("G.MEN\r");
  ASSERT_TRUE(inMenu(t));
  t.send("3");
  ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("1\r");
  // The signal comes while the new copy is being written beside the file.
  auto copying = [&] {
    for (const auto& e : fs::directory_iterator(wd.path))
      if (e.path().filename().string().rfind(".G.MEN.", 0) == 0) return true;
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!copying() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // polling interval
  ASSERT_TRUE(copying()) << "the delete never started writing its new copy";
  t.signal(SIGTERM);
  e2e::ExitStatus st = t.waitExit();
  EXPECT_EQ(st.signal, SIGTERM) << st.describe();
  EXPECT_TRUE(t.terminalRestored());
  const std::string now = readFile(wd.file("G.MEN"));
  EXPECT_TRUE(now == old || now == without1)
      << now.size() / kRec << " records, neither the old file nor the new one";
  for (const auto& e : fs::directory_iterator(wd.path)) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "G.MEN" || n == "VISTEL2.MEN" || n == "PERCOLA.MEN") << "left behind: " << n;
  }
}

TEST(Vistel2Safety, FileReplacedByAnotherProgramIsAskedAboutBeforeSaving) {
  e2e::WorkDir wd;
  { std::ofstream(wd.file("T.MEN"), std::ios::binary) << records(3); }
  e2e::Term t(e2e::programOptions("vistel2", wd));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 23 && t.cursorCol() == 38; }, "the file-name question"));
  t.send("T.MEN\r");
  ASSERT_TRUE(inMenu(t));
  t.send("2");
  ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("2\r");
  ASSERT_TRUE(t.waitForText("Reg: 2"));
  // cp new T.MEN.new && mv T.MEN.new T.MEN
  { std::ofstream(wd.file("T.MEN.new"), std::ios::binary) << records(2); }
  fs::rename(wd.file("T.MEN.new"), wd.file("T.MEN"));
  t.send("Q");
  t.ctrl('w');
  ASSERT_TRUE(t.waitForText("EL ARCH. FUE CAMBIADO POR OTRO PROGRAMA. GRABAR EN EL (Si/No)"));
  t.send("N");  // go on editing
  ASSERT_TRUE(t.waitForNoText("FUE CAMBIADO"));
  EXPECT_EQ(readFile(wd.file("T.MEN")), records(2));
  t.ctrl('w');
  ASSERT_TRUE(t.waitForText("FUE CAMBIADO"));
  t.send("S");  // into the new file under that name
  ASSERT_TRUE(inMenu(t));
  const std::string now = readFile(wd.file("T.MEN"));
  ASSERT_EQ(now.size(), 2 * kRec);
  EXPECT_EQ(now.substr(0, kRec), records(1));
  EXPECT_EQ(now[kRec], 'Q');
  t.send("5");
  e2e::ExitStatus st = t.waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
}

TEST(Vistel2Safety, NamesWithSpanishLettersAreUtf8OnDisk) {
  e2e::WorkDir wd;
  { std::ofstream(wd.file("DISE\xC3\x91O.MEN"), std::ios::binary) << records(2); }
  e2e::Term t(e2e::programOptions("vistel2", wd));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 23 && t.cursorCol() == 38; }, "the file-name question"));
  t.send("DISE\xC3\x91O.MEN\r");  // typed on a UTF-8 terminal
  ASSERT_TRUE(inMenu(t));          // found: no "does not exist"
  t.send("1");
  ASSERT_TRUE(t.waitForText("Archivo:DISE\xC3\x91O.MEN"));
  t.send("Q");
  // ^K W to a new name with an Ñ.
  t.ctrl('k');
  t.send("W");
  ASSERT_TRUE(t.waitForText("INDIQUE EL NOMBRE DEL ARCHIVO:"));
  t.send("A\xC3\x91O.MEN\r");
  ASSERT_TRUE(t.waitForNoText("INDIQUE EL"));
  t.ctrl('w');
  ASSERT_TRUE(inMenu(t));
  t.send("5");
  e2e::ExitStatus st = t.waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
  EXPECT_EQ(readFile(wd.file("A\xC3\x91O.MEN")).size(), kRec);
  EXPECT_EQ(readFile(wd.file("DISE\xC3\x91O.MEN")).size(), 3 * kRec);
  for (const auto& e : fs::directory_iterator(wd.path)) {
    const std::string n = e.path().filename().string();
    EXPECT_EQ(n.find('\xA5'), std::string::npos) << "a name in code page 437 bytes: " << n;
  }
}

TEST(Vistel2Safety, FilesAndFoldersAnOrdinaryUserMayNotUse) {
  // Run as root, the test runs vistel2 as the user nobody, for whom root's
  // files are what the modes say; run as anyone else, the modes alone do it.
  const bool root = ::geteuid() == 0;
  const char* setpriv = "/usr/bin/setpriv";
  if (root) {
    ASSERT_EQ(::access(setpriv, X_OK), 0) << "setpriv (util-linux) is needed to run vistel2 as the user nobody";
  }
  e2e::WorkDir wd;
  ::chmod(wd.path.c_str(), 0777);
  { std::ofstream(wd.file("SECRETO.MEN"), std::ios::binary) << records(1); }
  ::chmod(wd.file("SECRETO.MEN").c_str(), root ? 0600 : 0);  // unreadable to the user
  { std::ofstream(wd.file("LEER.MEN"), std::ios::binary) << records(2); }
  ::chmod(wd.file("LEER.MEN").c_str(), root ? 0644 : 0444);  // readable, not writable
  fs::create_directory(wd.file("CERRADA"));
  ::chmod(wd.file("CERRADA").c_str(), root ? 0755 : 0555);   // no new files
  const std::string before = readFile(wd.file("LEER.MEN"));

  e2e::Options o = e2e::programOptions("vistel2", wd);
  if (root) o.argv = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", e2e::programPath("vistel2")};
  e2e::Term t(o);
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 23 && t.cursorCol() == 38; }, "the file-name question"));
  t.send("SECRETO.MEN\r");
  ASSERT_TRUE(t.waitForText("NO SE PUEDE ABRIR EL ARCHIVO OPRIMA <ESC>"));
  t.key(e2e::Key::Esc);
  ASSERT_TRUE(t.waitForNoText("NO SE PUEDE ABRIR"));
  t.send("CERRADA/X.MEN\r");
  ASSERT_TRUE(t.waitForText("EL ARCHIVO NO EXISTE, DESEA GENERARLO"));
  t.send("S");
  ASSERT_TRUE(t.waitForText("NO SE PUEDE CREAR EL ARCHIVO OPRIMA <ESC>"));
  t.key(e2e::Key::Esc);
  ASSERT_TRUE(t.waitForNoText("NO SE PUEDE CREAR"));
  t.send("LEER.MEN\r");
  ASSERT_TRUE(t.waitForText("ARCH. DE SOLO LECTURA: SE ABRE PARA VER OPRIMA <ESC>"));
  t.key(e2e::Key::Esc);
  ASSERT_TRUE(inMenu(t));
  t.send("2");
  ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("2\r");
  ASSERT_TRUE(t.waitForText("Reg: 2"));
  EXPECT_TRUE(t.waitFor([&] { return t.cell(1, 1).text == "b"; }, "record 2 shown"));
  t.send("Z");
  t.ctrl('w');
  ASSERT_TRUE(t.waitForText("ARCH. DE SOLO LECTURA, NO SE GRABA OPRIMA <ESC>"));
  t.key(e2e::Key::Esc);
  ASSERT_TRUE(t.waitForText("Reg: 2"));
  EXPECT_TRUE(t.waitFor([&] { return t.cell(1, 1).text == "Z"; }, "the screen still in the editor"));
  t.ctrl('q');
  t.send("q");
  ASSERT_TRUE(inMenu(t));
  t.send("5");
  e2e::ExitStatus st = t.waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
  EXPECT_EQ(readFile(wd.file("LEER.MEN")), before);
  EXPECT_TRUE(fs::is_empty(wd.file("CERRADA")));
}

}  // namespace
