// Output-folder locks: flock on a file in the folder.
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/file_root.h"

namespace pc {

namespace {

// Every holder writes a record of this one length at the start of the
// file: shared holders writing at once leave one whole record.
constexpr size_t kRecord = 96;

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "localhost";
  return buf;
}

LockHolder readHolder(int fd, int tries);

bool processAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// An exclusive holder always writes its record; a shared one only where no
// live holder of this machine is named, so that the record names one that
// still holds the lock.
void writeHolder(int fd, bool exclusive) {
  if (!exclusive) {
    const LockHolder h = readHolder(fd, 1);
    if (h.pid > 0 && h.host == hostName() && processAlive(h.pid)) return;
  }
  std::string rec = std::to_string(::getpid()) + " " + hostName().substr(0, 64);
  rec.resize(kRecord - 1, ' ');
  rec += '\n';
  if (::pwrite(fd, rec.data(), rec.size(), 0) == static_cast<ssize_t>(rec.size())) {
    if (::ftruncate(fd, static_cast<off_t>(kRecord)) != 0) { /* a longer file still starts with the record */ }
  }
}

LockHolder readHolder(int fd, int tries) {
  LockHolder h;
  // The holder writes its record just after taking the lock: a moment to
  // let it.
  for (int k = 0; k < tries; ++k) {
    char buf[kRecord + 1] = {};
    const ssize_t n = ::pread(fd, buf, kRecord, 0);
    if (n > 0) {
      char* end = nullptr;
      const long pid = std::strtol(buf, &end, 10);
      if (pid > 0 && end && *end == ' ') {
        h.pid = pid;
        std::string host(end + 1, static_cast<size_t>(buf + n - (end + 1)));
        while (!host.empty() && (host.back() == ' ' || host.back() == '\n')) host.pop_back();
        h.host = host;
        return h;
      }
    }
    if (k + 1 < tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return h;
}

}  // namespace

int takeLock(FolderLock& lock, const std::string& lockFile, bool exclusive, LockHolder* holder) {
  releaseLock(lock);
  const std::string host = rootedPath(lockFile);
  int fd;
  do {
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ENOTSUP;
  }
  int rc;
  do {
    rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno == EAGAIN ? EWOULDBLOCK : errno;
    if (holder && err == EWOULDBLOCK) *holder = readHolder(fd, 20);
    ::close(fd);
    return err;
  }
  writeHolder(fd, exclusive);
  lock.fd = fd;
  return 0;
}

void releaseLock(FolderLock& lock) {
  if (lock.fd >= 0) ::close(lock.fd);  // closing the last handle releases the flock
  lock.fd = -1;
}

std::string lockErrorText(const std::string& what, const std::string& lockFile, int err, const LockHolder& holder) {
  if (err == EWOULDBLOCK) {
    if (holder.pid <= 0) return what + " is in use by another process";
    std::string text = what + " is in use by process " + std::to_string(holder.pid);
    if (!holder.host.empty() && holder.host != hostName()) text += " on " + holder.host;
    return text;
  }
  const char* reason = err == ELOOP     ? "it is a symbolic link; left as it is"
                       : err == ENOTSUP ? "not a regular file; left as it is"
                                        : std::strerror(err);
  return "cannot lock " + what + " (" + lockFile + "): " + reason;
}

Result<void> lockOutputFolder(FolderLock& lock, const std::string& dir, bool exclusive) {
  const std::string file = (dir.empty() ? std::string(".") : dir) + "/" + kFolderLockName;
  LockHolder holder;
  const int err = takeLock(lock, file, exclusive, &holder);
  // A folder where no lock file can be made (read-only, a file system
  // without locks) is written without one: its writes fail on their own.
  if (err == EWOULDBLOCK || err == ELOOP || err == ENOTSUP) return Error{lockErrorText(dir, file, err, holder), errorKind(err)};
  return {};
}

Result<void> lockOutputPart(FolderLock& lock, const std::string& lockFile, const std::string& what) {
  LockHolder holder;
  const int err = takeLock(lock, lockFile, true, &holder);
  if (err) return Error{lockErrorText(what, lockFile, err, holder), errorKind(err)};
  return {};
}

}  // namespace pc
