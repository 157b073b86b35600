#pragma once

// A Cairo image surface and its context, the size of the benchmarks' stage,
// for the engine to draw frames into.

#include <cairo.h>

namespace benchsupport {

struct StageCanvas {
  StageCanvas(int width, int height)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr(cairo_create(surface)) {}
  ~StageCanvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  StageCanvas(const StageCanvas&) = delete;
  StageCanvas& operator=(const StageCanvas&) = delete;

  cairo_surface_t* surface;
  cairo_t* cr;
};

}  // namespace benchsupport
