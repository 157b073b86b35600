/*
 * Paints static text glyph by glyph through a GlyphPainter, placing each glyph where
 * LayOutStaticText puts it, either in its transformed colour or as plain coverage with cr's
 * current source.
 */
#include "engine/raster/text_renderer.h"

#include <optional>

#include "engine/raster/glyph_coverage_cache.h"

namespace engine {

void DrawStaticText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice, const ColorTransform& cx,
                    const FontLookup& fonts, ShapePathCache* paths, GlyphCoverageCache* glyphs) {
  // Saved and restored around the loop, because the loop changes cr's source.
  cairo_save(cr);
  {
    GlyphPainter painter(cr, glyphs, paths);
    // The source is set when the colour changes, not for every glyph: each
    // setting makes a pattern.
    std::optional<Rgba> source;
    LayOutStaticText(text, fonts, [&](const StaticGlyph& glyph) {
      const Rgba c = cx.Apply(glyph.color);
      // Glyphs that are fully transparent are skipped.
      if (c.a == 0) return;
      if (source != c) {
        painter.SetSourceRgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
        source = c;
      }
      // Each glyph goes from glyph space to the character's space, then to device space.
      painter.Paint(*glyph.shape, characterToDevice * glyph.glyphToCharacter);
    });
  }
  cairo_restore(cr);
}

void DrawStaticTextCoverage(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                            const FontLookup& fonts, ShapePathCache* paths, GlyphCoverageCache* glyphs) {
  // The coverage version sets no source and applies no colour transform, so it needs no save.
  GlyphPainter painter(cr, glyphs, paths);
  LayOutStaticText(text, fonts, [&](const StaticGlyph& glyph) {
    painter.Paint(*glyph.shape, characterToDevice * glyph.glyphToCharacter);
  });
}

}  // namespace engine
