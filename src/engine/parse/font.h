#pragma once

// Embedded fonts: DefineFont (glyph outlines only), DefineFont2 and
// DefineFont3 (outlines, character codes, optional layout), the
// DefineFontInfo 1–2 tags that give a DefineFont its name and codes,
// DefineFontName (display name and copyright), DefineFontAlignZones (grid
// fitting hints of a DefineFont3) and DefineFont4 (a whole CFF/OpenType
// font file, drawn through FreeType).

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
// Shape records of all glyph outlines of one font. A record can take as
// little as six bits of the tag, so the tag size alone would let one font
// claim gigabytes; the largest CJK fonts need about a million.
inline constexpr std::size_t kMaxFontShapeRecords = std::size_t{8} << 20;
// A zone record holds this many zone data in every movie seen; more is a
// damaged record (ParseError).
inline constexpr std::size_t kMaxZoneData = 8;

struct KerningPair {
  std::uint16_t left = 0, right = 0;  // character codes
  std::int16_t adjustment = 0;        // EM units
};

// One glyph's alignment zones (DefineFontAlignZones), in EM units of the
// DefineFont3 square: the stem or band along x (zone 0) and y (zone 1)
// that a renderer may snap to whole pixels.
struct AlignZone {
  float position[2] = {0, 0};  // x, y
  float range[2] = {0, 0};     // width along x, height along y
  bool maskX = false, maskY = false;  // which of the two zones apply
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

  // DefineFontName: the font's full name and its copyright notice.
  std::string displayName, copyright;

  // DefineFontAlignZones: one record per glyph (fewer when the tag holds
  // fewer); the thickness hint is 0 thin, 1 medium, 2 thick.
  int csmTableHint = 0;
  std::vector<AlignZone> alignZones;

  // DefineFont4: the font file as stored in the tag (CFF-flavoured
  // OpenType in practice), null when the tag carries none. The drawing
  // side opens it; text falls back to a device font of the same name when
  // it cannot.
  std::shared_ptr<const std::vector<std::uint8_t>> fontData;

  std::size_t GlyphCount() const { return glyphs.size(); }
  const Shape* Glyph(std::size_t index) const { return index < glyphs.size() ? glyphs[index].get() : nullptr; }
  // The glyph index for a character code, or -1 when the font lacks it
  // (the first glyph when several share a code).
  int GlyphForCode(std::uint16_t code) const;
  // The kerning adjustment of a pair of character codes in EM units, 0
  // when the font has none for the pair.
  int KerningFor(std::uint16_t left, std::uint16_t right) const;
  // Rebuilds the code and kerning indices after `codes` or `kerning`
  // changed; the parse functions below call it. A font put together by
  // hand without it is searched front to back instead.
  void IndexCodes();

 private:
  // (code, glyph index) sorted by code, and (left << 16 | right,
  // adjustment) sorted by pair: looked up once per character drawn.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> codeIndex_;
  std::vector<std::pair<std::uint32_t, std::int16_t>> kerningIndex_;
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

// DefineFontName (88), from just after the font id.
void ApplyDefineFontName(BitReader& in, Font& font);

// DefineFontAlignZones (73), from just after the font id: at most one zone
// record per glyph of `font`. Throws ParseError for a record that ends
// early or claims more zone data than kMaxZoneData (records read before it
// are kept).
void ApplyDefineFontAlignZones(BitReader& in, Font& font);

// A 16-bit floating-point number (1 sign, 5 exponent, 10 fraction bits).
float HalfToFloat(std::uint16_t bits);

// DefineFont4 (91), from just after the font id: name, style and the font
// file (fontData).
Font ParseDefineFont4(BitReader& in);

}  // namespace engine
