#pragma once

// Drawing PlaceObject3 filters on an object's offscreen picture.
//
// How the display list uses this (an object with a non-empty filter list):
//  1. scale = FilterScale{device pixels per stage pixel in x, in y}: the
//     view's scale of the stage only. Filters ignore the object's own
//     matrix and its parents' matrices, as Flash does.
//  2. frame = the device rectangle the result may land on (the current
//     clip, DeviceClipRect), bounds = the object's drawing bounds in device
//     pixels (rounded out).
//     source = FilterSourceRect(filters, scale, bounds, frame); if empty,
//     nothing to draw.
//  3. image = CreateDeviceImage(source); draw the object (with its
//     children, its colour transform and a pixel-snapped matrix, see
//     PixelSnapped) into CreateDeviceContext(image).
//  4. result = ApplyFilters(filters, std::move(image), scale, frame).
//  5. Composite result at (result.x, result.y) onto the frame with the
//     object's blend mode (raster/blend.h; kNormal is a plain OVER paint).

#include <vector>

#include "engine/parse/filter_list.h"
#include "engine/parse/records.h"
#include "engine/raster/draw_budget.h"
#include "engine/raster/filter_surface.h"

namespace engine {

// How far one filter's blur may reach beyond the pixels it reads, in device
// pixels. Flash's largest blur (255 stage pixels, quality 15) spreads over
// thousands of pixels at twice the stage size; past this reach the spread
// is faint, and computing it would need windows of hundreds of megabytes.
// FilterExtent's margins are capped at twice this per side.
inline constexpr int kMaxFilterReachPixels = 512;

// Device pixels per stage pixel.
struct FilterScale {
  double x = 1, y = 1;
};

// How far the filters can move drawing beyond the object's own pixels,
// per side, in device pixels (rounded up). The list is applied in order,
// so the margins add up.
struct FilterMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};
FilterMargins FilterExtent(const std::vector<Filter>& filters, FilterScale scale);

// The part of the object's drawing (objectBounds, device pixels) that can
// affect `frame` once filtered: objectBounds ∩ frame grown by the margins.
PixelRect FilterSourceRect(const std::vector<Filter>& filters, FilterScale scale, const PixelRect& objectBounds,
                           const PixelRect& frame);

// Applies the filters in list order to `image` (the object's drawing) and
// returns the filtered picture: it grows where a filter spreads the
// drawing (blur, shadow, glow, outer bevel), and is cut to `frame`, so no
// surface beyond what the frame shows is allocated. Filters with nothing
// to do (zero strength, empty convolution, matrices larger than the
// limits) pass the picture through. An invalid input returns invalid.
// With an account, each filter first takes its work (FilterWork); the
// first one refused and every later one pass the picture through.
DeviceImage ApplyFilters(const std::vector<Filter>& filters, DeviceImage image, FilterScale scale,
                         const PixelRect& frame, DrawAccount* account = nullptr);

// The work of applying `filter` to a picture covering `source` whose result
// matters within `clip`, in filtered pixels × passes (draw_budget.h).
std::int64_t FilterWork(const Filter& filter, const PixelRect& source, const PixelRect& clip, FilterScale scale);

// Single steps, exposed for tests and for callers that need one of them.
// Each returns a new image (it may reuse `image`'s surface).
DeviceImage ApplyFilter(const Filter& filter, DeviceImage image, FilterScale scale, const PixelRect& frame);

// Repeats a box blur of widths (boxX, boxY) device pixels `passes` times on
// every channel of the premultiplied pixels. A box of width w averages the
// pixels within ±w/2 of the centre; fractional ends get fractional weight,
// so the result changes smoothly with the width. Widths below 1 leave that
// direction alone. The image is not grown (callers pad it first).
void BoxBlur(cairo_surface_t* surface, double boxX, double boxY, int passes);

// Applies a colour transform to every pixel of a premultiplied picture (on
// the un-premultiplied channels, as Flash transforms colours). Transparent
// pixels gain colour only when the transform adds alpha.
void ApplyColorTransform(DeviceImage& image, const ColorTransform& cx);

// Cache-as-bitmap and filtered objects are drawn by Flash at whole-pixel
// positions: given the object-to-device matrix (output in device pixels),
// returns it with its translation rounded to the nearest device pixel.
// Scale, rotation and skew are kept.
Matrix PixelSnapped(const Matrix& objectToDevice);

// PlaceObject3's opaque background: the object's bounds (device pixels)
// filled with the colour, fully opaque whatever its alpha byte, under the
// object. Draws in device space with cr's clip.
void DrawOpaqueBackground(cairo_t* cr, const PixelRect& bounds, Rgba color);

}  // namespace engine
