#pragma once

// Draws text fields (DefineEditText): the initial text laid out in lines
// inside the field's box (2-pixel gutter, margins, indent, leading, word
// wrap, left/right/centred/justified alignment), with the embedded font's
// outlines when the field asks for them and device fonts otherwise; a box
// fitted to the text when the field sizes itself; border and background as
// Flash draws them; the text clipped to the box less its gutter, from the
// first line on.
//
// The display list lays a field out once (EditTextLayoutCache, in
// edit_text_layout_cache.h) and draws it, placed with matrix M (character
// twips to device pixels) and colour transform cx, by
//   DrawEditText(cr, field, layout, M, cx, paths)
// and adds it to a mask by DrawEditTextCoverage.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/parse/edit_text_html.h"
#include "engine/parse/records.h"
#include "engine/raster/device_font.h"
#include "engine/raster/stroke_style.h"
#include "engine/raster/text_renderer.h"
#include "engine/raster/vector_text.h"

namespace engine {

// Space between the field's box and its text, in twips (2 pixels).
inline constexpr double kFieldGutter = 40;

// One line's worth of glyphs in one format, placed in the field's twips.
struct PlacedText {
  const CharFormat* format = nullptr;
  double x = 0, baseline = 0, width = 0;
  // The movie's font the piece is drawn in (its outlines or its DefineFont4
  // face); 0 for a system face.
  std::uint16_t fontId = 0;
  // Embedded outlines: glyph shapes and their pen x (from `x`); `scale`
  // maps EM units to twips.
  const Font* font = nullptr;
  double scale = 0;
  struct Outline {
    const Shape* glyph = nullptr;
    double x = 0;
    std::uint32_t index = 0;  // into the font's glyphs
    char32_t character = 0;   // the character of the text it shows
  };
  std::vector<Outline> outlines;
  // Device fonts: runs at `format->size`, positions from (`x`, baseline).
  std::vector<ShapedRun> runs;
  double runOffset = 0;  // x of this piece's first run relative to `x`
};

struct FieldLayout {
  std::vector<TextParagraph> paragraphs;  // owns the formats the pieces point to
  std::vector<PlacedText> pieces;
  int lines = 0;
  // Each line's top and bottom (its descent) in the field's twips.
  struct LineExtent {
    double top = 0, bottom = 0;
  };
  std::vector<LineExtent> lineExtents;
  double textHeight = 0;  // from the top gutter to the last line's descent
  double textWidth = 0;   // the widest line with its margins and indent
  // The box the field shows: its bounds, or the box fitted to the text
  // when the field sizes itself (autoSize).
  RectTwips bounds;
};

// Lays out the field's initial text.
std::unique_ptr<FieldLayout> LayOutEditText(const EditText& field, const FontLookup& fonts);

// Scrolling, with lines counted from 1: the last line that can show at
// the top (the one from which every following line fits in the box), the
// line a field scrolled to `scroll` shows at the top (clamped to 1..that
// maximum), and the last line wholly inside the box then.
int MaxScroll(const FieldLayout& layout);
int ShownScroll(const FieldLayout& layout, std::uint32_t scroll);
int BottomScroll(const FieldLayout& layout, std::uint32_t scroll);
// The field's matrix with its text moved up so that the scrolled-to line
// starts where the first line does (the text layer places it so too).
Matrix ScrolledMatrix(const EditText& field, const FieldLayout& layout, const Matrix& characterToDevice);

// Draws a field laid out by LayOutEditText: box, then the text clipped to
// the box less its gutter, from the line the field is scrolled to. With
// `asText` (given for vector targets, and only for them), the glyphs are
// shown as text (vector_text.h): embedded outlines in the faces it finds,
// device text in its system face. The box and its one-pixel border sit on
// the pixels of `grid` (stroke_style.h's LineGrid; the device's by default).
void DrawEditText(cairo_t* cr, const EditText& field, const FieldLayout& layout, const Matrix& characterToDevice,
                  const ColorTransform& cx, ShapePathCache* paths = nullptr, GlyphCoverageCache* glyphs = nullptr,
                  const OutlineFaceLookup* asText = nullptr, LineGrid grid = {});

// Paints the field's glyphs (and box, when it has a background) with cr's
// current source.
void DrawEditTextCoverage(cairo_t* cr, const EditText& field, const FieldLayout& layout,
                          const Matrix& characterToDevice, ShapePathCache* paths = nullptr,
                          GlyphCoverageCache* glyphs = nullptr);

// The same, laying the field out first.
void DrawEditText(cairo_t* cr, const EditText& field, const Matrix& characterToDevice, const ColorTransform& cx,
                  const FontLookup& fonts);
void DrawEditTextCoverage(cairo_t* cr, const EditText& field, const Matrix& characterToDevice, const FontLookup& fonts);

}  // namespace engine
