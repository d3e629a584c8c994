/*
 * Reads input files whole and cuts screen files into records. readScreenFile builds on readInput,
 * which checks the kind of file first, and recordImage then copies one image out of the bytes,
 * relying on its caller to have checked the record number against the count.
 */
#include "tools/mentool/files.h"

#include "platform/result.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mentool {

pc::Result<void> regularFileToRead(const std::string& name) {
  pc::FileInfo info;
  if (int e = pc::pathInfo(name, info)) return pc::systemError(e, "cannot read " + name);
  if (info.kind == pc::FileKind::Regular) return {};
  if (info.kind == pc::FileKind::Directory) return pc::systemError(pc::ErrorKind::IsFolder, "cannot read " + name);
  return pc::Error{"cannot read " + name + ": not a regular file", pc::ErrorKind::NoDevice};
}

pc::Result<std::string> readInput(const std::string& name) {
  // Standard input has no path to examine, so "-" skips the check for a regular file and may be a
  // pipe.
  if (name != "-") {
    if (pc::Result<void> r = regularFileToRead(name); !r) return r.error();
  }
  std::string data;
  if (int e = pc::readWholeFile(name, data))
    return pc::systemError(e, name == "-" ? std::string("cannot read standard input") : "cannot read " + name);
  return data;
}

pc::Result<std::vector<uint8_t>> readScreenFile(const std::string& name) {
  pc::Result<std::string> data = readInput(name);
  if (!data) return data.error();
  const std::string& d = data.value();
  if (!sf::isScreenFileSize(static_cast<int64_t>(d.size())))
    return pc::Error{name + ": " + std::to_string(d.size()) +
                     " bytes is not a whole number of 4070-byte records: not a screen file"};
  return std::vector<uint8_t>(d.begin(), d.end());
}

pc::Result<int64_t> parseRecordNumber(const std::string& text) {
  bool digits = !text.empty();
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) return pc::Error{"record number '" + text + "' is not a number of 1 or more"};
  // A number too long for 64 bits is past the end of any file.
  const size_t first = std::min(text.find_first_not_of('0'), text.size());
  // Leading zeros do not count towards the length. Up to 18 digits fit in 64 bits, so stoll cannot
  // overflow; longer numbers become INT64_MAX. For "000" first is 3, no digits remain, and the
  // resulting 0 is refused below.
  const int64_t n = text.size() - first > 18 ? INT64_MAX : std::stoll(text);
  if (n < 1) return pc::Error{"record number " + text + " is not valid: records are numbered from 1"};
  return n;
}

Image recordImage(const std::vector<uint8_t>& file, int64_t n) {
  Image im;
  // n must be from 1 to the record count, as nothing here checks it. The trailer after the image
  // is not copied.
  std::memcpy(im.data(), file.data() + (n - 1) * sf::kRecordSize, im.size());
  return im;
}

}  // namespace mentool
