#include "tools/mentool/files.h"

#include "platform/result.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mentool {


pc::Result<void> regularFileToRead(const std::string& name) {
  pc::FileInfo info;
  if (int e = pc::pathInfo(name, info)) return pc::Error{e, "cannot read " + name + ": " + pc::errorText(e)};
  if (info.kind == pc::FileKind::Regular) return {};
  const int e = pc::errorCode(info.kind == pc::FileKind::Directory ? pc::ErrorKind::IsFolder : pc::ErrorKind::NoDevice);
  return pc::Error{e, "cannot read " + name + ": " +
                          (info.kind == pc::FileKind::Directory ? pc::errorText(e) : std::string("not a regular file"))};
}

bool readInput(const std::string& name, std::string& data, std::string& error) {
  data.clear();
  if (name != "-") {
    if (const pc::Result<void> r = regularFileToRead(name); !r) {
      error = r.error().message;
      return false;
    }
  }
  if (int e = pc::readWholeFile(name, data)) {
    error = (name == "-" ? std::string("cannot read standard input") : "cannot read " + name) + ": " + pc::errorText(e);
    return false;
  }
  return true;
}

bool readScreenFile(const std::string& name, std::vector<uint8_t>& bytes, std::string& error) {
  std::string data;
  if (!readInput(name, data, error)) return false;
  if (!sf::isScreenFileSize(static_cast<int64_t>(data.size()))) {
    error = name + ": " + std::to_string(data.size()) +
            " bytes is not a whole number of 4070-byte records: not a screen file";
    return false;
  }
  bytes.assign(data.begin(), data.end());
  return true;
}

bool parseRecordNumber(const std::string& text, int64_t& n, std::string& error) {
  bool digits = !text.empty();
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    error = "record number '" + text + "' is not a number of 1 or more";
    return false;
  }
  // A number too long for 64 bits is past the end of any file.
  const size_t first = std::min(text.find_first_not_of('0'), text.size());
  n = text.size() - first > 18 ? INT64_MAX : std::stoll(text);
  if (n < 1) {
    error = "record number " + text + " is not valid: records are numbered from 1";
    return false;
  }
  return true;
}

Image recordImage(const std::vector<uint8_t>& file, int64_t n) {
  Image im;
  std::memcpy(im.data(), file.data() + (n - 1) * sf::kRecordSize, im.size());
  return im;
}

}  // namespace mentool
