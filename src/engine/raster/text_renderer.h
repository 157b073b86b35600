#pragma once

// Draws static text (DefineText 1–2) as glyph outlines with Cairo.
//
// How the display list uses this: a text character placed with matrix M
// (character twips to device pixels, including the 1/20 twip scale, as for
// shapes) and colour transform cx is drawn by
//   DrawStaticText(cr, text, M, cx, fonts)
// and contributes to a mask by DrawStaticTextCoverage(cr, text, M).
// The text's own matrix (StaticText::matrix) is applied here.

#include <cairo.h>

#include <cstdint>
#include <functional>

#include "engine/parse/font.h"
#include "engine/parse/records.h"
#include "engine/parse/text.h"

namespace engine {

// Finds a font character by id; null when the movie has none of that id.
using FontLookup = std::function<const Font*(std::uint16_t fontId)>;

// Each glyph is filled with its record's colour after `cx`. Glyphs whose
// font or index is missing are skipped, but still advance the pen. Leaves
// cr's state as it found it.
void DrawStaticText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice, const ColorTransform& cx,
                    const FontLookup& fonts);

// Paints the glyphs' area with cr's current source (masks).
void DrawStaticTextCoverage(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                            const FontLookup& fonts);

// Where each glyph goes: calls `visit(glyph, glyphToCharacter, colour)` for
// every glyph that can be drawn, in drawing order. glyphToCharacter maps
// the glyph's EM units to the character's twips (text matrix included).
using GlyphVisitor = std::function<void(const Shape& glyph, const Matrix& glyphToCharacter, Rgba color)>;
void LayOutStaticText(const StaticText& text, const FontLookup& fonts, const GlyphVisitor& visit);

}  // namespace engine
