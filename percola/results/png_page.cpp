#include "percola/results/png_page.h"

#include <plplot/plplot.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "percola/results/plot_device.h"

namespace percola::results {

namespace {

// The page being drawn, under the plot lock.
struct Page {
  int width = 0, height = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  // With pngcairo: the memory stream PLplot writes the file into.
  bool pngcairo = false;
  char* fileBytes = nullptr;
  size_t fileSize = 0;
};

Page page;
bool withPngcairo = false;

void releasePage() {
  if (page.context) cairo_destroy(page.context);
  if (page.surface) cairo_surface_destroy(page.surface);
  std::free(page.fileBytes);
  page = Page{};
}

struct PngSink {
  std::string bytes;
};

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<PngSink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), n);
}

void flushNothing(png_structp) {}

// libpng's errors: the message kept for the caller, then back to the
// setjmp in encodeSurface.
struct PngFailure {
  char message[200] = "";
};

void onPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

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
      std::memset(out, 0, 4);
      out += 4;
    } else {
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
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (int x = 0; x < width; ++x)
      if ((row[x] >> 24) != 0xFF) return false;
  }
  return true;
}

}  // namespace

void drawPagesWithPngcairo(bool on) { withPngcairo = on; }

pc::Result<void> choosePngPage(int width, int height) {
  releasePage();
  if (width <= 0 || height <= 0) return pc::Error{"a page of " + std::to_string(width) + "x" + std::to_string(height) + " pixels"};
  page.pngcairo = withPngcairo;
  const char* device = page.pngcairo ? "pngcairo" : "extcairo";
  if (!hasPlotDevice(device)) return pc::Error{"PLplot has no cairo driver (plplot-driver-cairo)"};
  page.width = width;
  page.height = height;
  plsdev(device);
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
  pl_cmd(PLESC_DEVINIT, page.context);
  return {};
}

pc::Result<std::string> finishPngPage() {
  plend();
  if (page.pngcairo) {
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
  cairo_surface_flush(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return pc::Error{std::string("cairo: ") + cairo_status_to_string(cairo_surface_status(surface))};
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return pc::Error{"not an ARGB32 image"};
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || width <= 0 || height <= 0) return pc::Error{"an empty image"};
  const bool opaque = everyPixelOpaque(data, width, height, stride);
  std::vector<unsigned char> row(static_cast<size_t>(width) * (opaque ? 3 : 4));
  PngSink sink;
  PngFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return pc::Error{"no memory for the PNG"};
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return pc::Error{std::string("libpng: ") + failure.message};
  }
  png_set_write_fn(png, &sink, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white{};
  white.red = white.green = white.blue = white.gray = 255;
  png_set_bKGD(png, info, &white);
  // Plots are mostly flat colour: at level 3 without filters zlib takes a
  // small part of the time it takes at its default level with adaptive
  // filters (cairo's writer), for files 10-25 % larger; levels 1 and 2 are
  // no faster on them, and every filter costs more time than it saves
  // bytes (bench/sweep/png_bench.cpp).
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    packRow(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride)), width, opaque,
            row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(sink.bytes);
}

}  // namespace percola::results
