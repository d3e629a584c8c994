#include "percola/results/plots.h"

#include "percola/results/plot_device.h"
#include "percola/results/png_page.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "percola/results/fields.h"
#include "platform/platform.h"

namespace percola::results {

namespace {

// Colours of map 0: white paper, black ink, a blue line, grey outline.
void setColours() {
  plscmap0n(16);
  plscol0(0, 255, 255, 255);
  plscol0(1, 0, 0, 0);
  plscol0(2, 20, 90, 190);
  plscol0(3, 90, 90, 90);
}

// Opens a PLplot stream of width x height pixels: a PNG page, or the SVG
// driver writing to path.
pc::Result<void> begin(const std::string& path, PlotFormat format, int width, int height) {
  if (format == PlotFormat::Png) {
    if (pc::Result<void> chosen = choosePngPage(width, height); !chosen)
      return pc::Error{"cannot draw " + path + ": " + chosen.error().message};
    setColours();
    if (pc::Result<void> opened = openPngPage(); !opened)
      return pc::Error{"cannot draw " + path + ": " + opened.error().message};
  } else {
    // PLplot's own SVG driver writes text as <text> elements (cairo's SVG
    // surface writes every glyph as an outline: text that cannot be
    // searched or edited).
    if (!hasPlotDevice("svg")) return pc::Error{"cannot draw " + path + ": PLplot has no svg driver (libplplot17)"};
    plsdev("svg");
    plsfnam(path.c_str());
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height);
    plsetopt("geometry", geometry.c_str());
    setColours();
    plinit();
  }
  plfontld(1);
  return {};
}

// Ends a PNG page: the stream closed, the file written.
pc::Result<void> endPng(const std::string& path) {
  pc::Result<std::string> png = finishPngPage();
  if (!png) return pc::Error{"cannot draw " + path + ": " + png.error().message};
  return writePlotFile(path, png.value());
}

}  // namespace

void widenRange(double& lo, double& hi) {
  if (!(hi > lo)) {
    const double pad = std::fabs(lo) > 0 ? std::fabs(lo) * 0.1 : 1.0;
    lo -= pad;
    hi += pad;
  }
}

namespace {

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string plainCharacterReferences(std::string_view svg) {
  std::string out;
  out.reserve(svg.size());
  size_t k = 0;
  while (k < svg.size()) {
    if (svg.compare(k, 3, "&#x") == 0) {
      size_t end = k + 3;
      uint32_t c = 0;
      while (end < svg.size() && end - k < 11 && std::isxdigit(static_cast<unsigned char>(svg[end]))) {
        const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(svg[end])));
        c = c * 16 + static_cast<uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
        ++end;
      }
      // Markup characters, controls and what is no character stay references.
      const bool plain = end > k + 3 && end < svg.size() && svg[end] == ';' && c >= 0x20 && c != '&' && c != '<' &&
                         c != '>' && c != '"' && c != '\'' && c != 0x7F && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
      if (plain) {
        appendUtf8(out, c);
        k = end + 1;
        continue;
      }
    }
    out += svg[k++];
  }
  return out;
}

namespace {

// PLplot's SVG driver writes every character of a text as a reference
// (&#x65;): the file is rewritten with the characters themselves, so that
// its text can be found with any search.
pc::Result<void> plainSvgText(const std::string& path) {
  pc::FileInfo info;
  if (pc::pathInfo(path, info) != 0 || info.kind != pc::FileKind::Regular) return {};
  std::string svg;
  if (const int err = pc::readFileUpTo(path, size_t{256} << 20, svg))
    return pc::Error{"cannot read back " + path + ": " + pc::errorText(err), pc::errorKind(err)};
  const std::string plain = plainCharacterReferences(svg);
  pc::File f;
  int err = pc::fileOpen(f, path, pc::OpenMode::Existing);
  if (!err) err = pc::fileWriteAt(f, 0, plain.data(), plain.size());
  if (!err) err = pc::fileTruncate(f, static_cast<int64_t>(plain.size()));
  pc::fileClose(f);
  if (err) return pc::Error{"cannot write " + path + ": " + pc::errorText(err), pc::errorKind(err)};
  return {};
}

// Ends a volume plot: the stream closed, an SVG's text made plain, the
// file checked.
pc::Result<void> endVolumePlot(const std::string& path, PlotFormat format) {
  if (format == PlotFormat::Png) return endPng(path);
  plend();
  if (pc::Result<void> e = plainSvgText(path); !e) return e;
  return checkPlotWritten(path, format);
}

// A conservative run's three cumulative volumes at its outputs (those that
// are finite), against elapsed minutes; one point at 0 when there is none.
struct VolumeCurves {
  std::vector<double> minutes, pit, bottom, storage;
};

VolumeCurves conservativeCurves(const RunRecord& r) {
  VolumeCurves c;
  for (const conservative::Output& o : r.conservative.outputs) {
    if (!std::isfinite(o.pitInflow) || !std::isfinite(o.bottomInflow) || !std::isfinite(o.storageChange)) continue;
    c.minutes.push_back(o.time / 60.0);
    c.pit.push_back(o.pitInflow);
    c.bottom.push_back(o.bottomInflow);
    c.storage.push_back(o.storageChange);
  }
  if (c.minutes.empty()) {
    c.minutes = {0.0};
    c.pit = c.bottom = c.storage = {0.0};
  }
  return c;
}

// The three lines (colours and styles of the key) and the key itself.
constexpr int kCurveColours[3] = {2, 4, 5}, kCurveStyles[3] = {1, 1, 2};

void drawCurves(const VolumeCurves& c) {
  const int n = static_cast<int>(c.minutes.size());
  const std::vector<double>* lines[3] = {&c.pit, &c.bottom, &c.storage};
  for (int k = 0; k < 3; ++k) {
    plcol0(kCurveColours[k]);
    pllsty(kCurveStyles[k]);
    plwidth(2.0);
    plline(n, c.minutes.data(), lines[k]->data());
  }
  pllsty(1);
  plwidth(1.0);
  const char* texts[3] = {"pit inflow", "bottom inflow", "storage change"};
  int optArray[3] = {PL_LEGEND_LINE, PL_LEGEND_LINE, PL_LEGEND_LINE};
  int textColours[3] = {1, 1, 1};
  double lineWidths[3] = {2.0, 2.0, 2.0};
  double legendWidth = 0, legendHeight = 0;
  plcol0(1);
  pllegend(&legendWidth, &legendHeight, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX, PL_POSITION_TOP | PL_POSITION_LEFT |
           PL_POSITION_INSIDE, 0.03, 0.03, 0.1, 0, 1, 1, 0, 0, 3, optArray, 1.0, 1.0, 2.0, 1.0, textColours, texts,
           nullptr, nullptr, nullptr, nullptr, kCurveColours, kCurveStyles, lineWidths, nullptr, nullptr, nullptr, nullptr);
}

// Pit inflow, bottom inflow and storage change against elapsed minutes.
pc::Result<void> conservativeVolumePlot(const std::string& path, const RunRecord& r, PlotFormat format) {
  const VolumeCurves c = conservativeCurves(r);
  double x0 = 0, x1 = *std::max_element(c.minutes.begin(), c.minutes.end());
  double y0 = 0, y1 = 0;
  for (const auto* v : {&c.pit, &c.bottom, &c.storage}) {
    y0 = std::min(y0, *std::min_element(v->begin(), v->end()));
    y1 = std::max(y1, *std::max_element(v->begin(), v->end()));
  }
  y1 *= 1.05;
  widenRange(x0, x1);
  widenRange(y0, y1);
  if (pc::Result<void> e = begin(path, format, 800, 600); !e) return e;
  plscol0(4, 200, 80, 30);
  plscol0(5, 40, 150, 60);
  plcol0(1);
  plschr(0, 1.1);
  plenv(x0, x1, y0, y1, 0, 2);
  pllab("elapsed time (min)", "cumulative volume (m³)", "Pit inflow, bottom inflow and storage change");
  drawCurves(c);
  return endVolumePlot(path, format);
}

// A water-content image: values by column then row (NaN where there is no
// soil), their range (widened when flat), and the rows plimage takes, the
// cells without a value set below the range so that they are not drawn.
struct ThetaImage {
  std::vector<std::vector<double>> theta;
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  std::vector<const double*> rows;
};

void settleImage(ThetaImage& im) {
  for (const auto& column : im.theta)
    for (double t : column)
      if (std::isfinite(t)) {
        im.lo = std::min(im.lo, t);
        im.hi = std::max(im.hi, t);
      }
  if (!(im.lo <= im.hi)) im.lo = im.hi = 0;
  widenRange(im.lo, im.hi);
  const double below = im.lo - (im.hi - im.lo);
  im.rows.resize(im.theta.size());
  for (size_t i = 0; i < im.theta.size(); ++i) {
    for (double& t : im.theta[i])
      if (!std::isfinite(t)) t = below;
    im.rows[i] = im.theta[i].data();
  }
}

// Map 1: dry soil pale, wet soil deep blue.
void waterColours() {
  const double pos[2] = {0.0, 1.0}, red[2] = {0.98, 0.05}, green[2] = {0.93, 0.2}, blue[2] = {0.75, 0.55};
  plscmap1l(1, 2, pos, red, green, blue, nullptr);
}

// Ends a water-content plot: the colour bar from lo to hi beside the
// image, the stream closed, the file checked.
pc::Result<void> endThetaPlot(const std::string& path, double lo, double hi) {
  plwidth(1.0);
  plcol0(1);
  double cw = 0, ch = 0;
  const int labelOpts[1] = {PL_COLORBAR_LABEL_RIGHT};
  const char* labels[1] = {"water content (m³/m³)"};
  const char* axisOpts[1] = {"bcvtm"};
  const double ticks[1] = {0.0};
  const int subTicks[1] = {0};
  const int nValues[1] = {2};
  const double values[2] = {lo, hi};
  const double* valueRows[1] = {values};
  plcolorbar(&cw, &ch, PL_COLORBAR_IMAGE | PL_COLORBAR_LABEL_RIGHT, PL_POSITION_RIGHT, 0.04, 0.0, 0.04, 0.8, 0, 1, 1,
             0.0, 0.0, 0, 0.0, 1, labelOpts, labels, 1, axisOpts, ticks, subTicks, nValues, valueRows);
  return endPng(path);
}

// The pit's outline over the conservative grid: its wall and floor (the
// ground over a pond without pit), the water surface in it dashed.
void conservativePit(const conservative::Inputs& in) {
  plcol0(3);
  plwidth(2.0);
  if (in.pitDepth > 0) {
    pljoin(0, in.pitDepth, in.pitWidth, in.pitDepth);
    pljoin(in.pitWidth, 0, in.pitWidth, in.pitDepth);
    if (in.pondDepth > 0) {
      pllsty(2);
      const double surface = std::max(0.0, in.pitDepth - in.pondDepth / 100.0);
      pljoin(0, surface, in.pitWidth, surface);
      pllsty(1);
    }
  } else {
    pljoin(0, 0, in.pitWidth, 0);
  }
}

// Water content over the conservative grid at the last state kept.
pc::Result<void> conservativeThetaPlot(const std::string& path, const RunRecord& r) {
  const conservative::Grid& g = r.conservative.grid;
  const int nx = g.columns, nz = g.rows;
  const conservative::State& last = r.conservative.last;
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(nz);
  if (nx <= 0 || nz <= 0 || last.theta.size() != n || g.soil.size() != n)
    return pc::Error{"cannot draw " + path + ": no state on the grid"};
  ThetaImage im;
  im.theta.assign(static_cast<size_t>(nx), std::vector<double>(static_cast<size_t>(nz)));
  for (int ix = 0; ix < nx; ++ix)
    for (int iz = 0; iz < nz; ++iz) {
      const size_t k = static_cast<size_t>(iz * nx + ix);
      im.theta[static_cast<size_t>(ix)][static_cast<size_t>(iz)] = g.soil[k] ? last.theta[k] : std::nan("");
    }
  settleImage(im);
  if (pc::Result<void> e = begin(path, PlotFormat::Png, 900, 900); !e) return e;
  pladv(0);
  plcol0(1);
  plvpor(0.12, 0.78, 0.1, 0.9);
  const double d = g.cellSize, width = nx * d, depth = nz * d;
  plwind(0, width, depth, 0);
  waterColours();
  // Cell (ix, iz) spans ix d to (ix + 1) d: plimage's corners are the first
  // and last cells' lower edges (see writeThetaPlot).
  const double xLast = (nx - 1) * d, zLast = (nz - 1) * d;
  plimage(im.rows.data(), nx, nz, 0, xLast, 0, zLast, im.lo, im.hi, 0, xLast, 0, zLast);
  plcol0(1);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  char title[128];
  std::snprintf(title, sizeof title, "Water content at %.1f min", last.time / 60.0);
  const bool round = r.conservativeInputs.geometry == conservative::Geometry::Axisymmetric;
  pllab(round ? "distance from the axis of the pit (m)" : "distance from the centre of the pit (m)", "depth (m)", title);
  conservativePit(r.conservativeInputs);
  return endThetaPlot(path, im.lo, im.hi);
}

}  // namespace

pc::Result<void> writeVolumePlot(const std::string& path, const RunRecord& r, PlotFormat format) {
  const std::lock_guard<std::mutex> lock(plotMutex());
  if (r.scheme == model::Scheme::Conservative) return conservativeVolumePlot(path, r, format);
  std::vector<double> minutes{0.0}, volume{0.0};
  for (const StepRecord& s : r.steps) {
    if (!std::isfinite(s.volume)) continue;
    minutes.push_back(static_cast<double>(s.elapsedSeconds) / 60.0);
    volume.push_back(s.volume);
  }
  double x0 = 0, x1 = *std::max_element(minutes.begin(), minutes.end());
  double y0 = std::min(0.0, *std::min_element(volume.begin(), volume.end()));
  double y1 = *std::max_element(volume.begin(), volume.end()) * 1.05;
  widenRange(x0, x1);
  widenRange(y0, y1);
  if (pc::Result<void> e = begin(path, format, 800, 600); !e) return e;
  plcol0(1);
  plschr(0, 1.1);
  plenv(x0, x1, y0, y1, 0, 2);
  pllab("elapsed time (min)", "volume taken up (m³)", "Cumulative volume of water taken up by the soil");
  plcol0(2);
  plwidth(2.0);
  plline(static_cast<int>(minutes.size()), minutes.data(), volume.data());
  return endVolumePlot(path, format);
}

namespace {

// The faithful pit's outline: its wall and floor, and the water surface in
// it dashed.
void faithfulPit(int pondDepth, double xl, double zl, double dx, double dz) {
  plcol0(3);
  plwidth(2.0);
  const double wall = 19.5 * dx, floor = 29.5 * dz;
  pljoin(xl, floor, wall, floor);
  pljoin(wall, zl, wall, floor);
  if (pondDepth > 0) {
    pllsty(2);
    const double surface = (29.5 - std::min(pondDepth, 30)) * dz;
    pljoin(xl, surface, wall, surface);
    pllsty(1);
  }
}

}  // namespace

pc::Result<void> writeThetaPlot(const std::string& path, const RunRecord& r) {
  const std::lock_guard<std::mutex> lock(plotMutex());
  if (r.scheme == model::Scheme::Conservative) return conservativeThetaPlot(path, r);
  const SolverInputs& in = r.inputs;
  // Cell units where a spacing cannot give a section.
  const bool metric = in.spacingX > 0 && in.spacingZ > 0 && std::isfinite(in.spacingX) && std::isfinite(in.spacingZ);
  const double dx = metric ? in.spacingX : 1.0, dz = metric ? in.spacingZ : 1.0;
  constexpr int nx = percola::kColumns, nz = percola::kRows;
  ThetaImage im;
  im.theta.assign(nx, std::vector<double>(nz));
  for (int i = 0; i < nx; ++i)
    for (int z = 0; z < nz; ++z) {
      const int j = z + percola::kMinJ;
      im.theta[i][z] = isPitAir(in, i, j) ? std::nan("") : waterContentAt(in, r.lastHead(i, j));
    }
  settleImage(im);

  if (pc::Result<void> e = begin(path, PlotFormat::Png, 900, 900); !e) return e;
  pladv(0);
  plcol0(1);
  plvpor(0.12, 0.78, 0.1, 0.9);
  const double xl = -0.5 * dx, xh = (nx - 0.5) * dx, zl = -0.5 * dz, zh = (nz - 0.5) * dz;
  plwind(xl, xh, zh, zl);  // depth grows downward
  waterColours();
  // plimage puts value [0][0] at (xmin, ymin) and [nx-1][nz-1] at (xmax,
  // ymax), each filling one spacing from there (and draws nothing when the
  // window given last reaches beyond them): cell i then spans (i - 1/2) dx
  // to (i + 1/2) dx, as the axes and the pit's outline have it.
  // The colours span lo to hi, as the colour bar does: plimage would scale
  // them over every value given, the pit air's placeholder below lo too,
  // and draw the soil paler than the bar says.
  const double xLast = xl + (nx - 1) * dx, zLast = zl + (nz - 1) * dz;
  plimagefr(im.rows.data(), nx, nz, xl, xLast, zl, zLast, im.lo, im.hi, im.lo, im.hi, nullptr, nullptr);
  plcol0(1);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  const int step = r.steps.empty() ? 0 : r.steps.back().step;
  const double minutes = r.steps.empty() ? 0 : static_cast<double>(r.steps.back().elapsedSeconds) / 60.0;
  char title[128];
  std::snprintf(title, sizeof title, "Water content at step %d (%.1f min)", step, minutes);
  pllab(metric ? "distance from the centre of the pit (m)" : "column", metric ? "depth (m)" : "row", title);
  faithfulPit(in.pondDepth, xl, zl, dx, dz);
  return endThetaPlot(path, im.lo, im.hi);
}

}  // namespace percola::results
