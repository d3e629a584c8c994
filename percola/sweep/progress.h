// The sweep's progress bar on standard error: runs done of the total, the
// rate, the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace percola::sweeps {

// "[#####.....]  37/120 runs  4.2 runs/s  20 s left" for width columns of bar.
// seconds and doneHere count this session's runs only (a resumed sweep
// starts with some done).
std::string progressLine(int64_t done, int64_t total, int64_t doneHere, double seconds, int width = 30);

struct Progress {
  bool shown = false;  // drawing at all (standard error is a terminal)
  int64_t total = 0;
  int64_t done = 0;
  int64_t doneHere = 0;
  int64_t drawn = -1;  // done when last drawn
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastDraw;
};

void progressStart(Progress& p, int64_t total, int64_t alreadyDone, bool shown);
// One more run done; redraws at most ten times a second.
void progressStep(Progress& p);
// The last state, and the line ended.
void progressEnd(Progress& p);

}  // namespace percola::sweeps
