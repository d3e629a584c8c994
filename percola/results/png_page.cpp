/*
 * Draws one PNG page at a time and gives it back as bytes in memory. A single file-level page
 * carries the state between the calls, so the order choosePngPage, openPngPage, drawing,
 * finishPngPage must hold, under one hold of the plot lock. Normally PLplot draws through a cairo
 * context onto a surface owned here, and encodeSurface turns its pixels into a PNG. With the
 * pngcairo switch on, PLplot writes the finished file into a memory stream instead, and
 * finishPngPage only copies it out.
 */
#include "percola/results/png_page.h"

#include <plplot/plplot.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "percola/results/plot_device.h"
#include "platform/png.h"

namespace percola::results {

namespace {

// The page being drawn, under the plot lock.
struct Page {
  int width = 0, height = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  // With pngcairo: the memory stream PLplot writes the file into.
  bool pngcairo = false;
  // Allocated by open_memstream with malloc, so releasePage gives it back with std::free and not
  // delete.
  char* fileBytes = nullptr;
  size_t fileSize = 0;
};

Page page;
// Copied into the page by choosePngPage, so switching it affects the next page chosen and not one
// already under way.
bool withPngcairo = false;

// Resetting to a fresh Page clears the pointers, so a second call frees nothing twice.
void releasePage() {
  if (page.context) cairo_destroy(page.context);
  if (page.surface) cairo_surface_destroy(page.surface);
  std::free(page.fileBytes);
  page = Page{};
}

// One row of the surface (native-endian premultiplied ARGB) as PNG bytes:
// RGB, or RGBA with the colours divided by alpha, rounded as cairo does.
void packRow(const uint32_t* pixels, int width, bool opaque, unsigned char* out) {
  for (int x = 0; x < width; ++x) {
    const uint32_t p = pixels[x];
    const unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (opaque) {
      out[0] = static_cast<unsigned char>(r);
      out[1] = static_cast<unsigned char>(g);
      out[2] = static_cast<unsigned char>(b);
      out += 3;
    } else if (a == 0) {
      // Alpha 0 has no colour to recover and would divide by zero below, so the pixel becomes four
      // zero bytes.
      std::memset(out, 0, 4);
      out += 4;
    } else {
      // Adding a / 2 rounds to nearest: alpha 128 with red 64 gives (16320 + 64) / 128 = 128. A
      // premultiplied colour never exceeds its alpha, so the result stays within 255.
      out[0] = static_cast<unsigned char>((r * 255 + a / 2) / a);
      out[1] = static_cast<unsigned char>((g * 255 + a / 2) / a);
      out[2] = static_cast<unsigned char>((b * 255 + a / 2) / a);
      out[3] = static_cast<unsigned char>(a);
      out += 4;
    }
  }
}

bool everyPixelOpaque(const unsigned char* data, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and may exceed width * 4, so the row is located in bytes before the
    // cast to pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (int x = 0; x < width; ++x)
      if ((row[x] >> 24) != 0xFF) return false;
  }
  return true;
}

}  // namespace

void drawPagesWithPngcairo(bool on) { withPngcairo = on; }

pc::Result<void> choosePngPage(int width, int height) {
  // Drops what an abandoned page left behind, before the new size is even checked.
  releasePage();
  if (width <= 0 || height <= 0) return pc::Error{"a page of " + std::to_string(width) + "x" + std::to_string(height) + " pixels"};
  page.pngcairo = withPngcairo;
  const char* device = page.pngcairo ? "pngcairo" : "extcairo";
  if (!hasPlotDevice(device)) return pc::Error{"PLplot has no cairo driver (plplot-driver-cairo)"};
  page.width = width;
  page.height = height;
  plsdev(device);
  // Zeros leave PLplot's resolution and offsets alone; only the size is set, and it must be set
  // before plinit.
  plspage(0, 0, width, height, 0, 0);
  return {};
}

pc::Result<void> openPngPage() {
  if (page.pngcairo) {
    // PLplot closes the stream at plend, which settles the buffer.
    FILE* stream = open_memstream(&page.fileBytes, &page.fileSize);
    if (!stream) return pc::Error{"no memory for the page"};
    plsfile(stream);
    plinit();
    return {};
  }
  page.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, page.width, page.height);
  // cairo reports failure through the object's status and not by a null pointer, so the status is
  // what must be tested. The reason is copied before releasePage destroys the surface.
  if (cairo_surface_status(page.surface) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_surface_status(page.surface));
    releasePage();
    return pc::Error{"cairo: " + why};
  }
  page.context = cairo_create(page.surface);
  if (cairo_status(page.context) != CAIRO_STATUS_SUCCESS) {
    const std::string why = cairo_status_to_string(cairo_status(page.context));
    releasePage();
    return pc::Error{"cairo: " + why};
  }
  // The driver paints the background only when asked (pngcairo always
  // does); the option holds for this plinit alone.
  plsetopt("drvopt", "set_background=1");
  plinit();
  // The device must already be open to receive the context, so this follows plinit. The page still
  // owns the context and must keep it until plend.
  pl_cmd(PLESC_DEVINIT, page.context);
  return {};
}

pc::Result<std::string> finishPngPage() {
  // Must come first: the stream's buffer and size are final only once PLplot has closed it, and
  // PLplot must be done with the context before it is destroyed.
  plend();
  if (page.pngcairo) {
    // The size is passed explicitly because PNG data contains zero bytes.
    std::string bytes(page.fileBytes ? page.fileBytes : "", page.fileSize);
    releasePage();
    return bytes;
  }
  if (!page.surface) return pc::Error{"the page was not opened"};
  pc::Result<std::string> png = encodeSurface(page.surface);
  releasePage();
  return png;
}

pc::Result<std::string> encodeSurface(cairo_surface_t* surface) {
  // cairo requires a flush before the pixel memory is read directly, or pending drawing could be
  // absent from it.
  cairo_surface_flush(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return pc::Error{std::string("cairo: ") + cairo_status_to_string(cairo_surface_status(surface))};
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return pc::Error{"not an ARGB32 image"};
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || width <= 0 || height <= 0) return pc::Error{"an empty image"};
  const bool opaque = everyPixelOpaque(data, width, height, stride);
  // Rows are packed without the surface's padding: 100 pixels take 300 bytes as RGB or 400 as
  // RGBA.
  const size_t rowBytes = static_cast<size_t>(width) * (opaque ? 3 : 4);
  std::vector<unsigned char> pixels(rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    packRow(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride)), width, opaque,
            pixels.data() + rowBytes * static_cast<size_t>(y));
  pc::PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = opaque ? pc::PngLayout::Rgb : pc::PngLayout::Rgba;
  // Only a pointer into the vector, which therefore has to outlive the encodePng call.
  picture.pixels = pixels.data();
  picture.stride = rowBytes;
  picture.whiteBackground = true;
  return pc::encodePng(picture);
}

}  // namespace percola::results
