#include "percola/sweep/table.h"

#include <charconv>

namespace percola::sweeps {

std::string headerLine(const std::vector<std::string>& varied, const std::vector<std::string>& timeTexts) {
  std::string line = "run";
  for (const auto& name : varied) line += "," + name;
  line += ",status,data_errors,final_volume_m3";
  for (const auto& t : timeTexts) line += ",volume_at_" + t + "s";
  line += ",first_unstable_step";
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
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    fields.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

std::variant<Table, std::string> parseTable(std::string_view text, std::string_view path,
                                            const std::string& header, int64_t runs) {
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
    ++lineNumber;
    const std::string at = where + std::to_string(lineNumber) + ": ";
    if (!haveHeader) {
      if (!line.empty() && line.front() == '#') continue;
      if (line != header) return at + "the columns are not this sweep's (expected '" + header + "')";
      table.header = header;
      haveHeader = true;
      continue;
    }
    if (splitFields(line).size() != columns)
      return at + "a row of " + std::to_string(splitFields(line).size()) + " fields, expected " + std::to_string(columns);
    int64_t run = 0;
    const size_t comma = line.find(',');
    const auto [p, ec] = std::from_chars(line.data(), line.data() + comma, run);
    if (ec != std::errc() || p != line.data() + comma || run < 1 || run > runs)
      return at + "'" + std::string(line.substr(0, comma)) + "' is not a run number from 1 to " + std::to_string(runs);
    if (!table.rows.emplace(run, std::string(line)).second)
      return at + "run " + std::to_string(run) + " appears twice";
  }
  if (!haveHeader) return where + " no header line";
  return table;
}

}  // namespace percola::sweeps
