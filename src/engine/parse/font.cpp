/*
 * Parses the font definition tags into Font values and builds the lookup indices that drawing
 * uses. ParseDefineFont and ParseDefineFont2 read an offset table, cut each glyph outline out of
 * the tag through ReadGlyphs, and for DefineFont2/3 go on to the code table and the optional
 * layout. The DefineFontInfo, DefineFontName and align-zone tags change a Font that was parsed
 * before. GlyphForCode and KerningFor binary-search the sorted indices that IndexCodes builds, so
 * IndexCodes must run after codes or kerning change. A damaged glyph becomes an empty glyph and a
 * damaged layout is dropped, while a damaged offset or code table throws ParseError.
 */
#include "engine/parse/font.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

int Font::GlyphForCode(std::uint16_t code) const {
  if (codeIndex_.empty() && !codes.empty()) {
    // A font put together without IndexCodes (never one the parser made).
    auto found = std::find(codes.begin(), codes.end(), code);
    return found == codes.end() ? -1 : static_cast<int>(found - codes.begin());
  }
  // With codes and the index both empty this search finds nothing and returns -1.
  auto it = std::lower_bound(codeIndex_.begin(), codeIndex_.end(), code,
                             [](const auto& entry, std::uint16_t c) { return entry.first < c; });
  return it == codeIndex_.end() || it->first != code ? -1 : static_cast<int>(it->second);
}

int Font::KerningFor(std::uint16_t left, std::uint16_t right) const {
  // The fallback loop also returns 0 for a font whose kerning table is empty.
  if (kerningIndex_.empty()) {
    // A font put together without IndexCodes (never one the parser made).
    for (const KerningPair& pair : kerning)
      if (pair.left == left && pair.right == right) return pair.adjustment;
    return 0;
  }
  // Left code in the high half and right code in the low half: left 0x41 and right 0x56 give
  // 0x00410056, so sorting by key orders by left, then right.
  const std::uint32_t key = (static_cast<std::uint32_t>(left) << 16) | right;
  auto it = std::lower_bound(kerningIndex_.begin(), kerningIndex_.end(), key,
                             [](const auto& entry, std::uint32_t k) { return entry.first < k; });
  return it == kerningIndex_.end() || it->first != key ? 0 : it->second;
}

void Font::IndexCodes() {
  // Stable sorts and keeping the first of equal keys give the answer a
  // front-to-back search of the tables would.
  codeIndex_.clear();
  codeIndex_.reserve(codes.size());
  // Each code is paired with its glyph index in table order, before sorting.
  for (std::size_t i = 0; i < codes.size(); ++i) codeIndex_.emplace_back(codes[i], static_cast<std::uint32_t>(i));
  std::stable_sort(codeIndex_.begin(), codeIndex_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // `unique` keeps the first of each run of equal codes; because the sort was stable, that is the
  // lowest glyph index. Codes {65, 66, 65} index to (65, 0) and (66, 1).
  codeIndex_.erase(std::unique(codeIndex_.begin(), codeIndex_.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   codeIndex_.end());
  kerningIndex_.clear();
  kerningIndex_.reserve(kerning.size());
  for (const KerningPair& pair : kerning)
    kerningIndex_.emplace_back((static_cast<std::uint32_t>(pair.left) << 16) | pair.right, pair.adjustment);
  std::stable_sort(kerningIndex_.begin(), kerningIndex_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  kerningIndex_.erase(std::unique(kerningIndex_.begin(), kerningIndex_.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      kerningIndex_.end());
}

namespace {

// One glyph outline from bytes [begin, end) of the reader's data. A damaged
// outline becomes an empty glyph so the other glyphs keep their indices.
std::shared_ptr<const Shape> ReadGlyph(const BitReader& in, std::size_t begin, std::size_t end) {
  // A separate shape is built for each failed glyph.
  auto empty = [] {
    auto shape = std::make_shared<Shape>();
    shape->groups.emplace_back();
    return shape;
  };
  // Catches zero-length outlines, offsets that go backwards, and outlines that end past the
  // reader's data.
  if (begin >= end || end > in.Size()) return empty();
  // The glyph gets a reader over its own bytes only, so parsing one outline cannot run into the
  // next.
  BitReader glyph(in.Data() + begin, end - begin);
  try {
    return std::make_shared<Shape>(ParseGlyphShape(glyph));
  } catch (const ParseError&) {
    return empty();
  }
}

// Reads `count` glyph outlines whose offsets (relative to `tableStart`)
// are given; the last one ends at `tableEnd`.
std::vector<std::shared_ptr<const Shape>> ReadGlyphs(const BitReader& in, std::size_t tableStart,
                                                     const std::vector<std::uint32_t>& offsets, std::size_t tableEnd) {
  std::vector<std::shared_ptr<const Shape>> glyphs;
  glyphs.reserve(offsets.size());
  std::size_t records = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::size_t begin = tableStart + offsets[i];
    // Each outline ends where the next begins; the last ends at `tableEnd`.
    std::size_t end = i + 1 < offsets.size() ? tableStart + offsets[i + 1] : tableEnd;
    glyphs.push_back(ReadGlyph(in, begin, std::min(end, in.Size())));
    records += RecordCount(*glyphs.back());
    // The total across all glyphs is checked after each one, so a font fails as soon as the
    // running count passes the limit and no Font is returned.
    if (records > kMaxFontShapeRecords)
      throw ParseError("font outlines have more than " + std::to_string(kMaxFontShapeRecords) + " shape records");
  }
  return glyphs;
}

void ReadStyleFlags(std::uint8_t flags, Font& font) {
  // DefineFontInfo's flags byte; bit 0 (wide codes) is read by the caller.
  font.smallText = flags & 0x20;
  font.shiftJis = flags & 0x10;
  font.ansi = flags & 0x08;
  font.italic = flags & 0x04;
  font.bold = flags & 0x02;
}

void ReadLayout(BitReader& in, Font& font, bool wideCodes) {
  std::size_t count = font.glyphs.size();
  // Layout goes into a scratch Font and is copied only once fully read, so a ParseError part way
  // through leaves `font`'s layout fields as they were.
  Font layout;
  layout.ascent = in.U16();
  layout.descent = in.U16();
  layout.leading = in.S16();
  if (count * 2 > in.Remaining()) throw ParseError("font advance table runs past the end of the tag");
  layout.advances.resize(count);
  for (auto& advance : layout.advances) advance = in.S16();
  layout.glyphBounds.resize(count);
  for (auto& bounds : layout.glyphBounds) bounds = ReadRect(in);
  std::size_t pairs = in.U16();
  // A pair is two codes of one or two bytes each, plus a two-byte adjustment: 4 or 6 bytes.
  std::size_t pairBytes = wideCodes ? 6 : 4;
  if (pairs > kMaxKerningPairs || pairs * pairBytes > in.Remaining())
    throw ParseError("font kerning table runs past the end of the tag");
  layout.kerning.resize(pairs);
  for (auto& pair : layout.kerning) {
    pair.left = wideCodes ? in.U16() : in.U8();
    pair.right = wideCodes ? in.U16() : in.U8();
    pair.adjustment = in.S16();
  }
  font.hasLayout = true;
  font.ascent = layout.ascent;
  font.descent = layout.descent;
  font.leading = layout.leading;
  font.advances = std::move(layout.advances);
  font.glyphBounds = std::move(layout.glyphBounds);
  font.kerning = std::move(layout.kerning);
}

}  // namespace

Font ParseDefineFont(BitReader& in) {
  Font font;
  font.tagCode = 10;
  font.emSquare = kFontEmSquare;
  std::size_t tableStart = in.Position();
  if (in.Remaining() == 0) return font;  // a font without glyphs
  // The first offset points just past the table: it gives the glyph count.
  std::uint16_t first = in.U16();
  // The table holds one 16-bit offset per glyph and the first offset points just past it, so the
  // first offset is twice the count: 10 → 5 glyphs, 1 → 0 glyphs.
  std::size_t count = first / 2;
  if (count == 0) return font;
  // Two is added back because the first offset has already been read.
  if (first > in.Remaining() + 2) throw ParseError("font offset table runs past the end of the tag");
  std::vector<std::uint32_t> offsets(count);
  offsets[0] = first;
  for (std::size_t i = 1; i < count; ++i) offsets[i] = in.U16();
  // Each offset must point past the offset table and stay inside the tag; order is not checked
  // here, and ReadGlyph turns a backward range into an empty glyph.
  for (std::size_t i = 0; i < count; ++i)
    if (offsets[i] < first || tableStart + offsets[i] > in.Size())
      throw ParseError("font glyph offset " + std::to_string(offsets[i]) + " lies outside the tag");
  font.glyphs = ReadGlyphs(in, tableStart, offsets, in.Size());
  // DefineFont's outlines run to the tag's end, so the whole tag counts as consumed.
  in.Seek(in.Size());
  return font;
}

Font ParseDefineFont2(int tagCode, BitReader& in) {
  Font font;
  font.tagCode = tagCode;
  // Tag 75 is DefineFont3, whose outlines use the finer 20480-unit square.
  font.emSquare = tagCode == 75 ? kFont3EmSquare : kFontEmSquare;
  std::uint8_t flags = in.U8();
  bool hasLayout = flags & 0x80;
  bool wideOffsets = flags & 0x08;
  // DefineFont3 always stores two-byte codes, whatever the flag says.
  bool wideCodes = (flags & 0x04) || tagCode == 75;
  font.shiftJis = flags & 0x40;
  font.smallText = flags & 0x20;
  font.ansi = flags & 0x10;
  font.italic = flags & 0x02;
  font.bold = flags & 0x01;
  font.languageCode = in.U8();
  std::size_t nameLength = in.U8();
  const std::uint8_t* name = in.Take(nameLength);
  font.name.assign(reinterpret_cast<const char*>(name), nameLength);
  while (!font.name.empty() && font.name.back() == '\0') font.name.pop_back();
  std::size_t count = in.U16();

  std::size_t tableStart = in.Position();
  std::size_t offsetBytes = wideOffsets ? 4 : 2;
  // Count + 1 entries, since the code table's offset follows the glyph offsets; a font with no
  // glyphs is not checked here.
  if ((count + 1) * offsetBytes > in.Remaining() && count > 0)
    throw ParseError("font offset table runs past the end of the tag");
  std::vector<std::uint32_t> offsets(count);
  for (auto& offset : offsets) offset = wideOffsets ? in.U32() : in.U16();
  std::uint32_t codeTableOffset = 0;
  // With no glyphs the code table offset is read only if the bytes are there.
  if (count > 0 || in.Remaining() >= offsetBytes) codeTableOffset = wideOffsets ? in.U32() : in.U16();
  if (count == 0) {
    // Device fonts: no outlines, maybe no code table either.
    if (hasLayout && in.Remaining() > 0) {
      try {
        ReadLayout(in, font, wideCodes);
      } catch (const ParseError&) {
        font.hasLayout = false;
      }
    }
    font.IndexCodes();
    return font;
  }
  // The code table offset, like the glyph offsets, is measured from the start of the offset table.
  std::size_t codeTable = tableStart + codeTableOffset;
  if (codeTable > in.Size()) throw ParseError("font code table offset lies outside the tag");
  // Glyph ranges must end at or before the code table, which ReadGlyphs uses as the end of the
  // last glyph.
  for (std::uint32_t offset : offsets)
    if (tableStart + offset > codeTable) throw ParseError("font glyph offset lies past the code table");
  font.glyphs = ReadGlyphs(in, tableStart, offsets, codeTable);

  // The reader jumps straight to the code table, wherever reading the last outline left off.
  in.Seek(codeTable);
  std::size_t codeBytes = wideCodes ? 2 : 1;
  if (count * codeBytes > in.Remaining()) throw ParseError("font code table runs past the end of the tag");
  font.codes.resize(count);
  for (auto& code : font.codes) code = wideCodes ? in.U16() : in.U8();
  font.codeTag = tagCode;

  if (hasLayout) {
    try {
      ReadLayout(in, font, wideCodes);
    } catch (const ParseError&) {
      font.hasLayout = false;  // outlines and codes are still good
    }
  }
  font.IndexCodes();
  return font;
}

// The name is replaced and `codes` gets one entry per glyph; codes the tag lacks stay 0 and spare
// bytes are ignored. With 10 glyphs and 7 one-byte codes, glyphs 7 to 9 get code 0.
void ApplyDefineFontInfo(int tagCode, BitReader& in, Font& font) {
  std::size_t nameLength = in.U8();
  const std::uint8_t* name = in.Take(nameLength);
  font.name.assign(reinterpret_cast<const char*>(name), nameLength);
  while (!font.name.empty() && font.name.back() == '\0') font.name.pop_back();
  std::uint8_t flags = in.U8();
  ReadStyleFlags(flags, font);
  // DefineFontInfo2 (62) always uses two-byte codes.
  bool wideCodes = (flags & 0x01) || tagCode == 62;
  if (tagCode == 62) font.languageCode = in.U8();
  std::size_t codeBytes = wideCodes ? 2 : 1;
  std::size_t count = std::min(font.glyphs.size(), in.Remaining() / codeBytes);
  font.codes.assign(font.glyphs.size(), 0);
  for (std::size_t i = 0; i < count; ++i) font.codes[i] = wideCodes ? in.U16() : in.U8();
  font.codeTag = tagCode;
  font.IndexCodes();
}

void ApplyDefineFontName(BitReader& in, Font& font) {
  font.displayName = in.String();
  font.copyright = in.Remaining() > 0 ? in.String() : std::string();
}

// The value is built in double, then narrowed. Normal values are (1024 + fraction) · 2^(exponent −
// 25): 0x3C00 has exponent 15 and fraction 0, giving 1024 · 2^−10 = 1.0. Subnormals are fraction ·
// 2^−24.
float HalfToFloat(std::uint16_t bits) {
  const int sign = bits >> 15;
  const int exponent = (bits >> 10) & 0x1F;
  const int fraction = bits & 0x3FF;
  double value;
  if (exponent == 0) value = std::ldexp(fraction, -24);  // subnormal
  else if (exponent == 31) value = fraction ? NAN : INFINITY;
  else value = std::ldexp(fraction + 1024, exponent - 25);
  return static_cast<float>(sign ? -value : value);
}

void ApplyDefineFontAlignZones(BitReader& in, Font& font) {
  // The thickness hint is the top two bits of the first byte.
  font.csmTableHint = in.U8() >> 6;
  font.alignZones.clear();
  // One record per glyph at most: a longer table cannot grow the font.
  while (font.alignZones.size() < font.glyphs.size() && in.Remaining() > 0) {
    const std::size_t count = in.U8();
    if (count > kMaxZoneData) throw ParseError("alignment zone record claims " + std::to_string(count) + " zones");
    // Four bytes per zone datum (two halves), plus the mask byte.
    if (count * 4 + 1 > in.Remaining()) throw ParseError("alignment zone record runs past the end of the tag");
    AlignZone zone;
    for (std::size_t i = 0; i < count; ++i) {
      const float position = HalfToFloat(in.U16());
      const float range = HalfToFloat(in.U16());
      // Only the first two zone data are kept; any further ones are read so the next record starts
      // in the right place.
      if (i < 2) {
        zone.position[i] = position;
        zone.range[i] = range;
      }
    }
    const std::uint8_t mask = in.U8();
    zone.maskY = mask & 0x02;
    zone.maskX = mask & 0x01;
    font.alignZones.push_back(zone);
  }
}

Font ParseDefineFont4(BitReader& in) {
  Font font;
  font.tagCode = 91;
  const std::uint8_t flags = in.U8();
  font.italic = flags & 0x02;
  font.bold = flags & 0x01;
  font.name = in.String();
  // Flag 0x04 says a font file follows; everything left in the tag is taken as that file.
  if ((flags & 0x04) && in.Remaining() > 0) {
    const std::size_t size = in.Remaining();
    const std::uint8_t* data = in.Take(size);
    font.fontData = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  }
  return font;
}

}  // namespace engine
