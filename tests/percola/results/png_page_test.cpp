// Every PNG plot of percola is drawn on one page and written at a fast zlib
// setting: its decoded pixels must equal, value for value, those of the same
// plot drawn by PLplot's own pngcairo device (the device every plot used
// before), for each kind of plot. And the page's encoder must give what
// cairo's own PNG writer gives for any surface, translucent ones too.
#include <cairo.h>
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "percola/compare/compare.h"
#include "percola/fit/outputs.h"
#include "percola/results/plots.h"
#include "percola/results/png_page.h"
#include "percola/sweep/plot.h"

namespace res = percola::results;
namespace fs = std::filesystem;

namespace {

// Draws each kind of plot twice, on the shared page and with pngcairo, and compares the decoded
// pixels, because the compressed bytes differ by design. Small records and tables built here feed
// plotKinds, which reduces each plot to a function of a path; the pixel test and the lock test
// both loop over that list. The remaining tests give the encoder surfaces painted directly with
// cairo and make a file write fail. The choice of device and the plot lock are shared by the whole
// process, so a test must put both back before the next plot is drawn. Files go to a temporary
// folder that is removed with its contents when the test ends.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "percola_png_page.XXXXXX").string();
    if (mkdtemp(t.data())) path = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A file that cannot be opened gives an empty string, which decode then reports as an error.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A PNG decoded to 8-bit RGBA, with its colour type.
struct Pixels {
  int width = 0, height = 0, colourType = -1;
  std::vector<unsigned char> rgba;
  // Empty means that the decoding succeeded; after a failure the size stays 0 and the colour type
  // -1.
  std::string error;
};

Pixels decode(const std::string& bytes) {
  Pixels p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    p.error = image.message;
    return p;
  }
  // The format must be set before PNG_IMAGE_SIZE, which depends on it. libpng converts whatever
  // the file holds to RGBA, with alpha 255 where the file has none, so files of different colour
  // types become comparable.
  image.format = PNG_FORMAT_RGBA;
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    p.error = image.message;
    return p;
  }
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  // The colour type is byte 25 of a PNG: 8 of signature, 4 of length, 4 of chunk name, 4 of width,
  // 4 of height and 1 of bit depth come before it.
  p.colourType = static_cast<unsigned char>(bytes[25]);
  return p;
}

// The first IDAT chunk's zlib header: its level field (0 fastest .. 3
// slowest, zlib's default level writing 2).
int zlibLevelField(const std::string& png) {
  const size_t at = png.find("IDAT");
  if (at == std::string::npos || at + 6 > png.size()) return -1;
  // The data follows the four letters, so at + 4 is the first zlib byte and at + 5 the second,
  // whose top two bits are the level: 0x5e gives 1, 0x9c gives 2.
  return static_cast<unsigned char>(png[at + 5]) >> 6;
}

// Where two decodings first differ, or "" when they are the same.
std::string difference(const Pixels& a, const Pixels& b) {
  // Without this, two files that both fail to decode could pass as the same picture.
  if (!a.error.empty() || !b.error.empty()) return "cannot decode: " + a.error + " / " + b.error;
  if (a.width != b.width || a.height != b.height)
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) +
           "x" + std::to_string(b.height);
  size_t differ = 0, first = 0;
  // The count goes up only where values differ, so first is set once, at the first difference. The
  // equal sizes checked above keep k within b.
  for (size_t k = 0; k < a.rgba.size(); ++k)
    if (a.rgba[k] != b.rgba[k] && differ++ == 0) first = k;
  if (differ == 0) return "";
  // Four values make a pixel: at a width of 40, value 170 is in pixel 42, so x 2, y 1.
  const size_t pixel = first / 4;
  return std::to_string(differ) + " values differ, first at x " + std::to_string(pixel % static_cast<size_t>(a.width)) +
         " y " + std::to_string(pixel / static_cast<size_t>(a.width));
}

// Draws with pngcairo while alive.
struct WithPngcairo {
  WithPngcairo() { res::drawPagesWithPngcairo(true); }
  // Going back in the destructor also covers a failed ASSERT, which returns from the test early.
  ~WithPngcairo() { res::drawPagesWithPngcairo(false); }
};

res::RunRecord faithfulRecord() {
  res::RunRecord r;
  r.headInitial = -0.8;
  for (double& h : r.lastHead.cells) h = r.headInitial;
  // Eight cells from 0 down to -0.7 in a field of -0.8 give the water content plot more than one
  // colour.
  for (int i = 0; i < 8; ++i) r.lastHead(i, 5) = -0.1 * i;
  for (int k = 1; k <= 20; ++k) r.steps.push_back({k, 60, 60 * k, 1e-5 * k * k, 0.1});
  // Pushed after the heads are changed, so the state holds the same field as lastHead; its time is
  // that of the last step, 20 * 60 = 1200.
  r.states.push_back({20, 1200, r.lastHead});
  return r;
}

res::RunRecord conservativeRecord() {
  res::RunRecord r;
  r.scheme = percola::model::Scheme::Conservative;
  percola::conservative::Grid& g = r.conservative.grid;
  g.columns = 12;
  g.rows = 10;
  g.cellSize = 0.05;
  const size_t n = static_cast<size_t>(g.columns * g.rows);
  g.soil.assign(n, 1);
  r.conservative.last.time = 1800;
  r.conservative.last.theta.assign(n, 0.2);
  // Values run from 0.1 to 0.4. The cycle of 13 against 12 columns shifts the pattern by one cell
  // from row to row.
  for (size_t k = 0; k < n; ++k) r.conservative.last.theta[k] = 0.1 + 0.3 * static_cast<double>(k % 13) / 12.0;
  // The cleared block must agree with the pit set below: 3 columns of 0.05 make the width 0.15, 4
  // rows the depth 0.2.
  for (int iz = 0; iz < 4; ++iz)
    for (int ix = 0; ix < 3; ++ix) g.soil[static_cast<size_t>(iz * g.columns + ix)] = 0;
  r.conservativeInputs.pitWidth = 0.15;
  r.conservativeInputs.pitDepth = 0.2;
  for (int k = 1; k <= 10; ++k) {
    percola::conservative::Output o;
    o.time = 180.0 * k;
    o.pitInflow = 1e-4 * k;
    o.bottomInflow = 2e-5 * k;
    // Equals the two inflows together (1e-4 + 2e-5 = 1.2e-4 per k), so the made-up record
    // balances; the last output falls at 1800, the time of the last field.
    o.storageChange = 1.2e-4 * k;
    r.conservative.outputs.push_back(o);
  }
  return r;
}

// A sweep table of n inputs (as the sweep writes it).
std::string sweepTable(int inputs, int runs, bool grid) {
  std::string text = "run";
  const char* names[] = {"condSat", "headScale", "thetaSat", "pondDepth"};
  // At most four inputs, as there are only four names.
  for (int a = 0; a < inputs; ++a) text += std::string(",") + names[a];
  text += ",status,data_errors,final_volume_m3,volume_at_600s,first_unstable_step\n";
  for (int r = 1; r <= runs; ++r) {
    text += std::to_string(r);
    double v = 0;
    for (int a = 0; a < inputs; ++a) {
      // On a grid, 16 runs fill 4 by 4 points: run 6 has (6 - 1) / 4 = 1 and (6 - 1) % 4 = 1, so
      // both inputs are 2e-6. Otherwise the remainder by 11 scatters them. All are whole multiples
      // of 1e-6, because to_string keeps just six decimals.
      const double x = grid ? (a == 0 ? (r - 1) / 4 : (r - 1) % 4) * 1e-6 + 1e-6 : 1e-6 * ((r * (a + 3)) % 11 + 1);
      text += "," + std::to_string(x);
      v += x * (a + 1);
    }
    text += ",ok,0," + std::to_string(v * 100) + ",0.1,\n";
  }
  return text;
}

std::vector<percola::compare::Row> compareRows() {
  std::vector<percola::compare::Row> rows;
  for (int k = 1; k <= 12; ++k) {
    percola::compare::Row r;
    r.elapsedSeconds = 300 * k;
    r.faithful = 1e-3 * std::sqrt(k);
    r.storage = 0.95e-3 * std::sqrt(k);
    r.storageFine = 0.97e-3 * std::sqrt(k);
    r.pitInflowFine = 1.01e-3 * std::sqrt(k);
    // The root cancels, so each row gives 100 * 0.03 / 0.97, about 3.09 %.
    r.differencePct = 100 * (r.faithful - r.storageFine) / r.storageFine;
    rows.push_back(r);
  }
  return rows;
}

pc::Result<void> fitPlot(const std::string& path) {
  percola::fit::FitSetup setup;
  percola::fit::FitOutcome outcome;
  for (int k = 1; k <= 10; ++k) {
    setup.data.seconds.push_back(360.0 * k);
    // The factor cycles through 1, 1.02 and 0.98 from k = 1 on, so the data scatter about the
    // fitted curve by up to 2 %.
    setup.data.volume.push_back(1e-3 * std::sqrt(k) * (1 + 0.02 * ((k % 3) - 1)));
    setup.data.line.push_back(k + 1);
    outcome.fittedVolume.push_back(1e-3 * std::sqrt(k));
    outcome.initialVolume.push_back(0.8e-3 * std::sqrt(k));
  }
  percola::fit::Verdict verdict;
  verdict.converged = true;
  return percola::fit::writeFitPlot(path, setup, outcome, verdict);
}

struct PlotKind {
  const char* what;
  // Each call builds its input anew, so a second drawing cannot be affected by the first.
  std::function<pc::Result<void>(const std::string&)> draw;
};

const std::vector<PlotKind>& plotKinds() {
  static const std::vector<PlotKind> kinds = {
      {"a faithful run's volume.png",
       [](const std::string& p) { return res::writeVolumePlot(p, faithfulRecord(), res::PlotFormat::Png); }},
      {"a faithful run's theta.png", [](const std::string& p) { return res::writeThetaPlot(p, faithfulRecord()); }},
      {"a conservative run's volume.png",
       [](const std::string& p) { return res::writeVolumePlot(p, conservativeRecord(), res::PlotFormat::Png); }},
      {"a conservative run's theta.png", [](const std::string& p) { return res::writeThetaPlot(p, conservativeRecord()); }},
      {"sweep.png of one input", [](const std::string& p) { return percola::sweeps::plotSweep(sweepTable(1, 9, false), p); }},
      {"sweep.png of two inputs on a grid",
       [](const std::string& p) { return percola::sweeps::plotSweep(sweepTable(2, 16, true), p); }},
      {"sweep.png of two scattered inputs",
       [](const std::string& p) { return percola::sweeps::plotSweep(sweepTable(2, 12, false), p); }},
      {"sweep.png of four inputs", [](const std::string& p) { return percola::sweeps::plotSweep(sweepTable(4, 20, false), p); }},
      {"sweep.png where no run finished a step",
       [](const std::string& p) {
         // The only run has an empty final volume, so there is no point to plot, yet the tests
         // still expect a picture.
         return percola::sweeps::plotSweep("run,condSat,status,data_errors,final_volume_m3,first_unstable_step\n1,2e-6,200,0,,\n", p);
       }},
      {"compare.png", [](const std::string& p) { return percola::compare::writeComparePlot(p, compareRows()); }},
      {"fit.png", fitPlot},
  };
  return kinds;
}

}  // namespace

TEST(PngPage, EveryPlotHasThePixelsPngcairoDraws) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  for (const PlotKind& kind : plotKinds()) {
    SCOPED_TRACE(kind.what);
    const fs::path fast = dir.path / "fast.png", old = dir.path / "pngcairo.png";
    const pc::Result<void> drawn = kind.draw(fast.string());
    ASSERT_TRUE(drawn.ok()) << drawn.error().message;
    {
      // The inner block ends the use of pngcairo before the next kind is drawn on the page.
      WithPngcairo reference;
      const pc::Result<void> drawnOld = kind.draw(old.string());
      ASSERT_TRUE(drawnOld.ok()) << drawnOld.error().message;
    }
    const std::string fastBytes = readBytes(fast), oldBytes = readBytes(old);
    // The two really come from different writers: zlib's level 3 against
    // its default.
    EXPECT_EQ(zlibLevelField(fastBytes), 1);
    EXPECT_EQ(zlibLevelField(oldBytes), 2);
    const Pixels a = decode(fastBytes), b = decode(oldBytes);
    EXPECT_EQ(difference(a, b), "");
    // Needed besides the pixels: decoding to RGBA hides whether an opaque picture was stored with
    // or without alpha.
    EXPECT_EQ(a.colourType, b.colourType);
    EXPECT_GT(a.width, 100);
  }
}

// PLplot and the page keep their state in globals: every plot waits for the
// one plot lock. While the test holds it, no plot may be drawn; once it is
// let go, each is.
TEST(PngPage, EveryPlotWaitsForThePlotLock) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  for (const PlotKind& kind : plotKinds()) {
    SCOPED_TRACE(kind.what);
    const fs::path path = dir.path / "locked.png";
    std::unique_lock<std::mutex> held(res::plotMutex());
    // launch::async forces a thread of its own; a deferred task would not start until get, and the
    // wait would prove nothing.
    std::future<pc::Result<void>> drawn = std::async(std::launch::async, [&] { return kind.draw(path.string()); });
    // Time enough for a plot that does not wait to be drawn and written.
    EXPECT_EQ(drawn.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_FALSE(fs::exists(path));
    held.unlock();
    EXPECT_TRUE(drawn.get().ok());
    EXPECT_TRUE(fs::exists(path));
    // The next kind uses the same path and must find no file there.
    fs::remove(path);
  }
}

namespace {

// Cairo hands over the PNG in pieces, so each call appends to the string behind closure; any other
// status would stop the writing.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A surface of w x h whose every pixel is painted by paint (a cairo context
// drawing on it).
cairo_surface_t* surfaceOf(int w, int h, const std::function<void(cairo_t*)>& paint) {
  // A new image surface starts with all pixels clear, which the case that paints nothing relies
  // on. The caller owns the surface returned and must destroy it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

}  // namespace

TEST(PngPage, TheEncoderGivesWhatCairoWritesForAnySurface) {
  const struct {
    const char* what;
    std::function<void(cairo_t*)> paint;
    // The type expected in the file follows from the pixels, not from the surface's format: all
    // the surfaces are ARGB32, but the opaque one must come out as RGB.
    int colourType;
  } cases[] = {
      {"opaque",
       [](cairo_t* cr) {
         cairo_set_source_rgb(cr, 1, 1, 1);
         cairo_paint(cr);
         cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
         // An angle of 7 is more than a full turn (about 6.28), so the circle closes.
         cairo_arc(cr, 20, 15, 11, 0, 7);
         cairo_fill(cr);
       },
       PNG_COLOR_TYPE_RGB},
      {"translucent, with clear pixels",
       [](cairo_t* cr) {
         // Cairo stores colours multiplied by alpha and PNG does not: red 0.9 at alpha 0.37 is
         // held as about 0.33 and must be divided back, with the same rounding as cairo's.
         cairo_set_source_rgba(cr, 0.9, 0.3, 0.1, 0.37);
         cairo_arc(cr, 20, 15, 11, 0, 7);
         cairo_fill(cr);
         cairo_set_source_rgba(cr, 0.1, 0.8, 0.5, 0.81);
         cairo_set_line_width(cr, 3);
         cairo_move_to(cr, 0, 0);
         cairo_line_to(cr, 39, 29);
         cairo_stroke(cr);
       },
       PNG_COLOR_TYPE_RGB_ALPHA},
      {"every pixel clear", [](cairo_t*) {}, PNG_COLOR_TYPE_RGB_ALPHA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cairo_surface_t* s = surfaceOf(40, 30, c.paint);
    std::string cairoBytes;
    ASSERT_EQ(cairo_surface_write_to_png_stream(s, appendToString, &cairoBytes), CAIRO_STATUS_SUCCESS);
    const pc::Result<std::string> ours = res::encodeSurface(s);
    // Both encodings are done by now, and destroying the surface ahead of the checks frees it even
    // if they fail.
    cairo_surface_destroy(s);
    ASSERT_TRUE(ours.ok()) << ours.error().message;
    const Pixels a = decode(ours.value()), b = decode(cairoBytes);
    EXPECT_EQ(difference(a, b), "");
    EXPECT_EQ(a.colourType, c.colourType);
    EXPECT_EQ(b.colourType, c.colourType);
  }
}

TEST(PngPage, ASurfaceThatIsNoImageIsRefused) {
  // A8 holds one byte of alpha per pixel and no colour, so reading it as four-byte pixels would
  // run beyond its rows.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  const pc::Result<std::string> png = res::encodeSurface(s);
  cairo_surface_destroy(s);
  ASSERT_FALSE(png.ok());
  EXPECT_EQ(png.error().message, "not an ARGB32 image");
}

TEST(PngPage, AWriteThatFailsNamesTheFileShown) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  // A folder in the file's place makes the write fail whatever rights the user has.
  fs::create_directory(dir.path / "folder");
  const pc::Result<void> w = res::writePlotFile((dir.path / "folder").string(), "bytes", "o/sweep.png");
  ASSERT_FALSE(w.ok());
  // The message must start with the name passed for display, not the temporary path. What follows
  // the colon is left open.
  EXPECT_EQ(w.error().message.rfind("cannot write o/sweep.png: ", 0), 0u) << w.error().message;
  const fs::path file = dir.path / "plot.png";
  ASSERT_TRUE(res::writePlotFile(file.string(), "a drawn plot").ok());
  EXPECT_EQ(readBytes(file), "a drawn plot");
}
