/*
 * Draws one object with its filters, blend mode and colour transform, either straight onto cr or
 * into an offscreen device image that is filtered, colour-transformed and then blended back.
 * NeedsEffectsGroup tells callers in advance whether a group may be needed. DrawWithEffects
 * decides per draw, and falls back to plain drawing when the account's filter work or offscreen
 * pixels are spent.
 */
#include "engine/raster/blend_group.h"

#include "engine/raster/blend.h"

namespace engine {

bool NeedsEffectsGroup(const ObjectEffects& effects) {
  return !effects.filters.empty() || NeedsGroup(effects.blendMode);
}

void DrawWithEffects(cairo_t* cr, const ObjectEffects& effects, const PixelRect& deviceBounds, FilterScale scale,
                     bool insideGroup, const DrawContent& draw, DrawAccount* account) {
  // Alpha and erase need a group beneath to cut into; with none, the object shows nothing.
  if (!insideGroup && !ShowsWithoutLayerParent(effects.blendMode)) return;

  const int filterCount = static_cast<int>(effects.filters.size());
  bool filtered = filterCount > 0;
  // Once filter work is spent, the filters are counted as skipped and the object can still draw
  // plainly.
  if (filtered && account && account->FilterWorkExhausted()) {
    account->SkipFilters(filterCount);
    filtered = false;
  }
  bool grouped = filtered || NeedsGroup(effects.blendMode);
  PixelRect frame, source;
  if (grouped) {
    frame = DeviceClipRect(cr);
    source = filtered ? FilterSourceRect(effects.filters, scale, deviceBounds, frame) : deviceBounds.Intersect(frame);
    if (source.Empty()) return;
    // Offscreen cost is counted in pixels (200×100 takes 20000), multiplied in 64 bits.
    if (account && !account->TakeOffscreen(std::int64_t{source.width} * source.height)) {
      if (filtered) account->SkipFilters(filterCount);
      account->SkipEffects();
      // Alpha and erase only cut into the group beneath: drawn as plain
      // objects they would cover it instead.
      if (!ShowsWithoutLayerParent(effects.blendMode)) return;
      grouped = false;
    }
  }

  if (!grouped) {
    if (effects.opaqueBackground) DrawOpaqueBackground(cr, effects.backgroundBounds.value_or(deviceBounds), *effects.opaqueBackground);
    draw(cr, effects.colorTransform);
    return;
  }

  DeviceImage image = CreateDeviceImage(source);
  if (!image.Valid()) return;  // beyond kMaxOffscreenPixels
  cairo_t* group = CreateDeviceContext(image);
  if (effects.opaqueBackground) DrawOpaqueBackground(group, effects.backgroundBounds.value_or(deviceBounds), *effects.opaqueBackground);
  // The colour transform is applied to the finished image instead, so filters act on untransformed
  // pixels.
  draw(group, ColorTransform());
  cairo_destroy(group);

  if (filtered) image = ApplyFilters(effects.filters, std::move(image), scale, frame, account);
  ApplyColorTransform(image, effects.colorTransform);
  CompositeBlended(cr, image, effects.blendMode);
}

}  // namespace engine
