// vistel2 in a real terminal, as a user works with it: a new screen file,
// records with text, colours, a frame and a trailer, paging, deleting and
// inserting records, the end; then the file's bytes record by record.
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

uint8_t chr(const std::string& rec, int row, int col) { return uint8_t(rec[(row - 1) * 160 + (col - 1) * 2]); }
uint8_t atr(const std::string& rec, int row, int col) { return uint8_t(rec[(row - 1) * 160 + (col - 1) * 2 + 1]); }
uint8_t trl(const std::string& rec, int i) { return uint8_t(rec[4000 + i]); }

class Vistel2Session : public ::testing::Test {
 protected:
  // Goes to (row, col) with Ctrl-R and Ctrl-C.
  static void go(e2e::Term& t, int row, int col) {
    t.ctrl('r');
    ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE RENGLON:"));
    t.send(std::to_string(row) + "\r");
    t.ctrl('c');
    ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE COLUMNA:"));
    t.send(std::to_string(col) + "\r");
    char want[32];
    std::snprintf(want, sizeof want, "Ren:%2d  Col:%2d", row, col);
    ASSERT_TRUE(t.waitForText(want));
  }
  static testing::AssertionResult inEditorOn(e2e::Term& t, int rec) {
    char want[16];
    std::snprintf(want, sizeof want, "Reg:%2d", rec);
    return t.waitForText(want);
  }
  static testing::AssertionResult inMenu(e2e::Term& t) { return t.waitForText("MENU DE REGISTROS"); }
};

TEST_F(Vistel2Session, PaintPageDeleteInsertAndEnd) {
  e2e::WorkDir wd;
  e2e::Term t(e2e::programOptions("vistel2", wd));
  ASSERT_TRUE(t.waitForText("NOMBRE DEL ARCHIVO:"));
  EXPECT_TRUE(t.waitFor([&] { return t.cursorRow() == 23 && t.cursorCol() == 38; }, "cursor at the name"));
  t.send("PRUEBA.MEN\r");
  ASSERT_TRUE(t.waitForText("EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)"));
  t.send("S");
  ASSERT_TRUE(inMenu(t));

  // Record 1: text, a colour, a frame and a trailer.
  t.send("1");
  ASSERT_TRUE(inEditorOn(t, 1));
  EXPECT_TRUE(t.waitForText("Archivo:PRUEBA.MEN"));
  EXPECT_TRUE(t.waitForText("F1-Ayuda   F2-Tabla Ascii   F3-Atributos"));
  t.send("Hola mundo");
  ASSERT_TRUE(t.waitForText("Col:11"));
  EXPECT_TRUE(t.waitFor([&] { return t.cell(1, 1).text == "H"; }, "typed text"));
  t.ctrl('l');
  ASSERT_TRUE(t.waitForText("INDIQE EL CODIGO DEL ATRIBUTO:"));
  t.send("30\r");  // yellow on blue
  t.key(e2e::Key::Home);
  t.ctrl('a');
  ASSERT_TRUE(t.waitForText("Atr.= 30"));
  t.send("    ");  // paints "Hola"
  t.ctrl('t');
  ASSERT_TRUE(t.waitForText("Texto"));
  go(t, 3, 10);
  t.ctrl('k');
  t.send("b");
  go(t, 6, 30);
  t.ctrl('k');
  t.send("k");
  ASSERT_TRUE(t.waitForText("( 3,10- 6,30)"));
  t.ctrl('o');
  t.send("1");
  ASSERT_TRUE(t.waitFor([&] { return t.cell(3, 10).text == "\u2554"; }, "frame corner"));
  // Trailer: 2 entries with F5, entry 1 placed on "Hola mundo" with Ctrl-S.
  t.key(e2e::Key::F5);
  ASSERT_TRUE(t.waitFor([&] { return t.cursorRow() == 4 && t.cursorCol() == 17; }, "first field"));
  t.send("2\r");
  t.key(e2e::Key::Esc);
  ASSERT_TRUE(t.waitForText("Reg: 1"));
  go(t, 1, 1);
  t.ctrl('s');
  t.send("1");
  t.send("\r");  // Enter: writes record 1, opens record 2
  ASSERT_TRUE(inEditorOn(t, 2));

  // Record 2: saved with Ctrl-W.
  t.send("Dos");
  t.ctrl('w');
  ASSERT_TRUE(inMenu(t));

  // Record 3: PgUp writes it and shows record 2, PgDn comes back.
  t.send("1");
  ASSERT_TRUE(inEditorOn(t, 3));
  t.send("Tres");
  t.key(e2e::Key::PgUp);
  ASSERT_TRUE(inEditorOn(t, 2));
  EXPECT_TRUE(t.waitFor([&] { return t.rowText(1, 1, 3) == "Dos"; }, "record 2"));
  t.key(e2e::Key::PgDn);
  ASSERT_TRUE(inEditorOn(t, 3));
  EXPECT_TRUE(t.waitFor([&] { return t.rowText(1, 1, 4) == "Tres"; }, "record 3"));
  int bellsBefore = t.bells();
  t.key(e2e::Key::PgDn);  // past the last record: the bell
  ASSERT_TRUE(t.waitFor([&] { return t.bells() > bellsBefore; }, "bell"));
  t.ctrl('q');
  t.send("q");
  ASSERT_TRUE(inMenu(t));

  // Delete record 2, insert a default record before record 1.
  t.send("3");
  ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("2\r");
  ASSERT_TRUE(t.waitForNoText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("4");
  ASSERT_TRUE(t.waitForText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("1\r");
  ASSERT_TRUE(t.waitForNoText("INDIQUE EL NUMERO DE REGISTRO:"));
  t.send("5");
  e2e::ExitStatus status = t.waitExit();
  EXPECT_TRUE(status.exited && status.code == 0) << status.describe() << t.dump();
  EXPECT_TRUE(t.terminalRestored());
  EXPECT_NE(t.output().find("Stop - Program terminated."), std::string::npos);

  std::string bytes = readFile(wd.file("PRUEBA.MEN"));
  ASSERT_EQ(bytes.size(), 3u * kRec);
  std::string r1 = bytes.substr(0, kRec), r2 = bytes.substr(kRec, kRec), r3 = bytes.substr(2 * kRec, kRec);
  // 1: the inserted default record
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(atr(r1, 12, c), 7);
  EXPECT_EQ(chr(r1, 1, 1), ' ');
  EXPECT_EQ(trl(r1, 0), 9);
  // 2: the painted record
  EXPECT_EQ(r2.substr(0, 20), std::string("H\x1eo\x1el\x1e" "a\x1e \x07m\x07u\x07n\x07" "d\x07o\x07", 20));
  EXPECT_EQ(chr(r2, 3, 10), 201);
  EXPECT_EQ(chr(r2, 3, 30), 187);
  EXPECT_EQ(chr(r2, 6, 10), 200);
  EXPECT_EQ(chr(r2, 6, 30), 188);
  EXPECT_EQ(chr(r2, 3, 20), 205);
  EXPECT_EQ(chr(r2, 4, 10), 186);
  EXPECT_EQ(chr(r2, 4, 20), ' ');
  const uint8_t trailer[12] = {2, 1, 7, 112, 49, 1, 1, 10, 50, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(trl(r2, i), trailer[i]) << "trailer byte " << i;
  for (int i = 12; i < 70; ++i) EXPECT_EQ(trl(r2, i), 0) << "trailer byte " << i;
  // 3: "Tres", appended with the painting attribute 30
  EXPECT_EQ(r3.substr(0, 8), std::string("T\x1er\x1e" "e\x1es\x1e", 8));
  EXPECT_EQ(atr(r3, 25, 80), 30);
}

}  // namespace
