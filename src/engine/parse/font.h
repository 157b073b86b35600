#pragma once

// Embedded fonts: DefineFont (glyph outlines only), DefineFont2 and
// DefineFont3 (outlines, character codes, optional layout), and the
// DefineFontInfo 1–2 tags that give a DefineFont its name and codes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/parse/bit_reader.h"
#include "engine/parse/records.h"
#include "engine/parse/shape.h"

namespace engine {

// Glyph outlines are drawn on an EM square of 1024 units (DefineFont,
// DefineFont2) or 20 times finer (DefineFont3): a glyph drawn at a text
// height of h twips is scaled by h / emSquare.
inline constexpr double kFontEmSquare = 1024.0;
inline constexpr double kFont3EmSquare = 20480.0;

// Bounds against hostile input. The format's own fields stop at 65535
// glyphs; the limits keep a damaged count from promising more than the tag
// holds.
inline constexpr std::size_t kMaxFontGlyphs = 65535;
inline constexpr std::size_t kMaxKerningPairs = 65535;

struct KerningPair {
  std::uint16_t left = 0, right = 0;  // character codes
  std::int16_t adjustment = 0;        // EM units
};

struct Font {
  int tagCode = 10;             // the defining tag (10, 48 or 75)
  double emSquare = kFontEmSquare;
  std::string name;             // as stored (DefineFont: from DefineFontInfo)
  bool bold = false, italic = false;
  bool smallText = false, shiftJis = false, ansi = false;
  std::uint8_t languageCode = 0;

  std::vector<std::shared_ptr<const Shape>> glyphs;  // outlines in EM units
  std::vector<std::uint16_t> codes;                  // code of each glyph; may be empty

  // Layout (DefineFont2/3 with the layout flag): EM units.
  bool hasLayout = false;
  double ascent = 0, descent = 0, leading = 0;
  std::vector<std::int16_t> advances;  // one per glyph
  std::vector<RectTwips> glyphBounds;  // one per glyph
  std::vector<KerningPair> kerning;

  std::size_t GlyphCount() const { return glyphs.size(); }
  const Shape* Glyph(std::size_t index) const { return index < glyphs.size() ? glyphs[index].get() : nullptr; }
  // The glyph index for a character code, or -1 when the font lacks it.
  int GlyphForCode(std::uint16_t code) const;
};

// DefineFont (tag 10), from just after the font id to the end of the tag.
// A glyph whose outline is damaged becomes an empty glyph (the others keep
// their places); a damaged offset table throws ParseError.
Font ParseDefineFont(BitReader& in);

// DefineFont2 (48) or DefineFont3 (75), from just after the font id.
// Throws ParseError when the tag is damaged before the glyph outlines end;
// a damaged layout section is dropped (hasLayout stays false).
Font ParseDefineFont2(int tagCode, BitReader& in);

// DefineFontInfo (13) or DefineFontInfo2 (62), from just after the font
// id: sets the name, style flags and the code of each glyph of `font`.
void ApplyDefineFontInfo(int tagCode, BitReader& in, Font& font);

}  // namespace engine
