#include "tools/mentool/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace mentool {

namespace {

bool readFd(int fd, std::string& data) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

bool readInput(const std::string& name, std::string& data, std::string& error) {
  data.clear();
  if (name == "-") {
    if (readFd(0, data)) return true;
    error = std::string("cannot read standard input: ") + std::strerror(errno);
    return false;
  }
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    error = "cannot read " + name + ": " + std::strerror(e);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "cannot read " + name + ": " +
            (S_ISDIR(st.st_mode) ? std::string(std::strerror(EISDIR)) : std::string("not a regular file"));
    return false;
  }
  ::fcntl(fd, F_SETFL, 0);
  bool ok = readFd(fd, data);
  int e = errno;
  ::close(fd);
  if (!ok) error = "cannot read " + name + ": " + std::strerror(e);
  return ok;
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
