// The outputs of a fit in its folder: fit.json, fit.csv, fitted.toml and
// fit.png. Every file is written atomically.
#pragma once

#include <string>

#include "percola/fit/solve.h"

namespace percola::fit {

// The texts of the data files.
std::string fitJsonText(const FitSetup& setup, const FitOutcome& outcome);
std::string fitCsvText(const FitSetup& setup, const FitOutcome& outcome);
std::string fittedCaseText(const FitSetup& setup, const FitOutcome& outcome, const std::string& fitFile);

// The plot: measured points, fitted and initial curves, residuals below.
// Returns an error text, empty when written.
std::string writeFitPlot(const std::string& path, const FitSetup& setup, const FitOutcome& outcome);

// Writes all four into dir (made if missing). Returns an error text naming
// the file that could not be written, empty when all are.
std::string writeFitOutputs(const std::string& dir, const FitSetup& setup, const FitOutcome& outcome,
                            const std::string& fitFile);

}  // namespace percola::fit
