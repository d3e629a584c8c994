// The outputs of a run, one row each, in the order they go into place:
// `percola run` writes them, `percola sweep --keep-runs` too, and the checks
// for an incomplete folder list them from here. A new output is one row.
#pragma once

#include <span>
#include <string>

#include "percola/results/record.h"
#include "platform/result.h"

namespace percola::results {

// The outputs' file names.
inline constexpr const char* kVolumesFile = "volumes.csv";
inline constexpr const char* kPrinterFile = "printer.txt";
inline constexpr const char* kFieldsFile = "fields.nc";
inline constexpr const char* kSummaryFile = "summary.json";
inline constexpr const char* kVolumePng = "volume.png";
inline constexpr const char* kVolumeSvg = "volume.svg";
inline constexpr const char* kThetaPng = "theta.png";

// How an output is made: its whole text, or a file a library writes itself
// at the path given. One of the two is set.
struct OutputWriter {
  std::string (*text)(const RunRecord& r) = nullptr;
  pc::Result<void> (*file)(const std::string& path, const RunRecord& r) = nullptr;
};

struct RunOutput {
  const char* name;
  OutputWriter writer;
  bool isPlot;  // left out (and removed) when the plots are not wanted
  // Whether the run has this output; null for every run. One it has not is
  // removed, so that an earlier run's does not stand beside this one's.
  bool (*has)(const RunRecord& r) = nullptr;
  bool ownThread = false;  // the longest to make: made meanwhile on a thread
};

// Every output, summary.json last: the marker of a whole run.
std::span<const RunOutput> runOutputs();

}  // namespace percola::results
