// What every plot drawn with PLplot shares, without PLplot itself: the lock
// of its state, the writing of a drawn file and the check of one PLplot wrote.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "percola/results/plots.h"
#include "platform/atomic_file.h"
#include "platform/platform.h"

namespace percola::results {

std::mutex& plotMutex() {
  static std::mutex m;
  return m;
}

// Neither cairo's nor PLplot's write errors reach the caller: a full disk
// leaves a file cut short. A regular file must end as its format ends (a
// device or FIFO cannot be read back).
pc::Result<void> checkPlotWritten(const std::string& path, PlotFormat format) {
  pc::FileInfo info;
  if (const int err = pc::pathInfo(path, info)) return pc::Error{"cannot draw " + path + ": " + pc::errorText(err), pc::errorKind(err)};
  if (info.kind != pc::FileKind::Regular) return {};
  const int64_t tail = std::min<int64_t>(info.size, 64);
  std::string end(static_cast<size_t>(tail), '\0');
  pc::File f;
  int err = pc::fileOpen(f, path, pc::OpenMode::ReadOnly);
  if (!err) err = pc::fileReadAt(f, info.size - tail, end.data(), end.size());
  pc::fileClose(f);
  if (err) return pc::Error{"cannot read back " + path, pc::errorKind(err)};
  if (format == PlotFormat::Png) {
    if (end.ends_with(std::string_view("IEND\xAE\x42\x60\x82", 8))) return {};
  } else {
    while (!end.empty() && std::isspace(static_cast<unsigned char>(end.back()))) end.pop_back();
    if (end.ends_with("</svg>")) return {};
  }
  return pc::Error{"the drawing was cut short; is the disk full?"};
}

pc::Result<void> writePlotFile(const std::string& path, const std::string& bytes, const std::string& shownAs) {
  pc::File f;
  int err = pc::fileOpen(f, path, pc::OpenMode::Create);
  if (!err) err = pc::fileWriteAt(f, 0, bytes.data(), bytes.size());
  pc::fileClose(f);
  if (err) return pc::writeError(shownAs.empty() ? path : shownAs, err);
  return {};
}

}  // namespace percola::results
