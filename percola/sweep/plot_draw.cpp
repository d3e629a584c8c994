#include "percola/sweep/plot_draw.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "percola/results/png_page.h"

namespace percola::sweeps {

namespace {

// The categories of the axes being drawn (under the plot lock), for the
// label function.
const std::vector<std::string>* xCategories = nullptr;
const std::vector<std::string>* yCategories = nullptr;

void categoryLabel(PLINT axis, PLFLT value, char* label, PLINT length, PLPointer) {
  const std::vector<std::string>* names = axis == PL_X_AXIS ? xCategories : axis == PL_Y_AXIS ? yCategories : nullptr;
  label[0] = '\0';
  const double k = std::round(value);
  if (!names || std::fabs(value - k) > 1e-6 || k < 0 || k >= static_cast<double>(names->size())) return;
  std::snprintf(label, static_cast<size_t>(length), "%s", (*names)[static_cast<size_t>(k)].c_str());
}

// The box of one axis: with its categories' names, or as numbers.
std::string axisOptions(const PlotColumn& c, bool vertical) {
  std::string o = c.categories.empty() ? "bcnst" : "bcnsto";
  if (c.log) o += "l";
  if (vertical) o += "v";
  return o;
}

int axisCode(const PlotColumn& x) { return x.log ? 10 : 0; }

// A scatter of the final volume against one input, points joined in order.
void volumeAgainst(const PlotColumn& x, const PlotColumn& v, bool join) {
  plcol0(15);
  if (x.categories.empty()) {
    plenv(x.lo, x.hi, v.lo, v.hi, 0, axisCode(x));
  } else {
    plenv(x.lo, x.hi, v.lo, v.hi, 0, -2);
    xCategories = &x.categories;
    plslabelfunc(categoryLabel, nullptr);
    plbox("bcnsto", 1.0, 1, "bcnstv", 0, 0);
    plslabelfunc(nullptr, nullptr);
  }
  pllab(x.name.c_str(), "final volume (m#u3#d)", "");
  std::vector<std::pair<double, double>> points;
  for (size_t k = 0; k < x.values.size(); ++k) points.emplace_back(plotted(x, x.values[k]), v.values[k]);
  std::sort(points.begin(), points.end());
  std::vector<PLFLT> px, py;
  for (const auto& [a, b] : points) {
    px.push_back(a);
    py.push_back(b);
  }
  plcol0(9);
  if (join && x.categories.empty() && px.size() > 1) plline(static_cast<PLINT>(px.size()), px.data(), py.data());
  plpoin(static_cast<PLINT>(px.size()), px.data(), py.data(), 17);
}

// Cell edges for sorted distinct centres: halfway between neighbours.
std::vector<double> edges(const std::vector<double>& centres, double lo, double hi) {
  std::vector<double> e;
  e.push_back(centres.size() > 1 ? centres[0] - (centres[1] - centres[0]) / 2 : lo);
  for (size_t k = 1; k < centres.size(); ++k) e.push_back((centres[k - 1] + centres[k]) / 2);
  e.push_back(centres.size() > 1 ? centres.back() + (centres.back() - centres[centres.size() - 2]) / 2 : hi);
  return e;
}

// The colour bar of the final volume from v0 over span: an image bar (a
// gradient one leaks a cairo pattern inside PLplot's driver).
void volumeBar(double v0, double span) {
  PLFLT width = 0, height = 0;
  const PLINT labelOpts[] = {PL_COLORBAR_LABEL_BOTTOM};
  const char* labels[] = {"m#u3#d"};
  const char* axisOpts[] = {"bcvtm"};
  const PLFLT ticks[] = {0};
  const PLINT subTicks[] = {0};
  constexpr int kSteps = 64;
  PLFLT range[kSteps];
  for (int k = 0; k < kSteps; ++k) range[k] = v0 + span * k / (kSteps - 1);
  const PLINT nValues[] = {kSteps};
  const PLFLT* values[] = {range};
  plcolorbar(&width, &height, PL_COLORBAR_IMAGE, PL_POSITION_RIGHT | PL_POSITION_VIEWPORT | PL_POSITION_OUTSIDE,
             0.04, 0, 0.05, 0.8, 0, 1, 1, 0, 0, 0, 0, 1, labelOpts, labels, 1, axisOpts, ticks, subTicks, nValues,
             values);
}

// The points of a map in plot coordinates, and their distinct values on
// each axis, sorted.
struct MapPoints {
  std::vector<double> xs, ys, ux, uy;
};

MapPoints mapPoints(const PlotColumn& x, const PlotColumn& y) {
  MapPoints m;
  for (size_t k = 0; k < x.values.size(); ++k) {
    m.xs.push_back(plotted(x, x.values[k]));
    m.ys.push_back(plotted(y, y.values[k]));
  }
  m.ux = m.xs;
  m.uy = m.ys;
  std::sort(m.ux.begin(), m.ux.end());
  m.ux.erase(std::unique(m.ux.begin(), m.ux.end()), m.ux.end());
  std::sort(m.uy.begin(), m.uy.end());
  m.uy.erase(std::unique(m.uy.begin(), m.uy.end()), m.uy.end());
  return m;
}

// The axes of a map with their categories' names, and its labels.
void mapAxes(const PlotColumn& x, const PlotColumn& y) {
  plcol0(15);
  xCategories = &x.categories;
  yCategories = &y.categories;
  plslabelfunc(categoryLabel, nullptr);
  plbox(axisOptions(x, false).c_str(), x.categories.empty() ? 0 : 1.0, x.categories.empty() ? 0 : 1,
        axisOptions(y, true).c_str(), y.categories.empty() ? 0 : 1.0, y.categories.empty() ? 0 : 1);
  plslabelfunc(nullptr, nullptr);
  pllab(x.name.c_str(), y.name.c_str(), "final volume (m#u3#d)");
}

// The final volume over two inputs: a full grid fills its cells, scattered
// points are coloured squares.
void colourMap(PlotColumn x, PlotColumn y, const PlotColumn& v) {
  const auto [vmin, vmax] = std::minmax_element(v.values.begin(), v.values.end());
  const double v0 = *vmin, span = *vmax > *vmin ? *vmax - *vmin : 1;
  const MapPoints m = mapPoints(x, y);
  const bool grid = m.ux.size() * m.uy.size() == m.xs.size();
  std::vector<double> ex, ey;
  if (grid) {
    ex = edges(m.ux, x.lo, x.hi);
    ey = edges(m.uy, y.lo, y.hi);
    x.lo = ex.front();
    x.hi = ex.back();
    y.lo = ey.front();
    y.hi = ey.back();
  }
  plcol0(15);
  plvpor(0.12, 0.78, 0.12, 0.9);
  plwind(x.lo, x.hi, y.lo, y.hi);
  for (size_t k = 0; k < m.xs.size(); ++k) {
    plcol1((v.values[k] - v0) / span);
    if (grid) {
      const size_t i = std::lower_bound(m.ux.begin(), m.ux.end(), m.xs[k]) - m.ux.begin();
      const size_t j = std::lower_bound(m.uy.begin(), m.uy.end(), m.ys[k]) - m.uy.begin();
      PLFLT cx[4] = {ex[i], ex[i + 1], ex[i + 1], ex[i]};
      PLFLT cy[4] = {ey[j], ey[j], ey[j + 1], ey[j + 1]};
      plfill(4, cx, cy);
    } else {
      PLFLT px = m.xs[k], py = m.ys[k];
      plssym(0, 1.6);
      plpoin(1, &px, &py, 16);
    }
  }
  mapAxes(x, y);
  volumeBar(v0, span);
}

// The PNG page: sized for the panels, and map 1 dark blue through green to
// yellow (readable in grey too).
pc::Result<void> openStream(size_t nInputs) {
  const int panels = nInputs >= 3 ? static_cast<int>(nInputs) : 1;
  if (pc::Result<void> chosen = results::choosePngPage(nInputs == 2 ? 900 : 420 * panels + 240, 640); !chosen)
    return chosen;
  plscolbg(255, 255, 255);
  plscol0(15, 0, 0, 0);
  plscol0(9, 30, 80, 200);
  if (panels > 1) plssub(panels, 1);
  if (pc::Result<void> opened = results::openPngPage(); !opened) return opened;
  const PLFLT at[] = {0, 0.25, 0.5, 0.75, 1};
  const PLFLT red[] = {68 / 255.0, 59 / 255.0, 33 / 255.0, 94 / 255.0, 253 / 255.0};
  const PLFLT green[] = {1 / 255.0, 82 / 255.0, 145 / 255.0, 201 / 255.0, 231 / 255.0};
  const PLFLT blue[] = {84 / 255.0, 139 / 255.0, 140 / 255.0, 98 / 255.0, 37 / 255.0};
  plscmap1l(1, 5, at, red, green, blue, nullptr);
  return {};
}

// One input: the volume against it; two: the map over both; more: a panel
// against each.
void drawColumns(const std::vector<PlotColumn>& inputs, const PlotColumn& volume) {
  if (volume.values.empty()) {
    plenv(0, 1, 0, 1, 0, -2);
    plcol0(15);
    plptex(0.5, 0.5, 1, 0, 0.5, "no run finished a step");
  } else if (inputs.size() == 1) {
    volumeAgainst(inputs[0], volume, true);
  } else if (inputs.size() == 2) {
    pladv(0);
    colourMap(inputs[0], inputs[1], volume);
  } else {
    plschr(0, 0.8);
    for (const PlotColumn& x : inputs) volumeAgainst(x, volume, false);
  }
}

pc::Result<std::string> draw(const std::vector<PlotColumn>& inputs, const PlotColumn& volume) {
  if (pc::Result<void> opened = openStream(inputs.size()); !opened) return opened.error();
  drawColumns(inputs, volume);
  return results::finishPngPage();
}

// A small page with text, drawn and let go: the driver is loaded and the
// fonts are looked up.
void prepare() {
  if (!results::choosePngPage(16, 16) || !results::openPngPage()) return;
  plenv(0, 1, 0, 1, 0, 0);
  pllab("x (m#u3#d)", "y", "");
  (void)results::finishPngPage();
}

constexpr SweepDrawing kDrawing{draw, prepare};

}  // namespace

}  // namespace percola::sweeps

extern "C" const percola::sweeps::SweepDrawing* percola_sweep_drawing() { return &percola::sweeps::kDrawing; }
