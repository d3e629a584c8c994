// The run's plots, drawn with PLplot: PNGs on png_page.h's page, the SVG
// with PLplot's own SVG driver, whose text stays text.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "percola/results/record.h"
#include "platform/result.h"

namespace percola::results {

// PLplot keeps its state in globals: every use in the process holds this.
std::mutex& plotMutex();

enum class PlotFormat { Png, Svg };

// Whether PLplot has an output device: hasPlotDevice, in plot_device.h.

// An axis range widened when it is empty (lo not below hi): by a tenth of
// lo on each side, or by 1 when lo is 0.
void widenRange(double& lo, double& hi);

// PLplot's write errors do not reach the caller: a full disk leaves a file
// cut short. Every file PLplot writes itself (the SVG) is checked here
// after plend: done when the regular file at path ends as its format ends
// (a device or FIFO is not read back), else the reason.
pc::Result<void> checkPlotWritten(const std::string& path, PlotFormat format);

// Writes a drawn plot's bytes (finishPngPage's) to the regular file at
// path, whole; the error names shownAs (path when empty).
pc::Result<void> writePlotFile(const std::string& path, const std::string& bytes, const std::string& shownAs = "");

// Cumulative volume against elapsed minutes.
pc::Result<void> writeVolumePlot(const std::string& path, const RunRecord& r, PlotFormat format);

// The SVG's numeric character references (&#x65;) as the characters
// themselves in UTF-8; those of markup characters and controls are kept.
std::string plainCharacterReferences(std::string_view svg);

// Water content over the section at the last finished step, with a colour
// bar and the pit drawn in.
pc::Result<void> writeThetaPlot(const std::string& path, const RunRecord& r);

}  // namespace percola::results
