// Files, file tests, text files, data-file lookup and the printer
// channel, on POSIX file descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file_root.h"
#include "platform/platform.h"
#include "platform/write_fault.h"

namespace pc {

// ------------------------------------------------------------- files
namespace {

// Turns file names into system calls by way of rootedPath and reports failures of file operations
// as errno values, 0 meaning success. Files of records keep their descriptor in a File, which
// fileOpen sets and the positioned reads and writes use until fileClose. The printer channel is
// process-wide state in g_printer: printerOpen only notes the path, the first print opens it, and
// closing resets it.
void fillInfo(const struct stat& st, FileInfo& out) {
  out.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
             : S_ISDIR(st.st_mode) ? FileKind::Directory
                                   : FileKind::Other;
  out.size = static_cast<int64_t>(st.st_size);
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.mode = st.st_mode & 07777;
}

int infoOf(const std::string& name, FileInfo& out, bool followLinks) {
  out = FileInfo{};
  if (name.empty()) return ENOENT;
  struct stat st;
  if ((followLinks ? ::stat(rootedPath(name).c_str(), &st) : ::lstat(rootedPath(name).c_str(), &st)) != 0) return errno;
  fillInfo(st, out);
  return 0;
}

}  // namespace

int pathInfo(const std::string& name, FileInfo& out) { return infoOf(name, out, true); }
int linkInfo(const std::string& name, FileInfo& out) { return infoOf(name, out, false); }

// Inode numbers repeat from one device to another, so both must match; two hard links to one file
// count as the same.
bool sameFile(const FileInfo& a, const FileInfo& b) {
  return a.kind != FileKind::Missing && b.kind != FileKind::Missing && a.device == b.device &&
         a.inode == b.inode;
}

int checkWritable(const std::string& name) {
  FileInfo info;
  if (int err = pathInfo(name, info)) return err;
  // access() lets the superuser write whatever the mode says, so a file with no write bit at all,
  // such as 0444, is refused here first.
  if ((info.mode & 0222) == 0) return EACCES;
  return ::access(rootedPath(name).c_str(), W_OK) == 0 ? 0 : errno;
}

int makeFolder(const std::string& name) {
  if (name.empty()) return ENOENT;
  return ::mkdir(rootedPath(name).c_str(), 0777) == 0 ? 0 : errno;
}

int removeFile(const std::string& name) {
  if (name.empty()) return ENOENT;
  return ::unlink(rootedPath(name).c_str()) == 0 ? 0 : errno;
}

int removeRegularFile(const std::string& name) {
  if (name.empty()) return ENOENT;
  const std::string host = rootedPath(name);
  struct stat st;
  // lstat judges the name itself, so a symbolic link gets ENOTSUP even when it points to a regular
  // file.
  if (::lstat(host.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return ENOTSUP;
  return ::unlink(host.c_str()) == 0 ? 0 : errno;
}

// Climbs to the nearest folder that exists, then makes the missing ones on the way back: for a/b/c
// with only a there, the inner call makes a/b before this one makes c.
int makeFolders(const std::string& name) {
  if (name.empty()) return ENOENT;
  FileInfo info;
  if (pathInfo(name, info) == 0) return info.kind == FileKind::Directory ? 0 : ENOTDIR;
  const std::string parent = parentFolder(name);
  if (!parent.empty() && parent != name) {
    if (int err = makeFolders(parent)) return err;
  }
  if (::mkdir(rootedPath(name).c_str(), 0777) == 0) return 0;
  // Saved because pathInfo below may change errno.
  const int err = errno;
  // Made meanwhile by another process (shards of one sweep start together).
  if (err == EEXIST && pathInfo(name, info) == 0 && info.kind == FileKind::Directory) return 0;
  return err;
}

int removeTree(const std::string& name) {
  FileInfo info;
  // Uses linkInfo, not pathInfo: a link to a folder is then removed as a link, and the folder it
  // points to keeps its contents. A name already gone counts as removed.
  if (int err = linkInfo(name, info)) return err == ENOENT ? 0 : err;
  if (info.kind != FileKind::Directory) return removeFile(name);
  std::vector<std::string> entries;
  // The whole list is read and the folder closed before anything is deleted, so deletions cannot
  // disturb the reading and a deep tree does not hold a descriptor per level.
  if (int err = listFolder(name, entries)) return err;
  for (const std::string& e : entries)
    if (int err = removeTree(joinPath(name, e))) return err;
  return ::rmdir(rootedPath(name).c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int listFolder(const std::string& name, std::vector<std::string>& out) {
  out.clear();
  if (name.empty()) return ENOENT;
  DIR* dir = ::opendir(rootedPath(name).c_str());
  if (!dir) return errno;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be zero before each call.
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry != "." && entry != "..") out.push_back(entry);
    errno = 0;
  }
  const int err = errno;
  ::closedir(dir);
  std::sort(out.begin(), out.end());
  return err;
}

int addExecuteBits(const std::string& name) {
  FileInfo info;
  if (int err = pathInfo(name, info)) return err;
  // Adds execution for owner and group only and keeps the other bits: 0644 becomes 0754.
  return ::chmod(rootedPath(name).c_str(), static_cast<mode_t>(info.mode | S_IXUSR | S_IXGRP)) == 0 ? 0 : errno;
}

namespace {

// Opens name for reading; a folder gives EISDIR.
int openForReading(const std::string& name, int& fd) {
  FileInfo info;
  if (int err = pathInfo(name, info)) return err;
  if (info.kind == FileKind::Directory) return EISDIR;
  do {
    fd = ::open(rootedPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : 0;
}

// Reads fd to its end, a piece at a time (a small file costs only its size),
// or until more than limit bytes are there: EFBIG then.
int readUpTo(int fd, size_t limit, std::string& out) {
  char buf[16384];
  // Reading goes on while out holds exactly limit bytes, to learn whether more follow: with limit
  // 10, a 10-byte file reads 10, then 0, and succeeds; an 11-byte one ends in EFBIG. out must come
  // in empty, since its size is what is counted.
  while (out.size() <= limit) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return 0;
    out.append(buf, static_cast<size_t>(r));
  }
  return EFBIG;
}

}  // namespace

int readFileUpTo(const std::string& name, size_t limit, std::string& out) {
  out.clear();
  int fd = -1;
  if (int err = openForReading(name, fd)) return err;
  const int err = readUpTo(fd, limit, out);
  ::close(fd);
  if (err) out.clear();
  return err;
}

int readWholeFile(const std::string& name, std::string& out) {
  if (name != "-") return readFileUpTo(name, SIZE_MAX - 1, out);
  out.clear();
  return readUpTo(STDIN_FILENO, SIZE_MAX - 1, out);
}

bool isRegularFile(const std::string& name) {
  FileInfo info;
  return pathInfo(name, info) == 0 && info.kind == FileKind::Regular;
}

static int openInto(File& f, const std::string& name, OpenMode mode) {
  if (name.empty()) return ENOENT;
  FileInfo info;
  // A name that cannot be examined is left to open: Create may make the file, the other modes get
  // the system's error.
  if (pathInfo(name, info) == 0) {
    if (info.kind == FileKind::Directory) return EISDIR;
    if (info.kind != FileKind::Regular) return ENODEV;  // no files of records on devices or pipes
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Existing: flags |= O_RDWR; break;
    case OpenMode::ReadOnly: flags |= O_RDONLY; break;
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do {
    fd = ::open(rootedPath(name).c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  f.fd = fd;
  f.name = name;
  f.writable = mode != OpenMode::ReadOnly;
  return 0;
}

// Whatever f held is closed first, so after a failure f is closed. The result stays in f for
// fileOpenResult, and fileClose does not clear it.
int fileOpen(File& f, const std::string& name, OpenMode mode) {
  fileClose(f);
  f.openResult = openInto(f, name, mode);
  return f.openResult;
}

int fileOpenResult(const File& f) { return f.openResult; }

bool fileIsOpen(const File& f) { return f.fd >= 0; }

// Asks the descriptor, not the name, so the answer is about the open file even when it was renamed
// or removed since.
int fileInfo(const File& f, FileInfo& out) {
  out = FileInfo{};
  if (f.fd < 0) return EBADF;
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return errno;
  fillInfo(st, out);
  return 0;
}

// pread may give fewer bytes than asked, so the loop goes on from done until all n are there.
// Reading 128 bytes at 1000 from an 1100-byte file gets 100, then 0, and returns ENODATA with
// those 100 already in buf.
int fileReadAt(File& f, int64_t at, void* buf, size_t n) {
  if (f.fd < 0) return EBADF;
  if (at < 0) return EINVAL;
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(f.fd, p + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return ENODATA;  // the bytes are not all there
    done += static_cast<size_t>(r);
  }
  return 0;
}

int fileWriteAt(File& f, int64_t at, const void* buf, size_t n) {
  if (f.fd < 0) return EBADF;
  if (at < 0) return EINVAL;
  auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    int err = 0;
    // Asked anew in each round for what is still to be written; pwrite gets no more than the
    // allowance, and the loop comes back for the rest. An allowance of 0 ends the write with err.
    const size_t allowed = writeAllowance(n - done, err);
    if (allowed == 0) return err;
    const ssize_t w = ::pwrite(f.fd, p + done, allowed, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    wroteBytes(static_cast<size_t>(w));
    done += static_cast<size_t>(w);
  }
  return 0;
}

int fileTruncate(File& f, int64_t size) {
  if (f.fd < 0) return EBADF;
  if (size < 0) return EINVAL;
  int r;
  do {
    r = ::ftruncate(f.fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

void fileClose(File& f) {
  if (f.fd >= 0) ::close(f.fd);
  // -1 marks f as closed, so a second fileClose does not touch a descriptor number that may by
  // then belong to another file.
  f.fd = -1;
  f.writable = false;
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

int writeStandardOutput(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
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
  const std::string exe = programFile();
  if (!exe.empty()) {
    std::string dir = exe;
    // Cuts off the program's name; the next step cuts its folder. /opt/x/bin/prog becomes
    // /opt/x/bin, then /opt/x, and gives /opt/x/share/pcport; bin/prog gives ./share/pcport.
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
  // Starts at 1 because folders[0] is the current folder, which the test of name itself covered.
  for (size_t i = 1; i < folders.size(); ++i) {
    std::string installed = folders[i] + "/" + name;
    if (isRegularFile(installed)) return installed;
  }
  return name;
}

std::string dataFileSearched(const std::string& name, int err) { return dataFileSearched(name, errorKind(err)); }

std::string dataFileSearched(const std::string& name, ErrorKind kind) {
  // Only a bare name that was missing gets the note; otherwise the result is empty, so it can be
  // appended to a message either way.
  if (kind != ErrorKind::Missing || name.find('/') != std::string::npos) return {};
  std::string folders;
  for (const std::string& f : dataFileFolders()) folders += (folders.empty() ? "" : ", ") + f;
  return " (looked in " + folders + ")";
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
    fd = ::open(rootedPath(g_printer.name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved before stat, which may change errno. ENXIO on a FIFO is what a non-blocking open for
    // writing gives when nobody has it open for reading.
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
  // Set before the form feed is written, so that printerShut closes the descriptor even when that
  // write fails.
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
  // Cleared so that a write returning 0, which sets no errno, is reported as EIO and not as some
  // older error.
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
  // Reset before the close, so the channel counts as closed even if close fails; the name is kept
  // for the message.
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
  // An earlier channel is closed first. The new path is not opened here, so a bad one shows only
  // at the first print.
  printerClose();
  g_printer = Printer{true, -1, path};
}

void printerWrite(std::string_view bytes) {
  std::string why;
  if (int code = printerPut(bytes, why)) runtimeError(code, why);
}

// Prints and closes in one go and returns the error text, empty on success, instead of calling
// runtimeError. The channel is closed in either case; when printing failed, that message is kept
// and one from closing is dropped.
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
  // Makes closing twice, or before printerOpen, do nothing.
  if (!g_printer.assigned) return;
  std::string why;
  if (int code = printerShut(why)) runtimeError(code, why);
}

bool printerIsOpen() { return g_printer.assigned; }

}  // namespace pc
