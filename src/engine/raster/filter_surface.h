#pragma once

// Offscreen pictures used by filters and blend groups: a Cairo ARGB32 image
// surface (premultiplied, native-endian) placed at whole device pixels.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

// A rectangle of whole device pixels. Empty when width or height is <= 0.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;

  bool Empty() const { return width <= 0 || height <= 0; }
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  PixelRect Intersect(const PixelRect& other) const;
  // Grown by the given amounts on each side (negative amounts shrink).
  PixelRect Grow(int left, int top, int right, int bottom) const;
  bool operator==(const PixelRect&) const = default;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The largest offscreen surface a filter or blend group may allocate, in
// pixels. Real frames are far smaller (the player is a few thousand pixels
// wide); a request beyond this is clipped, never allocated.
inline constexpr std::int64_t kMaxOffscreenPixels = std::int64_t{8192} * 8192;

// A picture whose top-left pixel sits at device pixel (x, y). Surfaces made
// by CreateDeviceImage carry the device offset (−x, −y): used as a Cairo
// source they land at (x, y) with cairo_set_source_surface(cr, s, 0, 0),
// and contexts on them draw in the frame's device space, so nested
// groups, clips (DeviceClipRect) and further effects inside them use
// frame coordinates.
struct DeviceImage {
  SurfacePtr surface;
  int x = 0, y = 0;

  bool Valid() const { return surface != nullptr; }
  int Width() const;
  int Height() const;
  PixelRect Rect() const { return {x, y, Width(), Height()}; }
};

// A transparent image covering `rect`; an invalid image when the rectangle
// is empty, larger than kMaxOffscreenPixels, or Cairo cannot allocate it.
DeviceImage CreateDeviceImage(const PixelRect& rect);

// What CreateDeviceImage allocated on the calling thread since the last
// reset: filters and blend groups should ask only for the area the frame
// shows of them, and tests and benchmarks check that here.
struct OffscreenStats {
  std::int64_t images = 0;
  std::int64_t pixels = 0;   // summed over the images
  std::int64_t largest = 0;  // pixels of the largest image
  PixelRect largestRect;
};
OffscreenStats OffscreenImageStats();
void ResetOffscreenImageStats();

// A Cairo context drawing into `image` in the frame's device space (user
// space = device space = frame pixels), so the same matrices that draw onto
// the frame draw into the image. The caller destroys the context.
cairo_t* CreateDeviceContext(const DeviceImage& image);

// Row y of an image surface's pixels (call cairo_surface_flush before
// reading and cairo_surface_mark_dirty after writing).
inline std::uint32_t* PixelRow(cairo_surface_t* surface, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                          static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
}

// The smallest whole-pixel rectangle holding the current clip of `cr`, in
// device space (what a group needs at most). Empty when everything is
// clipped away.
PixelRect DeviceClipRect(cairo_t* cr);

}  // namespace engine
