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

class DeviceFontSet;   // device_font.h
class ShapePathCache;  // shape_path_cache.h

// A font character as drawing finds it: its record, and for a DefineFont4
// font whose data could be opened, the face made from that data (owned by
// the movie's character cache).
struct DrawableFont {
  DrawableFont(const Font* font = nullptr, const DeviceFontSet* face = nullptr) : font(font), face(face) {}
  const Font* font;
  const DeviceFontSet* face;
  bool operator==(const DrawableFont&) const = default;
};

// Finds a font character by id; no font when the movie has none of that id.
using FontLookup = std::function<DrawableFont(std::uint16_t fontId)>;

// Each glyph is filled with its record's colour after `cx`. Glyphs whose
// font or index is missing are skipped, but still advance the pen. Leaves
// cr's state as it found it.
void DrawStaticText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice, const ColorTransform& cx,
                    const FontLookup& fonts, ShapePathCache* paths = nullptr);

// Paints the glyphs' area with cr's current source (masks).
void DrawStaticTextCoverage(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                            const FontLookup& fonts, ShapePathCache* paths = nullptr);

// Where each glyph goes: calls `visit(glyph, glyphToCharacter, colour)` for
// every glyph that can be drawn, in drawing order. glyphToCharacter maps
// the glyph's EM units to the character's twips (text matrix included).
using GlyphVisitor = std::function<void(const Shape& glyph, const Matrix& glyphToCharacter, Rgba color)>;
void LayOutStaticText(const StaticText& text, const FontLookup& fonts, const GlyphVisitor& visit);

}  // namespace engine
