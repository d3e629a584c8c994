// The screen file and the loading of a record onto page 0.
#include <cstring>
#include <vector>

#include "percola/forms/indicator.h"
#include "percola/forms/load.h"
#include "screenfile/screenfile.h"

namespace percola::forms {

void initScreenUnit(ScreenUnit& u) {
  u.videoSegment = pc::videoMode() == 7 ? pc::kSegMono : pc::kSegColour;
  u.screenPage = pc::pageAt(u.videoSegment);
  u.currentField = 1;
  u.screenStatus = 0;
  u.insertMode = 0;
  u.menuCode = 0;
  u.indicator = InsertIndicator{};
  setIndicator(u, 25, 70, 112, "Inserci\xA2n");
}

void openScreenFile(ScreenUnit& u, ScreenFile& f, const std::string& name) {
  // Whole records count; bytes after the last whole record are ignored.
  // The status word keeps the open's I/O result code; an open that succeeded
  // but could not be used (its size unreadable) counts as an I/O error.
  const pc::Result<void> opened = sf::openRecords(f, name, sf::Access::Read, sf::SizeRule::IgnorePartial);
  const int code = pc::fileOpenResult(f.file);
  u.screenStatus = static_cast<uint16_t>(opened ? 0 : code != 0 ? code : pc::errorCode(pc::ErrorKind::InputOutput));
}

void readScreenRecord(ScreenUnit& u, ScreenFile& f, int n, uint8_t* buffer) {
  if (!sf::isOpen(f)) pc::runtimeError(pc::rte::FileNotOpen, "screen file not open");
  if (n < 1 || n > f.count) {
    u.screenStatus = 255;
    return;
  }
  if (const pc::Result<void> r = sf::readRecord(f, n, buffer); !r)
    pc::runtimeError(pc::rte::DiskRead, sf::describe(r.error(), "read", f.name));
}

void expandTrailer(uint8_t* page) {
  uint8_t* d = page + kDescriptorOffset;
  // Working from the last entry down, and writing each entry's fifth byte
  // first, never overwrites a stored byte still to be read.
  std::memset(d + 87, 0, 8);
  d[85] = d[68];
  d[86] = d[69];
  for (int k = kEntries; k >= 1; --k) {
    d[5 * k + 4] = 0;
    for (int j = 3; j >= 0; --j) d[5 * k + j] = d[4 * k + j];
  }
  for (int j = 3; j >= 0; --j) d[j + 1] = d[j];
  d[0] = 0;
}

void showScreen(ScreenUnit& u, int n, ScreenFile& f) {
  // A record past the end of the file leaves this blank page in the buffer.
  std::vector<uint8_t> buffer(kPageCopy, 0);
  for (int i = 0; i < sf::kImageSize; i += 2) {
    buffer[i] = ' ';
    buffer[i + 1] = 7;
  }
  readScreenRecord(u, f, n, buffer.data());
  std::memcpy(u.screenPage, buffer.data(), kPageCopy);
  expandTrailer(u.screenPage);
  pc::present();
}

}  // namespace percola::forms
