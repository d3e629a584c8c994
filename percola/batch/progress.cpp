/*
 * Draws a progress bar that rewrites its own line on standard error. The Progress from
 * startProgress carries the start time and the last drawing time through the showProgress calls,
 * and endProgress wipes the line so that later messages start on a clean one.
 */
#include "percola/batch/progress.h"

#include <cstdio>

namespace percola::batch {

namespace {

std::string clock(double seconds) {
  // Written as a negation so that NaN becomes 0 as well as negative times.
  if (!(seconds >= 0)) seconds = 0;
  // Rounds before splitting, so 3599.6 s gives 1:00:00 and not 59:60.
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

std::string progressText(int step, int total, double elapsed, int width) {
  const double done = total > 0 ? static_cast<double>(step) / total : 0.0;
  // The small addition keeps a product just under a whole number from losing a cell; 89 of 178 at
  // width 30 fills 15.
  const int filled = static_cast<int>(done * width + 1e-9);
  std::string t = "[";
  t += std::string(static_cast<size_t>(filled < 0 ? 0 : filled > width ? width : filled), '#');
  t += std::string(static_cast<size_t>(width - (filled < 0 ? 0 : filled > width ? width : filled)), '-');
  char counts[64];
  std::snprintf(counts, sizeof counts, "] %*d/%d  ", static_cast<int>(std::to_string(total).size()), step, total);
  t += counts;
  t += clock(elapsed) + " elapsed, ";
  // Assumes the remaining steps take the average time so far: 10 s for 20 of 80 steps leaves 0:30.
  // Step 0 has no average yet.
  t += step > 0 ? clock(elapsed / step * (total - step)) + " left" : std::string("--:-- left");
  return t;
}

Progress startProgress(bool enabled) {
  Progress p;
  p.enabled = enabled;
  p.start = p.lastDrawn = std::chrono::steady_clock::now();
  return p;
}

void showProgress(Progress& p, int step, int total) {
  if (!p.enabled) return;
  const auto now = std::chrono::steady_clock::now();
  // The first drawing and the final step are exempt from the 100 ms limit, so the bar appears at
  // once and ends full.
  if (p.shown && step < total && now - p.lastDrawn < std::chrono::milliseconds(100)) return;
  p.lastDrawn = now;
  p.shown = true;
  const std::string t = progressText(step, total, std::chrono::duration<double>(now - p.start).count());
  std::fprintf(stderr, "\r%s\033[K", t.c_str());
  std::fflush(stderr);
}

void endProgress(Progress& p) {
  if (p.enabled && p.shown) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
  p.shown = false;
}

}  // namespace percola::batch
