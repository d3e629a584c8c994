// `percola compare`: the faithful scheme on a case beside the conservative
// scheme on the problem the faithful program means to solve (a water table
// below, the zone weights, its section), on two grids, at the faithful run's
// step times. What a user's old results would have been, converged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "percola/case/case.h"
#include "percola/conservative/conservative.h"
#include "percola/results/record.h"
#include "percola/solver/solver.h"
#include "platform/result.h"

namespace percola::compare {

// The two grids of the conservative runs (m).
inline constexpr double kCellSize = 0.01;
inline constexpr double kFineCellSize = 0.005;
// The faithful program's grid spacing (m), the only one compare takes.
inline constexpr double kFaithfulSpacing = 0.01;
// The deepest pond the faithful section holds (cm).
inline constexpr int kMaxPond = 30;

// What is compared: the faithful inputs and the conservative ones (the
// faithful problem, cellSize and the times still to be set).
struct Problem {
  percola::SolverInputs faithful;
  conservative::Inputs conservative;
  std::vector<std::string> warnings;  // keys ignored, the inputs' own warnings
};

// The problem of a case read from table (file names it in messages): an
// input error, key and line included, for a case compare cannot use.
pc::Result<Problem> problemOf(const casefile::Case& c, const toml::table& table, const std::string& file);
// The same from a case file.
pc::Result<Problem> readProblem(const std::string& path);

// The conservative inputs on the faithful problem at one cell size, running
// to endTime (s).
conservative::Inputs conservativeRunInputs(const conservative::Inputs& base, double cellSize, double endTime);

// The faithful run's step times (s), each once, in order: the conservative
// runs' output times.
std::vector<double> stepTimes(const results::RunRecord& faithful);

// One row of compare.csv: one faithful step.
struct Row {
  int64_t elapsedSeconds = 0;
  double faithful = 0;       // m3, the faithful volume
  double storage = 0;        // m3, storage change on the 0.01 m grid
  double storageFine = 0;    // m3, on the 0.005 m grid
  double pitInflowFine = 0;  // m3, water that left the pit on the 0.005 m grid
  std::optional<double> differencePct;  // 100 (faithful - storageFine) / storageFine; none where it is 0
};

// The rows of a faithful run and the two conservative runs at stepTimes;
// refused, with the time, when a conservative run has no output at one.
pc::Result<std::vector<Row>> compareRows(const results::RunRecord& faithful, const conservative::Result& coarse,
                                         const conservative::Result& fine);

inline constexpr const char* kCompareCsv = "compare.csv";
inline constexpr const char* kComparePng = "compare.png";

// elapsed_s,faithful_m3,storage_m3,storage_fine_m3,pit_inflow_fine_m3,difference_pct
std::string compareCsv(const std::vector<Row>& rows);

// The four curves over time, the difference below.
pc::Result<void> writeComparePlot(const std::string& path, const std::vector<Row>& rows);

struct Options {
  std::string casePath;
  std::string outDir;  // empty: ./NAME, NAME the case file's name without its extension
  bool quiet = false;
};

// The whole command: 0 done, 2 a case compare cannot use, 1 a run that
// failed or outputs not written, 128 + the signal when stopped.
int compareCase(const Options& options);

}  // namespace percola::compare
