// percola's number fields: a text that reads as a number, shown in its field
// and read again, is stable after the first round trip; an integer text reads
// the same after it is shown.
#include <cstddef>
#include <cstdint>
#include <string>

#include "percola/forms/fields.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int length = 1 + data[0] % 20;  // the field's cells
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  double v = 0;
  if (percola::forms::parseReal(text, v)) {
    const std::string shown = percola::forms::realFieldText(v, length);
    FUZZ_CHECK(static_cast<int>(shown.size()) <= length, "'%s' is longer than %d cells", shown.c_str(), length);
    double again = 0;
    if (percola::forms::parseReal(shown, again)) {
      const std::string twice = percola::forms::realFieldText(again, length);
      FUZZ_CHECK(twice == shown, "'%s' shown as '%s', then as '%s'", text.c_str(), shown.c_str(), twice.c_str());
    }
  }
  int64_t n = 0;
  if (percola::forms::parseInteger(text, n)) {
    int64_t again = 0;
    const std::string shown = std::to_string(n);
    FUZZ_CHECK(percola::forms::parseInteger(shown, again) && again == n, "'%s' read %lld, its text reads otherwise",
               text.c_str(), static_cast<long long>(n));
  }
  return 0;
}
