#pragma once

// Line styles as Cairo strokes: the pen a line is drawn with, its caps and
// joins, and where its anchors sit on the pixel grid.

#include <cairo.h>

#include "engine/parse/records.h"
#include "engine/parse/shape.h"

namespace engine {

// Flash draws every line at least one device pixel wide.
inline constexpr double kMinimumLineWidthPixels = 1.0;

// The width a hairline is stroked with where hairlines are drawn as the
// thinnest line a device can draw, in target units. Vector formats draw a
// width of 0 so, one device pixel at any zoom as Flash draws it on screen;
// Cairo leaves out strokes of width 0 but writes a width this small as 0.
inline constexpr double kVectorHairlineWidth = 1e-20;

// The pixels Flash's one-pixel rules for lines follow (the thinnest line,
// lines over whole pixels), in cr's units per pixel across and down. On a
// pixel target they are the device's own pixels. On a vector target they
// are the movie's pixels as the page places them, so that a page viewed at
// the movie's own size shows the lines Flash draws there; hairlines there
// are the device's thinnest line (`thinnestHairlines`).
struct LineGrid {
  double x = 1, y = 1;
  bool thinnestHairlines = false;
};

// The pen of a line: a circle `width` across in pen space, which the
// linear map `toDevice` (no translation) carries onto the device.
//
// A line that scales normally is drawn in the shape's own space and
// transformed with it, so a shape stretched three times sideways has
// sides three times as wide as its top and bottom, and a skewed shape's
// lines lean with it. The other scale modes keep the pen round, its width
// following only the part of the transform the mode allows (none: the
// width in pixels). No direction of a pen is thinner than one device
// pixel; a pen thinner than that all round is the one-pixel hairline.
// Pixel-hinted lines take whole-pixel widths.
struct LinePen {
  Matrix toDevice;
  double width = kMinimumLineWidthPixels;
  // Thinner than a pixel all round: drawn as the one-pixel hairline.
  bool hairline = false;

  // The device width across the pen's thinnest and widest directions.
  double ThinnestPixels() const;
  double WidestPixels() const;
  // True when the pen draws the same width in every direction.
  bool IsRound() const;
};

LinePen PenFor(const LineStyle& line, const Matrix& shapeToDevice);

// Where a line's anchor points go on the pixel grid: the centre of the
// pixel they fall in, the nearest pixel boundary, or the boundary at or
// before them.
enum class PixelSnap { kNone, kCentres, kBoundaries, kBoundariesBelow };

// Flash draws lines one to three pixels wide over whole pixels: a 1-pixel
// line at y = 1.05 px fills row 1 only, a 2-pixel line at y = 21.5 px
// rows 20 and 21. Thinner lines, drawn as hairlines, thicker ones, and
// lines whose pen is wider one way than another keep their position.
// Pixel-hinted lines are a whole number of pixels wide and sit on pixel
// centres (odd widths) or pixel boundaries (even widths).
PixelSnap LinePixelSnap(const LineStyle& line, const LinePen& pen);

// Strokes cr's current path (built in pixels of cr's user space) with the
// pen, caps, join and miter limit of `line`, then clears the path. cr's
// source is used as it is; cr's state is left as it was found. With
// `thinnestHairline` a hairline is stroked kVectorHairlineWidth wide.
void StrokeLine(cairo_t* cr, const LineStyle& line, const LinePen& pen, bool thinnestHairline = false);

}  // namespace engine
