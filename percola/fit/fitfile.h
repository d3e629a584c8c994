// The fit file: a TOML file naming the base case, the measured data and the
// inputs to estimate with their start and bounds.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "percola/fit/measured.h"
#include "percola/fit/model.h"

namespace percola::fit {

constexpr int kMaxStarts = 1000;

// The inputs a fit may estimate, in the case file's order.
const std::vector<std::string>& estimableNames();

struct FitFile {
  FitSetup setup;
  std::string dataPath;               // as resolved from the fit file's folder
  std::vector<std::string> warnings;  // the base case's
};

// Reads and checks a fit file and the data file it names:
//   base = "case.toml"   or a [base] table with a case file's keys
//   data = "measured.csv"
//   volumeScale = 1      (optional, > 0)
//   maxIterations = 50   (optional)
//   relativeStep = 1e-4  (optional, the Jacobian's relative step, at least 1e-4)
//   starts = 8           (optional, 1 to kMaxStarts: initial and starts − 1 points in the bounds)
//   seed = 1             (optional, of the starts' Latin hypercube)
//   maxRelativeRmse = 0.05 (optional, > 0: above it the fit has not converged)
//   timeStep = 30        (optional, s: a conservative base case's fixed step;
//                         default the smaller of 30 and its maxTimeStep)
//   [estimate]
//   condSat = { initial = 5e-6, min = 1e-7, max = 1e-4, log = true }
// Relative paths are taken from the fit file's folder.
pc::Result<FitFile> readFitFile(const std::string& path);

}  // namespace percola::fit
