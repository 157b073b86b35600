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
  // Where the opaque background goes (the object's own bounds in device
  // pixels); when unset, deviceBounds of DrawWithEffects, which may carry
  // slack or filter margins.
  std::optional<PixelRect> backgroundBounds;
  // The object's colour transform (its parents' included). Flash applies it
  // to the object's picture after the filters (a black glow under a red
  // tint is red) and to the group as a whole (a layer's alpha fades the
  // flattened layer, not each child).
  ColorTransform colorTransform;

  bool Any() const { return blendMode != BlendMode::kNormal || !filters.empty() || opaqueBackground.has_value(); }
};

// Draws the object with `draw`, which must draw it (with its children)
// onto the context it is given, whose user space is device pixels (the
// same matrices as on the frame work unchanged), with the colour transform
// it is given in place of the object's own and its parents'.
//  - Colour: when the object gets a group (Any() with filters or a blend
//    mode other than normal), `draw` is given the identity: the content
//    is drawn without the object's colour transform and its parents', and
//    effects.colorTransform is applied to the group's picture instead.
//    Without a group (only an opaque background, nothing, or an effect
//    left out for the frame's budget), `draw` is given
//    effects.colorTransform to draw with as usual.
//  - deviceBounds: the object's drawing bounds in device pixels (rounded
//    out; larger is fine, smaller cuts the drawing). Also the area the
//    opaque background fills unless effects.backgroundBounds is set.
//  - scale: device pixels per stage pixel (filters scale with it only).
//  - insideGroup: true when an ancestor of the object is drawn as a group
//    (has a blend mode other than normal). Alpha and erase objects draw
//    nothing without one, as Flash shows them.
// Cache-as-bitmap objects and objects with filters should be drawn with
// their translation snapped to whole device pixels (PixelSnapped), as
// Flash draws their cached bitmaps.
// The group never exceeds the clip (DeviceClipRect) grown by the filters'
// reach; a group beyond kMaxOffscreenPixels is not drawn.
//  - account: the frame's drawing budget (draw_budget.h), or null for
//    none. The group takes its pixels from it and the filters their work;
//    what does not fit is drawn without its effect, as it says there.
bool NeedsEffectsGroup(const ObjectEffects& effects);

using DrawContent = std::function<void(cairo_t* cr, const ColorTransform& contentTransform)>;
void DrawWithEffects(cairo_t* cr, const ObjectEffects& effects, const PixelRect& deviceBounds, FilterScale scale,
                     bool insideGroup, const DrawContent& draw, DrawAccount* account = nullptr);

}  // namespace engine
