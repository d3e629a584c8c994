// The readable source form of a screen file, and its conversion to and from
// the 4070-byte records of a .MEN file. The format is described in
// screens/FORMAT.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace mentool {

// Compiles a source into the bytes of a screen file. A malformed source
// gives the error "<sourceName>:<line>: <what is wrong>".
pc::Result<std::vector<uint8_t>> compileSource(std::string_view source, const std::string& sourceName);

// Writes the source of a screen file; every record, whatever its bytes,
// compiles back to the same bytes. The error says so when the size is not a
// whole number of records.
pc::Result<std::string> decompileFile(const std::vector<uint8_t>& file, const std::string& fileName);

// The legend keys the decompiler hands out, in order: printable ASCII first
// (neither space, | nor #), then Latin-1, Greek and Cyrillic letters.
// At least 256 of them, all distinct.
const std::vector<char32_t>& legendKeys();

}  // namespace mentool
