// Field kinds, the characters each accepts, and the transfers between the
// fields of the screen on display and the program's variables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "percola/forms/screen_unit.h"

namespace percola::forms {

// What a variable of the list given to putFields/getFields is.
struct FieldVar {
  enum Kind : uint8_t { None, Char, ZText, PText, UInt8, UInt16, Int8, Int16, Int32, Real };
  Kind kind = None;
  void* p = nullptr;
  size_t cap = 0;  // ZText: buffer bytes including the 0; PText: characters after the length byte
};
using FieldVars = std::array<FieldVar, kEntries>;

inline FieldVar var(char& v) { return {FieldVar::Char, &v, 1}; }
inline FieldVar var(uint8_t& v) { return {FieldVar::UInt8, &v, 1}; }
inline FieldVar var(uint16_t& v) { return {FieldVar::UInt16, &v, 2}; }
inline FieldVar var(int8_t& v) { return {FieldVar::Int8, &v, 1}; }
inline FieldVar var(int16_t& v) { return {FieldVar::Int16, &v, 2}; }
inline FieldVar var(int32_t& v) { return {FieldVar::Int32, &v, 4}; }
inline FieldVar var(double& v) { return {FieldVar::Real, &v, sizeof(double)}; }
// Zero-terminated text in a buffer of bufBytes bytes.
inline FieldVar zText(char* buf, size_t bufBytes) { return {FieldVar::ZText, buf, bufBytes}; }
// Length-prefixed text: buf[0] is the length, buf[1..maxChars] the characters.
inline FieldVar pText(uint8_t* buf, size_t maxChars) {
  return {FieldVar::PText, buf, maxChars > 255 ? 255 : maxChars};
}

// The variable kind a field kind transfers to; None for kinds not transferred.
FieldVar::Kind variableKind(uint8_t code);

// Whether the character may go into the field at the cursor index.
bool fieldAccepts(const ScreenUnit& u, const FieldEntry& e, uint8_t ch, int cursor);
// Writes variables 1..EntryCount into their fields. A variable that does not
// match its field's kind is a programming error: run-time error 201.
void putFields(ScreenUnit& u, const FieldVars& vars, int16_t& result);
// Reads the fields back into the variables; on the first field that fails to
// convert its variable becomes 0, result := its number and the transfer stops.
void getFields(ScreenUnit& u, const FieldVars& vars, int16_t& result);

// The text putFields shows for a real in a field of the given length, and
// the conversions getFields applies.
std::string realFieldText(double v, int length);
bool parseReal(const std::string& text, double& v);
bool parseInteger(const std::string& text, int64_t& v);

}  // namespace percola::forms
