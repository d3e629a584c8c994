#include "tools/mentool/commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tools/mentool/files.h"
#include "tools/mentool/show.h"

namespace mentool {

namespace {

int fail(int status, const std::string& message) {
  std::cerr << "mentool: " << message << "\n";
  return status;
}

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The record to use: the number given, or 1; it must be in the file.
bool pickRecord(const std::string& name, const std::vector<uint8_t>& file, const std::string& text, int64_t& n,
                std::string& error) {
  n = 1;
  if (!text.empty() && !parseRecordNumber(text, n, error)) return false;
  const int64_t count = sf::recordCountOfSize(static_cast<int64_t>(file.size()));
  if (n > count) {
    error = count == 0 ? name + " has no records"
                       : "record " + std::to_string(n) + " is past the end of " + name + " (" +
                             plural(static_cast<long>(count), "record", "records") + ")";
    return false;
  }
  return true;
}

bool writeAllOut(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(1, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int runShow(const ShowArgs& a) {
  std::vector<uint8_t> file;
  std::string error;
  if (!readScreenFile(a.file, file, error)) return fail(2, error);
  bool colour = a.colour == "always";
  if (a.colour == "auto") {
    const char* no = std::getenv("NO_COLOR");
    colour = a.stdoutIsTerminal && !(no && *no);
  }
  const SgrStyle style{colour, a.truecolor, a.ice};
  std::string out;
  if (a.all) {
    if (!a.record.empty()) return fail(2, "show: give a record number or --all, not both");
    const int64_t count = sf::recordCountOfSize(static_cast<int64_t>(file.size()));
    for (int64_t n = 1; n <= count; ++n) {
      if (n > 1) out += '\n';
      out += sgrText(recordImage(file, n), style);
    }
  } else {
    int64_t n = 1;
    if (!pickRecord(a.file, file, a.record, n, error)) return fail(2, error);
    out = sgrText(recordImage(file, n), style);
  }
  if (!writeAllOut(out)) return fail(1, std::string("cannot write to standard output: ") + std::strerror(errno));
  return 0;
}

}  // namespace mentool
