#pragma once

// The visible text of a drawn frame, glyph by glyph, where the frame shows
// it: what a text layer over the frame's picture, or a vector page's fonts,
// need to make the text searchable and selectable. Gathered by the same
// walk of the display list that draws the frame (text_collector.h), so
// visibility, masks, matrices and text-field layout are the drawn ones.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/parse/records.h"

namespace engine {

// One glyph as drawn.
struct TextGlyph {
  std::uint16_t fontId = 0;   // the movie's font character; 0 for a system face
  std::uint32_t glyphId = 0;  // index into the font's glyphs, or the system face's glyph id
  std::uint16_t code = 0;     // the font's code for the glyph; 0 for a system face
  std::u32string text;        // the characters it shows (one, as a rule)
  double size = 0;            // font size: the EM square in the run's units (twips)
  // Along the run's baseline, in the run's units: where the glyph's origin
  // is and how wide it is (the pen's movement, less a word gap after it).
  double x = 0;
  double advance = 0;
  // The origin in the coordinates the frame was drawn in.
  double originX = 0, originY = 0;
  // A word ends before this glyph: the movie has no space glyph there but
  // leaves a gap wider than kWordGapEm between the glyphs.
  bool wordBreak = false;
};

// Glyphs on one baseline in reading order: a line of a text field, or the
// glyphs of a static text that share a baseline and follow each other.
struct TextRun {
  enum class Source : std::uint8_t { kStaticText, kTextField };
  Source source = Source::kStaticText;
  std::uint16_t characterId = 0;  // the text or text field character
  // The run's space to the coordinates the frame was drawn in (all parents'
  // matrices applied). Its units are the text's twips; x runs along the
  // baseline, which is y = 0, and y grows downwards (below the baseline),
  // as in the movie.
  Matrix matrix;
  std::vector<TextGlyph> glyphs;

  // The glyphs' characters, with a space at every word break.
  std::u32string Text() const;
  // The baseline's direction as a unit vector in the drawing's coordinates
  // ((1, 0) for unrotated text); (1, 0) for a degenerate matrix.
  void Direction(double& dx, double& dy) const;
};

struct FrameText {
  std::vector<TextRun> runs;  // in drawing order

  // Every run's text, one line each.
  std::u32string Text() const;
  bool Empty() const { return runs.empty(); }
};

// Glyph boxes stand for the drawn glyphs: from this far above the baseline
// to this far below it, in ems.
inline constexpr double kGlyphAscentEm = 0.8;
inline constexpr double kGlyphDescentEm = 0.2;
// A gap between two glyphs wider than this (in ems of the first) beyond the
// first glyph's own advance is a word break: movies rarely keep the space
// glyphs of their static text.
inline constexpr double kWordGapEm = 0.15;
// A gap wider than this, or a step back of more than kBacktrackEm, starts
// another run: text in another column or cell, or drawn out of order.
inline constexpr double kColumnGapEm = 3.0;
inline constexpr double kBacktrackEm = 0.5;

}  // namespace engine
