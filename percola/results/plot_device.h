// Whether PLplot has a device driver (plinit would ask on standard input for
// one it does not know). Inline, so that the sweep's drawing module, which
// links PLplot alone, asks the same way as the results library.
#pragma once

#include <plplot/plplot.h>

#include <string>

namespace percola::results {

inline bool hasPlotDevice(const char* name) {
  const char* menus[128] = {};
  const char* names[128] = {};
  const char** m = menus;
  const char** d = names;
  int n = 128;
  plgDevs(&m, &d, &n);
  for (int k = 0; k < n && k < 128; ++k)
    if (names[k] && std::string(names[k]) == name) return true;
  return false;
}

}  // namespace percola::results
