/*
 * Tabulates how a run's outputs are made: a row ties a file name to a function that returns text
 * or writes to a path, with an optional test of the run.
 */
#include "percola/results/outputs.h"

#include "percola/results/fields.h"
#include "percola/results/plots.h"
#include "percola/results/tables.h"

namespace percola::results {

namespace {

bool conservativeRun(const RunRecord& r) { return r.scheme == model::Scheme::Conservative; }

std::string printerText(const RunRecord& r) { return r.printer; }
bool hasPrinter(const RunRecord& r) { return !conservativeRun(r); }

// Fixes the format, so that the plot fits the two-argument file pointer of OutputWriter.
pc::Result<void> volumePng(const std::string& path, const RunRecord& r) {
  return writeVolumePlot(path, r, PlotFormat::Png);
}
pc::Result<void> volumeSvg(const std::string& path, const RunRecord& r) {
  return writeVolumePlot(path, r, PlotFormat::Svg);
}
// No state to draw, no theta.png.
bool hasTheta(const RunRecord& r) { return conservativeRun(r) ? !r.conservative.last.theta.empty() : !r.states.empty(); }

// Trailing members left out take their defaults: volumes.csv has a null test, so every run has it,
// while fields.nc spells out nullptr to reach ownThread.
constexpr RunOutput kOutputs[] = {
    {kVolumesFile, {volumesCsv, nullptr}, false},
    {kPrinterFile, {printerText, nullptr}, false, hasPrinter},
    {kFieldsFile, {nullptr, writeFieldsFile}, false, nullptr, true},
    {kVolumePng, {nullptr, volumePng}, true},
    {kVolumeSvg, {nullptr, volumeSvg}, true},
    {kThetaPng, {nullptr, writeThetaPlot}, true, hasTheta},
    {kSummaryFile, {summaryJson, nullptr}, false},
};

}  // namespace

// The table has static storage, so the span stays valid after the call.
std::span<const RunOutput> runOutputs() { return kOutputs; }

}  // namespace percola::results
