// Whole-file writes that replace their target completely or not at all.
#include "platform/atomic_file.h"
#include "platform/write_fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace pc {

namespace {

// The process's umask without changing it (umask() itself would, for a
// moment, in every thread): Linux reports it in /proc/self/status.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link leads to; for a dangling link the name it points at, so
// that the target is created and the link stays.
int resolveLink(const std::string& name, std::string& out) {
  if (char* resolved = ::realpath(name.c_str(), nullptr)) {
    out = resolved;
    ::free(resolved);
    return 0;
  }
  // Follow one level at a time until a name that does not exist.
  std::string at = name;
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
    if (n < 0) {
      if (errno == EINVAL) break;  // not a link: at is the target
      if (errno == ENOENT) break;
      return errno;
    }
    buf[n] = 0;
    const std::string next(buf);
    at = (next.empty() || next[0] == '/') ? next : folderOf(at) + "/" + next;
  }
  out = at;
  return 0;
}

// The temporary files of writes in progress, kept where a signal handler can
// reach them without allocating.
constexpr int kPendingSlots = 4;
char g_pending[kPendingSlots][PATH_MAX];
volatile sig_atomic_t g_pendingUsed[kPendingSlots];

void addPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kPendingSlots; ++i) {
    if (g_pendingUsed[i]) continue;
    std::memcpy(g_pending[i], path.c_str(), path.size() + 1);
    g_pendingUsed[i] = 1;
    return;
  }
}

void dropPending(const std::string& path) {
  for (int i = 0; i < kPendingSlots; ++i)
    if (g_pendingUsed[i] && path == g_pending[i]) g_pendingUsed[i] = 0;
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    int err = 0;
    const size_t allowed = writeAllowance(n, err);
    if (allowed == 0) {
      errno = err;
      return false;
    }
    const ssize_t w = ::write(fd, p, allowed);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    wroteBytes(static_cast<size_t>(w));
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int atomicBegin(AtomicFile& f, const std::string& name) {
  f = AtomicFile{};
  f.target = name;
  if (name.empty()) return ENOENT;
  if (name == "-") {
    f.direct = true;
    f.final = f.path = "/dev/stdout";
    f.fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    return f.fd < 0 ? errno : 0;
  }
  f.final = name;
  struct stat lst;
  if (::lstat(name.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (int err = resolveLink(name, f.final)) return err;
  }
  struct stat st;
  if (::stat(f.final.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      // Written in place. A FIFO without a reader fails at once (ENXIO)
      // instead of hanging.
      int fd;
      do {
        fd = ::open(f.final.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return errno;
      const int fl = ::fcntl(fd, F_GETFL);
      if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
      f.direct = true;
      f.path = f.final;
      f.fd = fd;
      return 0;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return ENOTSUP;  // sockets, block devices
    f.mode = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) return errno;
    f.mode = 0666 & ~currentUmask();
  }
  std::string tmpl = folderOf(f.final) + "/." + baseOf(f.final) + ".XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  f.path = tmpl;
  f.fd = fd;
  addPending(f.path);
  return 0;
}

int atomicWrite(AtomicFile& f, std::string_view bytes) {
  if (f.fd < 0) return EBADF;
  if (!writeAll(f.fd, bytes.data(), bytes.size())) return errno ? errno : EIO;
  return 0;
}

int atomicCommit(AtomicFile& f) {
  int err = 0;
  if (f.direct) {
    if (f.fd >= 0 && ::close(f.fd) != 0) err = errno;
    f.fd = -1;
    return err;
  }
  if (f.path.empty()) return EBADF;
  dropPending(f.path);
  int fd = f.fd;
  f.fd = -1;
  if (fd < 0) {  // written by a library that has closed it: flush it through a new handle
    fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) err = errno;
  }
  if (!err && ::fchmod(fd, static_cast<mode_t>(f.mode)) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (fd >= 0 && ::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(f.path.c_str(), f.final.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(f.path.c_str());
  } else {
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folderOf(f.final).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  f.path.clear();
  return err;
}

void atomicAbandon(AtomicFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  if (!f.direct && !f.path.empty()) {
    dropPending(f.path);
    ::unlink(f.path.c_str());
  }
  f.path.clear();
}

void atomicRemovePendingTemporaries() {
  for (int i = 0; i < kPendingSlots; ++i) {
    if (!g_pendingUsed[i]) continue;
    ::unlink(g_pending[i]);
    g_pendingUsed[i] = 0;
  }
}

int writeFileAtomically(const std::string& name, std::string_view bytes) {
  AtomicFile f;
  int err = atomicBegin(f, name);
  if (!err) err = atomicWrite(f, bytes);
  if (!err) return atomicCommit(f);
  atomicAbandon(f);
  return err;
}

std::string writeErrorText(const std::string& name, int err) {
  const char* reason = err == ENOTSUP ? "not a regular file" : std::strerror(err);
  return "cannot write " + name + ": " + reason;
}

}  // namespace pc
