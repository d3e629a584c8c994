// Sweep files: which inputs vary and how, over which base case, and which
// times' volumes go into the table. Read and checked as case files are, with
// the file, line, column and key of what is refused.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "percola/case/case.h"
#include "percola/solver/solver.h"
#include "percola/sweep/expand.h"
#include "percola/sweep/shards.h"

namespace percola::sweeps {

// The most runs one sweep may have.
constexpr int64_t kMaxRuns = 1000000;

// One varied input.
struct Axis {
  std::string name;
  bool integer = false;
  bool isRange = false;
  Range range;                 // with isRange
  std::vector<double> values;  // the grid's values (a range's expanded)
  int line = 0, column = 0;    // of its table, for messages
};

struct SweepFile {
  std::string path;          // as given
  std::string absolutePath;
  std::string name;          // the file's name without its extension
  bool lhs = false;
  int64_t samples = 0;
  uint64_t seed = 1;
  std::vector<std::string> timeTexts;  // as written
  std::vector<double> times;
  std::string baseFile;  // absolute path; empty for a [base] table
  percola::SolverInputs base;
  std::vector<std::string> baseWarnings;
  int baseLine = 0, baseColumn = 0;  // of the base key or table in the sweep file (0: none)
  std::vector<Axis> axes;  // in the order of the case file's inputs
  std::string text;        // the bytes read, for the hashes
  std::string baseText;
};

std::variant<SweepFile, casefile::CaseError> readSweepFile(const std::string& path);

// The number of runs the sweep makes.
int64_t runCount(const SweepFile& sweep);

// The inputs of every run, in run order: the base with each point's values
// set. Every value is checked as a case file's value; the first refused one
// is reported at its input's [vary] table.
std::variant<std::vector<percola::SolverInputs>, casefile::CaseError> runInputs(const SweepFile& sweep);

// The varied inputs' names, in table order.
std::vector<std::string> variedNames(const SweepFile& sweep);

// Hashes of the sweep file and its base case, and the run count.
Identity identityOf(const SweepFile& sweep);

}  // namespace percola::sweeps
