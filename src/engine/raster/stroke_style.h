#pragma once

// Line styles as Cairo stroke parameters in device pixels.

#include <cairo.h>

#include "engine/parse/records.h"
#include "engine/parse/shape.h"

namespace engine {

// Flash draws every line at least one device pixel wide.
inline constexpr double kMinimumLineWidthPixels = 1.0;

// The line's width in device pixels: its twips scaled by the parts of the
// transform its scale mode allows, never below the one-pixel hairline;
// pixel-hinted lines round to whole pixels.
double LineWidthPixels(const LineStyle& line, const Matrix& shapeToDevice);

// Where a line's anchor points go on the pixel grid: the centre of the
// pixel they fall in, the nearest pixel boundary, or the boundary at or
// before them.
enum class PixelSnap { kNone, kCentres, kBoundaries, kBoundariesBelow };

// Flash draws lines one to three pixels wide over whole pixels: a 1-pixel
// line at y = 1.05 px fills row 1 only, a 2-pixel line at y = 21.5 px
// rows 20 and 21. Thinner lines, drawn as hairlines, and thicker ones keep
// their position. Pixel-hinted lines are a whole number of pixels wide and
// sit on pixel centres (odd widths) or pixel boundaries (even widths).
PixelSnap LinePixelSnap(const LineStyle& line, const Matrix& shapeToDevice);

// Sets width, caps, join and miter limit on cr.
void ApplyStrokeStyle(cairo_t* cr, const LineStyle& line, const Matrix& shapeToDevice);

}  // namespace engine
