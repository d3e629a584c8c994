// The readable source form of a screen file, and its conversion to and from
// the 4070-byte records of a .MEN file. The format is described in
// screens/FORMAT.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mentool {

// Compiles a source into the bytes of a screen file. On a malformed source
// returns false and sets error to "<sourceName>:<line>: <what is wrong>".
bool compileSource(std::string_view source, const std::string& sourceName,
                   std::vector<uint8_t>& out, std::string& error);

// Writes the source of a screen file; every record, whatever its bytes,
// compiles back to the same bytes. Returns false, with error set, when the
// size is not a whole number of records.
bool decompileFile(const std::vector<uint8_t>& file, const std::string& fileName,
                   std::string& source, std::string& error);

// The legend keys the decompiler hands out, in order: printable ASCII first
// (neither space, | nor #), then Latin-1, Greek and Cyrillic letters.
// At least 256 of them, all distinct.
const std::vector<char32_t>& legendKeys();

}  // namespace mentool
