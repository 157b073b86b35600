/*
 * Turns a Cairo premultiplied ARGB32 image into an RgbPicture by compositing each pixel over
 * white, and draws a rendered picture, its reference and a mismatch panel side by side into one
 * RGB24 surface saved as PNG. The mismatch panel reads the per-pixel flags that
 * CompareWithReference fills, indexed by the reference's width.
 */
#include "tests/support/corpus_pictures.h"

#include <cstdint>

namespace testsupport {

RgbPicture PictureFromImage(cairo_surface_t* image) {
  // Flush so that drawing still pending on the surface is in memory before its bytes are read.
  cairo_surface_flush(image);
  RgbPicture picture;
  picture.width = cairo_image_surface_get_width(image);
  picture.height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t p = row[x];
      const unsigned a = p >> 24;
      // Premultiplied channels never exceed alpha, so c + (255 − a) stays within 0..255; e.g. a =
      // 128 with red 100 gives 227.
      std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
      // Premultiplied over white.
      out[0] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) + (255 - a));
      out[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) + (255 - a));
      out[2] = static_cast<std::uint8_t>((p & 0xFF) + (255 - a));
    }
  }
  return picture;
}

bool WriteDiffPicture(const RgbPicture& rendered, const RgbPicture& reference, const CorpusComparison& comparison,
                      const std::string& path) {
  const int w = reference.width, h = reference.height;
  // Pictures of different sizes produce no file.
  if (rendered.width != w || rendered.height != h) return false;
  // One row holds the three panels, so the surface is three widths wide; its data is null when
  // creation failed.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * 3, h);
  unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) {
    cairo_surface_destroy(surface);
    return false;
  }
  const int stride = cairo_image_surface_get_stride(surface);
  auto pack = [](int r, int g, int b) {
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
  };
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* a = rendered.At(x, y);
      const std::uint8_t* e = reference.At(x, y);
      row[x] = pack(a[0], a[1], a[2]);
      row[w + x] = pack(e[0], e[1], e[2]);
      if (comparison.mismatch[static_cast<std::size_t>(y) * w + x]) {
        row[2 * w + x] = pack(255, 0, 0);
      } else {
        // A channel sum of at most 765 gives 192 + 63 = 255, so the reference shows as light grey
        // in 192..255 behind the red mismatches.
        const int grey = 192 + (e[0] + e[1] + e[2]) / 12;
        row[2 * w + x] = pack(grey, grey, grey);
      }
    }
  }
  // Pixels were written directly, so Cairo must be told before it encodes the PNG.
  cairo_surface_mark_dirty(surface);
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace testsupport
