#pragma once

// Text as text on a vector target: glyphs shown through Cairo font faces
// together with the characters they stand for, so that the target keeps
// fonts (and what each glyph reads as) instead of filled outlines. A movie's
// embedded font becomes a font face whose glyphs are the font's own
// outlines; device text uses the system face it was laid out in.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parse/font.h"
#include "engine/parse/records.h"
#include "engine/parse/text.h"
#include "engine/raster/text_renderer.h"

namespace engine {

// A font face drawing the glyphs of `font` (indices into its glyphs) from
// its outlines, one EM square per font unit. The face keeps the font
// alive. Null when Cairo cannot make it.
std::shared_ptr<cairo_font_face_t> CreateOutlineFontFace(std::shared_ptr<const Font> font);

// Finds the outline face of a movie's font by character id; null when the
// movie has no such font.
using OutlineFaceLookup = std::function<cairo_font_face_t*(std::uint16_t fontId)>;

// Glyphs of one face, size and colour, gathered to be shown in one call
// with the characters each shows.
class GlyphRun {
 public:
  // A glyph at (x, y) in the user space it will be shown in; `text` is
  // what it reads as (empty for a glyph that stands for no character, or
  // whose characters an earlier glyph of its cluster holds).
  void Add(unsigned long index, double x, double y, std::u32string_view text);
  bool Empty() const { return glyphs_.empty(); }
  // Shows the glyphs with cr's font face, font matrix and source, and
  // starts a new run.
  void Show(cairo_t* cr);

 private:
  std::vector<cairo_glyph_t> glyphs_;
  std::string utf8_;
  std::vector<cairo_text_cluster_t> clusters_;
};

// Draws a static text as text: each glyph shown in its font's outline
// face, coloured as DrawStaticText colours it, with the character its
// font's code table gives it. Glyphs of a font without a face are filled
// as outlines.
void DrawStaticTextAsText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                          const ColorTransform& cx, const FontLookup& fonts, const OutlineFaceLookup& faces);

// Sets cr's font options for text drawn as text: no hinting, so that
// glyphs keep the positions the movie gave them.
void SetUnhintedFontOptions(cairo_t* cr);

}  // namespace engine
