// A one-line progress bar on standard error: step / total, elapsed and
// remaining time, redrawn at most a few times a second.
#pragma once

#include <chrono>
#include <string>

namespace percola::batch {

struct Progress {
  bool enabled = false;
  bool shown = false;
  std::chrono::steady_clock::time_point start, lastDrawn;
};

Progress startProgress(bool enabled);
void showProgress(Progress& p, int step, int total);
// Clears the bar's line.
void endProgress(Progress& p);

// The bar's text, e.g. "[#####-----]   89/178  0:01 elapsed, 0:01 left".
std::string progressText(int step, int total, double elapsedSeconds, int width = 30);

}  // namespace percola::batch
