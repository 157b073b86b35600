#pragma once

// An ARGB32 Cairo image for tests to draw into, and its pixels read back.

#include <cairo.h>

#include <cstdint>

#include "tests/support/swf_writer.h"

namespace testsupport {

// A pixel of any ARGB32 image as stored (premultiplied 0xAARRGGBB), and its
// colour with the alpha divided out (rounded).
std::uint32_t ImagePixel(cairo_surface_t* image, int x, int y);
Color ImageColor(cairo_surface_t* image, int x, int y);

class Canvas {
 public:
  // Painted white, or left transparent.
  Canvas(int width, int height, bool white = true);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

  // A pixel as stored: premultiplied 0xAARRGGBB.
  std::uint32_t Pixel(int x, int y) const;
  // A pixel's colour with its alpha divided out (rounded).
  Color At(int x, int y) const;

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace testsupport
