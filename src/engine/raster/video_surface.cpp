/*
 * Wraps a decoded video picture's pixels as a Cairo image surface without copying them. The
 * surface's user data keeps the picture alive until Cairo destroys the surface.
 */
#include "engine/raster/video_surface.h"

#include <bit>

namespace engine {

// Premultiplied BGRA bytes read as native 32-bit words match Cairo's ARGB32 only on little-endian
// machines.
static_assert(std::endian::native == std::endian::little,
              "video pictures are decoded in Cairo's byte order of little-endian machines");

namespace {
const cairo_user_data_key_t kPictureKey{};
}  // namespace

std::shared_ptr<cairo_surface_t> VideoPictureSurface(std::shared_ptr<const VideoPicture> picture) {
  if (!picture || picture->format.order != VideoPixelOrder::kBgra ||
      picture->format.alpha != VideoAlpha::kPremultiplied || picture->width <= 0 || picture->height <= 0)
    return nullptr;
  const cairo_format_t format = picture->hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  // Cairo reads rows at its own stride for the width, so a picture whose rows are laid out
  // otherwise is refused instead of misread.
  if (cairo_format_stride_for_width(format, picture->width) != static_cast<int>(picture->Stride())) return nullptr;
  // Cairo only reads a source surface; the data pointer is not const in its interface.
  auto* data = const_cast<unsigned char*>(picture->pixels.data());
  cairo_surface_t* surface = cairo_image_surface_create_for_data(data, format, picture->width, picture->height,
                                                                 static_cast<int>(picture->Stride()));
  // A heap copy of the shared pointer, which the surface's destroy callback deletes.
  auto* holder = new std::shared_ptr<const VideoPicture>(std::move(picture));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kPictureKey, holder,
                                  [](void* p) { delete static_cast<std::shared_ptr<const VideoPicture>*>(p); }) !=
          CAIRO_STATUS_SUCCESS) {
    // On failure Cairo has not taken the holder, so it is freed here together with the surface.
    delete holder;
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

}  // namespace engine
