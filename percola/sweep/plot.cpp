#include "percola/sweep/plot.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "percola/case/case.h"
#include "percola/results/plots.h"
#include "percola/sweep/table.h"
#include "platform/atomic_file.h"

namespace percola::sweeps {

namespace {

struct Column {
  std::string name;
  std::vector<double> values;  // one per plotted row
  bool log = false;
  double lo = 0, hi = 1;       // in plot coordinates (log10 with log)
  // A column of names (texture): values are their indices, in the order
  // they first appear, drawn as categories.
  std::vector<std::string> categories;
};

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
std::string axisOptions(const Column& c, bool vertical) {
  std::string o = c.categories.empty() ? "bcnst" : "bcnsto";
  if (c.log) o += "l";
  if (vertical) o += "v";
  return o;
}

double plotted(const Column& c, double v) { return c.log ? std::log10(v) : v; }

void bounds(Column& c) {
  const auto [mn, mx] = std::minmax_element(c.values.begin(), c.values.end());
  if (mn == c.values.end()) return;
  if (!c.categories.empty()) {
    c.log = false;
    c.lo = -0.5;
    c.hi = static_cast<double>(c.categories.size()) - 0.5;
    return;
  }
  c.log = *mn > 0 && *mx / *mn >= 5;
  c.lo = plotted(c, *mn);
  c.hi = plotted(c, *mx);
  if (c.hi == c.lo) {
    const double pad = c.lo == 0 ? 1 : std::fabs(c.lo) * 0.05;
    c.lo -= pad;
    c.hi += pad;
  } else {
    const double pad = (c.hi - c.lo) * 0.04;
    c.lo -= pad;
    c.hi += pad;
  }
}

int axisCode(const Column& x) { return x.log ? 10 : 0; }

// A scatter of the final volume against one input, points joined in order.
void volumeAgainst(const Column& x, const Column& v, bool join) {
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
  pllab(axisLabel(x.name).c_str(), "final volume (m#u3#d)", "");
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

MapPoints mapPoints(const Column& x, const Column& y) {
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
void mapAxes(const Column& x, const Column& y) {
  plcol0(15);
  xCategories = &x.categories;
  yCategories = &y.categories;
  plslabelfunc(categoryLabel, nullptr);
  plbox(axisOptions(x, false).c_str(), x.categories.empty() ? 0 : 1.0, x.categories.empty() ? 0 : 1,
        axisOptions(y, true).c_str(), y.categories.empty() ? 0 : 1.0, y.categories.empty() ? 0 : 1);
  plslabelfunc(nullptr, nullptr);
  pllab(axisLabel(x.name).c_str(), axisLabel(y.name).c_str(), "final volume (m#u3#d)");
}

// The final volume over two inputs: a full grid fills its cells, scattered
// points are coloured squares.
void colourMap(Column x, Column y, const Column& v) {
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

// The plotted columns of a sweep table: the varied inputs (between "run"
// and "status") and the final volume, over the rows with a finite one.
struct PlotColumns {
  std::vector<Column> inputs;
  Column volume;
};

// A column of texts: numbers, or (when any is not) categories in the order
// they first appear.
void fillColumn(Column& c, const std::vector<std::string>& texts) {
  bool numbers = true;
  for (const std::string& t : texts) {
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    numbers = numbers && !t.empty() && end == t.c_str() + t.size();
  }
  for (const std::string& t : texts) {
    if (numbers) {
      c.values.push_back(std::strtod(t.c_str(), nullptr));
      continue;
    }
    auto& names = c.categories;
    auto it = std::find(names.begin(), names.end(), t);
    if (it == names.end()) it = names.insert(names.end(), t);
    c.values.push_back(static_cast<double>(it - names.begin()));
  }
}

// The final volume's bounds: linear, padded by a twentieth.
void volumeBounds(Column& volume) {
  bounds(volume);
  volume.log = false;
  const auto [mn, mx] = std::minmax_element(volume.values.begin(), volume.values.end());
  if (mn == volume.values.end()) return;
  const double pad = *mx > *mn ? (*mx - *mn) * 0.05 : (*mn == 0 ? 1 : std::fabs(*mn) * 0.05);
  volume.lo = *mn - pad;
  volume.hi = *mx + pad;
}

// The columns of the table; false when it is not a sweep table.
bool readColumns(const std::string& tableText, PlotColumns& out) {
  const size_t headerEnd = tableText.find('\n');
  const std::vector<std::string> header = splitFields(std::string_view(tableText).substr(0, headerEnd));
  const auto status = std::find(header.begin(), header.end(), "status");
  const auto final = std::find(header.begin(), header.end(), "final_volume_m3");
  if (header.empty() || header[0] != "run" || status == header.end() || final == header.end()) return false;
  const size_t nInputs = static_cast<size_t>(status - header.begin()) - 1;
  const size_t finalAt = static_cast<size_t>(final - header.begin());
  out.inputs.resize(nInputs);
  for (size_t a = 0; a < nInputs; ++a) out.inputs[a].name = header[1 + a];
  std::vector<std::vector<std::string>> texts(nInputs);
  out.volume.name = "final volume";
  size_t pos = headerEnd == std::string::npos ? tableText.size() : headerEnd + 1;
  while (pos < tableText.size()) {
    size_t end = tableText.find('\n', pos);
    if (end == std::string::npos) end = tableText.size();
    const auto fields = splitFields(std::string_view(tableText).substr(pos, end - pos));
    pos = end + 1;
    if (fields.size() != header.size() || fields[finalAt].empty()) continue;  // no finished step
    const double v = std::strtod(fields[finalAt].c_str(), nullptr);
    if (!std::isfinite(v)) continue;
    out.volume.values.push_back(v);
    for (size_t a = 0; a < nInputs; ++a) texts[a].push_back(fields[1 + a]);
  }
  for (size_t a = 0; a < nInputs; ++a) fillColumn(out.inputs[a], texts[a]);
  for (Column& c : out.inputs) bounds(c);
  volumeBounds(out.volume);
  return true;
}

// The PNG stream on path: a page sized for the panels, and map 1 dark
// blue through green to yellow (readable in grey too).
void openStream(const std::string& path, size_t nInputs) {
  const int panels = nInputs >= 3 ? static_cast<int>(nInputs) : 1;
  plsdev("pngcairo");
  plsfnam(path.c_str());
  plspage(0, 0, nInputs == 2 ? 900 : 420 * panels + 240, 640, 0, 0);
  plscolbg(255, 255, 255);
  plscol0(15, 0, 0, 0);
  plscol0(9, 30, 80, 200);
  if (panels > 1) plssub(panels, 1);
  plinit();
  const PLFLT at[] = {0, 0.25, 0.5, 0.75, 1};
  const PLFLT red[] = {68 / 255.0, 59 / 255.0, 33 / 255.0, 94 / 255.0, 253 / 255.0};
  const PLFLT green[] = {1 / 255.0, 82 / 255.0, 145 / 255.0, 201 / 255.0, 231 / 255.0};
  const PLFLT blue[] = {84 / 255.0, 139 / 255.0, 140 / 255.0, 98 / 255.0, 37 / 255.0};
  plscmap1l(1, 5, at, red, green, blue, nullptr);
}

// One input: the volume against it; two: the map over both; more: a panel
// against each.
void drawColumns(const PlotColumns& c) {
  if (c.volume.values.empty()) {
    plenv(0, 1, 0, 1, 0, -2);
    plcol0(15);
    plptex(0.5, 0.5, 1, 0, 0.5, "no run finished a step");
  } else if (c.inputs.size() == 1) {
    volumeAgainst(c.inputs[0], c.volume, true);
  } else if (c.inputs.size() == 2) {
    pladv(0);
    colourMap(c.inputs[0], c.inputs[1], c.volume);
  } else {
    plschr(0, 0.8);
    for (const Column& x : c.inputs) volumeAgainst(x, c.volume, false);
  }
}

}  // namespace

std::string axisLabel(const std::string& name) {
  const std::string_view unit = casefile::inputUnit(name);
  if (unit.empty()) return name;
  std::string text;
  for (size_t k = 0; k < unit.size(); ++k) {
    if (unit[k] == '3' && k > 0 && unit[k - 1] == 'm') {
      text += "#u3#d";  // m3: a superscript
    } else {
      text += unit[k];
    }
  }
  return name + " (" + text + ")";
}

std::string drawSweepPlot(const std::string& tableText, const std::string& pngPath, pc::AtomicFile& file) {
  PlotColumns columns;
  if (!readColumns(tableText, columns)) return "cannot draw " + pngPath + ": not a sweep table";
  // PLplot keeps its state in globals.
  const std::lock_guard<std::mutex> lock(results::plotMutex());
  if (int err = pc::atomicBeginOutput(file, pngPath)) return pc::writeErrorText(pngPath, err);
  openStream(file.path, columns.inputs.size());
  drawColumns(columns);
  plend();
  if (std::string cut = results::checkPlotWritten(file.path, results::PlotFormat::Png); !cut.empty()) {
    pc::atomicAbandon(file);
    return "cannot write " + pngPath + ": " + cut;
  }
  return {};
}

std::string plotSweep(const std::string& tableText, const std::string& pngPath) {
  pc::AtomicFile file;
  if (std::string e = drawSweepPlot(tableText, pngPath, file); !e.empty()) {
    pc::atomicAbandon(file);
    return e;
  }
  if (int err = pc::atomicCommit(file)) return pc::writeErrorText(pngPath, err);
  return {};
}

}  // namespace percola::sweeps
