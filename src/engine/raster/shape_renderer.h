#pragma once

// Draws parsed shapes with Cairo.
//
// `shapeToDevice` maps shape twips to cr's user space, which is expected to
// be device pixels (an identity or translation-only CTM): it includes the
// 1/20 twip scale. Paths are built in that space, so line widths, the
// one-pixel hairline minimum and antialiasing are measured in pixels.
// Every function leaves cr's graphics state (source, operator, clip, line
// settings) as it found it and clears its current path. Paths (edges
// chained into contours) come from `paths`, which prepares them once per
// shape and replays them on later draws; without a cache they are prepared
// for the one draw.
//
// On a vector target (`kind`) lines follow Flash's pixel rules on the pixels
// of `grid` (the movie's pixels as the target places them, see LineGrid),
// and the fills of a group are painted one after the other (the seam-free
// group of the pixel path composites with an operator vector formats
// lack). Pixel targets use their device pixels.

#include <cairo.h>

#include "engine/parse/records.h"
#include "engine/parse/shape.h"
#include "engine/raster/bitmap_surface.h"
#include "engine/raster/draw_target.h"
#include "engine/raster/stroke_style.h"

namespace engine {

class ShapePathCache;  // shape_path_cache.h

// Fills then lines of each style group, groups in order. Colours, gradient
// stops and bitmap pixels pass through `cx`. A bitmap fill whose bitmap the
// lookup does not find draws nothing.
void DrawShape(cairo_t* cr, const Shape& shape, const Matrix& shapeToDevice, const ColorTransform& cx,
               const BitmapLookup& bitmaps, ShapePathCache* paths = nullptr,
               DrawTarget::Kind kind = DrawTarget::Kind::kPixels, LineGrid grid = {});

// The morph shape at `ratio` (0 = start shape, 1 = end shape).
void DrawMorphShape(cairo_t* cr, const MorphShape& morph, double ratio, const Matrix& shapeToDevice,
                    const ColorTransform& cx, const BitmapLookup& bitmaps, ShapePathCache* paths = nullptr,
                    DrawTarget::Kind kind = DrawTarget::Kind::kPixels, LineGrid grid = {});

// Coverage for masks and glyphs: paints every fill area and every line
// outline of the shape with cr's current source (OVER), ignoring the
// styles' colours. To build a clip mask, push an alpha group, draw the
// masks' coverage with an opaque source, pop it and cairo_mask() with it.
void DrawShapeCoverage(cairo_t* cr, const Shape& shape, const Matrix& shapeToDevice,
                       ShapePathCache* paths = nullptr, DrawTarget::Kind kind = DrawTarget::Kind::kPixels,
                       LineGrid grid = {});
void DrawMorphShapeCoverage(cairo_t* cr, const MorphShape& morph, double ratio, const Matrix& shapeToDevice,
                            ShapePathCache* paths = nullptr, DrawTarget::Kind kind = DrawTarget::Kind::kPixels,
                            LineGrid grid = {});

// The shape's area as cr's current path (replacing it), for a clip: only
// for a shape whose area is one fill style's, with no lines. Returns false,
// leaving the path empty, for any other shape. Sets cr's fill rule to the
// shape's.
bool SetShapeClipPath(cairo_t* cr, const Shape& shape, const Matrix& shapeToDevice, ShapePathCache* paths = nullptr);

}  // namespace engine
