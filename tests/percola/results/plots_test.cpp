// The plots on small records made here: a file cut short is reported; the
// water content's cells sit where the axes and the pit's outline say.
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "percola/results/fields.h"
#include "percola/results/plots.h"

namespace res = percola::results;
namespace fs = std::filesystem;

namespace {

res::RunRecord smallRecord() {
  res::RunRecord r;
  r.headInitial = -0.8;
  for (double& h : r.lastHead.cells) h = r.headInitial;
  for (int k = 1; k <= 20; ++k) r.steps.push_back({k, 60, 60 * k, 1e-5 * k, 0.1});
  r.states.push_back({20, 1200, r.lastHead});
  return r;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "percola_plots.XXXXXX").string();
    if (mkdtemp(t.data())) path = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

enum class Plot { VolumePng, VolumeSvg, Theta };

pc::Result<void> draw(Plot which, const std::string& path, const res::RunRecord& r) {
  switch (which) {
    case Plot::VolumePng: return res::writeVolumePlot(path, r, res::PlotFormat::Png);
    case Plot::VolumeSvg: return res::writeVolumePlot(path, r, res::PlotFormat::Svg);
    case Plot::Theta: return res::writeThetaPlot(path, r);
  }
  return pc::Error{"?"};
}

// Draws in a child process whose files cannot grow beyond `limit` bytes (as
// on a full disk); its status: 0 if the plot was reported written, 1 if an
// error was returned.
int drawLimited(Plot which, const std::string& path, const res::RunRecord& r, rlim_t limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead
    const rlimit l{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(3);
    _exit(draw(which, path, r).ok() ? 0 : 1);
  }
  int w = 0;
  waitpid(pid, &w, 0);
  return WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
}

}  // namespace

TEST(Plots, AFileCutShortIsAnError) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const res::RunRecord r = smallRecord();
  const struct {
    Plot which;
    const char* name;
  } plots[] = {{Plot::VolumePng, "volume.png"}, {Plot::VolumeSvg, "volume.svg"}, {Plot::Theta, "theta.png"}};
  for (const auto& p : plots) {
    SCOPED_TRACE(p.name);
    const std::string path = (dir.path / p.name).string();
    const pc::Result<void> drawn = draw(p.which, path, r);
    EXPECT_TRUE(drawn.ok()) << drawn.error().message;
    const auto whole = fs::file_size(path);
    ASSERT_GT(whole, 4000u);
    fs::remove(path);
    EXPECT_EQ(drawLimited(p.which, path, r, 2000), 1);
  }
}

namespace {

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const size_t k = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
  }
};

Picture readPng(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

bool near(Rgb c, Rgb want, int by) {
  return std::abs(c.r - want.r) <= by && std::abs(c.g - want.g) <= by && std::abs(c.b - want.b) <= by;
}

}  // namespace

TEST(Plots, WaterContentCellsMeetThePitOutline) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  // A pit full of water (theta_s, the darkest colour) in dry soil (the
  // palest): the colours must change where the outline is drawn.
  res::RunRecord r = smallRecord();
  r.inputs.pondDepth = 30;
  for (int i = percola::kMinI; i <= percola::kMaxI; ++i)
    for (int j = percola::kMinJ; j <= percola::kMaxJ; ++j) r.lastHead(i, j) = i <= 19 && j <= -1 ? 0.1 : -0.8;
  const std::string path = (dir.path / "theta.png").string();
  const pc::Result<void> drawn = res::writeThetaPlot(path, r);
  ASSERT_TRUE(drawn.ok()) << drawn.error().message;
  const Picture p = readPng(path);
  ASSERT_GT(p.width, 0) << "not a PNG file: " << path;
  const Rgb outline{90, 90, 90}, water{13, 51, 140}, soil{250, 237, 191};

  // The wall: the columns with a long run of the outline's grey between
  // coloured cells; the floor: the lowest rows with one. (The frame and the
  // text, black on white, have greys at their edges too.)
  auto coloured = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
    const Rgb c = p.at(x, y);
    return near(c, water, 30) || near(c, soil, 30);
  };
  std::vector<int> columns(static_cast<size_t>(p.width)), rows(static_cast<size_t>(p.height));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!near(p.at(x, y), outline, 30)) continue;
      if (coloured(x - 8, y) && coloured(x + 8, y)) ++columns[static_cast<size_t>(x)];
      if (coloured(x, y - 8) && coloured(x, y + 8)) ++rows[static_cast<size_t>(y)];
    }
  int wallLeft = -1, wallRight = -1, floorTop = -1, floorBottom = -1;
  for (int x = 0; x < p.width; ++x)
    if (columns[static_cast<size_t>(x)] >= 100) {
      if (wallLeft < 0) wallLeft = x;
      wallRight = x;
    }
  for (int y = p.height - 1; y >= 0; --y)
    if (rows[static_cast<size_t>(y)] >= 100) {
      if (floorBottom < 0) floorBottom = y;
      floorTop = y;
    } else if (floorBottom >= 0) {
      break;
    }
  ASSERT_GE(wallLeft, 0) << "no wall drawn";
  ASSERT_GE(floorTop, 0) << "no floor drawn";
  ASSERT_LE(wallRight - wallLeft, 4);
  ASSERT_LE(floorBottom - floorTop, 4);

  const int y = floorTop - 40;  // well inside the pit, beside the wall
  EXPECT_TRUE(near(p.at(wallLeft - 3, y), water, 30)) << "left of the wall";
  EXPECT_TRUE(near(p.at(wallRight + 3, y), soil, 30)) << "right of the wall: the water's cells reach beyond it";
  const int x = wallLeft - 40;  // inside the pit, above the floor
  EXPECT_TRUE(near(p.at(x, floorTop - 3), water, 30)) << "above the floor";
  EXPECT_TRUE(near(p.at(x, floorBottom + 3), soil, 30)) << "below the floor";
}

// A cell's colour is the colour bar's at the cell's value: the pit's air,
// which is not drawn, must not widen the range of the colours.
TEST(Plots, WaterContentColoursMatchTheColourBar) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  res::RunRecord r = smallRecord();
  r.inputs.pondDepth = 10;  // 20 rows of air in the pit
  // Dry soil, a wetter band below j = 40, water in the pit.
  const double dry = -0.8, wet = -0.3;
  for (int i = percola::kMinI; i <= percola::kMaxI; ++i)
    for (int j = percola::kMinJ; j <= percola::kMaxJ; ++j)
      r.lastHead(i, j) = i <= 19 && j <= -1 ? 0.0 : j >= 40 ? wet : dry;
  const double lo = res::waterContentAt(r.inputs, dry), mid = res::waterContentAt(r.inputs, wet),
               hi = res::waterContentAt(r.inputs, 0.0);
  ASSERT_LT(lo, mid);
  ASSERT_LT(mid, hi);
  const std::string path = (dir.path / "theta.png").string();
  const pc::Result<void> drawn = res::writeThetaPlot(path, r);
  ASSERT_TRUE(drawn.ok()) << drawn.error().message;
  const Picture p = readPng(path);
  ASSERT_EQ(p.width, 900) << "not a PNG file of 900 by 900: " << path;
  ASSERT_EQ(p.height, 900);

  auto coloured = [](Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 20; };
  // The bar: the coloured column right of the section (which ends at 78 %
  // of the width), and its coloured run at its middle.
  const int mid_y = p.height / 2;
  int barLeft = -1, barRight = -1;
  for (int x = p.width * 78 / 100 + 4; x < p.width; ++x)
    if (coloured(p.at(x, mid_y))) {
      if (barLeft < 0) barLeft = x;
      barRight = x;
    } else if (barLeft >= 0) {
      break;
    }
  ASSERT_GE(barLeft, 0) << "no colour bar";
  ASSERT_GE(barRight - barLeft, 10) << "the colour bar is too narrow";
  const int barX = (barLeft + barRight) / 2;
  // Up and down to its frame (black) or the paper (white); its colours pass
  // through greys on the way.
  auto inBar = [](Rgb c) {
    const bool white = c.r > 240 && c.g > 240 && c.b > 240, black = c.r < 80 && c.g < 80 && c.b < 80;
    return !white && !black;
  };
  // Its ticks cross it in black: up and down to the paper, then inside the frame.
  auto white = [](Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; };
  int barTop = mid_y, barBottom = mid_y;
  while (barTop > 0 && !white(p.at(barX, barTop - 1))) --barTop;
  while (barBottom + 1 < p.height && !white(p.at(barX, barBottom + 1))) ++barBottom;
  while (barTop < mid_y && !inBar(p.at(barX, barTop))) ++barTop;
  while (barBottom > mid_y && !inBar(p.at(barX, barBottom))) --barBottom;
  ASSERT_GT(barBottom - barTop, 300) << "the colour bar is too short";
  // The bar's colour at a value: lo at its bottom, hi at its top.
  auto barColour = [&](double v) {
    const double f = (v - lo) / (hi - lo);
    const int y = std::clamp(barBottom - static_cast<int>(std::lround(f * (barBottom - barTop))), barTop + 2,
                             barBottom - 2);
    for (int dy : {0, 1, -1, 2, -2, 3, -3})  // beside a tick
      if (inBar(p.at(barX, y + dy))) return p.at(barX, y + dy);
    return p.at(barX, y);
  };
  // The centre of cell (i, j) on the section: viewport 12..78 % across and
  // 10..90 % up, depth growing downward.
  auto cellColour = [&](int i, int j) {
    const double fx = (i + 0.5) / percola::kColumns, fz = (j - percola::kMinJ + 0.5) / percola::kRows;
    const int x = static_cast<int>(p.width * (0.12 + 0.66 * fx));
    const int y = static_cast<int>(p.height * (0.1 + 0.8 * fz));
    return p.at(x, y);
  };
  struct Cell {
    int i, j;
    double theta;
    const char* what;
  };
  const Cell cells[] = {{30, 10, lo, "dry soil"}, {30, 55, mid, "the wetter band"}, {5, -5, hi, "the pit's water"},
                        {30, -20, lo, "dry soil beside the pit"}};
  for (const Cell& c : cells) {
    const Rgb got = cellColour(c.i, c.j), want = barColour(c.theta);
    EXPECT_TRUE(near(got, want, 12)) << c.what << " (theta " << c.theta << "): cell " << int(got.r) << ","
                                     << int(got.g) << "," << int(got.b) << ", bar " << int(want.r) << ","
                                     << int(want.g) << "," << int(want.b);
  }
  // The pit's air is left white.
  const Rgb air = cellColour(5, -25);
  EXPECT_TRUE(near(air, Rgb{255, 255, 255}, 2)) << int(air.r) << "," << int(air.g) << "," << int(air.b);
}

// The SVG's labels are text, found in the file as written.
TEST(Plots, VolumeSvgHoldsItsTextAsText) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string path = (dir.path / "volume.svg").string();
  const pc::Result<void> drawn = res::writeVolumePlot(path, smallRecord(), res::PlotFormat::Svg);
  ASSERT_TRUE(drawn.ok()) << drawn.error().message;
  std::string svg;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) svg.append(buf, n);
    std::fclose(f);
  }
  size_t texts = 0;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) ++texts;
  EXPECT_GE(texts, 8u) << "labels and tick numbers as <text> elements";
  for (const char* label : {"elapsed time (min)", "volume taken up (m³)", "Cumulative volume of water taken up by the soil"})
    EXPECT_NE(svg.find(std::string(">") + label + "<"), std::string::npos) << label;
  EXPECT_EQ(svg.find("&#x6"), std::string::npos) << "letters left as references";
  EXPECT_TRUE(svg.ends_with("</svg>\n") || svg.ends_with("</svg>"));
}

TEST(Plots, CharacterReferencesBecomeCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"<text>&#x61;&#x62;</text>", "<text>ab</text>"},
      {"&#xb3;&#x20ac;&#x1F600;", "\u00b3\u20ac\U0001F600"},
      {"&#x26;&#x3c;&#x3E;&#x22;&#x27;", "&#x26;&#x3c;&#x3E;&#x22;&#x27;"},  // markup stays escaped
      {"&#x9;&#x7f;&#xD800;&#x110000;", "&#x9;&#x7f;&#xD800;&#x110000;"},
      {"&#x61 &#x; &#xzz; &amp; &#x61", "&#x61 &#x; &#xzz; &amp; &#x61"},
  };
  for (const Case& c : cases) EXPECT_EQ(res::plainCharacterReferences(c.in), c.out) << c.in;
}
