/*
 * Wraps a decoded bitmap's pixels as a Cairo ARGB32 image surface without copying them, so the
 * surface borrows memory the bitmap still owns.
 */
#include "engine/raster/bitmap_surface.h"

namespace engine {

std::shared_ptr<cairo_surface_t> WrapBitmap(const Bitmap& bitmap) {
  // Rows without padding are exactly Cairo's ARGB32 stride.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data()));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, bitmap.width,
                                                                 bitmap.height, bitmap.width * 4);
  // Destroying this surface frees only Cairo's wrapper, never the bitmap's pixels.
  return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

}  // namespace engine
