/*
 * Clips rectangles to a bitmap and fills pixel buffers. Opaque buffers always get full alpha, and
 * each fill bumps the version.
 */
#include "engine/avm1/pixels.h"

#include <algorithm>

namespace engine::avm1 {

PixelRect PixelRect::ClippedTo(int w, int h) const {
  const long x0 = std::max<long>(x, 0), y0 = std::max<long>(y, 0);
  // The far edges are summed in long. For example, x = -5 with width = 10 against w = 100 clips to
  // x 0 and width 5, and no overlap gives an all-zero rect.
  const long x1 = std::min<long>(static_cast<long>(x) + width, w), y1 = std::min<long>(static_cast<long>(y) + height, h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

PixelBuffer::PixelBuffer(int width, int height, bool transparent, std::uint32_t fill)
    : width_(width),
      height_(height),
      transparent_(transparent),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
              transparent ? fill : (fill | 0xFF000000u)) {}

void PixelBuffer::Fill(const PixelRect& rect, std::uint32_t argb) {
  const PixelRect r = rect.ClippedTo(width_, height_);
  if (!transparent_) argb |= 0xFF000000u;
  for (int y = r.y; y < r.y + r.height; ++y)
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(Index(r.x, y)), r.width, argb);
  ++version_;
}

}  // namespace engine::avm1
