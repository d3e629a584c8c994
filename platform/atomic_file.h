// The one way every program of the project writes a whole output file, so
// that a failure midway never leaves a half-written file in place of a good
// one:
// - a character device or FIFO (`-`, /dev/stdout, /dev/null, a pipe) is
//   written directly, without rename; a failed write there is an error;
// - any other existing output that is not a regular file (a directory, a
//   socket) is refused;
// - a symbolic link's target is written, the link stays;
// - a regular file (or a new name) is written to a temporary file beside it
//   (mkstemp, named .NAME.HOST-PID.XXXXXX), given the target's mode (or the umask's for a new file),
//   flushed to disk and renamed into place.
// Temporary files that a process of this machine left when it was killed
// are removed by the next write into their folder, once that process is
// gone (a live one's, and another machine's, are never touched).
// Errors are system error numbers (errno values), 0 for success.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace pc {

// A file being written atomically. `path` is where to write: the temporary
// file, or the target itself when `direct`. Libraries that open the file
// themselves (netCDF, PLplot, libpng) write to `path`, then commit.
// A write neither committed nor abandoned is abandoned when its AtomicFile
// ends, so that no path out of a writer leaves a temporary behind. It moves,
// never copies: the one moved from is left empty.
struct AtomicFile {
  std::string target;  // the name given (for messages)
  std::string final;   // the file that will be replaced (a link's target)
  std::string path;    // where the bytes go until commit
  bool direct = false; // a device or FIFO: no temporary, no rename
  int fd = -1;         // open on path until commit or abandon
  unsigned mode = 0;   // permission bits the result gets
  int pendingSlot = -1; // where the fatal-signal cleanup knows the temporary

  AtomicFile() = default;
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();
};

// Prepares f for writing name. "-" is standard output (direct).
int atomicBegin(AtomicFile& f, const std::string& name);
// Prepares f for writing name as an output of a program's folder, which
// only ever replaces a regular file: a name that is a symbolic link (ELOOP),
// a folder (EISDIR), a FIFO, device or socket (ENOTSUP) is refused and left
// as it is, and so is "-".
int atomicBeginOutput(AtomicFile& f, const std::string& name);
// What atomicBeginOutput would refuse name for (0 for a regular file or a
// name not taken), without writing anything: for a check before the work.
int checkOutputName(const std::string& name);
// Appends bytes at f.fd (for writers of our own).
int atomicWrite(AtomicFile& f, std::string_view bytes);
// Closes f.fd if still open, then flushes and renames the temporary file into
// place. A library that wrote f.path itself closes its own handle first.
// On failure the temporary file is removed and the target is as it was.
int atomicCommit(AtomicFile& f);
// Removes the temporary file; the target stays as it was. Nothing to do
// for a write already committed or abandoned.
void atomicAbandon(AtomicFile& f);

// For a handler of a fatal signal (async-signal-safe): removes the temporary
// files of writes begun and not yet committed or abandoned, so that a program
// ended midway leaves its targets as they were and nothing beside them.
void atomicRemovePendingTemporaries();

// Commits a set of files, in the order given, for a program whose outputs
// belong together: each is flushed to disk before any is renamed, as
// atomicCommit does, but their flushes overlap instead of following one
// another, and each folder is flushed once after the renames. When a file
// cannot be flushed or renamed, it and all that follow it are abandoned
// (their targets stay as they were) while those before it are in place.
// Returns 0, or the error of the file that failed with its index in *failed.
int atomicCommitAll(AtomicFile* files, size_t n, size_t* failed);

// atomicCommitAll for a set whose last file marks it complete (a run's
// summary): once every file is flushed, and before the first rename, the
// marker's old target is removed; the marker is renamed last. A set cut
// short midway, by a failure or a kill, is then without its marker, never
// a mix of two sets that looks whole. When nothing can be renamed the old
// set stays as it was.
int atomicCommitSet(AtomicFile* files, size_t n, size_t* failed);

// True when folder holds a regular file of one of members' names but no
// marker: a set that a kill or a failure cut short (see atomicCommitSet).
bool setWithoutMarker(const std::string& folder, const char* marker, const char* const* members, size_t n);

// The whole file in one call: begin, write, commit.
int writeFileAtomically(const std::string& name, std::string_view bytes);
// The same for an output of a program's folder (atomicBeginOutput).
int writeOutputAtomically(const std::string& name, std::string_view bytes);

// "cannot write NAME: reason" for a message.
std::string writeErrorText(const std::string& name, int err);
// The same as an Error of err's kind.
Error writeError(const std::string& name, int err);

}  // namespace pc
