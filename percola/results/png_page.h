// Every PNG plot of percola is drawn on one page kind: PLplot draws with its
// extcairo device onto a cairo image surface made here, and the surface is
// written by the programs' one PNG writer (platform/png.h, zlib level 3, no
// row filter), giving the same pixels as PLplot's pngcairo device, whose
// writer always spends zlib's default level and adaptive filters on them. Nothing here
// touches the file system: the page ends as PNG bytes, which the caller
// writes. Used by the results library and by the sweep's drawing module
// alike, so it links PLplot, cairo and the PNG writer and nothing of percola.
//
// A plot is: choosePngPage, the settings PLplot takes before plinit (colours,
// subpages), openPngPage, the drawing, finishPngPage. All under the plot lock
// (PLplot keeps its state in globals, and so does the page).
#pragma once

#include <cairo.h>

#include <string>

#include "platform/result.h"

namespace percola::results {

// Selects PLplot's device for a page of width x height pixels (plsdev,
// plspage). The error names the missing driver's package. The errors here
// say why; the caller names the file.
pc::Result<void> choosePngPage(int width, int height);

// Opens the PLplot stream (plinit) on a fresh page with the background of
// map 0's colour 0 painted, as pngcairo paints it.
pc::Result<void> openPngPage();

// Closes the stream (plend) and gives the page as a PNG file's bytes.
pc::Result<std::string> finishPngPage();

// The bytes of a PNG of an ARGB32 image surface: 8-bit RGB when every pixel
// is opaque, else RGBA with the alpha taken out of the colours (the layout
// cairo_surface_write_to_png gives, with its white bKGD chunk), written by
// platform/png.h.
pc::Result<std::string> encodeSurface(cairo_surface_t* surface);

// For checking the pixels only: while on, pages are drawn by PLplot's own
// pngcairo device (into memory) instead, as every PNG plot was drawn before.
void drawPagesWithPngcairo(bool on);

}  // namespace percola::results
