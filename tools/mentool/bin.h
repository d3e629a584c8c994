// Binary text (.bin): character/attribute pairs, row after row, as in PC
// video memory; no header.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "tools/mentool/image.h"

namespace mentool {

// The 4000 bytes of the screen, 160 a row, with a SAUCE record after them
// (binary text, 80 columns) when sauce is true, or when they end like one,
// so that readers take them for the screen.
std::string binExport(const Image& im, bool sauce = false);

// Pairs of the width the SAUCE record gives (else 80 columns, 160 bytes a
// row); the SAUCE record and its end-of-file byte are stripped first. An odd
// length or a broken SAUCE record gives the error.
pc::Result<Imported> binImport(std::string_view file);

// Lays pairs of a picture `width` columns wide onto out's screen, counting
// what falls outside 80x25.
void placePairs(std::string_view pairs, long width, Imported& out);

}  // namespace mentool
