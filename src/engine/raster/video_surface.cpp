#include "engine/raster/video_surface.h"

#include <bit>
#include <cstring>

namespace engine {

static_assert(std::endian::native == std::endian::little,
              "video pictures are decoded in Cairo's byte order of little-endian machines");

std::shared_ptr<Bitmap> VideoPictureBitmap(const VideoPicture& picture) {
  if (picture.format.order != VideoPixelOrder::kBgra || picture.format.alpha != VideoAlpha::kPremultiplied ||
      picture.width <= 0 || picture.height <= 0)
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(data + y * stride, picture.Pixel(0, y), picture.Stride());
  cairo_surface_mark_dirty(surface);
  return Bitmap::Adopt(surface);
}

}  // namespace engine
