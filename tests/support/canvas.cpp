/*
 * Wraps a Cairo ARGB32 image surface and its drawing context for tests, and reads single pixels
 * back either as the stored premultiplied word or with alpha divided out.
 */
#include "tests/support/canvas.h"

namespace testsupport {

// surface_ is declared before cr_, so it is created first and cr_ can be made from it.
Canvas::Canvas(int width, int height, bool white)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {
  if (white) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
  }
}

// The context is released before the surface it draws on.
Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

std::uint32_t ImagePixel(cairo_surface_t* image, int x, int y) {
  // Flushing makes pending drawing visible in memory; each row starts at a multiple of the stride,
  // which can exceed width × 4.
  cairo_surface_flush(image);
  const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

Color ImageColor(cairo_surface_t* image, int x, int y) {
  const std::uint32_t p = ImagePixel(image, x, y);
  const std::uint32_t a = p >> 24;
  // Rounded division by alpha, e.g. a = 128, c = 64 gives (16320 + 64) / 128 = 128; zero alpha
  // gives 0.
  auto un = [a](std::uint32_t c) { return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
  return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), static_cast<std::uint8_t>(a)};
}

std::uint32_t Canvas::Pixel(int x, int y) const { return ImagePixel(surface_, x, y); }

Color Canvas::At(int x, int y) const { return ImageColor(surface_, x, y); }

}  // namespace testsupport
