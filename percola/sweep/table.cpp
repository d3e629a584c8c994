/*
 * Builds the sweep's CSV table and reads it back. A header from headerLine serves both ways:
 * tableText puts it above the rows, and parseTable compares a file's header with it byte for byte
 * and takes from it the field count that rows must have. Rows stay raw lines keyed by run number,
 * so a table read and written again keeps their text and only changes to run order.
 */
#include "percola/sweep/table.h"

#include <charconv>

namespace percola::sweeps {

// Times go in as written, so a sweep file that says 10 and one that says 10.0 give different
// headers, and parseTable refuses the one's table for the other.
std::string headerLine(const std::vector<std::string>& varied, const std::vector<std::string>& timeTexts,
                       bool massBalance) {
  std::string line = "run";
  for (const auto& name : varied) line += "," + name;
  line += ",status,error_step,error_message,data_errors,final_volume_m3";
  for (const auto& t : timeTexts) line += ",volume_at_" + t + "s";
  line += ",first_unstable_step";
  if (massBalance) line += ",mass_balance_error";
  return line;
}

std::string tableText(const std::string& header, const std::map<int64_t, std::string>& rows) {
  std::string text;
  size_t size = header.size() + 1;
  for (const auto& [run, row] : rows) size += row.size() + 1;
  text.reserve(size);
  text += header;
  text += '\n';
  for (const auto& [run, row] : rows) {
    text += row;
    text += '\n';
  }
  return text;
}

std::vector<std::string> splitFields(std::string_view line) {
  // Starting with one field makes an empty line one empty field and "a," two.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (k + 1 < line.size() && line[k + 1] == '"') {
        fields.back() += '"';
        // Steps over the pair's second quote, which would otherwise end the quoted part: "a""b"
        // comes back as a"b.
        ++k;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

// The first status column decides: "run,status,data_errors" is former, as is a header ending in
// status; one without status is not.
bool isFormerLayout(std::string_view header) {
  const std::vector<std::string> names = splitFields(header);
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == "status") return k + 1 >= names.size() || names[k + 1] != "error_step";
  return false;
}

pc::Result<Table> parseTable(std::string_view text, std::string_view path, const std::string& header, int64_t runs) {
  Table table;
  const std::string where = std::string(path) + ":";
  const size_t columns = splitFields(header).size();
  size_t pos = 0;
  int lineNumber = 0;
  bool haveHeader = false;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;  // cut short: not a whole row
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Skipped '#' lines count too, so messages give the file's own line numbers.
    ++lineNumber;
    const std::string at = where + std::to_string(lineNumber) + ": ";
    if (!haveHeader) {
      if (!line.empty() && line.front() == '#') continue;
      // Only picks the clearer message: a differing header is refused either way.
      if (line != header && isFormerLayout(line) && !isFormerLayout(header))
        return pc::Error{at +
                         "a table of an earlier percola, whose rows have no error_step and error_message; it cannot be "
                         "continued: run the sweep again with --force"};
      if (line != header) return pc::Error{at + "the columns are not this sweep's (expected '" + header + "')"};
      table.header = header;
      haveHeader = true;
      continue;
    }
    if (splitFields(line).size() != columns)
      return pc::Error{at + "a row of " + std::to_string(splitFields(line).size()) + " fields, expected " +
                       std::to_string(columns)};
    int64_t run = 0;
    const size_t comma = line.find(',');
    // The number must fill the whole first field: "12x" stops before the comma and an empty field
    // fails to parse.
    const auto [p, ec] = std::from_chars(line.data(), line.data() + comma, run);
    if (ec != std::errc() || p != line.data() + comma || run < 1 || run > runs)
      return pc::Error{at + "'" + std::string(line.substr(0, comma)) + "' is not a run number from 1 to " +
                       std::to_string(runs)};
    // emplace keeps the first row of a run. Numbers are compared, not text, so "7" and "07" clash.
    if (!table.rows.emplace(run, std::string(line)).second)
      return pc::Error{at + "run " + std::to_string(run) + " appears twice"};
  }
  if (!haveHeader) return pc::Error{where + " no header line"};
  return table;
}

}  // namespace percola::sweeps
