// The measured infiltration curve of a fit: a CSV file of cumulative volume
// against elapsed time.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace percola::fit {

// Errors name file, line and column as a case file's do (pc::inputError).

// Rows in file order; line is each row's line number in the file.
struct MeasuredData {
  std::vector<double> seconds;
  std::vector<double> volume;
  std::vector<int> line;
};

// Parses the text of a measured-data file: the header line
// "elapsed_s,volume_m3", then one "seconds,volume" row per line. Lines whose
// first non-blank character is '#' and blank lines are passed over. Times are
// finite, not negative and strictly increasing; volumes finite; at least one
// row. `file` names the file in messages.
pc::Result<MeasuredData> parseMeasuredData(const std::string& text, const std::string& file);

// Reads and parses the file at path (errors for a missing, unreadable or
// non-regular file).
pc::Result<MeasuredData> readMeasuredData(const std::string& path);

}  // namespace percola::fit
