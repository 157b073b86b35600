#include "engine/raster/blend_group.h"

#include "engine/raster/blend.h"

namespace engine {

bool NeedsEffectsGroup(const ObjectEffects& effects) {
  return !effects.filters.empty() || NeedsGroup(effects.blendMode);
}

void DrawWithEffects(cairo_t* cr, const ObjectEffects& effects, const PixelRect& deviceBounds, FilterScale scale,
                     bool insideGroup, const std::function<void(cairo_t*)>& draw) {
  if (!insideGroup && !ShowsWithoutLayerParent(effects.blendMode)) return;

  if (!NeedsEffectsGroup(effects)) {
    if (effects.opaqueBackground) DrawOpaqueBackground(cr, effects.backgroundBounds.value_or(deviceBounds), *effects.opaqueBackground);
    draw(cr);
    return;
  }

  PixelRect frame = DeviceClipRect(cr);
  PixelRect source = effects.filters.empty() ? deviceBounds.Intersect(frame)
                                             : FilterSourceRect(effects.filters, scale, deviceBounds, frame);
  if (source.Empty()) return;
  DeviceImage image = CreateDeviceImage(source);
  if (!image.Valid()) return;  // beyond kMaxOffscreenPixels: the content was asked for without its colours
  cairo_t* group = CreateDeviceContext(image);
  if (effects.opaqueBackground) DrawOpaqueBackground(group, effects.backgroundBounds.value_or(deviceBounds), *effects.opaqueBackground);
  draw(group);
  cairo_destroy(group);

  image = ApplyFilters(effects.filters, std::move(image), scale, frame);
  ApplyColorTransform(image, effects.colorTransform);
  CompositeBlended(cr, image, effects.blendMode);
}

}  // namespace engine
