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

// Where a line's anchor points go on the pixel grid.
enum class PixelSnap { kNone, kCentres, kBoundaries };

// Flash draws lines one to two pixels wide over whole pixels (a 1-pixel
// line at y = 1.05 px fills row 1 only), while thinner lines, drawn as
// hairlines, keep their position. Pixel-hinted lines are a whole number of
// pixels wide and sit on pixel centres (odd widths) or pixel boundaries
// (even widths).
PixelSnap LinePixelSnap(const LineStyle& line, const Matrix& shapeToDevice);

// Sets width, caps, join and miter limit on cr.
void ApplyStrokeStyle(cairo_t* cr, const LineStyle& line, const Matrix& shapeToDevice);

}  // namespace engine
