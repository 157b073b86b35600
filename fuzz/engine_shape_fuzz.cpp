// The first byte picks the record kind (DefineShape 1-4, DefineMorphShape
// 1-2 or a glyph); the rest is the tag body after the character id. What
// parses is drawn, filled and as coverage, into a small surface with a
// colour transform and a bitmap for bitmap fills.

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "engine/parse/shape.h"
#include "engine/raster/shape_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const int kTagCodes[] = {2, 22, 32, 83, 46, 84, 0};
  const int tagCode = kTagCodes[data[0] % 7];
  engine::BitReader in(data + 1, size - 1);

  static const std::shared_ptr<cairo_surface_t> bitmap(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2),
                                                       cairo_surface_destroy);
  const engine::BitmapLookup lookup = [](std::uint16_t id) { return id % 2 ? bitmap.get() : nullptr; };
  engine::ColorTransform cx;
  cx.rMult = 200;
  cx.aAdd = -20;
  const engine::Matrix toDevice{0.05, 0.01, -0.02, 0.05, 3, 4};

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 32);
  cairo_t* cr = cairo_create(surface);
  try {
    if (tagCode == 46 || tagCode == 84) {
      const engine::MorphShape morph = engine::ParseDefineMorphShape(tagCode, in);
      engine::DrawMorphShape(cr, morph, 0.4, toDevice, cx, lookup);
      engine::DrawMorphShapeCoverage(cr, morph, 1, toDevice);
    } else {
      const engine::Shape shape = tagCode == 0 ? engine::ParseGlyphShape(in) : engine::ParseDefineShape(tagCode, in);
      engine::DrawShape(cr, shape, toDevice, cx, lookup);
      engine::DrawShapeCoverage(cr, shape, toDevice);
    }
  } catch (const engine::ParseError&) {
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
