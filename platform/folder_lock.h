// Advisory locks (flock) that keep two writers out of one output folder.
// The lock file stays in the folder; a lock ends with its process, however
// that ends. Each holder writes "PID HOST" into the file, so that a refused
// writer can say who holds it.
#pragma once

#include <string>

#include "platform/result.h"

namespace pc {

struct FolderLock {
  int fd = -1;
};

// Who holds a lock another process was refused.
struct LockHolder {
  long pid = 0;      // 0 when the file does not say
  std::string host;  // the holder's machine, as it wrote it
};

// Takes the lock on lockFile (created when missing), exclusive or shared,
// without waiting. 0 when held; EWOULDBLOCK when another process holds it
// in a way that excludes this one (holder then says who); ELOOP when
// lockFile is a symbolic link, ENOTSUP when it is not a regular file, the
// system's error otherwise. A lock already held in lock is released first.
int takeLock(FolderLock& lock, const std::string& lockFile, bool exclusive, LockHolder* holder = nullptr);
void releaseLock(FolderLock& lock);

// "WHAT is in use by process N" (on HOST when another machine's) for
// EWOULDBLOCK; "cannot lock WHAT (LOCKFILE): reason" otherwise.
std::string lockErrorText(const std::string& what, const std::string& lockFile, int err, const LockHolder& holder);

// The lock of the output folder dir: dir/.pcport-lock, which the programs
// take exclusively to write into dir, or shared where several processes
// share it by design (each holding an exclusive lock of its own part too).
// Done when held, or when no lock file can be made there (a read-only
// folder, whose writes fail on their own); else the error, its message for
// the user.
constexpr const char* kFolderLockName = ".pcport-lock";
Result<void> lockOutputFolder(FolderLock& lock, const std::string& dir, bool exclusive);
// The same for one part of a folder: the lock file lockFile, named in the
// message as what.
Result<void> lockOutputPart(FolderLock& lock, const std::string& lockFile, const std::string& what);

}  // namespace pc
