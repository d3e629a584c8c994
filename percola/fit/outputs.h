// The outputs of a fit in its folder: fit.json, fit.csv, fit_starts.csv,
// fitted.toml and fit.png. Every file is written atomically.
#pragma once

#include <string>
#include <utility>

#include "percola/fit/starts.h"
#include "platform/result.h"

namespace percola::fit {

// The texts of the data files.
std::string fitJsonText(const FitSetup& setup, const StartsOutcome& starts);
std::string fitCsvText(const FitSetup& setup, const FitOutcome& outcome);
// start,initial_<name>…,final_<name>…,cost,rmse,iterations,termination: a
// row for every start (cost and rmse empty where nothing was fitted).
std::string fitStartsCsvText(const FitSetup& setup, const StartsOutcome& starts);
std::string fittedCaseText(const FitSetup& setup, const FitOutcome& outcome, const std::string& fitFile);

// The volume axis of the plot: the readings, the fitted curve and 0 with a
// margin (never the initial curve).
std::pair<double, double> fitPlotVolumeRange(const FitSetup& setup, const FitOutcome& outcome);

// The plot: measured points, fitted and initial curves, residuals below;
// scaled to the data and the fitted curve (the initial one is drawn where
// it falls inside), the relative rmse and the verdict in the title.
pc::Result<void> writeFitPlot(const std::string& path, const FitSetup& setup, const FitOutcome& outcome,
                              const Verdict& verdict);

// Writes all five into dir (made if missing). The error names the file
// that could not be written.
pc::Result<void> writeFitOutputs(const std::string& dir, const FitSetup& setup, const StartsOutcome& starts,
                                 const std::string& fitFile);

}  // namespace percola::fit
