#include "engine/raster/text_renderer.h"

#include "engine/raster/shape_renderer.h"

namespace engine {

void LayOutStaticText(const StaticText& text, const FontLookup& fonts, const GlyphVisitor& visit) {
  const Font* font = nullptr;
  double height = 0;
  Rgba color{0, 0, 0, 255};
  double x = 0, y = 0;
  for (const TextRecord& record : text.records) {
    if (record.fontId) {
      font = fonts ? fonts(*record.fontId).font : nullptr;
      height = record.height;
    }
    if (record.color) color = *record.color;
    if (record.x) x = *record.x;
    if (record.y) y = *record.y;
    for (const GlyphEntry& entry : record.glyphs) {
      const Shape* glyph = font ? font->Glyph(entry.index) : nullptr;
      if (glyph && height > 0) {
        double scale = height / font->emSquare;
        Matrix place{scale, 0, 0, scale, x, y};
        visit(*glyph, text.matrix * place, color);
      }
      x += entry.advance;
    }
  }
}

void DrawStaticText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice, const ColorTransform& cx,
                    const FontLookup& fonts, ShapePathCache* paths) {
  cairo_save(cr);
  LayOutStaticText(text, fonts, [&](const Shape& glyph, const Matrix& glyphToCharacter, Rgba color) {
    Rgba c = cx.Apply(color);
    if (c.a == 0) return;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    DrawShapeCoverage(cr, glyph, characterToDevice * glyphToCharacter, paths);
  });
  cairo_restore(cr);
}

void DrawStaticTextCoverage(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                            const FontLookup& fonts, ShapePathCache* paths) {
  LayOutStaticText(text, fonts, [&](const Shape& glyph, const Matrix& glyphToCharacter, Rgba) {
    DrawShapeCoverage(cr, glyph, characterToDevice * glyphToCharacter, paths);
  });
}

}  // namespace engine
