#pragma once

// The paint of a fill style (solid, gradient, bitmap) as cr's source.

#include <cairo.h>

#include <memory>

#include "engine/parse/records.h"
#include "engine/parse/shape.h"
#include "engine/raster/bitmap_surface.h"

namespace engine {

// Sets cr's source to `fill` as seen through `shapeToDevice` and `cx`.
// Returns false, leaving the source alone, when the fill paints nothing:
// a bitmap the lookup does not find, a gradient without stops, or a
// bitmap matrix that collapses the bitmap to nothing.
//
// With `paintAlpha`, a bitmap fill under a transform that only scales
// alpha keeps its pixels: the source is the bitmap itself and *paintAlpha
// the factor to paint it with (1 otherwise). Without it, the pixels are
// always transformed into a copy.
bool SetFillSource(cairo_t* cr, const FillStyle& fill, const Matrix& shapeToDevice, const ColorTransform& cx,
                   const BitmapLookup& bitmaps, double* paintAlpha = nullptr);

// A copy of an ARGB32 surface with `cx` applied to every pixel (on the
// unpremultiplied colour, with clamping).
std::shared_ptr<cairo_surface_t> TransformBitmapColors(cairo_surface_t* surface, const ColorTransform& cx);

void SetSourceColor(cairo_t* cr, Rgba color);

// True for a transform that scales alpha and nothing else (a fade).
bool OnlyScalesAlpha(const ColorTransform& cx);

}  // namespace engine
