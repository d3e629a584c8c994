// Field kinds, the characters each accepts, and the transfers between the
// fields of the screen on display and the program's variables.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "percola/forms/fields.h"
#include "percola/forms/window.h"
#include "screenfile/screenfile.h"

namespace percola::forms {

// Codes 1 to 15 are five groups of three, one group per set of accepted characters, and the place
// in the group picks the variable: code 8 gives (8 − 1) % 3 = 1, a ZText. Codes 22, 27, 29 and 31
// accept number characters but keep them as text, so their content is never parsed. A code outside
// 1 to 31 gives None, which the transfers skip.
FieldVar::Kind variableKind(uint8_t code) {
  if (code >= 1 && code <= 15) {
    static constexpr FieldVar::Kind text[3] = {FieldVar::Char, FieldVar::ZText, FieldVar::PText};
    return text[(code - 1) % 3];
  }
  switch (code) {
    case 16: return FieldVar::UInt8;
    case 17: return FieldVar::UInt16;
    case 18: case 23: return FieldVar::Int8;
    case 19: case 24: return FieldVar::Int16;
    case 20: case 25: return FieldVar::Int32;
    case 21: case 26: case 28: case 30: return FieldVar::Real;
    case 22: case 27: case 29: case 31: return FieldVar::PText;
    default: return FieldVar::None;
  }
}

// ------------------------------------------------------------ accepted keys
namespace {

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(uint8_t c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
// ü é Ü á í ó ú ñ Ñ
bool isSpanishLetter(uint8_t c) { return c == 129 || c == 130 || c == 154 || (c >= 160 && c <= 165); }
// Ü Ñ
bool isSpanishUpper(uint8_t c) { return c == 154 || c == 165; }

// The character shown at place p of the field, counted from 1. A place outside the field or the
// screen image reads as a blank, so callers may ask for cursor + 1 at the field's end.
uint8_t fieldChar(const ScreenUnit& u, const FieldEntry& e, int p) {
  if (p < 1 || p > e.Length) return ' ';
  int off = sf::cellOffset(e.Row, e.Col + p - 1);
  if (e.Row < 1 || e.Col < 1 || off < 0 || off + 1 >= sf::kImageSize) return ' ';
  return u.screenPage[off];
}

}  // namespace

// Judges the character by the field's code and, for signs and points, by what the field shows
// already. Whether there is room for it is left to the caller. The cursor counts from 0, while
// fieldChar counts places from 1.
bool fieldAccepts(const ScreenUnit& u, const FieldEntry& e, uint8_t ch, int cursor) {
  const uint8_t code = e.Code;
  const bool insert = u.insertMode == 1;
  if (code >= 1 && code <= 3) return ch >= 32;
  if (code >= 4 && code <= 6) return ch == ' ' || isDigit(ch) || isLetter(ch) || isSpanishLetter(ch);
  if (code >= 7 && code <= 9) return ch == ' ' || isLetter(ch) || isSpanishLetter(ch);
  if (code >= 10 && code <= 12) return ch == ' ' || isUpper(ch) || isSpanishUpper(ch);
  if (code >= 13 && code <= 15) return ch == ',' || isUpper(ch) || isSpanishUpper(ch);
  if (code >= 16 && code <= 22) return isDigit(ch);
  if (code >= 23 && code <= 27) return ch == '-' ? cursor == 0 : isDigit(ch);
  if (code >= 28 && code <= 31) {
    const bool minusFirst = fieldChar(u, e, 1) == '-';
    if (ch == '-') {
      // Codes 28 and 29 are the reals without a sign.
      if (code < 30) return false;
      // Written over an existing minus, the new one replaces it; inserted, it would make a second.
      return cursor == 0 && !(insert && minusFirst);
    }
    if (ch == '.') {
      // A point typed over the point leaves just one, so it passes; anywhere else a point already
      // in the text rules out another.
      if (!insert && fieldChar(u, e, cursor + 1) == '.') return true;
      for (int p = 1; p <= e.TextLength; ++p)
        if (fieldChar(u, e, p) == '.') return false;
      return true;
    }
    // A digit inserted here would push the minus to second place, as in "5-3", which parseReal
    // refuses.
    if (insert && cursor == 0 && minusFirst) return false;
    return isDigit(ch);
  }
  return false;
}

// -------------------------------------------------------------- conversions
namespace {

// Zeros after the first non-zero digit count as well, at the end too: "0.01200" has 4 places,
// "12.500" has 5.
int significantPlaces(const std::string& s) {
  // Digits from the first non-zero one to the last one.
  size_t first = s.find_first_of("123456789");
  if (first == std::string::npos) return 0;
  int n = 0;
  for (size_t i = first; i < s.size(); ++i)
    if (isDigit(static_cast<uint8_t>(s[i]))) ++n;
  return n;
}

std::string fixedText(double v, int decimals) {
  // Room for the longest case: 309 digits before the point for the largest double, a sign, the
  // point and the at most 11 decimals asked for.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

}  // namespace

// Writes the value with as many decimals as could matter, cuts the text to the field and drops the
// zeros at its end. The point stays: 2.5 in a field of 6 goes from "2.500000" to "2.5000" to
// "2.5", and 3 ends as "3.". A value that is not finite is shown as zero.
std::string realFieldText(double v, int length) {
  if (length <= 0) return "";
  if (!std::isfinite(v)) v = 0;
  const int decimals = std::min(length, 11);
  std::string s = fixedText(v, decimals);
  // A double holds 15 significant decimal digits faithfully: digits beyond
  // them would show binary noise that does not read back as the same text.
  if (significantPlaces(s) > std::numeric_limits<double>::digits10) {
    char buf[64];
    // One digit before the point and 14 after it make the 15 that can be relied on, already
    // rounded. The code below sets them out again in fixed notation: 123456.789 gives exponent 5,
    // so 6 digits go before the point and the other 9 after it.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                           std::numeric_limits<double>::digits10 - 1);
    std::string sci(buf, r.ptr);
    bool neg = sci[0] == '-';
    std::string digits;
    size_t epos = sci.find('e');
    for (size_t i = 0; i < epos; ++i)
      if (isDigit(static_cast<uint8_t>(sci[i]))) digits += sci[i];
    int exp10 = std::atoi(sci.c_str() + epos + 1);
    // More than 15 places before the rounding point means exp10 >= 4.
    int intDigits = exp10 + 1;
    std::string ip, fp;
    if (intDigits >= static_cast<int>(digits.size())) {
      // From 15 digits before the point on, zeros take the places of the digits not held: exponent
      // 16 needs 17 digits, so two zeros follow the 15.
      ip = digits + std::string(intDigits - digits.size(), '0');
    } else {
      ip = digits.substr(0, intDigits);
      fp = digits.substr(intDigits);
    }
    // This only ever lengthens fp: the branch is entered when the integer digits and the decimals
    // together exceed 15, so fewer than decimals digits are left for fp.
    fp.resize(decimals, '0');
    s = (neg ? "-" : "") + ip + (decimals > 0 ? "." + fp : "");
  }
  if (static_cast<int>(s.size()) > length) s.resize(length);
  // Without a point the zeros belong to the integer: 1200 in a field of 4 has lost its point to
  // the cut and must stay "1200".
  if (s.find('.') != std::string::npos)
    while (s.back() == '0') s.pop_back();
  // A negative value that shows only zeros is shown as zero; a lone minus
  // (the field too short for any digit) stays as it is.
  if (!s.empty() && s[0] == '-' && s.find('0') != std::string::npos &&
      s.find_first_of("123456789") == std::string::npos)
    return realFieldText(0.0, length);
  return s;
}

// Takes leading blanks, one sign and then digits up to the very end; a blank after the digits is
// refused. On failure v keeps its value.
bool parseInteger(const std::string& text, int64_t& v) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  // Empty or blank text, or a sign alone, is no number.
  if (i == text.size()) return false;
  int64_t acc = 0;
  for (; i < text.size(); ++i) {
    if (!isDigit(static_cast<uint8_t>(text[i]))) return false;
    acc = acc * 10 + (text[i] - '0');
    // Tested after each digit, so acc stays far from the 64-bit limit however long the text is.
    // 2147483648 itself passes here because it is right with a minus; the test after the loop
    // refuses it without one.
    if (acc > int64_t{1} << 31) return false;  // the 32-bit accumulation overflows
  }
  if (!neg && acc > std::numeric_limits<int32_t>::max()) return false;
  v = neg ? -acc : acc;
  return true;
}

// Checks the text by hand and rebuilds it in a form std::from_chars takes, since that accepts no
// plus sign: "+.5E+3" becomes "0.5e3" and "7." becomes "7.0". v is set only on success.
bool parseReal(const std::string& text, double& v) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string canon;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') canon += '-';
    ++i;
  }
  std::string ip, fp;
  while (i < n && isDigit(static_cast<uint8_t>(text[i]))) ip += text[i++];
  bool point = false;
  if (i < n && text[i] == '.') {
    point = true;
    ++i;
    while (i < n && isDigit(static_cast<uint8_t>(text[i]))) fp += text[i++];
  }
  // A point alone is enough and reads as 0.
  if (ip.empty() && fp.empty() && !point) return false;
  canon += (ip.empty() ? "0" : ip) + "." + (fp.empty() ? "0" : fp);
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    canon += 'e';
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') canon += '-';
      ++i;
    }
    size_t start = i;
    while (i < n && isDigit(static_cast<uint8_t>(text[i]))) canon += text[i++];
    // An exponent mark needs at least one digit after it.
    if (i == start) return false;
  }
  if (i != n) return false;
  double d = 0;
  auto r = std::from_chars(canon.data(), canon.data() + canon.size(), d);
  if (r.ptr != canon.data() + canon.size()) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Too small to hold is zero; too large is a failure. The decimal
    // exponent of the leading digit tells which.
    size_t epos = canon.find('e');
    long e = epos == std::string::npos ? 0 : std::strtol(canon.c_str() + epos + 1, nullptr, 10);
    // strtol stops at the limits of long for an endless exponent; the clamp keeps the sums below
    // from overflowing.
    e = std::clamp(e, -100000L, 100000L);
    size_t lead = ip.find_first_not_of('0');
    // "12e400" has its leading digit at 1 + 400 = 401, too large; "0.05e-400" has it at −1 − 1 −
    // 400 = −402, which becomes zero. A value out of range is not zero, so if ip has no non-zero
    // digit, fp has one.
    long mag = lead != std::string::npos ? static_cast<long>(ip.size() - lead) - 1 + e
                                         : -static_cast<long>(fp.find_first_not_of('0')) - 1 + e;
    if (mag > 0) return false;
    d = 0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(d)) return false;
  // Turns a negative zero into a plain one.
  v = d == 0 ? 0.0 : d;
  return true;
}

// ----------------------------------------------------------------- transfers
namespace {

// Worded to stand between "needs" or "given" and the rest of the message in checkVariables.
const char* kindName(FieldVar::Kind k) {
  switch (k) {
    case FieldVar::None: return "no";
    case FieldVar::Char: return "a character";
    case FieldVar::ZText: return "a zero-terminated text";
    case FieldVar::PText: return "a length-prefixed text";
    case FieldVar::UInt8: return "an unsigned 8-bit";
    case FieldVar::UInt16: return "an unsigned 16-bit";
    case FieldVar::Int8: return "a signed 8-bit";
    case FieldVar::Int16: return "a signed 16-bit";
    case FieldVar::Int32: return "a signed 32-bit";
    case FieldVar::Real: return "a real";
  }
  return "?";
}

// The descriptor's own count is capped at the size of the table, because the loops over the fields
// use entryAt's pointer without testing it for null.
int entryCount(const ScreenUnit& u) { return std::min<int>(descriptor(u).EntryCount, kEntries); }

// The screen and the variable list must agree on every transferred field.
void checkVariables(const ScreenUnit& u, const FieldVars& vars) {
  // Fields are numbered from 1 and the variables from 0, so field k goes with vars[k - 1]. A field
  // of kind None still takes up its place in the list.
  for (int k = 1; k <= entryCount(u); ++k) {
    const FieldEntry& e = *entryAt(u, k);
    FieldVar::Kind want = variableKind(e.Code);
    if (want == FieldVar::None) continue;
    const FieldVar& v = vars[k - 1];
    // A ZText needs a capacity of at least 1, for the terminating zero that getFields stores.
    bool ok = v.kind == want && v.p != nullptr && (want != FieldVar::ZText || v.cap >= 1);
    if (!ok)
      pc::runtimeError(pc::rte::RangeCheck,
                       "field " + std::to_string(k) + " of kind " + std::to_string(e.Code) +
                           " needs " + kindName(want) + " variable, given " + kindName(v.kind));
  }
}

// Text longer than the field is cut. TextLength is set along with the cells because getFields
// later reads back just that many characters.
void writeField(ScreenUnit& u, FieldEntry& e, const std::string& s) {
  int n = std::min<int>(static_cast<int>(s.size()), e.Length);
  e.TextLength = static_cast<uint8_t>(n);
  putBytes(reinterpret_cast<const uint8_t*>(s.data()), n, e.Row, e.Col, e.Length, 0,
           u.videoSegment);
}

std::string readField(const ScreenUnit& u, const FieldEntry& e, int n) {
  std::string s(std::max(0, n), ' ');
  getBytes(reinterpret_cast<uint8_t*>(s.data()), n, e.Row, e.Col, std::max<int>(1, e.Length), 0,
           u.videoSegment);
  return s;
}

// Copying bytes, here and in store, makes no demand on the alignment of the variable. The type
// must match the variable's kind, which checkVariables has compared beforehand.
template <class T>
T load(const FieldVar& v) {
  T x;
  std::memcpy(&x, v.p, sizeof x);
  return x;
}

template <class T>
void store(const FieldVar& v, T x) {
  std::memcpy(v.p, &x, sizeof x);
}

}  // namespace

// Shows each variable in its field. All the variables are checked before the first one is written,
// and result is left alone.
void putFields(ScreenUnit& u, const FieldVars& vars, int16_t& /*result*/) {
  checkVariables(u, vars);
  for (int k = 1; k <= entryCount(u); ++k) {
    FieldEntry& e = *entryAt(u, k);
    const FieldVar& v = vars[k - 1];
    switch (variableKind(e.Code)) {
      case FieldVar::None:
        break;
      case FieldVar::Char: {
        char c = load<char>(v);
        // A zero character stands for an empty field: just the length is set, and no cell is
        // written.
        if (c == 0) {
          e.TextLength = 0;
        } else {
          writeField(u, e, std::string(1, c));
        }
        break;
      }
      case FieldVar::ZText: {
        // The scan also stops at the capacity, so a text that fills its variable needs no
        // terminating zero.
        const char* p = static_cast<const char*>(v.p);
        size_t n = 0;
        while (n < v.cap && n < e.Length && p[n] != 0) ++n;
        writeField(u, e, std::string(p, n));
        break;
      }
      case FieldVar::PText: {
        const uint8_t* p = static_cast<const uint8_t*>(v.p);
        // The first byte holds the length and cap counts the characters after it, so the variable
        // takes cap + 1 bytes. A length byte above cap is cut down to it.
        size_t n = std::min<size_t>(p[0], v.cap);
        writeField(u, e, std::string(reinterpret_cast<const char*>(p + 1), n));
        break;
      }
      case FieldVar::UInt8: writeField(u, e, std::to_string(load<uint8_t>(v))); break;
      case FieldVar::UInt16: writeField(u, e, std::to_string(load<uint16_t>(v))); break;
      case FieldVar::Int8: writeField(u, e, std::to_string(load<int8_t>(v))); break;
      case FieldVar::Int16: writeField(u, e, std::to_string(load<int16_t>(v))); break;
      case FieldVar::Int32: writeField(u, e, std::to_string(load<int32_t>(v))); break;
      case FieldVar::Real: writeField(u, e, realFieldText(load<double>(v), e.Length)); break;
    }
  }
}

namespace {

// An integer field's text into its variable of that kind; false (and 0
// stored) when it is no number or out of the kind's range.
bool storeInteger(const FieldVar& v, FieldVar::Kind kind, const std::string& text) {
  int64_t x = 0;
  // A failed parse leaves x at 0. "300" for a UInt8 parses, fails the range test below, and is
  // stored as 0 with false returned.
  bool ok = parseInteger(text, x);
  switch (kind) {
    case FieldVar::UInt8: ok = ok && x >= 0 && x <= 255; break;
    case FieldVar::UInt16: ok = ok && x >= 0 && x <= 65535; break;
    case FieldVar::Int8: ok = ok && x >= -128 && x <= 127; break;
    case FieldVar::Int16: ok = ok && x >= -32768 && x <= 32767; break;
    default: break;  // the 32-bit range is the conversion's own
  }
  if (!ok) x = 0;
  switch (kind) {
    case FieldVar::UInt8: store<uint8_t>(v, static_cast<uint8_t>(x)); break;
    case FieldVar::UInt16: store<uint16_t>(v, static_cast<uint16_t>(x)); break;
    case FieldVar::Int8: store<int8_t>(v, static_cast<int8_t>(x)); break;
    case FieldVar::Int16: store<int16_t>(v, static_cast<int16_t>(x)); break;
    default: store<int32_t>(v, static_cast<int32_t>(x)); break;
  }
  return ok;
}

}  // namespace

// Reads the fields in order and stops at the first number that will not convert. By then the
// variables before it have their new values, the failing one holds 0, and those after it are
// unchanged.
void getFields(ScreenUnit& u, const FieldVars& vars, int16_t& result) {
  checkVariables(u, vars);
  for (int k = 1; k <= entryCount(u); ++k) {
    FieldEntry& e = *entryAt(u, k);
    const FieldVar& v = vars[k - 1];
    const FieldVar::Kind kind = variableKind(e.Code);
    const int len = std::min(e.TextLength, e.Length);
    bool ok = true;
    switch (kind) {
      case FieldVar::None:
        continue;
      case FieldVar::Char:
        store<char>(v, static_cast<char>(readField(u, e, 1)[0]));
        continue;
      case FieldVar::ZText: {
        // One byte of the capacity is kept for the terminating zero, which the copy below takes
        // along from c_str().
        std::string s = readField(u, e, std::min<int>(len, static_cast<int>(v.cap) - 1));
        std::memcpy(v.p, s.c_str(), s.size() + 1);
        continue;
      }
      case FieldVar::PText: {
        std::string s = readField(u, e, std::min<int>(len, static_cast<int>(v.cap)));
        uint8_t* p = static_cast<uint8_t*>(v.p);
        p[0] = static_cast<uint8_t>(s.size());
        std::memcpy(p + 1, s.data(), s.size());
        continue;
      }
      case FieldVar::Real: {
        double d = 0;
        ok = parseReal(readField(u, e, len), d);
        store<double>(v, ok ? d : 0.0);
        break;
      }
      default:
        ok = storeInteger(v, kind, readField(u, e, len));
    }
    // An empty number field ends here too, as neither parser accepts an empty text. The caller
    // gets the field's number, counted from 1.
    if (!ok) {
      result = static_cast<int16_t>(k);
      return;
    }
    // Reached by number fields only; the text kinds leave the switch with continue and do not
    // touch result.
    result = 0;
  }
}

}  // namespace percola::forms
