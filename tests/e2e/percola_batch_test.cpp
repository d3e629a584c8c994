// The real program twice: interactively in a terminal with print option 2,
// and as `percola run` on a case file of the same inputs; the printer file
// and printer.txt are the same bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/harness.h"

namespace {

using e2e::Key;

std::string readAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(PercolaBatch, RunGivesTheInteractivePrinterBytes) {
  e2e::WorkDir wd;
  {
    e2e::Term t(e2e::programOptions("percola", wd));
    ASSERT_TRUE(t.waitForText("Indique los siguientes datos:"));
    t.key(Key::F3);
    ASSERT_TRUE(t.waitForText("Indique los datos para cada diferencial de tiempo"));
    t.key(Key::F3);
    ASSERT_TRUE(t.waitForText("Desea impresión (Si/No) ?"));
    t.key(Key::Enter);
    ASSERT_TRUE(t.waitForText("Elija una de las siguientes opciones de impresión"));
    t.send("2");
    const e2e::ExitStatus st = t.waitExit(std::chrono::milliseconds(120000));
    ASSERT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
  }
  const std::string interactive = readAll(wd.file("LPT1"));
  ASSERT_GT(interactive.size(), 100000u);

  std::ofstream(wd.file("defaults.toml")) << "";
  const std::string command = "cd '" + wd.path + "' && '" + e2e::programPath("percola") +
                              "' run defaults.toml --no-plots --quiet 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string batch = readAll(wd.file("defaults/printer.txt"));
  EXPECT_EQ(batch.size(), interactive.size());
  EXPECT_TRUE(batch == interactive);
}

}  // namespace
