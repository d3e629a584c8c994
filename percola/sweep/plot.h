// sweep.png: the final volume against the varied inputs.
#pragma once

#include <string>

#include "platform/atomic_file.h"

namespace percola::sweeps {

// Draws the table (sweep.csv's text) into a PNG file: for one varied input
// the final volume against it, for two a colour map over both, for more a
// row of scatter panels, one per input. An input whose largest value is five
// times its smallest or more, all above 0, gets a logarithmic axis.
pc::Result<void> plotSweep(const std::string& tableText, const std::string& pngPath);
// The same drawn into file's temporary file, left for the caller to commit
// (or abandon) with the table.
pc::Result<void> drawSweepPlot(const std::string& tableText, const std::string& pngPath, pc::AtomicFile& file);

// Readies the drawing of sweep.png (PLplot's cairo driver, the fonts) so
// that the first plot is drawn sooner, byte for byte the same: for a thread
// of its own beside a sweep's runs. Nothing when the drawing cannot be had
// (the plot says why when it is drawn).
void prepareSweepPlot();

// An input's axis label: its name and unit in PLplot's text ("condSat (m/s)",
// "thetaSat (m#u3#d/m#u3#d)"); the name alone for a pure number.
std::string axisLabel(const std::string& name);

}  // namespace percola::sweeps
