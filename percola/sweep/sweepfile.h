// Sweep files: which inputs vary and how, over which base case, and which
// times' volumes go into the table. Read and checked as case files are, with
// the file, line, column and key of what is refused.
#pragma once

#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

#include "percola/case/case.h"
#include "percola/conservative/conservative.h"
#include "percola/model/model.h"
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
  // texture: the classes' names, values then their indices 0, 1, ...
  std::vector<std::string> texts;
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
  // The base case's scheme; a conservative base's inputs (base then unused).
  model::Scheme scheme = model::Scheme::Faithful;
  conservative::Inputs conservativeBase;
  std::vector<std::string> baseWarnings;
  int baseLine = 0, baseColumn = 0;  // of the base key or table in the sweep file (0: none)
  std::vector<Axis> axes;  // in the order of the case file's inputs
  std::string text;        // the bytes read, for the hashes
  std::string baseText;
};

pc::Result<SweepFile> readSweepFile(const std::string& path);

// The number of runs the sweep makes.
int64_t runCount(const SweepFile& sweep);

// The inputs of every run, in run order: the base with each point's values
// set. Every value is checked as a case file's value; the first refused one
// is reported at its input's [vary] table.
pc::Result<std::vector<percola::SolverInputs>> runInputs(const SweepFile& sweep);

// The same for a conservative base: every run's inputs, the base with each
// point's values set (the inputs' own check is left to each run's row).
pc::Result<std::vector<conservative::Inputs>> conservativeRunInputs(const SweepFile& sweep);

// The keys a sweep of a conservative base may vary, in case-file order.
const std::vector<std::string>& conservativeVariedNames();
// Sets one of them (texture: the index of a class in casefile::textures(),
// filling the five soil keys it stands for); the error says why the value
// is refused.
pc::Result<void> setConservativeInput(conservative::Inputs& in, std::string_view name, double value);
// The value of one of them; NaN for an unknown name or an unset initialHead
// (texture: see textureOf).
double getConservativeInput(const conservative::Inputs& in, std::string_view name);

// The texture class whose five soil values the soil holds; empty for none.
std::string textureOf(const conservative::Soil& soil);

// The varied inputs' names, in table order.
std::vector<std::string> variedNames(const SweepFile& sweep);

// Hashes of the sweep file and its base case, and the run count.
Identity identityOf(const SweepFile& sweep);

}  // namespace percola::sweeps
