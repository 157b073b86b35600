#pragma once

// A TrueType font program whose glyphs are all blank: the font behind
// invisible text. Text shown in it draws nothing, but its characters keep
// their places, widths and Unicode meaning (through the PDF font's /W and
// ToUnicode), so that viewers search, select and copy it.

#include <cstdint>
#include <string>

namespace pdf {

// Units per em of the blank font, and the box its glyphs claim: from
// kBlankFontDescent below the baseline to kBlankFontAscent above it.
inline constexpr std::int32_t kBlankFontUnitsPerEm = 1000;
inline constexpr std::int32_t kBlankFontAscent = 800;
inline constexpr std::int32_t kBlankFontDescent = -200;
// A TrueType font holds at most this many glyphs.
inline constexpr std::int32_t kMaxBlankFontGlyphs = 65535;

// The font file (tables cmap, glyf, head, hhea, hmtx, loca, maxp, name,
// post) with `glyphCount` empty glyphs (clamped to 1..kMaxBlankFontGlyphs),
// each 1000 units wide, named `familyName` (ASCII).
std::string BlankTrueTypeFont(std::int32_t glyphCount, const std::string& familyName);

}  // namespace pdf
