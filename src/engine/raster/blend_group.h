#pragma once

// One call that draws a display object with its PlaceObject3 effects: opaque
// background, filters and blend mode, through an offscreen group only when
// one is needed. The display list calls it for every object that has any of
// them; objects without effects are drawn directly as before.

#include <cairo.h>

#include <functional>
#include <optional>
#include <vector>

#include "engine/parse/filter_list.h"
#include "engine/raster/filter_surface.h"
#include "engine/raster/filters.h"

namespace engine {

struct ObjectEffects {
  BlendMode blendMode = BlendMode::kNormal;
  std::vector<Filter> filters;
  std::optional<Rgba> opaqueBackground;

  bool Any() const { return blendMode != BlendMode::kNormal || !filters.empty() || opaqueBackground.has_value(); }
};

// Draws the object with `draw`, which must draw it (with its children)
// onto the context it is given, whose user space is device pixels (the
// same matrices as on the frame work unchanged).
//  - deviceBounds: the object's drawing bounds in device pixels (rounded
//    out; larger is fine, smaller cuts the drawing). Also the area the
//    opaque background fills.
//  - scale: device pixels per stage pixel (filters scale with it only).
//  - insideGroup: true when an ancestor of the object is drawn as a group
//    (has a blend mode other than normal). Alpha and erase objects draw
//    nothing without one, as Flash shows them.
// Cache-as-bitmap objects and objects with filters should be drawn with
// their translation snapped to whole device pixels (PixelSnapped), as
// Flash draws their cached bitmaps.
// An effect that cannot get its offscreen surface (beyond
// kMaxOffscreenPixels) falls back to drawing the object directly.
void DrawWithEffects(cairo_t* cr, const ObjectEffects& effects, const PixelRect& deviceBounds, FilterScale scale,
                     bool insideGroup, const std::function<void(cairo_t*)>& draw);

}  // namespace engine
