/*
 * Turns the text of a two-column CSV into parallel arrays of seconds, volumes and line numbers,
 * giving up at the first line that breaks a rule. readMeasuredData fetches the text and hands it
 * to parseMeasuredData, which makes one pass: blank and '#' lines are skipped, the header is
 * demanded once, then each row is split, converted and checked. The three arrays grow together
 * after a row's last check, so an index means the same reading in all of them.
 */
#include "percola/fit/measured.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "percola/case/case.h"

namespace percola::fit {

namespace {

// Gives a view into s, not a copy, so it lives no longer than the text behind it. '\r' counts as
// blank because the split at '\n' leaves it on the line in files with CRLF ends.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// A whole field as a finite double; false for anything else.
bool parseNumber(std::string_view field, double& value) {
  field = trimmed(field);
  if (field.empty()) return false;
  // from_chars takes no leading plus sign, so "+3.5" is read as "3.5".
  if (field.front() == '+') field.remove_prefix(1);
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, value);
  // ptr == end refuses trailing text such as "12s"; isfinite is needed because from_chars accepts
  // "inf" and "nan".
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

std::string quoted(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string text(s.substr(0, kShown));
  if (s.size() > kShown) text += "...";
  return "'" + text + "'";
}

}  // namespace

pc::Result<MeasuredData> parseMeasuredData(const std::string& text, const std::string& file) {
  MeasuredData data;
  bool headerSeen = false;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    // Counted before the skips, so that messages give the line number an editor shows.
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\0') != std::string_view::npos)
      return pc::inputError({file, lineNumber, 0, "", "not a text file (a NUL byte)"});
    if (!headerSeen) {
      const auto comma = line.find(',');
      const bool header = comma != std::string_view::npos && trimmed(line.substr(0, comma)) == "elapsed_s" &&
                          trimmed(line.substr(comma + 1)) == "volume_m3";
      if (!header)
        return pc::inputError({file, lineNumber, 0, "",
                               "the first line must be the header 'elapsed_s,volume_m3', not " + quoted(line)});
      headerSeen = true;
      continue;
    }
    const auto comma = line.find(',');
    if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos)
      return pc::inputError({file, lineNumber, 0, "",
                             "a row holds two numbers, seconds and volume, separated by a comma: " + quoted(line)});
    double seconds = 0, volume = 0;
    if (!parseNumber(line.substr(0, comma), seconds))
      return pc::inputError({file, lineNumber, 1, "",
                             "elapsed_s is not a number: " + quoted(trimmed(line.substr(0, comma)))});
    // comma is a 0-based index and the field starts one past it: in "600,x" comma is 3 and the
    // 1-based column is 5.
    if (!parseNumber(line.substr(comma + 1), volume))
      return pc::inputError({file, lineNumber, static_cast<int>(comma) + 2, "",
                             "volume_m3 is not a number: " + quoted(trimmed(line.substr(comma + 1)))});
    if (seconds < 0)
      return pc::inputError(
          {file, lineNumber, 1, "", "elapsed_s is negative: " + quoted(trimmed(line.substr(0, comma)))});
    // Equal times are refused too; evaluateModel relies on this order when it walks the readings.
    if (!data.seconds.empty() && seconds <= data.seconds.back())
      return pc::inputError({file, lineNumber, 1, "",
                             "times must increase strictly: " + quoted(trimmed(line.substr(0, comma))) +
                                 " follows line " + std::to_string(data.line.back())});
    data.seconds.push_back(seconds);
    data.volume.push_back(volume);
    data.line.push_back(lineNumber);
  }
  if (!headerSeen) return pc::inputError({file, 0, 0, "", "empty: no header 'elapsed_s,volume_m3' and no data rows"});
  if (data.seconds.empty()) return pc::inputError({file, 0, 0, "", "no data rows after the header"});
  return data;
}

pc::Result<MeasuredData> readMeasuredData(const std::string& path) {
  auto read = casefile::readInputText(path, 64, "a measured curve");
  if (!read) return read.error();
  return parseMeasuredData(read.value(), path);
}

}  // namespace percola::fit
