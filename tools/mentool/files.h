// Reading the files mentool is given: whole inputs, screen files and their
// records' images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tools/mentool/image.h"

namespace mentool {

// The whole of a regular file (or standard input for "-"). Anything else (a
// directory, a missing or unreadable file) gives the error
// "cannot read NAME: reason".
pc::Result<std::string> readInput(const std::string& name);

// Done when name is a regular file; else the error "cannot read NAME: reason".
pc::Result<void> regularFileToRead(const std::string& name);

// A screen file: its bytes must be whole 4070-byte records.
pc::Result<std::vector<uint8_t>> readScreenFile(const std::string& name);

// Parses a record number given on the command line: 1 or more.
pc::Result<int64_t> parseRecordNumber(const std::string& text);

// The image of record n (1-based) of a screen file's bytes.
Image recordImage(const std::vector<uint8_t>& file, int64_t n);

}  // namespace mentool
