// sweep.png's drawing with PLplot, from the columns of the table: the one
// unit of a sweep that calls PLplot. It is linked into percola's libraries
// (plot_linked.cpp) and built as the module percola-sweep opens when it
// draws (plot_module.cpp), so that percola-sweep starts without PLplot.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "platform/result.h"

namespace percola::sweeps {

struct PlotColumn {
  std::string name;            // the axis label, in PLplot's text
  std::vector<double> values;  // one per plotted row
  bool log = false;
  double lo = 0, hi = 1;       // in plot coordinates (log10 with log)
  // A column of names (texture): values are their indices, in the order
  // they first appear, drawn as categories.
  std::vector<std::string> categories;
};

// A value in plot coordinates.
inline double plotted(const PlotColumn& c, double v) { return c.log ? std::log10(v) : v; }

struct SweepDrawing {
  // Draws the final volume against the inputs as a PNG file's bytes: one
  // input a line, two a colour map, more a row of panels. The caller holds
  // the plot lock.
  pc::Result<std::string> (*draw)(const std::vector<PlotColumn>& inputs, const PlotColumn& volume);
  // Draws a small page with text and lets it go, so that the cairo driver
  // is loaded and the fonts are looked up before the first real plot
  // (which is then byte for byte as without it); nothing without the
  // driver. The caller holds the plot lock.
  void (*prepare)();
};

// The drawing of this program; the error says why when its module cannot
// be opened.
pc::Result<const SweepDrawing*> sweepDrawing();

}  // namespace percola::sweeps

// The module's entry: the drawing's functions.
extern "C" const percola::sweeps::SweepDrawing* percola_sweep_drawing();
