/*
 * Turns gathered glyph runs into plain text and gives a run's baseline direction: glyphs join with
 * a space at each word break, and runs join with a newline.
 */
#include "engine/raster/text_runs.h"

#include <cmath>

namespace engine {

std::u32string TextRun::Text() const {
  std::u32string text;
  for (const TextGlyph& glyph : glyphs) {
    // A word break on the first glyph adds no leading space.
    if (glyph.wordBreak && !text.empty()) text.push_back(U' ');
    text += glyph.text;
  }
  return text;
}

void TextRun::Direction(double& dx, double& dy) const {
  const double length = std::hypot(matrix.a, matrix.b);
  // A zero, NaN or infinite length falls back to the unrotated direction.
  if (!(length > 0) || !std::isfinite(length)) {
    dx = 1, dy = 0;
    return;
  }
  dx = matrix.a / length;
  dy = matrix.b / length;
}

std::u32string FrameText::Text() const {
  std::u32string text;
  for (const TextRun& run : runs) {
    if (!text.empty()) text.push_back(U'\n');
    text += run.Text();
  }
  return text;
}

}  // namespace engine
