// The sweep's table as text: its header, its rows keyed by run number, and
// reading back a table (partial.csv, a shard) written by an earlier sweep.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace percola::sweeps {

// "run,<varied...>,status,error_step,error_message,data_errors,final_volume_m3,volume_at_<t>s...,first_unstable_step"
// With massBalance (a conservative base), a last column mass_balance_error.
std::string headerLine(const std::vector<std::string>& varied, const std::vector<std::string>& timeTexts,
                       bool massBalance = false);

// Rows by run number; each row is its line without the line end.
struct Table {
  std::string header;
  std::map<int64_t, std::string> rows;
};

// The header line, then the rows in run order, every line ending in "\n".
std::string tableText(const std::string& header, const std::map<int64_t, std::string>& rows);

// Reads a table: lines starting with '#' before the header are skipped (a
// shard's own line), the header must equal header, every row must start with
// a run number from 1 to runs, once. A last line without its line end (a
// write cut short) is dropped. Errors name path and line.
pc::Result<Table> parseTable(std::string_view text, std::string_view path, const std::string& header, int64_t runs);

// Splits a CSV line at commas; a field in double quotes may hold commas and
// doubled quotes (an error message), which come back unquoted.
std::vector<std::string> splitFields(std::string_view line);

// A field as CSV requires it: in double quotes, inner ones doubled, when it
// holds a comma, a quote or a line end; else as it is.
std::string csvField(std::string_view text);

// Whether a header is that of the tables written before the rows carried
// error_step and error_message (a status column not followed by them).
bool isFormerLayout(std::string_view header);

}  // namespace percola::sweeps
