// A screen as a standalone web page.
#pragma once

#include <string>

#include "tools/mentool/image.h"

namespace mentool {

struct HtmlOptions {
  std::string title;  // UTF-8, for the page's title
  bool ice = false;   // the blink bit brightens the background
  bool blink = false; // blinking cells blink (through CSS); otherwise steady
};

// The screen in a <pre>, one span per run of equal attributes in a row, each
// cell exactly 8 x 16 CSS pixels (the spans are sized in whole cells, so the
// colours sit on the cell grid whatever the font), colours of the VGA palette.
std::string htmlPage(const Image& im, const HtmlOptions& options);

}  // namespace mentool
