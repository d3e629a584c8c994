// mentool's readers of .ans, .bin and .xb: any file is read or refused with
// a message, and what is read stays within its screen; a screen exported to
// each format is read back as it was (through .ans, every cell but those of
// the codes ANSI.SYS acts on, which go out as blanks in their colours).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tools/mentool/ansi_export.h"
#include "tools/mentool/ansi_import.h"
#include "tools/mentool/bin.h"
#include "tools/mentool/xbin.h"

namespace {

using mentool::Image;
using mentool::Imported;

const char* const kFormats[] = {"ans", "bin", "xb"};

bool importAs(int format, std::string_view file, Imported& out, std::string& error) {
  pc::Result<Imported> r = format == 0 ? mentool::ansiImport(file) : format == 1 ? mentool::binImport(file)
                                                                                 : mentool::xbinImport(file);
  if (!r) {
    error = r.error().message;
    return false;
  }
  out = std::move(r.value());
  return true;
}

void checkRead(int format, std::string_view file) {
  Imported out;
  std::string error;
  if (!importAs(format, file, out, error)) {
    FUZZ_CHECK(!error.empty(), "%s: a file of %zu bytes refused without a message", kFormats[format], file.size());
    return;
  }
  FUZZ_CHECK(out.droppedRows >= 0 && out.droppedCols >= 0, "%s: %d rows, %d columns dropped", kFormats[format],
             out.droppedRows, out.droppedCols);
}

void checkBack(const char* how, std::string_view file, int format, const Image& want) {
  Imported out;
  std::string error;
  FUZZ_CHECK(importAs(format, file, out, error), "%s: the export is refused: %s", how, error.c_str());
  if (std::memcmp(out.image.data(), want.data(), want.size()) != 0) {
    size_t at = 0;
    while (out.image[at] == want[at]) ++at;
    FUZZ_CHECK(false, "%s: byte %zu of the screen comes back as %d, not %d", how, at, out.image[at], want[at]);
  }
  FUZZ_CHECK(out.droppedRows == 0 && out.droppedCols == 0, "%s: %d rows, %d columns dropped", how,
             out.droppedRows, out.droppedCols);
}

}  // namespace

// Input: a byte that says what to do (low two bits: read as .ans, .bin or
// .xb, or 3: the rest is a screen to export and read back, the next two bits
// saying through which format, .ans, .bin or .xb, and the next two giving
// iCE colour and compression), then the file or the screen's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;  // two screens' worth of escapes show every path
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((mode & 3) != 3) {
    checkRead(mode & 3, rest);
    return 0;
  }
  // The screen: the input's bytes from the top left, blanks in attribute 7
  // beyond them.
  Image im = mentool::blankImage();
  std::copy_n(rest.begin(), std::min(rest.size(), im.size()), im.begin());
  const bool ice = (mode & 16) != 0;
  switch ((mode >> 2) & 3) {
    case 1: checkBack("bin", mentool::binExport(im), 1, im); break;
    case 2: checkBack("xb", mentool::xbinExport(im, {(mode & 32) != 0, ice}), 2, im); break;
    default: {
      Image want = im;
      int controls = 0;
      for (size_t i = 0; i < want.size(); i += 2)
        if (mentool::isAnsiControl(want[i])) want[i] = ' ', ++controls;
      const mentool::AnsiExport a = mentool::ansiExport(im, {"fuzz", "20260101", ice});
      FUZZ_CHECK(a.replaced == controls, "ans: %d cells replaced, %d hold control codes", a.replaced, controls);
      checkBack("ans", a.bytes, 0, want);
    }
  }
  return 0;
}
