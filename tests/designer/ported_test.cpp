// The routines under their original names: each one reaches the routine that
// does its work, with its arguments in their places. Every case tells its
// routine apart from the others of the same arguments (characters or
// attributes, first or last, put or clear, read or write) by what it does.
#include "designer/ported.h"

#include <functional>

#include "tests/designer/designer_fixture.h"

namespace {

namespace hl = pc::headless;
using namespace vistel2;
using fixture::off;

// Segment passed to every routine here that writes cells straight to the screen.
constexpr uint16_t kSeg = pc::kSegColour;
// Key codes for hl::script. Positive ones are character codes (Ctrl-W is 23, W being the 23rd
// letter); an extended key is its scan code negated, so PgDn is -81 where LEE reports ext 81 and
// ch 0.
constexpr int Esc = 27, Enter = 13, CtrlW = 23, PgDn = -81, Down = -80;

// What a case works on: the designer's state with the fixture's help screens,
// an editor state, a private working folder.
struct Ctx {
  // Members are built in this order and destroyed in reverse, so the folder exists before the
  // state is made and outlasts it.
  fixture::TempDir dir;
  std::unique_ptr<session::DesignerState> st = fixture::state();
  editor::EditorState ed;
  Ctx() {
    hl::start(3);
    // The trailer cases depend on this record: TRLTXT expects 09, 01, 007 and 112 from it.
    sf::defaultRecord(st->WorkRecord, 7);
  }
  // Runs even when a case throws, so one case's screen and leftover keys do not reach the next.
  ~Ctx() { hl::stop(); }
};

// Takes the length because the routines fill fixed-width, blank-padded buffers that have no
// terminating zero.
std::string text(const char* s, int n) { return std::string(s, n); }

// Every line gets CR LF, the last one too; no lines give an empty text.
std::string fileText(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

// Blanks in attribute 7 with 'x' at columns 5 and 60 of row 8.
std::vector<uint8_t> rowEight() {
  // 25 rows of 80 cells, two bytes a cell: the character, then its attribute.
  std::vector<uint8_t> img(4000);
  for (int i = 0; i < 4000; i += 2) img[i] = ' ', img[i + 1] = 7;
  // Two marks tell the two searches apart. LASTNB gives the column itself, 60; FRSTNB gives what
  // is left of the row from the first mark, 80 - 5 + 1 = 76.
  img[off(8, 5)] = img[off(8, 60)] = 'x';
  return img;
}

struct Case {
  const char* name;
  std::function<void(Ctx&)> run;
};

const Case kCases[] = {
    // text-screen primitives
    {"LEE", [](Ctx&) {
       int16_t ext = -1, ch = -1;
       hl::ext(pc::scan::PgDn);
       LEE(ext, ch);
       EXPECT_EQ(ext, 81);
       EXPECT_EQ(ch, 0);
       hl::key(3);
       try {
         // Ctrl-C must leave LEE by exception, so the next line is reached only if LEE returned.
         // The catch keeps the exception from ending the whole test.
         LEE(ext, ch);
         ADD_FAILURE() << "Ctrl-C did not end the program";
       } catch (const pc::ProgramExit& e) {
         EXPECT_EQ(e.status, 130);
       }
     }},
    {"LEED", [](Ctx&) {
       int16_t ext = -1, ch = -1;
       // The same key that makes LEE end the program comes back from LEED as plain character 3.
       hl::key(3);
       LEED(ext, ch);
       EXPECT_EQ(ext, 0);
       EXPECT_EQ(ch, 3);
     }},
    {"LINEIN", [](Ctx&) {
       hl::keys("12345\r");
       char buf[10];
       std::memset(buf, '#', sizeof buf);
       // A limit of 5 keeps four characters, and the rest is blanked up to width 7. The '#' in the
       // eighth place shows that nothing is written past the width. The '5' is still consumed,
       // since the loop at the end demands that no key be left.
       LINEIN(buf, 5, 7);
       EXPECT_EQ(text(buf, 8), "1234   #");
     }},
    {"MOVEP", [](Ctx&) {
       const uint8_t cells[4] = {'Z', 0x4F, 'Y', 0x1E};
       // The length counts bytes, not cells: 4 bytes are two character and attribute pairs, for
       // columns 3 and 4.
       MOVEP(2, 3, cells, 4, kSeg);
       EXPECT_EQ(hl::rowText(2, 3, 2), "ZY");
       EXPECT_EQ(hl::attrAt(2, 4), 0x1E);
     }},
    {"FILLC", [](Ctx&) {
       const uint8_t before = hl::attrAt(3, 4);
       FILLC(3, 4, 2, 'Q', kSeg);
       // Columns 3 to 6 are read, one more on each side than the two filled, to catch a wrong
       // start or count.
       EXPECT_EQ(hl::rowText(3, 3, 4), " QQ ");
       EXPECT_EQ(hl::attrAt(3, 4), before);
     }},
    {"FILLA", [](Ctx&) {
       const uint8_t before = hl::charAt(3, 4);
       FILLA(3, 4, 2, 0x1E, kSeg);
       EXPECT_EQ(hl::attrAt(3, 5), 0x1E);
       EXPECT_NE(hl::attrAt(3, 6), 0x1E);
       EXPECT_EQ(hl::charAt(3, 4), before);
     }},
    {"PUTCI", [](Ctx&) {
       std::vector<uint8_t> img(4000, 0x70);
       PUTCI(2, 3, "HI", 2, img.data());
       EXPECT_EQ(img[off(2, 3)], 'H');
       EXPECT_EQ(img[off(2, 4)], 'I');
       // The attribute byte keeps its 0x70: only characters go into the image.
       EXPECT_EQ(img[off(2, 3) + 1], 0x70);
     }},
    {"CURPOS", [](Ctx&) {
       CURPOS(23, 38);
       EXPECT_EQ(pc::cursorRow(), 23);
       EXPECT_EQ(pc::cursorCol(), 38);
     }},
    {"CURSHP", [](Ctx&) {
       CURSHP(6, 7);
       EXPECT_EQ(pc::cursorShapeStart(), 6);
       EXPECT_EQ(pc::cursorShapeEnd(), 7);
     }},
    {"VMODE", [](Ctx&) {
       // Restarts in a mode other than the 3 set by Ctx, so a fixed answer of 3 would fail.
       hl::start(7);
       int16_t cols = 0;
       EXPECT_EQ(VMODE(cols), 7);
       EXPECT_EQ(cols, 80);
     }},
    {"RESETV", [](Ctx&) {
       pc::page()[off(5, 5)] = 'X';
       CURPOS(5, 5);
       RESETV();
       EXPECT_EQ(hl::charAt(5, 5), ' ');
       EXPECT_EQ(pc::cursorRow(), 1);
     }},
    {"BEEP", [](Ctx&) {
       BEEP();
       EXPECT_EQ(hl::bells(), 1);
     }},
    {"MOVEB", [](Ctx&) {
       std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6, 7, 8};
       // Source and target overlap, the target two bytes ahead. A plain forward copy would read
       // bytes it had already overwritten and give 1 2 1 2 1 2 1 8.
       MOVEB(a.data(), a.data() + 2, 5);
       EXPECT_EQ(a, (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 8}));
     }},
    {"FILLB", [](Ctx&) {
       std::vector<uint8_t> a(5, 0xEE);
       // Only the low byte of the value is stored: 0x120 fills with 0x20.
       FILLB(a.data(), 0x120, 3);
       EXPECT_EQ(a, (std::vector<uint8_t>{0x20, 0x20, 0x20, 0xEE, 0xEE}));
     }},
    {"FILL2", [](Ctx&) {
       std::vector<uint8_t> a(5, 0xEE);
       // The count is of bytes written, not bytes spanned: 2 writes the first and third and skips
       // the one between.
       FILL2(a.data(), 'x', 2);
       EXPECT_EQ(a, (std::vector<uint8_t>{'x', 0xEE, 'x', 0xEE, 0xEE}));
     }},
    {"LASTNB", [](Ctx&) { EXPECT_EQ(LASTNB(8, rowEight().data()), 60); }},
    {"FRSTNB", [](Ctx&) { EXPECT_EQ(FRSTNB(8, rowEight().data()), 76); }},
    {"FEXIST", [](Ctx&) {
       fixture::writeBytes("DATOS.MEN", "12345");
       // Zero means the file is there. The name comes blank-padded with its length, 12 here.
       EXPECT_EQ(FEXIST("DATOS.MEN   ", 12), 0);
       EXPECT_NE(FEXIST("NADA.MEN    ", 12), 0);
     }},
    {"FSIZE", [](Ctx&) {
       fixture::writeBytes("DATOS.MEN", "12345");
       EXPECT_EQ(FSIZE("DATOS.MEN   ", 12), 5);
       EXPECT_EQ(FSIZE("NADA.MEN    ", 12), 0);
     }},
    {"BITTST", [](Ctx&) {
       // Bits are numbered from 1, so bit 16 is the sign bit, the only one set in -32768.
       EXPECT_EQ(BITTST(16, int16_t(-32768)), 1);
       EXPECT_EQ(BITTST(2, 1), 0);
     }},
    {"BITSET", [](Ctx&) {
       int16_t w = 1;
       // Bit 3 is worth 4, and the bit already set stays: 1 becomes 5.
       BITSET(3, w);
       EXPECT_EQ(w, 5);
     }},
    {"HEX4", [](Ctx&) { EXPECT_EQ(HEX4(-2), "FFFE"); }},
    {"HEXABS", [](Ctx&) { EXPECT_EQ(HEXABS(-2), "0002"); }},
    {"SIGNCH", [](Ctx&) {
       EXPECT_EQ(SIGNCH(-2), '-');
       EXPECT_EQ(SIGNCH(0), '+');
     }},
    // the trailer's parameter texts
    {"TRLTXT", [](Ctx& c) {
       editor::ParamTexts t;
       std::memset(t, ' ', sizeof t);
       TRLTXT(c.st->WorkRecord.Trailer, t, editor::ParamWidth);
       EXPECT_EQ(text(t[0], 2) + text(t[1], 2) + text(t[2], 3) + text(t[3], 3), "0901007112");
     }},
    {"TXTTRL", [](Ctx& c) {
       editor::ParamTexts t;
       std::memset(t, ' ', sizeof t);
       editor::trailerToTexts(c.st->WorkRecord.Trailer, t, editor::ParamWidth);
       // Only the fourth text changes, so byte 3 must show the new value while byte 2 must come
       // through the texts unchanged. The target starts zeroed, so neither can be left over.
       std::memcpy(t[3], "120", 3);
       sf::ScreenTrailer back{};
       TXTTRL(back, t, editor::ParamWidth);
       EXPECT_EQ(sf::bytes(back)[3], 120);
       EXPECT_EQ(sf::bytes(back)[2], sf::bytes(c.st->WorkRecord.Trailer)[2]);
     }},
    {"NUMTXT", [](Ctx&) {
       char t[3] = {'#', '#', '#'};
       // A number too long for its width keeps its low digits: 112 in two places is 12, and the
       // third place is untouched.
       NUMTXT(112, t, 2);
       EXPECT_EQ(text(t, 3), "12#");
     }},
    {"TXTNUM", [](Ctx&) {
       EXPECT_EQ(TXTNUM("-012", 4), -12);
       // Only the given three characters are read, \"035\", so the last 0 does not make it 350.
       EXPECT_EQ(TXTNUM("0350", 3), 35);
     }},
    {"PARPUT", [](Ctx& c) {
       editor::ParamTexts t;
       std::memset(t, ' ', sizeof t);
       editor::trailerToTexts(c.st->WorkRecord.Trailer, t, editor::ParamWidth);
       std::vector<uint8_t> img = rowEight();
       PARPUT(t, editor::ParamRow, editor::ParamCol, editor::ParamWidth, img.data());
       EXPECT_EQ(img[off(editor::ParamRow[3], editor::ParamCol[3] + 2)], '2');
     }},
    {"PARCLR", [](Ctx& c) {
       editor::ParamTexts t;
       std::memset(t, ' ', sizeof t);
       editor::trailerToTexts(c.st->WorkRecord.Trailer, t, editor::ParamWidth);
       std::vector<uint8_t> img(4000, 'z');
       PARCLR(t, editor::ParamRow, editor::ParamCol, editor::ParamWidth, img.data());
       EXPECT_EQ(img[off(editor::ParamRow[3], editor::ParamCol[3] + 2)], ' ');
       // The fourth field is three wide; the column just after it must survive the clearing.
       EXPECT_EQ(img[off(editor::ParamRow[3], editor::ParamCol[3] + 3)], 'z');
     }},
    {"TXTPUT", [](Ctx&) {
       std::vector<uint8_t> img = rowEight();
       TXTPUT("ABC", 3, 79, 2, img.data());
       EXPECT_EQ(img[off(3, 79)], 'A');
       EXPECT_EQ(img[off(3, 80)], 'B');
       // Row 4, column 1 follows row 3, column 80 in the image, so a 'C' written past the row's
       // end would show up here.
       EXPECT_EQ(img[off(4, 1)], ' ');
     }},
    // help screens, menus, numbers
    {"SHOWHELP", [](Ctx& c) {
       SHOWHELP(*c.st, 3);
       EXPECT_EQ(hl::rowText(1, 1, 6), "HELP 3");
       EXPECT_EQ(pc::cursorRow(), 25);
     }},
    {"MENU", [](Ctx& c) {
       // Hides the cursor first, so that MENU can be seen to bring it back. MENUSEL starts the
       // same way and must leave it hidden.
       CURSHP(32, 32);
       hl::keys("3");
       int16_t choice = 0;
       MENU(*c.st, 2, choice);
       EXPECT_EQ(choice, 3);
       EXPECT_TRUE(pc::cursorVisible());  // the cursor of the video mode again
     }},
    {"MENUSEL", [](Ctx& c) {
       CURSHP(32, 32);
       hl::script({Down, Enter});
       int16_t choice = 0;
       MENUSEL(*c.st, 2, choice);
       EXPECT_EQ(choice, 2);
       EXPECT_FALSE(pc::cursorVisible());  // the cursor is its caller's
     }},
    {"MENUKEY", [](Ctx&) {
       // With three choices, '9' is refused with one beep and the wait goes on until '2'.
       hl::keys("92");
       EXPECT_EQ(MENUKEY(3).ch, '2');
       EXPECT_EQ(hl::bells(), 1);
     }},
    {"LEENUM", [](Ctx&) {
       // 99 lies outside 1 to 50, so the number is asked for again and 42 is taken.
       hl::keys("99\r42\r");
       int16_t v = 0;
       LEENUM(v, 1, 50, 21, 53);
       EXPECT_EQ(v, 42);
       EXPECT_EQ(hl::rowText(21, 53, 2), "42");
     }},
    // editor
    {"EDITOR", [](Ctx& c) {
       hl::script({'A', CtrlW});
       int16_t code = 1, key = -1, count = 5;
       bool changed = false;
       EDITOR(*c.st, code, key, count, c.st->StatusShown, changed);
       EXPECT_EQ(code, editor::kEditSaveAndEnd);
       EXPECT_TRUE(changed);
       EXPECT_EQ(c.st->WorkRecord.Image[off(1, 1)], 'A');
     }},
    {"CLRPFX", [](Ctx& c) {
       FILLC(24, 1, 4, 'X', kSeg);
       CLRPFX(*c.st, c.ed);
       // Three columns are blanked; the X in the fourth marks where the clearing must stop.
       EXPECT_EQ(hl::rowText(24, 1, 4), "   X");
       EXPECT_EQ(hl::attrAt(24, 3), 0x78);
     }},
    {"REDRAW", [](Ctx& c) {
       c.st->WorkRecord = fixture::labelled("REDRAWN");
       REDRAW(*c.st);
       EXPECT_EQ(hl::rowText(1, 1, 7), "REDRAWN");
     }},
    // editor commands
    {"FRAME", [](Ctx& c) {
       // The arguments are top, left, bottom, right, then the style. Style 1 gives the double-line
       // corners of code page 437.
       FRAME(*c.st, 2, 3, 5, 10, 1);
       const uint8_t* img = c.st->WorkRecord.Image;
       EXPECT_EQ(img[off(2, 3)], 201);
       EXPECT_EQ(img[off(2, 10)], 187);
       EXPECT_EQ(img[off(5, 3)], 200);
       EXPECT_EQ(img[off(5, 10)], 188);
     }},
    {"PAGER", [](Ctx& c) {
       // Starting at screen 2 with 3 as the last, the first PgDn moves on and the other two each
       // beep.
       hl::script({PgDn, PgDn, PgDn, Esc});
       PAGER(*c.st, 2, 3);
       EXPECT_EQ(hl::rowText(1, 1, 6), "HELP 3");
       EXPECT_EQ(hl::bells(), 2);
     }},
    // source generation
    {"GENSRC", [](Ctx& c) {
       c.st->WorkRecord = fixture::labelled("GENERADO");
       hl::keys("PANT.PAS\r");
       GENSRC(*c.st, c.ed, 'P');
       EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("PANT.PAS"),
                                      fileText(editor::pascalSource(c.st->WorkRecord))));
     }},
    // screen transfer
    {"READSCR", [](Ctx& c) {
       fixture::writeBytes("OTRO.MEN", fixture::recordBytes(fixture::labelled("UNO")) +
                                           fixture::recordBytes(fixture::labelled("DOS")));
       // The file holds two records back to back, and the answer 2 picks the second. \"DOS\" and
       // \"UNO\" differ in both letters checked below.
       hl::keys("OTRO.MEN\r2\r");
       READSCR(*c.st, c.ed);
       EXPECT_EQ(c.st->WorkRecord.Image[off(1, 1)], 'D');
       EXPECT_EQ(c.st->WorkRecord.Image[off(1, 3)], 'S');
     }},
    {"WRITESCR", [](Ctx& c) {
       c.st->WorkRecord = fixture::labelled("ESCRITO");
       hl::keys("NUEVO.MEN\r");
       WRITESCR(*c.st, c.ed);
       EXPECT_TRUE(fixture::sameBytes(fixture::fileBytes("NUEVO.MEN"), fixture::recordBytes(c.st->WorkRecord)));
     }},
    // parameter editor
    {"PAREDIT", [](Ctx& c) {
       editor::ParamTexts t;
       std::memset(t, ' ', sizeof t);
       editor::trailerToTexts(c.st->WorkRecord.Trailer, t, editor::ParamWidth);
       // Enter accepts the 3 typed over 09, giving 03; the Esc that leaves the editor does not
       // undo it.
       hl::script({'3', Enter, Esc});
       bool changed = false;
       PAREDIT(*c.st, t, editor::ParamRow, editor::ParamCol, editor::ParamWidth, editor::ParamMin,
               editor::ParamMax, changed);
       EXPECT_EQ(text(t[0], 2), "03");
       EXPECT_TRUE(changed);
       EXPECT_EQ(hl::rowText(1, 1, 7), "HELP 10");
     }},
    {"PARFLD", [](Ctx&) {
       char t[3] = {' ', ' ', ' '};
       pc::Key key{};
       int16_t value = 0;
       bool changed = false;
       hl::keys("42\r");
       PARFLD(5, 10, t, 3, 0, 255, key, value, changed, kSeg);
       EXPECT_TRUE(key == pc::key::Enter);
       EXPECT_EQ(value, 42);
       EXPECT_TRUE(changed);
       // The accepted value is written back padded with zeros to the field's width, in the buffer
       // and on the screen alike.
       EXPECT_EQ(text(t, 3), "042");
       EXPECT_EQ(hl::rowText(5, 10, 3), "042");
     }},
};

TEST(PortedNames, EachReachesItsRoutine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new context, so cases do not depend on their order. It stands outside the
    // try so that the keys can still be counted after a case throws.
    Ctx ctx;
    try {
      c.run(ctx);
    } catch (const hl::ScriptExhausted&) {
      ADD_FAILURE() << "asked for more keys than the case gives";
    }
    // Keys left over mean the routine stopped reading too early. This must be checked before ctx
    // is destroyed at the end of the pass.
    EXPECT_EQ(hl::keysLeft(), 0u);
  }
  // Must be changed together with the table; a case dropped by accident fails here.
  EXPECT_EQ(std::size(kCases), 46u);  // every routine of the header
}

}  // namespace
