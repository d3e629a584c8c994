// Whole-file writes that replace their target completely or not at all.
#include "platform/atomic_file.h"
#include "platform/file_root.h"
#include "platform/write_fault.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
// reach them without allocating. A slot is claimed with a lock-free atomic
// (free -> filling -> ready), so writes in several threads never share one,
// and only its owner frees it.
constexpr int kPendingSlots = 64;
char g_pending[kPendingSlots][PATH_MAX];
std::atomic<int> g_pendingState[kPendingSlots];
constexpr int kSlotFree = 0, kSlotFilling = 1, kSlotReady = 2;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int addPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kPendingSlots; ++i) {
    int expected = kSlotFree;
    if (!g_pendingState[i].compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(g_pending[i], path.c_str(), path.size() + 1);
    g_pendingState[i].store(kSlotReady);
    return i;
  }
  return -1;  // more writes at once than slots: this one is not cleaned after a crash
}

void dropPending(AtomicFile& f) {
  if (f.pendingSlot >= 0) g_pendingState[f.pendingSlot].store(kSlotFree);
  f.pendingSlot = -1;
}

// This machine's name as it goes into a temporary file's name: letters,
// digits, '.' and '-' only (others become '_'), so that the name parses back.
const std::string& hostTag() {
  static const std::string tag = [] {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) std::strcpy(buf, "localhost");
    std::string t(buf);
    for (char& c : t)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    return t.substr(0, 64);
  }();
  return tag;
}

// The pid in a temporary file's name when this machine made it: names end
// in ".HOST-PID.XXXXXX" (mkostemp's six characters). 0 for anything else.
long temporaryOwner(const std::string& name) {
  if (name.size() < 2 || name[0] != '.' || name.size() < 8) return 0;
  const size_t dot = name.size() - 7;
  if (name[dot] != '.') return 0;
  size_t p = dot;
  while (p > 0 && std::isdigit(static_cast<unsigned char>(name[p - 1]))) --p;
  if (p == dot || dot - p > 10 || p == 0 || name[p - 1] != '-') return 0;
  const std::string tag = "." + hostTag() + "-";
  if (p < tag.size() + 1 || name.compare(p - tag.size(), tag.size(), tag) != 0) return 0;
  return std::strtol(name.c_str() + p, nullptr, 10);
}

bool processGone(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes, once per folder and process, the temporary files that writes of
// processes of this machine which are gone now left in folder. Those of a
// live process, or of another machine (a shared file system), stay.
void removeLeftovers(const std::string& folder) {
  static std::mutex m;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> lock(m);
    if (!swept.insert(folder).second) return;
  }
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const long pid = temporaryOwner(name);
    if (pid == 0 || !processGone(pid)) continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(d);
}

// A step of a commit that may change the folder, for the fault seam.
void commitStep() {
  if (commitStepReached()) ::raise(SIGKILL);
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

namespace {

int outputKindError(const std::string& host) {
  struct stat lst;
  if (::lstat(host.c_str(), &lst) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(lst.st_mode)) return ELOOP;
  if (S_ISDIR(lst.st_mode)) return EISDIR;
  if (!S_ISREG(lst.st_mode)) return ENOTSUP;
  return 0;
}

// A device or FIFO, written in place. A FIFO without a reader fails at once
// (ENXIO) instead of hanging.
int openInPlace(AtomicFile& f) {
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

// The temporary file beside the target, known to the fatal-signal cleanup.
int openTemporary(AtomicFile& f) {
  const std::string folder = folderOf(f.final);
  removeLeftovers(folder);
  // ".NAME.HOST-PID.XXXXXX": a leftover is known by whose it was. A long
  // name is shortened to keep the whole within a file name's 255 bytes.
  const std::string owner = "." + hostTag() + "-" + std::to_string(::getpid()) + ".XXXXXX";
  std::string base = baseOf(f.final);
  if (base.size() + owner.size() + 1 > 255) base.resize(255 - owner.size() - 1);
  std::string tmpl = folder + "/." + base + owner;
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  f.path = tmpl;
  f.fd = fd;
  f.pendingSlot = addPending(f.path);
  return 0;
}

int begin(AtomicFile& f, const std::string& name, bool outputOnly) {
  f = AtomicFile{};
  f.target = name;
  if (name.empty()) return ENOENT;
  const std::string host = rootedPath(name);  // under a root folder "-" is a name there
  if (host == "-") {
    f.direct = true;
    f.final = f.path = "/dev/stdout";
    f.fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    return f.fd < 0 ? errno : 0;
  }
  f.final = host;
  struct stat lst;
  if (outputOnly) {
    // Only a regular file of this name is replaced; anything else is left
    // as it is (the rename would replace a link, never write through it).
    if (int err = outputKindError(host)) return err;
  } else if (::lstat(host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (int err = resolveLink(host, f.final)) return err;
  }
  struct stat st;
  if (::stat(f.final.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return openInPlace(f);
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return ENOTSUP;  // sockets, block devices
    f.mode = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) return errno;
    f.mode = 0666 & ~currentUmask();
  }
  return openTemporary(f);
}


}  // namespace

int atomicBegin(AtomicFile& f, const std::string& name) { return begin(f, name, false); }

int checkOutputName(const std::string& name) { return outputKindError(rootedPath(name)); }

int atomicBeginOutput(AtomicFile& f, const std::string& name) {
  if (name == "-") {
    f = AtomicFile{};
    f.target = name;
    return ENOTSUP;
  }
  return begin(f, name, true);
}

int atomicWrite(AtomicFile& f, std::string_view bytes) {
  if (f.fd < 0) return EBADF;
  if (!writeAll(f.fd, bytes.data(), bytes.size())) return errno ? errno : EIO;
  return 0;
}

namespace {

// Flushes a folder, so that a rename or removal in it reaches the disk.
void syncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Closes f's handle; a temporary first gets the target's mode and is flushed
// to disk (through a new handle when a library wrote and closed it).
int flushAndClose(AtomicFile& f) {
  int fd = f.fd;
  f.fd = -1;
  int err = 0;
  if (f.direct) {
    if (fd >= 0 && ::close(fd) != 0) err = errno;
    return err;
  }
  if (f.path.empty()) return EBADF;
  if (fd < 0) {
    fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) err = errno;
  }
  if (!err && ::fchmod(fd, static_cast<mode_t>(f.mode)) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (fd >= 0 && ::close(fd) != 0 && !err) err = errno;
  return err;
}

}  // namespace

int atomicCommit(AtomicFile& f) {
  if (f.direct) return flushAndClose(f);
  if (f.path.empty()) return EBADF;
  dropPending(f);
  int err = flushAndClose(f);
  if (!err && ::rename(f.path.c_str(), f.final.c_str()) != 0) err = errno;
  if (err)
    ::unlink(f.path.c_str());
  else
    syncFolder(folderOf(f.final));  // the rename itself reaches the disk with the folder
  f.path.clear();
  return err;
}

namespace {

// Removes the old target of the marker (a regular file only) and flushes
// its folder, so that the set is plainly incomplete until the new marker is
// in place.
void removeOldMarker(const AtomicFile& marker) {
  if (marker.direct || marker.path.empty()) return;
  struct stat st;
  if (::lstat(marker.final.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  commitStep();
  if (::unlink(marker.final.c_str()) != 0) return;
  syncFolder(folderOf(marker.final));
}

// Starts the writing of every file's data at once, so that the flushes
// after it mostly wait for writes already under way.
void startWriteBack(AtomicFile* files, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    AtomicFile& f = files[k];
    if (f.direct || f.path.empty()) continue;
    if (f.fd < 0) f.fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);  // a library wrote and closed it
    if (f.fd >= 0) ::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint only: fsync decides
  }
}

// Flushes each file on a thread of its own: their waits for the disk overlap
// (a loaded disk serves queued requests together). The error of each file.
std::vector<int> flushAll(AtomicFile* files, size_t n) {
  std::vector<int> errs(n, 0);
  auto flush = [&](size_t k) { errs[k] = flushAndClose(files[k]); };
  std::vector<std::thread> helpers;
  size_t k0 = 0;
  for (size_t k = 1; k < n; ++k) {
    try {
      helpers.emplace_back(flush, k);
    } catch (const std::system_error&) {
      break;  // no more threads: the rest in turn below
    }
    k0 = k;
  }
  if (n > 0) flush(0);
  for (size_t k = k0 + 1; k < n; ++k) flush(k);
  for (std::thread& t : helpers) t.join();
  return errs;
}

// What the renames leave to do once they are done: the folders to flush and
// the handles of the files they replaced.
struct Renamed {
  std::vector<std::string> folders;
  std::vector<int> replaced;
};

// Renames files [0, bad) into place in order; a rename that fails sets err
// and bad to it.
Renamed renameInOrder(AtomicFile* files, size_t& bad, int& err, bool marked) {
  Renamed done;
  for (size_t k = 0; k < bad; ++k) {
    AtomicFile& f = files[k];
    if (f.direct) continue;
    // The file being replaced stays open until the end: the freeing of its
    // blocks (which waits for the disk) then runs beside the other files'
    // instead of inside each rename in turn.
    done.replaced.push_back(::open(f.final.c_str(), O_PATH | O_CLOEXEC));
    dropPending(f);  // renamed now: no longer a temporary for the signal handler
    if (marked) commitStep();
    if (::rename(f.path.c_str(), f.final.c_str()) != 0) {
      err = errno;
      bad = k;
      break;
    }
    f.path.clear();
    const std::string folder = folderOf(f.final);
    if (std::find(done.folders.begin(), done.folders.end(), folder) == done.folders.end())
      done.folders.push_back(folder);
  }
  return done;
}

// Closes the replaced files' handles on threads of their own (each close
// may wait for the freeing of the blocks) while the folders are flushed.
void finishRenames(const Renamed& done) {
  std::vector<std::thread> closers;
  for (int fd : done.replaced) {
    if (fd < 0) continue;
    try {
      closers.emplace_back([fd] { ::close(fd); });
    } catch (const std::system_error&) {
      ::close(fd);
    }
  }
  for (const std::string& folder : done.folders) syncFolder(folder);
  for (std::thread& t : closers) t.join();
}

int commitFiles(AtomicFile* files, size_t n, size_t* failed, bool marked) {
  startWriteBack(files, n);
  const std::vector<int> errs = flushAll(files, n);
  int err = 0;
  size_t bad = n;
  for (size_t k = 0; k < n && !err; ++k)
    if (errs[k]) {
      err = errs[k];
      bad = k;
    }
  // Every file before the first failure is on disk: into place, in order.
  // The marker goes first when anything is to be renamed, and only then.
  if (marked && n > 0 && bad > 0) removeOldMarker(files[n - 1]);
  const Renamed done = renameInOrder(files, bad, err, marked);
  for (size_t k = bad; k < n; ++k) atomicAbandon(files[k]);
  finishRenames(done);
  if (failed) *failed = bad;
  return err;
}

}  // namespace

int atomicCommitAll(AtomicFile* files, size_t n, size_t* failed) { return commitFiles(files, n, failed, false); }

int atomicCommitSet(AtomicFile* files, size_t n, size_t* failed) { return commitFiles(files, n, failed, true); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this == &other) return *this;
  atomicAbandon(*this);
  target = std::move(other.target);
  final = std::move(other.final);
  path = std::exchange(other.path, std::string());
  direct = other.direct;
  fd = std::exchange(other.fd, -1);
  mode = other.mode;
  pendingSlot = std::exchange(other.pendingSlot, -1);
  return *this;
}

AtomicFile::~AtomicFile() { atomicAbandon(*this); }

void atomicAbandon(AtomicFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  if (!f.direct && !f.path.empty()) {
    dropPending(f);
    ::unlink(f.path.c_str());
  }
  f.path.clear();
}

void atomicRemovePendingTemporaries() {
  for (int i = 0; i < kPendingSlots; ++i) {
    int expected = kSlotReady;
    if (!g_pendingState[i].compare_exchange_strong(expected, kSlotFree)) continue;
    ::unlink(g_pending[i]);
  }
}

namespace {

// Writes bytes to f, begun with the error given, and commits it.
int writeAndCommit(AtomicFile& f, int err, std::string_view bytes) {
  if (!err) err = atomicWrite(f, bytes);
  if (!err) err = atomicCommit(f);
  return err;  // an uncommitted f is abandoned when it ends
}

}  // namespace

int writeFileAtomically(const std::string& name, std::string_view bytes) {
  AtomicFile f;
  return writeAndCommit(f, atomicBegin(f, name), bytes);
}

bool setWithoutMarker(const std::string& folder, const char* marker, const char* const* members, size_t n) {
  auto at = [&](const char* name) { return rootedPath((folder.empty() ? std::string(".") : folder) + "/" + name); };
  struct stat st;
  if (::lstat(at(marker).c_str(), &st) == 0) return false;
  for (size_t k = 0; k < n; ++k)
    if (::lstat(at(members[k]).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  return false;
}

int writeOutputAtomically(const std::string& name, std::string_view bytes) {
  AtomicFile f;
  return writeAndCommit(f, atomicBeginOutput(f, name), bytes);
}

std::string writeErrorText(const std::string& name, int err) {
  const char* reason = err == ENOTSUP  ? "not a regular file; left as it is"
                       : err == ELOOP  ? "it is a symbolic link; left as it is"
                       : err == EISDIR ? "it is a folder; left as it is"
                                       : std::strerror(err);
  return "cannot write " + name + ": " + reason;
}

Error writeError(const std::string& name, int err) { return {writeErrorText(name, err), errorKind(err)}; }

}  // namespace pc
