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

namespace percola::compare {

namespace {

bool hasPngDevice() {
  // plinit would ask on standard input for a device it does not know.
  const char* menus[128] = {};
  const char* names[128] = {};
  const char** m = menus;
  const char** d = names;
  int n = 128;
  plgDevs(&m, &d, &n);
  for (int k = 0; k < n && k < 128; ++k)
    if (names[k] && std::string(names[k]) == "pngcairo") return true;
  return false;
}

void pad(double& lo, double& hi) {
  if (!(hi > lo)) {
    const double p = std::fabs(lo) > 0 ? std::fabs(lo) * 0.1 : 1.0;
    lo -= p;
    hi += p;
  }
}

}  // namespace

std::string writeComparePlot(const std::string& path, const std::vector<Row>& rows) {
  const std::lock_guard<std::mutex> lock(results::plotMutex());
  if (!hasPngDevice()) return "cannot draw " + path + ": PLplot has no pngcairo driver (plplot-driver-cairo)";
  std::vector<double> minutes{0.0}, faithful{0.0}, storage{0.0}, storageFine{0.0}, inflowFine{0.0};
  std::vector<double> dMinutes, difference;
  for (const Row& r : rows) {
    const double m = static_cast<double>(r.elapsedSeconds) / 60.0;
    if (!std::isfinite(r.faithful)) continue;
    minutes.push_back(m);
    faithful.push_back(r.faithful);
    storage.push_back(r.storage);
    storageFine.push_back(r.storageFine);
    inflowFine.push_back(r.pitInflowFine);
    if (r.differencePct && std::isfinite(*r.differencePct)) {
      dMinutes.push_back(m);
      difference.push_back(*r.differencePct);
    }
  }
  double x0 = 0, x1 = *std::max_element(minutes.begin(), minutes.end());
  double y0 = 0, y1 = 0;
  for (const auto* v : {&faithful, &storage, &storageFine, &inflowFine}) {
    y0 = std::min(y0, *std::min_element(v->begin(), v->end()));
    y1 = std::max(y1, *std::max_element(v->begin(), v->end()));
  }
  y1 *= 1.05;
  pad(x0, x1);
  pad(y0, y1);
  double d0 = 0, d1 = 0;
  for (double d : difference) {
    d0 = std::min(d0, d);
    d1 = std::max(d1, d);
  }
  d0 -= 0.05 * (d1 - d0);
  d1 += 0.05 * (d1 - d0);
  pad(d0, d1);

  plsdev("pngcairo");
  plsfnam(path.c_str());
  plsetopt("geometry", "900x800");
  plscmap0n(16);
  plscol0(0, 255, 255, 255);
  plscol0(1, 0, 0, 0);
  plscol0(2, 200, 40, 30);    // faithful
  plscol0(3, 20, 90, 190);    // storage, 0.01 m
  plscol0(4, 20, 150, 60);    // storage, 0.005 m
  plscol0(5, 140, 60, 170);   // pit inflow, 0.005 m
  plscol0(6, 120, 120, 120);  // the zero line
  plinit();
  plfontld(1);
  pladv(0);
  plschr(0, 0.9);

  plcol0(1);
  plvpor(0.12, 0.95, 0.42, 0.93);
  plwind(x0, x1, y0, y1);
  plbox("bcst", 0, 0, "bcnstv", 0, 0);
  pllab("", "volume (m³)", "The faithful scheme against the conservative one on the faithful problem");
  const std::vector<double>* curves[] = {&faithful, &storage, &storageFine, &inflowFine};
  for (int k = 0; k < 4; ++k) {
    plcol0(2 + k);
    plwidth(2.0);
    plline(static_cast<int>(minutes.size()), minutes.data(), curves[k]->data());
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

  plcol0(1);
  plvpor(0.12, 0.95, 0.08, 0.34);
  plwind(x0, x1, d0, d1);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  pllab("elapsed time (min)", "difference (%)", "100 (faithful - storage, 0.005 m) / storage, 0.005 m");
  plcol0(6);
  pljoin(x0, 0, x1, 0);
  plcol0(2);
  plwidth(2.0);
  if (!dMinutes.empty()) plline(static_cast<int>(dMinutes.size()), dMinutes.data(), difference.data());
  plend();
  return results::checkPlotWritten(path, results::PlotFormat::Png);
}

}  // namespace percola::compare
