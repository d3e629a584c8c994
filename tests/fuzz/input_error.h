// The property every refusal of percola's input readers has: a place with a
// reason, a message that is the place's text, and a line within the file
// the place names.
#pragma once

#include <string>

#include "platform/result.h"
#include "tests/fuzz/fuzz_check.h"

namespace fuzzinput {

// Lines of a text (an error's line lies within 1 .. linesOf).
inline long linesOf(const std::string& text) {
  long lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Checks error; textOf(file) gives the text of the file its place names.
// Line 0 with column 0 (the fault is in the file as a whole: something
// missing from it, no rows at all) passes only where wholeFile.
template <class TextOf>
void checkInputError(const pc::Error& error, TextOf textOf, bool wholeFile) {
  FUZZ_CHECK(error.place.has_value(), "an error without its place: %s", error.message.c_str());
  const pc::Place& e = *error.place;
  const long lines = linesOf(textOf(e.file));
  const bool whole = wholeFile && e.line == 0 && e.column == 0;
  FUZZ_CHECK(whole || (e.line >= 1 && e.line <= lines && e.column >= 0), "error at line %d column %d of %ld lines: %s",
             e.line, e.column, lines, error.message.c_str());
  FUZZ_CHECK(!e.reason.empty(), "an error without a message at line %d", e.line);
  FUZZ_CHECK(error.message == pc::placeText(e), "an error whose text is not its place's: %s", error.message.c_str());
}

}  // namespace fuzzinput
