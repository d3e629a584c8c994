/*
 * Tests which characters a form field accepts, how putFields turns a variable into field text, and
 * how getFields turns that text back into a value. The tests build a screen record in memory, put
 * it on the page with show, and then set the field's cells and its TextLength. FieldVars holds one
 * entry per field, in field order, and each entry refers to a local variable of the test that must
 * outlive the call. Variables and results start with marker values such as 99 or -7, so an
 * untouched one can be told from one that was written. The last test uses the program's own screen
 * file and is compiled only when its path is defined.
 */
#include <cmath>
#include <functional>

#include "fixture.h"

namespace {

using namespace fx;
namespace hl = pc::headless;
using percola::forms::FieldVar;
using percola::forms::FieldVars;

// A screen with the given field kinds, field k at row 2+k, column 5, with
// the given length; every cell of the fields shows '.'.
sf::ScreenRecord formRecord(std::initializer_list<std::pair<int, int>> kindsAndLengths) {
  // Fields are numbered from 1 and field k stands on row 2+k, so field 1 is on row 3. Tests that
  // read or write row 3, column 5 directly depend on this.
  sf::ScreenRecord r = blankRecord();
  int k = 0;
  for (auto [kind, length] : kindsAndLengths) {
    ++k;
    setEntry(r, k, kind, 2 + k, 5, length);
    // The dots make cells that a put leaves alone visible, which blanks would not.
    writeText(r, 2 + k, 5, std::string(length, '.'));
  }
  setHeader(r, k, 1, k, 112);
  return r;
}

// Puts text into field k as if the user had typed it.
void typeInto(percola::forms::ScreenUnit& u, int k, const std::string& text) {
  // Writes straight to the page without asking fieldAccepts, so a test can also enter text the
  // editor would refuse. The text must fit the field, since its size becomes TextLength with no
  // check against Length. Cells after the text keep what they held, and only TextLength marks
  // where it ends.
  percola::forms::FieldEntry& e = *percola::forms::entryAt(u, k);
  percola::forms::putBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                  e.Row, e.Col, e.Length, 0, u.videoSegment);
  e.TextLength = static_cast<uint8_t>(text.size());
}

TEST_F(FormsTest, FieldAcceptsByKindRuleAndMode) {
  // The cursor is counted from 0 at the field's first cell, and textLength is given apart from
  // cells so that the two can disagree.
  struct Case { int code; bool insert; const char* cells; int textLength, cursor; uint8_t ch; bool want; };
  const Case cases[] = {
      // rule A: a minus only at cursor 0, digits anywhere, even before a sign
      {25, false, "", 0, 0, '-', true},   {25, false, "12", 2, 1, '-', false},
      {25, true, "-5", 2, 0, '-', true},  {25, true, "-5", 2, 0, '7', true},
      {23, false, "12", 2, 2, '3', true}, {24, false, "", 0, 0, '.', false},
      {26, false, "", 0, 0, 'a', false},  {27, true, "", 0, 0, '-', true},
      // rule B, minus
      {28, false, "", 0, 0, '-', false},  {29, true, "", 0, 0, '-', false},
      {30, false, "", 0, 0, '-', true},   {30, false, "-5", 2, 0, '-', true},
      {30, false, "5", 1, 1, '-', false}, {30, true, "-5", 2, 0, '-', false},
      {31, true, "5", 1, 0, '-', true},
      // rule B, digits after a leading minus
      {30, true, "-5", 2, 0, '7', false}, {30, true, "-5", 2, 1, '7', true},
      {30, false, "-5", 2, 0, '7', true}, {31, true, "-5", 2, 0, 'x', false},
      // rule B, point
      {28, false, "1.5", 3, 1, '.', true},  // over the point itself
      {28, false, "1.5", 3, 0, '.', false}, {28, false, "15", 2, 1, '.', true},
      {28, true, "1.5", 3, 1, '.', false},  {28, true, "15", 2, 2, '.', true},
      {29, true, "15 .", 2, 2, '.', true},   // a point beyond the text does not count
      {30, false, "15 .", 2, 3, '.', true},  // ... except right under the cursor
      {31, false, "", 0, 0, '5', true},      {28, false, "", 0, 0, 'e', false},
      // text and digit kinds
      {1, false, "", 0, 0, ' ', true},    {2, false, "", 0, 0, 31, false}, {3, true, "", 0, 0, 200, true},
      {4, false, "", 0, 0, 'z', true},    {5, false, "", 0, 0, '5', true}, {6, false, "", 0, 0, 0xA4, true},
      {4, false, "", 0, 0, 0x81, true},   {4, false, "", 0, 0, '-', false}, {4, false, "", 0, 0, 0xA6, false},
      {7, false, "", 0, 0, '5', false},   {8, false, "", 0, 0, 'a', true}, {9, false, "", 0, 0, 0x82, true},
      {7, false, "", 0, 0, ' ', true},    {10, false, "", 0, 0, 'a', false}, {11, false, "", 0, 0, 'A', true},
      {12, false, "", 0, 0, 0x9A, true},  {10, false, "", 0, 0, 0xA4, false}, {10, false, "", 0, 0, ' ', true},
      {13, false, "", 0, 0, ' ', false},  {14, false, "", 0, 0, ',', true}, {15, false, "", 0, 0, 0xA5, true},
      {13, false, "", 0, 0, '5', false},  {16, false, "", 0, 0, '7', true}, {22, false, "", 0, 0, '-', false},
      {21, false, "", 0, 0, '.', false},  {19, true, "", 0, 0, '0', true},
      {0, false, "", 0, 0, 'a', false},   {32, false, "", 0, 0, '1', false}, {200, false, "", 0, 0, '1', false},
  };
  for (const Case& c : cases) {
    show(formRecord({{c.code, 6}}));
    u.insertMode = c.insert ? 1 : 0;
    // The page begins with the record's image, so it can be written as a record. Writing the cells
    // here and TextLength separately allows leftovers past the text: "15 ." with length 2 has a
    // point in cell 3 that is not part of the text.
    writeText(*reinterpret_cast<sf::ScreenRecord*>(u.screenPage), 3, 5, c.cells);
    entry(1).TextLength = static_cast<uint8_t>(c.textLength);
    EXPECT_EQ(percola::forms::fieldAccepts(u, entry(1), c.ch, c.cursor), c.want)
        << "code " << c.code << " insert " << c.insert << " cells '" << c.cells << "' cursor "
        << c.cursor << " ch " << int(c.ch);
  }
}

TEST_F(FormsTest, PutFieldsFormatsEveryVariableKind) {
  // shown may not be longer than length: the padding below is their difference, which is unsigned
  // and would wrap to a huge count.
  struct Case { int code, length; std::function<FieldVar()> var; const char* shown; int textLength; };
  // Storage for the real cases, which take one slot each. Fifteen of the twenty slots are in use,
  // so enlarge it before adding more than five such cases.
  double d[20];
  uint8_t u8 = 25, u8max = 255;
  uint16_t u16 = 65535;
  int8_t i8 = -128;
  int16_t i16 = -32768;
  int32_t i32 = INT32_MIN;
  char ch = 'Q', nul = 0;
  char z[] = "hello";
  // A text with its length in the first byte: 4, then "abcd". The 'e' lies past that length and
  // must not appear.
  uint8_t p[6] = {4, 'a', 'b', 'c', 'd', 'e'};
  int n = 0;
  // Stores the value in the next free slot and returns a function that makes a FieldVar for that
  // slot. The pointer is captured by value because n moves on with each call, while the array
  // itself stays in place.
  auto real = [&](double v) { d[n] = v; double* at = &d[n++]; return [at] { return percola::forms::var(*at); }; };
  // Length decides how much of a number is shown. 0.000002777 needs 11 cells, so 12 cells show it
  // whole, while 10 cells cut it to "0.00000277". Integers are cut on the right as well: -32768 in
  // 3 cells becomes "-32".
  const Case cases[] = {
      {21, 6, real(1.0), "1.", 2},
      {26, 10, real(0.000002777), "0.00000277", 10},
      {28, 3, real(100), "100", 3},
      {30, 8, real(0.1), "0.1", 3},
      {21, 12, real(0.000002777), "0.000002777", 11},
      {30, 8, real(-0.3237), "-0.3237", 7},
      {21, 5, real(123.456), "123.4", 5},         // cut, not rounded
      {21, 4, real(99.999), "99.9", 4},
      {21, 13, real(0.99999999999999), "1.", 2},   // rounded at 11 decimals first
      {21, 1, real(2.5), "2", 1},
      {21, 5, real(0), "0.", 2},
      {21, 4, real(-0.0004), "0.", 2},             // no minus on a zero
      {21, 1, real(-5), "-", 1},                   // too short for a digit: not a zero
      {21, 20, real(1234567.1), "1234567.1", 9},   // no binary noise digits
      {21, 25, real(1e20), "100000000000000000000.", 22},
      {16, 3, [&] { return percola::forms::var(u8); }, "25", 2},
      {16, 3, [&] { return percola::forms::var(u8max); }, "255", 3},
      {17, 6, [&] { return percola::forms::var(u16); }, "65535", 5},
      {18, 4, [&] { return percola::forms::var(i8); }, "-128", 4},
      {24, 6, [&] { return percola::forms::var(i16); }, "-32768", 6},
      {19, 3, [&] { return percola::forms::var(i16); }, "-32", 3},
      {25, 11, [&] { return percola::forms::var(i32); }, "-2147483648", 11},
      {1, 4, [&] { return percola::forms::var(ch); }, "Q", 1},
      {4, 4, [&] { return percola::forms::var(nul); }, "", 0},
      {2, 3, [&] { return percola::forms::zText(z, sizeof z); }, "hel", 3},
      {11, 8, [&] { return percola::forms::zText(z, sizeof z); }, "hello", 5},
      {3, 8, [&] { return percola::forms::pText(p, 5); }, "abcd", 4},
      {29, 3, [&] { return percola::forms::pText(p, 5); }, "abc", 3},
  };
  for (const Case& c : cases) {
    show(formRecord({{c.code, c.length}}));
    FieldVars vars{};
    vars[0] = c.var();
    // putFields must leave result alone, even when the text was cut, so the marker has to survive
    // the call.
    int16_t result = -7;
    percola::forms::putFields(u, vars, result);
    EXPECT_EQ(result, -7);
    EXPECT_EQ(entry(1).TextLength, c.textLength) << c.shown;
    // The text, then the cells beyond it as they were.
    std::string want = c.shown + std::string(c.length - std::strlen(c.shown), '.');
    EXPECT_EQ(hl::rowText(3, 5, c.length), want) << c.code;
  }
}

TEST_F(FormsTest, GetFieldsConvertsAndChecksRanges) {
  // For a refused text, value is 0 and not the starting 99: a failed conversion clears its
  // variable.
  struct Case { int code; const char* text; bool ok; double value; };
  // Range limits are tried on both sides, such as 255 and 256 for a byte. For reals, an exponent
  // too large is a failure, while one too small gives zero and passes.
  const Case cases[] = {
      {16, "255", true, 255},        {16, "256", false, 0},     {16, "0", true, 0},
      {16, "-1", false, 0},          {17, "65535", true, 65535}, {17, "65536", false, 0},
      {18, "-128", true, -128},      {23, "127", true, 127},    {18, "128", false, 0},
      {19, "32767", true, 32767},    {24, "-32768", true, -32768}, {19, "32768", false, 0},
      {20, "2147483647", true, 2147483647.0}, {25, "-2147483648", true, -2147483648.0},
      {25, "2147483648", false, 0},  {20, "99999999999", false, 0},
      {24, "", false, 0},            {24, "-", false, 0},       {24, "--5", false, 0},
      {24, "5-", false, 0},          {24, "+7", true, 7},       {24, "  12", true, 12},
      {24, "12 ", false, 0},         {24, "1.0", false, 0},
      {21, ".", true, 0},            {21, "", false, 0},        {21, "-", false, 0},
      {30, "1.", true, 1},           {30, ".5", true, 0.5},     {30, "-2.5", true, -2.5},
      {26, "-12", true, -12},        {21, "1.5e3", true, 1500}, {21, "2E-2", true, 0.02},
      {21, "1e", false, 0},          {28, "1.2.3", false, 0},   {21, "1e999", false, 0},
      {21, "1e-999", true, 0}, {21, "1e9999999999", false, 0}, {21, "1e-999999999", true, 0},       {21, "0.00000277", true, 0.00000277}, {28, "5x", false, 0},
  };
  for (const Case& c : cases) {
    // Twelve cells hold the longest texts in the table, such as "1e9999999999".
    show(formRecord({{c.code, 12}}));
    typeInto(u, 1, c.text);
    double dv = 99;
    uint8_t u8 = 99;
    uint16_t u16 = 99;
    int8_t i8 = 99;
    int16_t i16 = 99;
    int32_t i32 = 99;
    FieldVars vars{};
    // Each field code demands one kind of variable, and another kind would raise an error, so the
    // variable is chosen by the code's own kind.
    switch (percola::forms::variableKind(static_cast<uint8_t>(c.code))) {
      case FieldVar::Real: vars[0] = percola::forms::var(dv); break;
      case FieldVar::UInt8: vars[0] = percola::forms::var(u8); break;
      case FieldVar::UInt16: vars[0] = percola::forms::var(u16); break;
      case FieldVar::Int8: vars[0] = percola::forms::var(i8); break;
      case FieldVar::Int16: vars[0] = percola::forms::var(i16); break;
      case FieldVar::Int32: vars[0] = percola::forms::var(i32); break;
      default: FAIL() << c.code;
    }
    int16_t result = -7;
    percola::forms::getFields(u, vars, result);
    double got = 0;
    switch (vars[0].kind) {
      case FieldVar::Real: got = dv; break;
      case FieldVar::UInt8: got = u8; break;
      case FieldVar::UInt16: got = u16; break;
      case FieldVar::Int8: got = i8; break;
      case FieldVar::Int16: got = i16; break;
      default: got = i32; break;
    }
    // On failure result is the number of the failing field, which is 1 here because the form has a
    // single field.
    EXPECT_EQ(result, c.ok ? 0 : 1) << c.code << " '" << c.text << "'";
    EXPECT_EQ(got, c.value) << c.code << " '" << c.text << "'";
    // A negative zero also compares equal to 0, so the sign bit has to be tested separately. In
    // the integer cases dv is still 99 and this is skipped.
    if (dv == 0) {
      EXPECT_FALSE(std::signbit(dv)) << c.text;  // never a negative zero
    }
  }
}

TEST_F(FormsTest, FirstFailingFieldStopsTheTransfer) {
  // Field 3 is a 16-bit integer, so 40000 is over its limit of 32767 and fails between good fields
  // on either side.
  show(formRecord({{21, 8}, {19, 6}, {24, 6}, {21, 8}, {2, 8}}));
  typeInto(u, 1, "1.5");
  typeInto(u, 2, "7");
  typeInto(u, 3, "40000");
  typeInto(u, 4, "2.5");
  typeInto(u, 5, "abc");
  double a = 9, d = 9;
  int16_t b = 9, c = 9;
  char e[8] = "old";
  FieldVars vars{percola::forms::var(a), percola::forms::var(b), percola::forms::var(c), percola::forms::var(d), percola::forms::zText(e, sizeof e)};
  int16_t result = 0;
  percola::forms::getFields(u, vars, result);
  // Fields are read in order: the two before the failure keep their new values, the failing one
  // becomes 0, and those after it keep their old contents.
  EXPECT_EQ(result, 3);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 9);
  EXPECT_STREQ(e, "old");

  // Only two cells are overwritten, so the field now shows "-4000.". The value is still -4 because
  // reading stops at TextLength.
  typeInto(u, 3, "-4");
  percola::forms::getFields(u, vars, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(c, -4);
  EXPECT_EQ(d, 2.5);
  EXPECT_STREQ(e, "abc");
}

TEST_F(FormsTest, TextFieldsReadBackAndLeaveResultAlone) {
  // The last two kinds, 0 and 40, carry no data, so their places in vars can stay empty.
  show(formRecord({{1, 4}, {4, 4}, {2, 6}, {3, 6}, {0, 3}, {40, 3}}));
  typeInto(u, 3, "ab");
  typeInto(u, 4, "xyz");
  writeText(*reinterpret_cast<sf::ScreenRecord*>(u.screenPage), 3, 5, "K");  // TextLength stays 0
  char c1 = 0, c2 = 0;
  char z[4] = "zzz";  // room for 3 characters only
  uint8_t p[8] = {};
  // The 7 leaves room for the length byte in the 8-byte array.
  FieldVars vars{percola::forms::var(c1), percola::forms::var(c2), percola::forms::zText(z, sizeof z), percola::forms::pText(p, 7)};
  typeInto(u, 3, "abcde");
  int16_t result = 5;
  percola::forms::getFields(u, vars, result);
  // With no numeric field on the form nothing sets result, so it keeps its 5.
  EXPECT_EQ(result, 5);
  EXPECT_EQ(c1, 'K');   // the first cell, whatever TextLength says
  EXPECT_EQ(c2, '.');
  // "abcde" is cut to three characters so that the closing zero still fits in z.
  EXPECT_STREQ(z, "abc");
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(std::string(p + 1, p + 4), "xyz");
}

TEST_F(FormsTest, VariableNotMatchingItsFieldIsAProgrammingError) {
  double dv = 1.5;
  int16_t iv = 3;
  uint8_t bv = 4;
  struct Case { FieldVar second; };
  // Field 2 needs a 16-bit integer. The cases give it a real, a byte, an empty entry, and the
  // right kind with a null pointer.
  const Case cases[] = {{percola::forms::var(dv)}, {percola::forms::var(bv)}, {FieldVar{}}, {FieldVar{FieldVar::Int16, nullptr, 2}}};
  for (const Case& c : cases) {
    for (bool put : {true, false}) {
      show(formRecord({{21, 6}, {24, 6}}));
      typeInto(u, 1, "2.");
      typeInto(u, 2, "8");
      // Field 1 is valid and comes before the bad one. If it keeps 7 on a get and its cells keep
      // "2." on a put, all the variables were checked before the first transfer.
      double first = 7;
      FieldVars vars{percola::forms::var(first), c.second};
      int16_t result = 0;
      try {
        if (put) percola::forms::putFields(u, vars, result);
        else percola::forms::getFields(u, vars, result);
        ADD_FAILURE() << "mismatch not reported";
      } catch (const pc::RuntimeError& e) {
        EXPECT_EQ(e.code, pc::rte::RangeCheck);
        EXPECT_NE(std::string(e.what()).find("field 2"), std::string::npos) << e.what();
      }
      EXPECT_EQ(first, 7);  // nothing is transferred
      EXPECT_EQ(hl::rowText(3, 5, 6), "2.....");
    }
  }
  // Fields not transferred need no variable; the kind-matching ones work.
  show(formRecord({{0, 3}, {24, 6}, {45, 2}}));
  // Kinds 0 and 45 are not transferred, so their empty entries raise no error, and the 8 goes to
  // the second variable.
  typeInto(u, 2, "8");
  FieldVars vars{FieldVar{}, percola::forms::var(iv)};
  int16_t result = 1;
  percola::forms::getFields(u, vars, result);
  EXPECT_EQ(iv, 8);
  EXPECT_EQ(result, 0);
}

// What a form shows reads back as exactly that value, and shows again the same.
TEST_F(FormsTest, RealsRoundTripThroughTheirFields) {
  const double values[] = {0.1, 0.45, 0.05, 0.000002777, -0.3237, 4.1738, 0.01, 1.0, 0.6, 0.3, 0.5,
                           25, 1.0 / 3, -2.0 / 3, 123456.789, 9.87654321e-7, 98765.4321012345,
                           1234567890123.5, -0.000123456789, 7e-12, 3.999999999999, 1e15 / 7};
  for (double v : values) {
    // Short lengths force the text to be cut at different places, and each cut text must still be
    // readable and stable.
    for (int length = 1; length <= 18; ++length) {
      show(formRecord({{30, length}}));
      double x = v, y = 0;
      FieldVars vars{percola::forms::var(x)};
      int16_t result = 0;
      percola::forms::putFields(u, vars, result);
      const std::string shown = hl::rowText(3, 5, entry(1).TextLength);
      // getFields refuses an empty text or a lone minus, which is all that a negative number
      // leaves in one cell.
      if (shown.empty() || shown == "-") continue;  // nothing to read in so few cells
      vars[0] = percola::forms::var(y);
      percola::forms::getFields(u, vars, result);
      ASSERT_EQ(result, 0) << v << " in " << length << ": " << shown;
      double parsed = 0;
      ASSERT_TRUE(percola::forms::parseReal(shown, parsed));
      // The value read is compared with the text shown, not with v, because a short field has
      // already dropped digits. Four cells show 4.1738 as "4.17", so y must be the double for
      // 4.17.
      EXPECT_EQ(y, std::strtod(shown.c_str(), nullptr)) << shown;
      // Showing y again must not lose a digit, even where the nearest double lies slightly below
      // the decimal and plain cutting would turn 4.17 into 4.16.
      EXPECT_EQ(percola::forms::realFieldText(y, length), shown) << v << " in " << length;
    }
  }
}

// Values with at most 11 decimals and 15 digits come back exactly from a
// field long enough for all their digits.
TEST_F(FormsTest, ShortDecimalsComeBackExactly) {
  const double values[] = {0.1, 0.45, 0.05, 0.000002777, -0.3237, 4.1738, 0.01, 1.0, 0.6,
                           0.3, 0.5, -1e-11, 12345678.9, 99999.9999999999};
  for (double v : values) {
    show(formRecord({{26, 18}}));
    double x = v;
    FieldVars vars{percola::forms::var(x)};
    int16_t result = 1;
    percola::forms::putFields(u, vars, result);
    // Cleared so that the value can only come from the field; vars still refers to x.
    x = 0;
    percola::forms::getFields(u, vars, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(x, v) << hl::rowText(3, 5, 18);
  }
}

#ifdef PERCOLA_MEN_PATH
// The program's defaults survive a put and get through the forms of its
// screen file exactly.
TEST_F(FormsTest, DefaultsSurviveTheProgramsForms) {
  ASSERT_TRUE(pc::isRegularFile(PERCOLA_MEN_PATH)) << "the build has no " PERCOLA_MEN_PATH " (the screen_files target compiles it)";
  // Opened directly, not through the fixture's openFile, which writes a temporary file and lists
  // it for deletion. TearDown closes this one but leaves it on disk.
  percola::forms::openScreenFile(u, file, PERCOLA_MEN_PATH);
  ASSERT_EQ(u.screenStatus, 0);

  percola::forms::showScreen(u, 3, file);
  // The form needs twelve real fields followed by one byte field, in this order. Further entries
  // must be of kinds that are not transferred, because their variables stay empty and would be
  // reported as a mismatch.
  ASSERT_GE(percola::forms::descriptor(u).EntryCount, 13);
  double reals[12] = {0.1, 0.45, 0.05, 0.000002777, -0.3237, 4.1738, 0.01, 0.01, 1.0, 0.6, 0.3, 0.5};
  const double defaults[12] = {0.1, 0.45, 0.05, 0.000002777, -0.3237, 4.1738, 0.01, 0.01, 1.0, 0.6, 0.3, 0.5};
  uint8_t pond = 25;
  FieldVars first{};
  for (int k = 0; k < 12; ++k) first[k] = percola::forms::var(reals[k]);
  first[12] = percola::forms::var(pond);
  int16_t result = 0;
  percola::forms::putFields(u, first, result);
  // Overwritten between put and get, so that a field which is not read back shows up as -99 and
  // not as its default.
  for (double& r : reals) r = -99;
  pond = 0;
  percola::forms::getFields(u, first, result);
  EXPECT_EQ(result, 0);
  for (int k = 0; k < 12; ++k)
    EXPECT_EQ(reals[k], defaults[k]) << "field " << k + 1 << " shows '"
                                     << hl::rowText(entry(k + 1).Row, entry(k + 1).Col, entry(k + 1).Length) << "'";
  EXPECT_EQ(pond, 25);

  // This screen replaces the first on the page, so the earlier fields must be checked before this
  // point. Its first eight fields must take 16-bit integers.
  percola::forms::showScreen(u, 5, file);
  ASSERT_GE(percola::forms::descriptor(u).EntryCount, 8);
  const int16_t periods[8] = {60, 11, 115, 49, 120, 108, 135, 195};
  int16_t p[8];
  std::copy(periods, periods + 8, p);
  FieldVars second{};
  for (int k = 0; k < 8; ++k) second[k] = percola::forms::var(p[k]);
  percola::forms::putFields(u, second, result);
  std::fill(p, p + 8, -1);
  percola::forms::getFields(u, second, result);
  EXPECT_EQ(result, 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p[k], periods[k]) << "field " << k + 1;
}
#endif

}  // namespace
