/*
 * Keeps a progress bar on one line of standard error, redrawn in place. progressStart sets the
 * counts and the clock, progressStep counts a run and redraws if enough time has passed, and
 * progressEnd shows the last state and ends the line. The functions take no lock, so calls on one
 * Progress must not overlap.
 */
#include "percola/sweep/progress.h"

#include <cmath>
#include <cstdio>

namespace percola::sweeps {

namespace {

std::string duration(double seconds) {
  // Rounding comes before the unit is chosen, so 59.6 seconds reads "1 min 00 s" and not "60 s".
  const auto s = static_cast<int64_t>(std::llround(seconds));
  char text[32];
  if (s < 60) std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(s));
  else if (s < 3600) std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  else std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60));
  return text;
}

void draw(Progress& p) {
  p.drawn = p.done;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
  const std::string line = progressLine(p.done, p.total, p.doneHere, seconds);
  // The carriage return goes back to the line's start and the escape code clears what a longer
  // earlier line left behind.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

}  // namespace

std::string progressLine(int64_t done, int64_t total, int64_t doneHere, double seconds, int width) {
  // A total of 0 shows a full bar. done must not pass total, or the count of dots below turns
  // negative.
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const int filled = static_cast<int>(fraction * width);
  std::string line = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '.') + "] ";
  line += std::to_string(done) + "/" + std::to_string(total) + " runs";
  if (doneHere > 0 && seconds > 0) {
    const double rate = static_cast<double>(doneHere) / seconds;
    char text[48];
    std::snprintf(text, sizeof text, rate >= 10 ? "  %.0f runs/s" : "  %.2g runs/s", rate);
    line += text;
    if (done < total) line += "  " + duration(static_cast<double>(total - done) / rate) + " left";
  }
  return line;
}

void progressStart(Progress& p, int64_t total, int64_t alreadyDone, bool shown) {
  p.shown = shown;
  p.total = total;
  p.done = alreadyDone;
  p.doneHere = 0;
  p.start = p.lastDraw = std::chrono::steady_clock::now();
  if (p.shown) draw(p);
}

void progressStep(Progress& p) {
  ++p.done;
  ++p.doneHere;
  if (!p.shown) return;
  const auto now = std::chrono::steady_clock::now();
  // The last run is drawn even inside the 100 ms, so the bar reaches its end.
  if (now - p.lastDraw < std::chrono::milliseconds(100) && p.done < p.total) return;
  p.lastDraw = now;
  draw(p);
}

void progressEnd(Progress& p) {
  if (!p.shown) return;
  if (p.drawn != p.done) draw(p);
  std::fputc('\n', stderr);
  p.shown = false;
}

}  // namespace percola::sweeps
