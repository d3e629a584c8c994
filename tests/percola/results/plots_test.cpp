// The plots on small records made here: a file cut short is reported.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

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

std::string draw(Plot which, const std::string& path, const res::RunRecord& r) {
  switch (which) {
    case Plot::VolumePng: return res::writeVolumePlot(path, r, res::PlotFormat::Png);
    case Plot::VolumeSvg: return res::writeVolumePlot(path, r, res::PlotFormat::Svg);
    case Plot::Theta: return res::writeThetaPlot(path, r);
  }
  return "?";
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
    _exit(draw(which, path, r).empty() ? 0 : 1);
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
    EXPECT_EQ(draw(p.which, path, r), "");
    const auto whole = fs::file_size(path);
    ASSERT_GT(whole, 4000u);
    fs::remove(path);
    EXPECT_EQ(drawLimited(p.which, path, r, 2000), 1);
  }
}
