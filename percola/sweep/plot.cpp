/*
 * Turns the text of a sweep table into a PNG file. readColumns parses the rows into one column per
 * varied input and one for the final volume and sets their axis bounds, then the functions got
 * from sweepDrawing render the image. drawSweepPlot leaves the result in the caller's temporary
 * file, and plotSweep adds the commit or the abandon. Drawing and preparing take the same mutex,
 * so the two never overlap.
 */
#include "percola/sweep/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "percola/case/case.h"
#include "percola/results/plots.h"
#include "percola/sweep/plot_draw.h"
#include "percola/sweep/table.h"
#include "platform/atomic_file.h"

namespace percola::sweeps {

namespace {

// Chooses the scale and the padded ends of an axis from its values; an empty column keeps its
// defaults. log has to be set before plotted is called, because plotted reads it.
void bounds(PlotColumn& c) {
  const auto [mn, mx] = std::minmax_element(c.values.begin(), c.values.end());
  if (mn == c.values.end()) return;
  if (!c.categories.empty()) {
    c.log = false;
    // Categories sit at 0, 1, 2 and so on, with half a unit of room on each side: three of them
    // span -0.5 to 2.5.
    c.lo = -0.5;
    c.hi = static_cast<double>(c.categories.size()) - 0.5;
    return;
  }
  // The sign is tested first, so the division never meets a zero minimum and log10 gets positive
  // values only. 1 to 5 becomes logarithmic, 1 to 4 stays linear.
  c.log = *mn > 0 && *mx / *mn >= 5;
  c.lo = plotted(c, *mn);
  c.hi = plotted(c, *mx);
  // A single distinct value would give an axis of no width, so it is widened by a twentieth: 20
  // gives 19 to 21, and 0 gives -1 to 1.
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

// The plotted columns of a sweep table: the varied inputs (between "run"
// and "status") and the final volume, over the rows with a finite one.
struct PlotColumns {
  std::vector<PlotColumn> inputs;
  PlotColumn volume;
};

// A column of texts: numbers, or (when any is not) categories in the order
// they first appear.
void fillColumn(PlotColumn& c, const std::vector<std::string>& texts) {
  // The whole column is judged before a value is stored, since one text that is not a number, even
  // an empty one, turns all of them into categories. "sand", "clay", "sand" is stored as 0, 1, 0.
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
void volumeBounds(PlotColumn& volume) {
  // bounds may have picked a logarithmic scale and ends in log10, so both are set again from the
  // raw values.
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
  // "run" is field 0, so the inputs number one less than the index of "status": run,a,b,status has
  // it at 3 and gives two inputs.
  const size_t nInputs = static_cast<size_t>(status - header.begin()) - 1;
  const size_t finalAt = static_cast<size_t>(final - header.begin());
  out.inputs.resize(nInputs);
  for (size_t a = 0; a < nInputs; ++a) out.inputs[a].name = header[1 + a];
  std::vector<std::vector<std::string>> texts(nInputs);
  out.volume.name = "final volume";
  // A text without a line break is all header and leaves no rows to read.
  size_t pos = headerEnd == std::string::npos ? tableText.size() : headerEnd + 1;
  while (pos < tableText.size()) {
    size_t end = tableText.find('\n', pos);
    if (end == std::string::npos) end = tableText.size();
    const auto fields = splitFields(std::string_view(tableText).substr(pos, end - pos));
    pos = end + 1;
    if (fields.size() != header.size() || fields[finalAt].empty()) continue;  // no finished step
    const double v = std::strtod(fields[finalAt].c_str(), nullptr);
    if (!std::isfinite(v)) continue;
    // The volume and the inputs are appended together, after the row has passed its checks, so
    // index k means the same row in every column.
    out.volume.values.push_back(v);
    for (size_t a = 0; a < nInputs; ++a) texts[a].push_back(fields[1 + a]);
  }
  // This waits for the last row because the choice between numbers and categories needs all the
  // texts, and it comes before bounds, which reads its results.
  for (size_t a = 0; a < nInputs; ++a) fillColumn(out.inputs[a], texts[a]);
  for (PlotColumn& c : out.inputs) bounds(c);
  volumeBounds(out.volume);
  return true;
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

// The table is parsed before the file is begun, so a text that is no sweep table is refused
// without touching the disk. After a later error the file is left as it is, for the caller to
// abandon.
pc::Result<void> drawSweepPlot(const std::string& tableText, const std::string& pngPath, pc::AtomicFile& file) {
  PlotColumns columns;
  if (!readColumns(tableText, columns)) return pc::Error{"cannot draw " + pngPath + ": not a sweep table"};
  for (PlotColumn& c : columns.inputs) c.name = axisLabel(c.name);
  // PLplot keeps its state in globals.
  const std::lock_guard<std::mutex> lock(results::plotMutex());
  if (int err = pc::atomicBeginOutput(file, pngPath)) return pc::writeError(pngPath, err);
  const pc::Result<const SweepDrawing*> drawing = sweepDrawing();
  if (!drawing) return pc::Error{"cannot draw " + pngPath + ": " + drawing.error().message};
  const pc::Result<std::string> png = drawing.value()->draw(columns.inputs, columns.volume);
  if (!png) return pc::Error{"cannot draw " + pngPath + ": " + png.error().message};
  return results::writePlotFile(file.path, png.value(), pngPath);
}

void prepareSweepPlot() {
  const std::lock_guard<std::mutex> lock(results::plotMutex());
  if (const pc::Result<const SweepDrawing*> drawing = sweepDrawing()) drawing.value()->prepare();
}

pc::Result<void> plotSweep(const std::string& tableText, const std::string& pngPath) {
  pc::AtomicFile file;
  if (pc::Result<void> drawn = drawSweepPlot(tableText, pngPath, file); !drawn) {
    // This also runs when the table was refused before the file was begun.
    pc::atomicAbandon(file);
    return drawn;
  }
  if (int err = pc::atomicCommit(file)) return pc::writeError(pngPath, err);
  return {};
}

}  // namespace percola::sweeps
