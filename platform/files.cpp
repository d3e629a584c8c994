// Record files, file tests, text files, data-file lookup and the printer
// channel, on POSIX file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file_root.h"
#include "platform/platform.h"

namespace pc {

// ------------------------------------------------------- record files
int rfOpen(RecordFile& f, const std::string& name, uint32_t recordSize, OpenMode mode) {
  rfClose(f);
  if (recordSize == 0) return EINVAL;
  if (name.empty()) return ENOENT;
  const std::string host = rootedPath(name);
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return ENODEV;  // no record files on devices or pipes
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Existing: flags |= O_RDWR; break;
    case OpenMode::ReadOnly: flags |= O_RDONLY; break;
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do {
    fd = ::open(host.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  f.fd = fd;
  f.recordSize = recordSize;
  f.name = name;
  return 0;
}

bool rfIsOpen(const RecordFile& f) { return f.fd >= 0; }

int32_t rfCount(const RecordFile& f) {
  if (f.fd < 0 || f.recordSize == 0) return -1;
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return -1;
  int64_t n = static_cast<int64_t>(st.st_size) / f.recordSize;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

bool rfRead(RecordFile& f, int32_t n, void* buf) {
  if (f.fd < 0 || n < 1) return false;
  off_t at = static_cast<off_t>(n - 1) * f.recordSize;
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < f.recordSize) {
    ssize_t r = ::pread(f.fd, p + done, f.recordSize - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;  // error, or the record is not there whole
    done += static_cast<size_t>(r);
  }
  return true;
}

bool rfWrite(RecordFile& f, int32_t n, const void* buf) {
  if (f.fd < 0 || n < 1) return false;
  int32_t count = rfCount(f);
  // Records are written in place or appended; a gap would leave records of
  // nothing but zeros between.
  if (count < 0 || n > count + 1) return false;
  off_t at = static_cast<off_t>(n - 1) * f.recordSize;
  auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < f.recordSize) {
    ssize_t w = ::pwrite(f.fd, p + done, f.recordSize - done, at + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

bool rfTruncate(RecordFile& f, int32_t n) {
  if (f.fd < 0 || n < 0) return false;
  int32_t count = rfCount(f);
  if (count < 0 || n > count) return false;
  int r;
  do {
    r = ::ftruncate(f.fd, static_cast<off_t>(n) * f.recordSize);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

void rfClose(RecordFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
}

bool isRegularFile(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(rootedPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t fileSize(const std::string& name) {
  if (name.empty()) return -1;
  int fd = ::open(rootedPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int64_t size = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<int64_t>(st.st_size);
  ::close(fd);
  return size;
}

bool sameFile(const std::string& name, const RecordFile& f) {
  struct stat a, b;
  if (f.fd < 0 || name.empty()) return false;
  if (::stat(rootedPath(name).c_str(), &a) != 0 || ::fstat(f.fd, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ------------------------------------------------------- text files
static bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int writeTextFile(const std::string& name, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return writeFileAtomically(name, text);
}

std::string dataFile(const std::string& name) {
  if (isRegularFile(name)) return name;
  if (name.empty() || name[0] == '/' || !fileRoot().empty()) return name;  // under a root: only there
  // Installed beside the program (bin/../share/pcport), wherever the tree
  // was installed, then where the build said it would be installed.
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    std::string beside = dir + "/../share/pcport/" + name;
    if (isRegularFile(beside)) return beside;
  }
#ifdef PCPORT_DATADIR
  std::string installed = std::string(PCPORT_DATADIR) + "/" + name;
  if (isRegularFile(installed)) return installed;
#endif
  return name;
}

// ------------------------------------------------------- printer channel
static int g_printer = -1;
static std::string g_printerName;

// DOS error numbers for the commonest failures to open.
static int dosOpenError(int e) {
  switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    default: return 5;
  }
}

void printerOpen(const std::string& path) {
  printerClose();
  int fd;
  do {
    fd = ::open(rootedPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int e = errno;
    runtimeError(dosOpenError(e), "cannot open the printer file " + path + ": " + std::strerror(e));
  }
  g_printer = fd;
  g_printerName = path;
}

void printerWrite(std::string_view bytes) {
  if (g_printer < 0) runtimeError(rte::FileNotOpen, "the printer channel is not open");
  if (!writeAll(g_printer, bytes.data(), bytes.size())) {
    int e = errno ? errno : EIO;
    runtimeError(rte::DiskWrite, "cannot write to the printer file " + g_printerName + ": " + std::strerror(e));
  }
}

void printerClose() {
  if (g_printer < 0) return;
  int fd = g_printer;
  g_printer = -1;
  if (::close(fd) != 0) {
    int e = errno;
    runtimeError(rte::DiskWrite, "cannot write to the printer file " + g_printerName + ": " + std::strerror(e));
  }
}

bool printerIsOpen() { return g_printer >= 0; }

}  // namespace pc
