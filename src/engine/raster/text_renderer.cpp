#include "engine/raster/text_renderer.h"

#include "engine/raster/glyph_coverage_cache.h"

namespace engine {

void LayOutStaticText(const StaticText& text, const FontLookup& fonts, const GlyphVisitor& visit) {
  StaticGlyph placed;
  placed.color = Rgba{0, 0, 0, 255};
  double x = 0, y = 0;
  for (const TextRecord& record : text.records) {
    if (record.fontId) {
      placed.font = fonts ? fonts(*record.fontId).font : nullptr;
      placed.fontId = *record.fontId;
      placed.height = record.height;
    }
    if (record.color) placed.color = *record.color;
    if (record.x) x = *record.x;
    if (record.y) y = *record.y;
    for (const GlyphEntry& entry : record.glyphs) {
      const Font* font = placed.font;
      placed.shape = font ? font->Glyph(entry.index) : nullptr;
      if (placed.shape && placed.height > 0) {
        const double scale = placed.height / font->emSquare;
        placed.glyphToCharacter = text.matrix * Matrix{scale, 0, 0, scale, x, y};
        placed.index = entry.index;
        placed.x = x;
        placed.y = y;
        placed.advance = entry.advance;
        visit(placed);
      }
      x += entry.advance;
    }
  }
}

void DrawStaticText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice, const ColorTransform& cx,
                    const FontLookup& fonts, ShapePathCache* paths, GlyphCoverageCache* glyphs) {
  cairo_save(cr);
  LayOutStaticText(text, fonts, [&](const StaticGlyph& glyph) {
    Rgba c = cx.Apply(glyph.color);
    if (c.a == 0) return;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    DrawGlyphCoverage(cr, *glyph.shape, characterToDevice * glyph.glyphToCharacter, paths, glyphs);
  });
  cairo_restore(cr);
}

void DrawStaticTextCoverage(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                            const FontLookup& fonts, ShapePathCache* paths, GlyphCoverageCache* glyphs) {
  LayOutStaticText(text, fonts, [&](const StaticGlyph& glyph) {
    DrawGlyphCoverage(cr, *glyph.shape, characterToDevice * glyph.glyphToCharacter, paths, glyphs);
  });
}

}  // namespace engine
