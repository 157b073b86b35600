#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

// A decoded bitmap character: a Cairo ARGB32 image surface (premultiplied
// alpha, native-endian 32-bit pixels), shared by every fill that uses it.
struct Bitmap {
  std::shared_ptr<cairo_surface_t> surface;
  int width = 0;
  int height = 0;

  // Takes ownership of a surface created by cairo_image_surface_create.
  static std::shared_ptr<Bitmap> Adopt(cairo_surface_t* surface) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    bitmap->width = cairo_image_surface_get_width(surface);
    bitmap->height = cairo_image_surface_get_height(surface);
    return bitmap;
  }
};

// Finds a bitmap character by id; null when the movie has none of that id.
using BitmapLookup = std::function<const Bitmap*(std::uint16_t characterId)>;

}  // namespace engine
