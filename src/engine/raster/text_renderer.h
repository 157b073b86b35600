#pragma once

// Draws static text (DefineText 1–2) as glyph outlines with Cairo.
//
// How the display list uses this: a text character placed with matrix M
// (character twips to device pixels, including the 1/20 twip scale, as for
// shapes) and colour transform cx is drawn by
//   DrawStaticText(cr, text, M, cx, fonts, paths)
// and contributes to a mask by DrawStaticTextCoverage(cr, text, M, fonts, paths).
// The text's own matrix (StaticText::matrix) is applied here.

#include <cairo.h>

#include <cstdint>
#include <functional>

#include "engine/parse/font.h"
#include "engine/parse/records.h"
#include "engine/parse/text.h"

namespace engine {

class DeviceFontSet;       // device_font.h
class GlyphCoverageCache;  // glyph_coverage_cache.h
class ShapePathCache;      // shape_path_cache.h

// A font character as drawing finds it: its record, and for a DefineFont4
// font whose data could be opened, the face made from that data (owned by
// the movie's character cache); `id` is the character's id.
struct DrawableFont {
  DrawableFont(const Font* font = nullptr, const DeviceFontSet* face = nullptr, std::uint16_t id = 0)
      : font(font), face(face), id(id) {}
  const Font* font;
  const DeviceFontSet* face;
  std::uint16_t id;
  bool operator==(const DrawableFont&) const = default;
};

// Finds a font character by id; no font when the movie has none of that id.
using FontLookup = std::function<DrawableFont(std::uint16_t fontId)>;

// Each glyph is filled with its record's colour after `cx`. Glyphs whose
// font or index is missing are skipped, but still advance the pen. Leaves
// cr's state as it found it. With `glyphs`, glyphs go through its coverage
// masks where they can (glyph_coverage_cache.h).
void DrawStaticText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice, const ColorTransform& cx,
                    const FontLookup& fonts, ShapePathCache* paths = nullptr, GlyphCoverageCache* glyphs = nullptr);

// Paints the glyphs' area with cr's current source (masks).
void DrawStaticTextCoverage(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                            const FontLookup& fonts, ShapePathCache* paths = nullptr,
                            GlyphCoverageCache* glyphs = nullptr);

// One glyph of a static text where the records put it.
struct StaticGlyph {
  const Shape* shape = nullptr;  // the outline, in the font's EM units
  Matrix glyphToCharacter;       // EM units to the character's twips (text matrix included)
  Rgba color;
  const Font* font = nullptr;
  std::uint16_t fontId = 0;
  std::uint32_t index = 0;  // into the font's glyphs
  double x = 0, y = 0;      // pen position in text space (twips)
  double height = 0;        // text height (twips): the EM square's size
  std::int32_t advance = 0;  // how far the glyph moves the pen (twips)
};

// Where each glyph goes: calls `visit(const StaticGlyph&)` for every glyph
// that can be drawn, in drawing order. A template, so that the visit of
// each glyph of a page of text is a direct call.
template <typename Visit>
void LayOutStaticText(const StaticText& text, const FontLookup& fonts, Visit&& visit) {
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
    const Font* font = placed.font;
    for (const GlyphEntry& entry : record.glyphs) {
      placed.shape = font ? font->Glyph(entry.index) : nullptr;
      if (placed.shape && placed.height > 0) {
        const double scale = placed.height / font->emSquare;
        placed.glyphToCharacter = text.matrix * Matrix{scale, 0, 0, scale, x, y};
        placed.index = entry.index;
        placed.x = x;
        placed.y = y;
        placed.advance = entry.advance;
        visit(static_cast<const StaticGlyph&>(placed));
      }
      x += entry.advance;
    }
  }
}

}  // namespace engine
