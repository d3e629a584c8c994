// A seam for tests of the full disk: it makes the project's own file writes
// (record files and the atomic writer) fail as a full file system does, after
// a given number of further bytes, without touching the real disk.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace pc {

// From now on, `bytes` more bytes are written, then writes fail with err (a
// write that reaches the limit is cut short there, as on a real disk). With
// failures > 0 only that many write calls fail; then there is room again, as
// after the user has made some. failures < 0: every write fails from then on.
void failWritesAfter(int64_t bytes, int err = ENOSPC, int failures = -1);
// Writes succeed again.
void stopFailingWrites();

// A seam for tests of a kill midway through a commit: the process ends
// with SIGKILL at the step-th change a set commit (atomicCommitSet) makes to
// its folders, counted from 0 (removing the old marker, each rename). A
// negative step ends it.
void killAtCommitStep(int step);
// For the committer: true when the step it is about to take is the one.
bool commitStepReached();

// For the writers: how many of n bytes may be written now (n when no failure
// is set). 0 means the write fails with err.
size_t writeAllowance(size_t n, int& err);
// Counts the bytes a writer did write.
void wroteBytes(size_t n);

}  // namespace pc
