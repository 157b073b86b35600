#pragma once

// Invisible text over a page: runs of glyphs shown in text rendering mode 3
// (neither filled nor stroked) in the document's font for invisible text,
// each glyph where and as wide as the page's picture shows it, so that
// viewers find, select, copy and read aloud the words of the picture.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/document/pdf_font.h"

namespace pdf {

struct TTextGlyph {
  std::u32string Text;  // the characters it stands for; a glyph without any is left out
  double X = 0;         // its origin along the baseline from the run's origin (text space)
  double Width = 0;     // its advance along the baseline (text space)
  double Size = 0;      // the font size, its em (text space); a glyph of size 0 or less is left out
};

// Glyphs on one baseline.
struct TTextRun {
  // Text space to the page: x' = A·x + C·y + E, y' = B·x + D·y + F. In text
  // space x runs along the baseline and y points up from it.
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
  std::vector<TTextGlyph> Glyphs;
};

// A stretch and a shift after a run's own matrix: x' = Sx·x + Ox and
// y' = Sy·y + Oy.
struct TStretch {
  double Sx = 1, Sy = 1, Ox = 0, Oy = 0;
  // The run's matrix (A..F as in TTextRun) moved.
  void Apply(double& a, double& b, double& c, double& d, double& e, double& f) const {
    a *= Sx, c *= Sx, e = Sx * e + Ox;
    b *= Sy, d *= Sy, f = Sy * f + Oy;
  }
};

// Moves every run to where a stretch and a shift take it: after its own
// matrix, x' = sx·x + ox and y' = sy·y + oy.
void StretchAndShift(std::vector<TTextRun>& runs, double sx, double sy, double ox, double oy);

// The content-stream text that shows `runs` (their matrices in page
// points) invisibly in `font`, which must be a font for invisible text
// (its CIDs are given as needed): "q", "BT", "3 Tr", then for every run its
// text matrix ("Tm"), the font and size whenever the size changes ("Tf")
// and the glyphs ("TJ", with position adjustments in thousandths of an em
// wherever a glyph's place differs from where the previous one ends),
// then "ET", "Q". Numbers have `precision` decimals. Empty when no glyph
// can be shown. Each run's matrix is taken as `stretch` moves it (the runs
// stay as they are): the text of StretchAndShift's runs, without a copy.
std::string InvisibleTextContent(TPDFFont& font, const std::vector<TTextRun>& runs, std::int32_t precision,
                                 const TStretch& stretch = {});

}  // namespace pdf
