// The measured-data CSV of a fit: any text either gives rows or is refused
// with an error whose line is inside the text (or none, for the text as a
// whole); the rows read have finite,
// non-negative, strictly increasing times and finite volumes, each on a line
// of its own in the file's order, and written out again they read back the
// same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "percola/fit/measured.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/input_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // longer texts only repeat rows
  using namespace percola::fit;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const long lines = fuzzinput::linesOf(text);
  const auto got = parseMeasuredData(text, "measured.csv");
  if (!got) {
    fuzzinput::checkInputError(got.error(), [&](const std::string&) { return text; }, true);
    return 0;
  }
  const MeasuredData& m = got.value();
  const size_t rows = m.seconds.size();
  FUZZ_CHECK(rows >= 1 && m.volume.size() == rows && m.line.size() == rows, "%zu times, %zu volumes, %zu lines",
             rows, m.volume.size(), m.line.size());
  std::string again = "elapsed_s,volume_m3\n";
  for (size_t k = 0; k < rows; ++k) {
    FUZZ_CHECK(std::isfinite(m.seconds[k]) && m.seconds[k] >= 0 && std::isfinite(m.volume[k]),
               "row %zu: %g s, %g m3", k + 1, m.seconds[k], m.volume[k]);
    FUZZ_CHECK(k == 0 || m.seconds[k] > m.seconds[k - 1], "row %zu: %g s after %g s", k + 1, m.seconds[k],
               m.seconds[k - 1]);
    FUZZ_CHECK(m.line[k] >= 2 && m.line[k] <= lines && (k == 0 || m.line[k] > m.line[k - 1]),
               "row %zu on line %d of %ld", k + 1, m.line[k], lines);
    char row[80];
    std::snprintf(row, sizeof row, "%.17g,%.17g\n", m.seconds[k], m.volume[k]);
    again += row;
  }
  const auto back = parseMeasuredData(again, "again.csv");
  FUZZ_CHECK(back.ok(), "the rows written again are refused: %s", back.error().message.c_str());
  const MeasuredData& b = back.value();
  FUZZ_CHECK(b.seconds == m.seconds && b.volume == m.volume, "the rows written again read otherwise");
  return 0;
}
