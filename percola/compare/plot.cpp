// compare.png: the faithful volume and the conservative runs' storage and
// pit inflow over time above, the faithful run's difference from the fine
// grid's storage below.
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "percola/compare/compare.h"
#include "percola/results/plots.h"
#include "percola/results/png_page.h"

namespace percola::compare {

namespace {

// The curves of the upper panel (from a point at 0) and the difference of
// the lower one, over the rows whose faithful volume is finite, with the
// panels' ranges.
struct Series {
  std::vector<double> minutes{0.0}, faithful{0.0}, storage{0.0}, storageFine{0.0}, inflowFine{0.0};
  std::vector<double> dMinutes, difference;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0, d0 = 0, d1 = 0;
};

Series seriesOf(const std::vector<Row>& rows) {
  Series s;
  for (const Row& r : rows) {
    const double m = static_cast<double>(r.elapsedSeconds) / 60.0;
    if (!std::isfinite(r.faithful)) continue;
    s.minutes.push_back(m);
    s.faithful.push_back(r.faithful);
    s.storage.push_back(r.storage);
    s.storageFine.push_back(r.storageFine);
    s.inflowFine.push_back(r.pitInflowFine);
    if (r.differencePct && std::isfinite(*r.differencePct)) {
      s.dMinutes.push_back(m);
      s.difference.push_back(*r.differencePct);
    }
  }
  s.x1 = *std::max_element(s.minutes.begin(), s.minutes.end());
  for (const auto* v : {&s.faithful, &s.storage, &s.storageFine, &s.inflowFine}) {
    s.y0 = std::min(s.y0, *std::min_element(v->begin(), v->end()));
    s.y1 = std::max(s.y1, *std::max_element(v->begin(), v->end()));
  }
  s.y1 *= 1.05;
  results::widenRange(s.x0, s.x1);
  results::widenRange(s.y0, s.y1);
  for (double d : s.difference) {
    s.d0 = std::min(s.d0, d);
    s.d1 = std::max(s.d1, d);
  }
  s.d0 -= 0.05 * (s.d1 - s.d0);
  s.d1 += 0.05 * (s.d1 - s.d0);
  results::widenRange(s.d0, s.d1);
  return s;
}

pc::Result<void> openStream() {
  if (pc::Result<void> chosen = results::choosePngPage(900, 800); !chosen) return chosen;
  plscmap0n(16);
  plscol0(0, 255, 255, 255);
  plscol0(1, 0, 0, 0);
  plscol0(2, 200, 40, 30);    // faithful
  plscol0(3, 20, 90, 190);    // storage, 0.01 m
  plscol0(4, 20, 150, 60);    // storage, 0.005 m
  plscol0(5, 140, 60, 170);   // pit inflow, 0.005 m
  plscol0(6, 120, 120, 120);  // the zero line
  if (pc::Result<void> opened = results::openPngPage(); !opened) return opened;
  plfontld(1);
  pladv(0);
  plschr(0, 0.9);
  return {};
}

// The volumes over time, each curve in its own colour, with the key.
void drawVolumes(const Series& s) {
  plcol0(1);
  plvpor(0.12, 0.95, 0.42, 0.93);
  plwind(s.x0, s.x1, s.y0, s.y1);
  plbox("bcst", 0, 0, "bcnstv", 0, 0);
  pllab("", "volume (m³)", "The faithful scheme against the conservative one on the faithful problem");
  const std::vector<double>* curves[] = {&s.faithful, &s.storage, &s.storageFine, &s.inflowFine};
  for (int k = 0; k < 4; ++k) {
    plcol0(2 + k);
    plwidth(2.0);
    plline(static_cast<int>(s.minutes.size()), s.minutes.data(), curves[k]->data());
  }
  plwidth(1.0);
  const char* texts[] = {"faithful volume", "storage change, 0.01 m cells", "storage change, 0.005 m cells",
                         "pit inflow, 0.005 m cells"};
  PLINT opts[4], textColours[4], lineColours[4], lineStyles[4];
  PLFLT lineWidths[4];
  for (int k = 0; k < 4; ++k) {
    opts[k] = PL_LEGEND_LINE;
    textColours[k] = 1;
    lineColours[k] = 2 + k;
    lineStyles[k] = 1;
    lineWidths[k] = 2.0;
  }
  PLFLT width = 0, height = 0;
  plcol0(1);
  pllegend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX, PL_POSITION_INSIDE | PL_POSITION_BOTTOM | PL_POSITION_RIGHT,
           0.02, 0.03, 0.08, 0, 1, 1, 0, 0, 4, opts, 1.0, 0.9, 2.0, 0.0, textColours, texts, nullptr, nullptr,
           nullptr, nullptr, lineColours, lineStyles, lineWidths, nullptr, nullptr, nullptr, nullptr);
}

// The faithful run's difference from the fine grid's storage, over a zero line.
void drawDifference(const Series& s) {
  plcol0(1);
  plvpor(0.12, 0.95, 0.08, 0.34);
  plwind(s.x0, s.x1, s.d0, s.d1);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  pllab("elapsed time (min)", "difference (%)", "100 (faithful - storage, 0.005 m) / storage, 0.005 m");
  plcol0(6);
  pljoin(s.x0, 0, s.x1, 0);
  plcol0(2);
  plwidth(2.0);
  if (!s.dMinutes.empty()) plline(static_cast<int>(s.dMinutes.size()), s.dMinutes.data(), s.difference.data());
}

}  // namespace

pc::Result<void> writeComparePlot(const std::string& path, const std::vector<Row>& rows) {
  const std::lock_guard<std::mutex> lock(results::plotMutex());
  const Series s = seriesOf(rows);
  if (pc::Result<void> opened = openStream(); !opened) return pc::Error{"cannot draw " + path + ": " + opened.error().message};
  drawVolumes(s);
  drawDifference(s);
  const pc::Result<std::string> png = results::finishPngPage();
  if (!png) return pc::Error{"cannot draw " + path + ": " + png.error().message};
  return results::writePlotFile(path, png.value());
}

}  // namespace percola::compare
