// The VGA text palette and the parts of a PC text attribute.
#pragma once

#include <cstdint>

namespace mentool {

struct Rgb {
  uint8_t r, g, b;
};

// The 16 colours of the VGA text palette by PC colour number (bit 0 blue,
// bit 1 green, bit 2 red, bit 3 bright).
const Rgb& vgaColour(int pc);

// The SGR colour number 0-7 (1 red, 2 green, 4 blue) of PC colour bits 0-2.
int ansiColour(int pc);

// An attribute's colours. With ice the blink bit brightens the background
// instead of making the cell blink.
inline int foregroundOf(uint8_t attr) { return attr & 15; }
inline int backgroundOf(uint8_t attr, bool ice) { return ice ? attr >> 4 : (attr >> 4) & 7; }
inline bool blinksOf(uint8_t attr, bool ice) { return !ice && (attr & 0x80) != 0; }

}  // namespace mentool
