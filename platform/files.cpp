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

std::vector<std::string> dataFileFolders() {
  if (!fileRoot().empty()) return {fileRoot()};  // under a root: only there
  std::vector<std::string> folders;
  char cwd[PATH_MAX];
  folders.push_back(::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("."));
  // Installed beside the program (bin/../share/pcport), wherever the tree
  // was installed, then where the build said it would be installed.
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    size_t up = dir.rfind('/');
    folders.push_back((up == std::string::npos ? std::string(".") : dir.substr(0, up)) + "/share/pcport");
  }
#ifdef PCPORT_DATADIR
  if (folders.back() != PCPORT_DATADIR) folders.push_back(PCPORT_DATADIR);
#endif
  return folders;
}

std::string dataFile(const std::string& name) {
  if (isRegularFile(name)) return name;
  if (name.empty() || name[0] == '/' || !fileRoot().empty()) return name;  // under a root: only there
  std::vector<std::string> folders = dataFileFolders();
  for (size_t i = 1; i < folders.size(); ++i) {
    std::string installed = folders[i] + "/" + name;
    if (isRegularFile(installed)) return installed;
  }
  return name;
}

// ------------------------------------------------------- printer channel
// The file is opened when the first byte is printed, for appending: an
// earlier printout stays (the new one starts on a new page), a link is
// followed and its target never emptied, a device such as a real printer
// gets the bytes as they come. A FIFO is opened without waiting, so that one
// nobody reads from is a failure to open instead of a hang.
namespace {
struct Printer {
  bool assigned = false;  // printerOpen was called, printerClose not yet
  int fd = -1;            // open once something was printed
  std::string name;
};
Printer g_printer;

// DOS error numbers for the commonest failures to open.
int dosOpenError(int e) {
  switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    default: return 5;
  }
}

// Opens the printer file; 0, or a run-time error code with why set.
int openPrinter(std::string& why) {
  int fd;
  do {
    fd = ::open(rootedPath(g_printer.name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int e = errno;
    struct stat st;
    bool fifo = ::stat(rootedPath(g_printer.name).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    why = "cannot open the printer file " + g_printer.name + ": " +
          (fifo && e == ENXIO ? std::string("no program is reading from it") : std::strerror(e));
    return dosOpenError(e);
  }
  // Writes wait for a slow reader or device as a printer port does.
  int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  g_printer.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && !writeAll(fd, "\x0C", 1)) {
    int e = errno ? errno : EIO;
    why = "cannot write to the printer file " + g_printer.name + ": " + std::strerror(e);
    return rte::DiskWrite;
  }
  return 0;
}

// Prints bytes; 0, or a run-time error code with why set.
int printerPut(std::string_view bytes, std::string& why) {
  if (!g_printer.assigned) {
    why = "the printer channel is not open";
    return rte::FileNotOpen;
  }
  if (g_printer.fd < 0) {
    if (int code = openPrinter(why)) return code;
  }
  errno = 0;
  if (!writeAll(g_printer.fd, bytes.data(), bytes.size())) {
    int e = errno ? errno : EIO;
    why = "cannot write to the printer file " + g_printer.name + ": " + std::strerror(e);
    return rte::DiskWrite;
  }
  return 0;
}

// Closes the channel; 0, or a run-time error code with why set.
int printerShut(std::string& why) {
  int fd = g_printer.fd;
  g_printer = Printer{false, -1, g_printer.name};
  if (fd >= 0 && ::close(fd) != 0) {
    int e = errno;
    why = "cannot write to the printer file " + g_printer.name + ": " + std::strerror(e);
    return rte::DiskWrite;
  }
  return 0;
}
}  // namespace

void printerOpen(const std::string& path) {
  printerClose();
  g_printer = Printer{true, -1, path};
}

void printerWrite(std::string_view bytes) {
  std::string why;
  if (int code = printerPut(bytes, why)) runtimeError(code, why);
}

std::string printerWriteLast(std::string_view bytes) {
  std::string why;
  if (printerPut(bytes, why) != 0) {
    std::string ignored;
    printerShut(ignored);
    return why;
  }
  printerShut(why);
  return why;
}

void printerClose() {
  if (!g_printer.assigned) return;
  std::string why;
  if (int code = printerShut(why)) runtimeError(code, why);
}

bool printerIsOpen() { return g_printer.assigned; }

}  // namespace pc
