// vistel2 in a real terminal: a painted screen turned into FORTRAN and Pascal
// source, copied to another screen file and read back from one.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/harness.h"

namespace {

constexpr int kRec = 4070;

std::string readFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A record whose rows start with "OTRO" and the record number, on blue.
std::string otherRecord(char n) {
  std::string r(kRec, '\0');
  for (int k = 0; k < 2000; ++k) {
    r[2 * k] = ' ';
    r[2 * k + 1] = 0x1F;
  }
  const std::string text = std::string("OTRO ") + n;
  for (size_t i = 0; i < text.size(); ++i) r[2 * i] = text[i];
  r[4000] = 2;  // two trailer entries
  return r;
}

// Compares file contents without printing kilobytes of binary on failure.
testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return testing::AssertionFailure() << got.size() << " bytes, " << want.size()
                                     << " expected; first difference at byte " << i;
}

int countLines(const std::string& text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') ++n;
  return n;
}

class Vistel2Files : public ::testing::Test {
 protected:
  // ^K and a letter, then the answer to the name question on row 23.
  void kCommand(e2e::Term& t, char letter, const std::string& name) {
    t.ctrl('k');
    t.send(std::string(1, letter));
    ASSERT_TRUE(t.waitForText("INDIQUE EL NOMBRE DEL ARCHIVO:"));
    t.send(name + "\r");
  }
  testing::AssertionResult backInEditor(e2e::Term& t) {
    return t.waitForNoText("INDIQUE EL");
  }
};

TEST_F(Vistel2Files, GenerateAndTransferFromTheEditor) {
  e2e::WorkDir wd;
  { std::ofstream(wd.file("OTRO.MEN"), std::ios::binary) << otherRecord('1') << otherRecord('2'); }
  e2e::Term t(e2e::programOptions("vistel2", wd));
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 23 && t.cursorCol() == 38; },
                        "the file-name question"));
  t.send("PRUEBA.MEN\r");
  ASSERT_TRUE(t.waitForText("DESEA GENERARLO"));
  t.send("S");
  ASSERT_TRUE(t.waitForNoText("DESEA GENERARLO"));
  t.send("1");  // add a record
  ASSERT_TRUE(t.waitForText("Archivo:"));
  t.send("HOLA");
  ASSERT_TRUE(t.waitFor([&] { return t.rowText(1, 1, 4) == "HOLA"; }, "HOLA typed"));

  // ^K F and ^K P.
  kCommand(t, 'F', "PANT.FOR");
  ASSERT_TRUE(backInEditor(t));
  kCommand(t, 'p', "PANT.PAS");
  ASSERT_TRUE(backInEditor(t));
  const std::string fortran = readFile(wd.file("PANT.FOR"));
  const std::string pascal = readFile(wd.file("PANT.PAS"));
  EXPECT_EQ(countLines(fortran), 239);
  EXPECT_EQ(countLines(pascal), 109);
  EXPECT_NE(fortran.find("      DATA L0A/     +#0748,+#074F,+#074C,+#0741,+#0720,"), std::string::npos)
      << fortran.substr(0, 700);
  EXPECT_NE(pascal.find("      $0748,$074F,$074C,$0741,$0720,"), std::string::npos)
      << pascal.substr(0, 300);
  // The same name again: the overwrite question, N asks for another name.
  kCommand(t, 'F', "PANT.FOR");
  ASSERT_TRUE(t.waitForText("DESEA DESTRUIR EL ARCH. (Si/No)"));
  t.send("N\r");
  ASSERT_TRUE(backInEditor(t));
  EXPECT_TRUE(sameBytes(readFile(wd.file("PANT.FOR")), fortran));

  // ^K W to a new file, then the open file under another spelling.
  kCommand(t, 'W', "COPIA.MEN");
  ASSERT_TRUE(backInEditor(t));
  const std::string copy = readFile(wd.file("COPIA.MEN"));
  ASSERT_EQ(copy.size(), 4070u);
  EXPECT_EQ(copy.substr(0, 8), std::string("H\x07O\x07L\x07" "A\x07", 8));
  kCommand(t, 'W', "./PRUEBA.MEN");
  ASSERT_TRUE(t.waitForText("EL ARCH ESTA ACTIVO OPRIMA<ESC>"));
  t.key(e2e::Key::Esc);
  ASSERT_TRUE(t.waitForNoText("ESTA ACTIVO"));
  t.send("\r");
  ASSERT_TRUE(backInEditor(t));

  // ^K R record 2 of the other file, then ^K W appends it there.
  kCommand(t, 'R', "OTRO.MEN");
  ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("2\r");
  ASSERT_TRUE(t.waitFor([&] { return t.rowText(1, 1, 6) == "OTRO 2"; }, "record 2 shown"));
  EXPECT_EQ(e2e::pcAttr(t.cell(1, 1)), 0x1F);
  kCommand(t, 'W', "OTRO.MEN");
  ASSERT_TRUE(t.waitForText("EL ARCH. EXISTE (Agrega/Borra)"));
  t.send("A");
  ASSERT_TRUE(backInEditor(t));
  EXPECT_TRUE(sameBytes(readFile(wd.file("OTRO.MEN")), otherRecord('1') + otherRecord('2') + otherRecord('2')));

  // Save the record read in and end: it is record 1 of the open file.
  t.ctrl('w');
  ASSERT_TRUE(t.waitForNoText("Archivo:"));
  t.send("5");
  e2e::ExitStatus st = t.waitExit();
  EXPECT_TRUE(st.exited && st.code == 0) << st.describe() << t.dump();
  EXPECT_TRUE(sameBytes(readFile(wd.file("PRUEBA.MEN")), otherRecord('2')));
  EXPECT_TRUE(t.terminalRestored());
}

}  // namespace
