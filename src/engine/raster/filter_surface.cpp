/*
 * Whole-pixel rectangles, offscreen ARGB32 images placed in frame pixel space, and the
 * device-space bounds of a clip. CreateDeviceImage refuses empty or oversized rectangles and
 * counts each successful allocation in thread-local stats. OffscreenImageStats reads those stats
 * and ResetOffscreenImageStats clears them.
 */
#include "engine/raster/filter_surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

PixelRect PixelRect::Intersect(const PixelRect& other) const {
  // An empty input or no overlap gives the default rectangle {0, 0, 0, 0}. Rectangles that only
  // touch count as empty (right == left).
  if (Empty() || other.Empty()) return {};
  int left = std::max(x, other.x);
  int top = std::max(y, other.y);
  int right = std::min(Right(), other.Right());
  int bottom = std::min(Bottom(), other.Bottom());
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

PixelRect PixelRect::Grow(int left, int top, int right, int bottom) const {
  if (Empty()) return {};
  // Computed wide so that huge margins saturate instead of wrapping.
  auto clampInt = [](long long v) {
    // Clamping to half the int range keeps x + width, as Right() and Bottom() compute it, from
    // overflowing later.
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min() / 2,
                                                  std::numeric_limits<int>::max() / 2));
  };
  long long l = static_cast<long long>(x) - left;
  long long t = static_cast<long long>(y) - top;
  long long r = static_cast<long long>(Right()) + right;
  long long b = static_cast<long long>(Bottom()) + bottom;
  // Negative amounts that shrink an edge past the opposite one give an empty rectangle.
  if (r <= l || b <= t) return {};
  int nx = clampInt(l), ny = clampInt(t);
  return {nx, ny, clampInt(r) - nx, clampInt(b) - ny};
}

int DeviceImage::Width() const { return surface ? cairo_image_surface_get_width(surface.get()) : 0; }
int DeviceImage::Height() const { return surface ? cairo_image_surface_get_height(surface.get()) : 0; }

namespace {
// Thread-local, so renders on different threads count separately.
thread_local OffscreenStats stats;
}  // namespace

OffscreenStats OffscreenImageStats() { return stats; }
void ResetOffscreenImageStats() { stats = OffscreenStats(); }

DeviceImage CreateDeviceImage(const PixelRect& rect) {
  DeviceImage image;
  if (rect.Empty()) return image;
  // The product is taken in 64 bits, so a rectangle such as 100000 × 100000 is refused rather than
  // wrapping past the check.
  if (std::int64_t{rect.width} * rect.height > kMaxOffscreenPixels) return image;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width, rect.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return image;
  }
  // The device offset makes the surface's device space the frame's: a
  // context on it, and the surface used as a source, both place pixel
  // (0, 0) at frame pixel (x, y) with no further translation.
  cairo_surface_set_device_offset(surface, -rect.x, -rect.y);
  // Only surfaces that were actually created are counted.
  const std::int64_t pixels = std::int64_t{rect.width} * rect.height;
  ++stats.images;
  stats.pixels += pixels;
  if (pixels > stats.largest) {
    stats.largest = pixels;
    stats.largestRect = rect;
  }
  image.surface.reset(surface);
  image.x = rect.x;
  image.y = rect.y;
  return image;
}

cairo_t* CreateDeviceContext(const DeviceImage& image) { return cairo_create(image.surface.get()); }

PixelRect DeviceClipRect(cairo_t* cr) {
  cairo_save(cr);
  // With the identity matrix, the extents come out in device pixels whatever transform cr holds.
  cairo_identity_matrix(cr);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  cairo_restore(cr);
  // The negated comparisons also treat NaN extents as empty.
  if (!(x2 > x1) || !(y2 > y1)) return {};
  // Clip extents can be unbounded for surfaces without a size.
  constexpr double kLimit = 1 << 28;
  // Rounding outward keeps partly covered pixels. For example x1 = 10.3 and x2 = 20.6 give x = 10
  // and width = 11.
  x1 = std::clamp(std::floor(x1), -kLimit, kLimit);
  y1 = std::clamp(std::floor(y1), -kLimit, kLimit);
  x2 = std::clamp(std::ceil(x2), -kLimit, kLimit);
  y2 = std::clamp(std::ceil(y2), -kLimit, kLimit);
  return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)};
}

}  // namespace engine
