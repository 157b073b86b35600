/*
 * Checks the font tag parsers, the half-float decoder and the code and kerning lookups by building
 * tag bodies byte by byte with BitWriter and reading them back through a BitReader. Helpers in the
 * anonymous namespaces assemble glyph outlines, offset tables, code tables, layout blocks and
 * align-zone records, and ParseFont sends a body to the DefineFont or DefineFont2 parser by tag
 * code. Most tests pair a well-formed body with damaged variants. Some damage must throw
 * ParseError, while other damage only degrades the result: an empty glyph, a dropped layout, or
 * fewer zones kept. DefineFontInfo, DefineFontName and DefineFontAlignZones are applied to a Font
 * that has already been parsed, so their tests build that font first.
 */
#include "engine/parse/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/swf_shapes.h"
#include "tests/support/swf_writer.h"

using engine::BitReader;
using testsupport::BitWriter;
using testsupport::Bytes;
using testsupport::ShapeBuilder;

namespace {

// A glyph outline: the rectangle (x0, y0)-(x1, y1) in EM units, filled.
Bytes RectGlyph(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  ShapeBuilder b(1);
  int fill = b.AddFill(testsupport::SolidFill(0, 0, 0));
  b.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(x0, y0, x1, y1);
  // The rectangle drawn with the one fill yields a move and four edges, which the glyph tests
  // below count as at least five records.
  return b.GlyphShape();
}

// DefineFont body after the font id: 16-bit offsets from the table start.
Bytes DefineFontBody(const std::vector<Bytes>& glyphs) {
  BitWriter out;
  // Offsets count from the table start, and the table holds two bytes per glyph, so the first
  // glyph begins right after it. For three glyphs of 40, 40 and 30 bytes, the offsets come out as
  // 6, 46 and 86.
  std::uint32_t offset = static_cast<std::uint32_t>(glyphs.size() * 2);
  for (const Bytes& g : glyphs) {
    out.WriteU16(static_cast<std::uint16_t>(offset));
    offset += static_cast<std::uint32_t>(g.size());
  }
  // Glyph bytes follow the table in the same order as their offsets, with no gaps, so each offset
  // lands exactly on its glyph.
  for (const Bytes& g : glyphs) out.WriteBytes(g);
  return out.Data();
}

// Cases build these by aggregate order, so {48, false, true, true} means tag 48, narrow offsets,
// wide codes and layout. Tag 75 is DefineFont3; the default tag 48 is DefineFont2.
struct Font2Options {
  int tagCode = 48;
  bool wideOffsets = false;
  bool wideCodes = false;
  bool layout = false;
  bool bold = false, italic = false;
  std::string name = "Test Sans";
};

// DefineFont2/3 body after the font id.
Bytes DefineFont2Body(const std::vector<Bytes>& glyphs, const std::vector<std::uint16_t>& codes, const Font2Options& o) {
  // Tag 75 forces 16-bit codes whatever the option says. The DefineFont3 case with wideCodes false
  // depends on this to match the parser.
  bool wideCodes = o.wideCodes || o.tagCode == 75;
  BitWriter out;
  // Flag bits: 0x80 layout, 0x08 wide offsets, 0x04 wide codes, 0x02 italic, 0x01 bold. The other
  // bits stay zero.
  out.WriteU8(static_cast<std::uint8_t>((o.layout ? 0x80 : 0) | (o.wideOffsets ? 0x08 : 0) | (wideCodes ? 0x04 : 0) |
                                        (o.italic ? 0x02 : 0) | (o.bold ? 0x01 : 0)));
  out.WriteU8(1);  // language
  out.WriteU8(static_cast<std::uint8_t>(o.name.size()));
  for (char c : o.name) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU16(static_cast<std::uint16_t>(glyphs.size()));
  // The table has one entry per glyph plus one for the code table, each 2 or 4 bytes wide. Two
  // glyphs with narrow offsets therefore put the first glyph at byte 6.
  std::uint32_t entry = o.wideOffsets ? 4 : 2;
  std::uint32_t offset = static_cast<std::uint32_t>((glyphs.size() + 1) * entry);
  auto writeOffset = [&](std::uint32_t v) { o.wideOffsets ? out.WriteU32(v) : out.WriteU16(static_cast<std::uint16_t>(v)); };
  for (const Bytes& g : glyphs) {
    writeOffset(offset);
    offset += static_cast<std::uint32_t>(g.size());
  }
  // This last entry points just past the final glyph, where the code table starts.
  writeOffset(offset);  // code table
  for (const Bytes& g : glyphs) out.WriteBytes(g);
  // There is one code per glyph, in glyph order, one byte wide unless wide codes are in force.
  for (std::uint16_t c : codes) wideCodes ? out.WriteU16(c) : out.WriteU8(static_cast<std::uint8_t>(c));
  // The layout block: ascent, descent and a negative leading, then one advance per glyph (500,
  // 501, and so on), one bounds rectangle per glyph, and a single kerning pair A then V with
  // adjustment -80. The tests check these values back.
  if (o.layout) {
    out.WriteU16(900);
    out.WriteU16(200);
    out.WriteU16(static_cast<std::uint16_t>(-10));
    for (std::size_t i = 0; i < glyphs.size(); ++i) out.WriteU16(static_cast<std::uint16_t>(500 + i));
    // The rectangle fields run xmin, xmax, ymin, ymax, which is why glyphBounds[1].xmax is
    // expected to be 500.
    for (std::size_t i = 0; i < glyphs.size(); ++i) testsupport::WriteRect(out, {0, 500, -1000, 0});
    out.WriteU16(1);  // one kerning pair
    wideCodes ? out.WriteU16('A') : out.WriteU8('A');
    wideCodes ? out.WriteU16('V') : out.WriteU8('V');
    out.WriteU16(static_cast<std::uint16_t>(-80));
  }
  return out.Data();
}

engine::Font ParseFont(int tagCode, const Bytes& body) {
  BitReader in(body.data(), body.size());
  // Tag 10 is plain DefineFont. Every other code goes to the DefineFont2 parser, which uses it to
  // tell the 48 em square from the 75 one.
  return tagCode == 10 ? engine::ParseDefineFont(in) : engine::ParseDefineFont2(tagCode, in);
}

}  // namespace

// DefineFont carries outlines only, so the code table stays empty. An index past the last glyph,
// here 3, must give nullptr rather than fail.
TEST(DefineFont, ReadsEveryGlyphOutlineFromTheOffsetTable) {
  Bytes body = DefineFontBody({RectGlyph(0, -1024, 512, 0), RectGlyph(0, -512, 1024, 0), RectGlyph(10, -10, 20, 0)});
  engine::Font font = ParseFont(10, body);
  ASSERT_EQ(font.GlyphCount(), 3u);
  EXPECT_EQ(font.emSquare, engine::kFontEmSquare);
  EXPECT_TRUE(font.codes.empty());
  for (std::size_t i = 0; i < 3; ++i) {
    const engine::Shape* glyph = font.Glyph(i);
    ASSERT_NE(glyph, nullptr);
    ASSERT_FALSE(glyph->groups.empty());
    EXPECT_GE(glyph->groups[0].records.size(), 5u) << "glyph " << i << ": a move and four edges";
  }
  EXPECT_EQ(font.Glyph(3), nullptr);
}

TEST(DefineFont, EmptyFontAndDamagedTables) {
  EXPECT_EQ(ParseFont(10, {}).GlyphCount(), 0u) << "a font without glyphs (device text) is valid";
  struct Case {
    const char* what;
    Bytes body;
  } cases[] = {
      {"first offset beyond the tag", {0x40, 0x00, 0x01, 0x02}},
      {"offset table cut short", {0x06, 0x00, 0x06}},
      {"later offset before the table end", {0x04, 0x00, 0x01, 0x00, 0x00}},
  };
  // Offsets read little-endian as in SWF. In the first case the first offset is 64, past a 4-byte
  // body. In the second, a first offset of 6 implies three entries, but only three bytes exist. In
  // the third, a first offset of 4 implies two entries, and the second entry, 1, points back
  // inside the table.
  for (const auto& c : cases) EXPECT_THROW(ParseFont(10, c.body), engine::ParseError) << c.what;
}

// A glyph whose shape data ends early must not throw or shift the glyphs after it. It is kept as
// an empty outline at its own index.
TEST(DefineFont, DamagedGlyphBecomesEmptyAndKeepsLaterIndices) {
  Bytes good = RectGlyph(0, -100, 100, 0);
  Bytes damaged = {0x11};  // one fill bit and one line bit, then nothing
  engine::Font font = ParseFont(10, DefineFontBody({damaged, good}));
  ASSERT_EQ(font.GlyphCount(), 2u);
  // Either form of emptiness is accepted: no groups at all, or a first group with no records.
  EXPECT_TRUE(font.Glyph(0)->groups.empty() || font.Glyph(0)->groups[0].records.empty());
  EXPECT_GE(font.Glyph(1)->groups[0].records.size(), 5u);
}

// Tag 13 reads 16-bit codes only when flag bit 0x01 is set. Tag 62 reads them with that bit clear,
// and it also has a language byte after the flags.
TEST(DefineFontInfo, GivesNameStyleAndCodes) {
  engine::Font font = ParseFont(10, DefineFontBody({RectGlyph(0, -1, 1, 0), RectGlyph(0, -1, 1, 0)}));
  struct Case {
    int tagCode;
    bool wide;
  } cases[] = {{13, false}, {13, true}, {62, true}};
  for (const auto& c : cases) {
    BitWriter out;
    out.WriteU8(5);
    for (char ch : std::string("Arial")) out.WriteU8(static_cast<std::uint8_t>(ch));
    out.WriteU8(static_cast<std::uint8_t>(0x04 | 0x02 | (c.wide && c.tagCode == 13 ? 0x01 : 0)));  // italic, bold
    if (c.tagCode == 62) out.WriteU8(2);
    if (c.wide) {
      out.WriteU16(0x4E2D);
      out.WriteU16('b');
    } else {
      out.WriteU8('a');
      out.WriteU8('b');
    }
    const Bytes& bytes = out.Data();
    BitReader in(bytes.data(), bytes.size());
    // Each case applies the info to its own copy, so codes from one case cannot satisfy the next.
    engine::Font f = font;
    engine::ApplyDefineFontInfo(c.tagCode, in, f);
    EXPECT_EQ(f.name, "Arial");
    EXPECT_TRUE(f.bold);
    EXPECT_TRUE(f.italic);
    ASSERT_EQ(f.codes.size(), 2u);
    EXPECT_EQ(f.codes[0], c.wide ? 0x4E2D : 'a') << "tag " << c.tagCode;
    // 'b' is the second code in every case, so it maps to glyph 1. An absent code maps to -1.
    EXPECT_EQ(f.GlyphForCode('b'), 1);
    EXPECT_EQ(f.GlyphForCode('z'), -1);
  }
}

// Every case keeps codes 16-bit, explicitly or through tag 75, because 0x263A cannot fit in one
// byte.
TEST(DefineFont2, ReadsHeaderCodesAndLayoutInEveryLayout) {
  std::vector<Bytes> glyphs{RectGlyph(0, -1024, 512, 0), RectGlyph(0, -512, 1024, 0)};
  std::vector<std::uint16_t> codes{'A', 0x263A};
  struct Case {
    Font2Options options;
    double em;
  } cases[] = {
      {{48, false, true, false}, engine::kFontEmSquare},
      {{48, true, true, true}, engine::kFontEmSquare},
      {{48, false, true, true, true, true}, engine::kFontEmSquare},
      {{75, false, true, true}, engine::kFont3EmSquare},
      {{75, true, false, true}, engine::kFont3EmSquare},  // DefineFont3 codes are always 16-bit
  };
  for (const auto& c : cases) {
    engine::Font font = ParseFont(c.options.tagCode, DefineFont2Body(glyphs, codes, c.options));
    SCOPED_TRACE("tag " + std::to_string(c.options.tagCode) + (c.options.wideOffsets ? " wide offsets" : "") +
                 (c.options.layout ? " layout" : ""));
    EXPECT_EQ(font.name, "Test Sans");
    EXPECT_EQ(font.emSquare, c.em);
    EXPECT_EQ(font.bold, c.options.bold);
    EXPECT_EQ(font.italic, c.options.italic);
    EXPECT_EQ(font.languageCode, 1);
    ASSERT_EQ(font.GlyphCount(), 2u);
    EXPECT_EQ(font.codes, codes);
    EXPECT_EQ(font.GlyphForCode(0x263A), 1);
    EXPECT_EQ(font.hasLayout, c.options.layout);
    if (c.options.layout) {
      EXPECT_EQ(font.ascent, 900);
      EXPECT_EQ(font.descent, 200);
      // The leading is written as the 16-bit pattern of -10. Reading it back as -10 shows the
      // parser treats it as signed.
      EXPECT_EQ(font.leading, -10);
      EXPECT_EQ(font.advances, (std::vector<std::int16_t>{500, 501}));
      ASSERT_EQ(font.glyphBounds.size(), 2u);
      EXPECT_EQ(font.glyphBounds[1].xmax, 500);
      ASSERT_EQ(font.kerning.size(), 1u);
      EXPECT_EQ(font.kerning[0].left, 'A');
      EXPECT_EQ(font.kerning[0].adjustment, -80);
    }
  }
}

// With narrow codes the kerning pair takes four bytes: 'A', 'V' and a 2-byte adjustment. Cutting
// three bytes therefore removes 'V' and the adjustment.
TEST(DefineFont2, DamagedTags) {
  std::vector<Bytes> glyphs{RectGlyph(0, -1024, 512, 0)};
  Font2Options layout;
  layout.layout = true;
  Bytes full = DefineFont2Body(glyphs, {'A'}, layout);

  // Cut inside the layout: outlines and codes survive, the layout is dropped.
  Bytes cutLayout(full.begin(), full.end() - 3);
  engine::Font font = ParseFont(48, cutLayout);
  EXPECT_EQ(font.GlyphCount(), 1u);
  EXPECT_EQ(font.codes, (std::vector<std::uint16_t>{'A'}));
  EXPECT_FALSE(font.hasLayout);

  // Cut before the code table ends, or with a glyph count far beyond the data.
  Bytes plain = DefineFont2Body(glyphs, {'A'}, {});
  // The only code byte is the last one, so dropping it leaves the code table short.
  Bytes cutCodes(plain.begin(), plain.end() - 1);
  EXPECT_THROW(ParseFont(48, cutCodes), engine::ParseError);
  Bytes hugeCount = plain;
  // The glyph count follows the flag byte, the language byte, the name length byte and the nine
  // name bytes, so it sits at offset 12.
  std::size_t countAt = 3 + 9;  // flags, language, name length, "Test Sans"
  // A count of 65535 asks for an offset table far larger than the body, which must throw rather
  // than allocate or read past the end.
  hugeCount[countAt] = 0xFF;
  hugeCount[countAt + 1] = 0xFF;
  EXPECT_THROW(ParseFont(48, hugeCount), engine::ParseError);

  // A device font: no glyphs at all.
  engine::Font device = ParseFont(48, DefineFont2Body({}, {}, {}));
  EXPECT_EQ(device.GlyphCount(), 0u);
  EXPECT_EQ(device.name, "Test Sans");
}

TEST(FontIndex, CodeAndKerningLookupsMatchTheTables) {
  // 300 glyphs whose codes run backwards, with one code repeated: the
  // first glyph with a code answers, as a front-to-back search would.
  std::vector<Bytes> glyphs(300, RectGlyph(0, -10, 10, 0));
  std::vector<std::uint16_t> codes;
  // Codes run from 0x4E00+299 for glyph 0 down to 0x4E00 for glyph 299. This is enough entries to
  // exercise a lookup index as well as a plain scan.
  for (int i = 0; i < 300; ++i) codes.push_back(static_cast<std::uint16_t>(0x4E00 + 299 - i));
  // Glyph 250 now repeats glyph 0's code, so its own code, 0x4E00+49, appears nowhere in the
  // table.
  codes[250] = 0x4E00 + 299;  // also glyph 0's code
  Font2Options options;
  options.wideCodes = true;
  options.wideOffsets = true;
  options.layout = true;
  engine::Font font = ParseFont(48, DefineFont2Body(glyphs, codes, options));
  ASSERT_EQ(font.GlyphCount(), 300u);
  for (int i = 0; i < 300; ++i) {
    if (i == 250) continue;
    EXPECT_EQ(font.GlyphForCode(codes[static_cast<std::size_t>(i)]), i);
  }
  EXPECT_EQ(font.GlyphForCode(0x4E00 + 299), 0) << "a repeated code names its first glyph";
  EXPECT_EQ(font.GlyphForCode(0x4E00 + 299 - 250), -1) << "the code glyph 250 lost";
  EXPECT_EQ(font.GlyphForCode(0), -1);
  EXPECT_EQ(font.GlyphForCode(0xFFFF), -1);
  EXPECT_EQ(font.KerningFor('A', 'V'), -80);
  EXPECT_EQ(font.KerningFor('V', 'A'), 0) << "pairs are ordered";
  EXPECT_EQ(font.KerningFor('A', 'W'), 0);

  // DefineFontInfo replaces a DefineFont's codes: the index follows.
  engine::Font plain = ParseFont(10, DefineFontBody({RectGlyph(0, -1, 1, 0), RectGlyph(0, -1, 1, 0)}));
  EXPECT_EQ(plain.GlyphForCode(0), -1) << "a DefineFont alone has no codes";
  // Name length 1, the name 'F', flags 0 for 8-bit codes, then codes 'x' and 'y' for glyphs 0 and
  // 1.
  const Bytes info = {1, 'F', 0x00, 'x', 'y'};
  BitReader in(info.data(), info.size());
  engine::ApplyDefineFontInfo(13, in, plain);
  // The lookup must reflect the codes set after parsing, not the empty table the font was built
  // with.
  EXPECT_EQ(plain.GlyphForCode('y'), 1);
  EXPECT_EQ(plain.GlyphForCode(0), -1);
}

TEST(DefineFontName, StoresNameAndCopyright) {
  struct Case {
    Bytes body;
    const char *name, *copyright;
  } cases[] = {
      {{'A', 'b', 0, '(', 'c', ')', 0}, "Ab", "(c)"},
      {{'A', 'b', 0}, "Ab", ""},           // no copyright at all
      {{'A', 'b'}, "Ab", ""},              // unterminated name
      {{0, 0}, "", ""},
  };
  for (const auto& c : cases) {
    engine::Font font;
    BitReader in(c.body.data(), c.body.size());
    engine::ApplyDefineFontName(in, font);
    EXPECT_EQ(font.displayName, c.name);
    EXPECT_EQ(font.copyright, c.copyright);
  }
}

// The cases span zero, normal values, a negative value, a rounded fraction, the largest finite
// value 65504, the smallest subnormal 2^-24 and the smallest normal 2^-14. An all-ones exponent
// gives infinity with a zero fraction and NaN otherwise.
TEST(HalfFloat, DecodesEveryClass) {
  struct Case {
    std::uint16_t bits;
    float value;
  } cases[] = {
      {0x0000, 0.0f},      {0x3C00, 1.0f},       {0xC000, -2.0f},   {0x3555, 0.333251953125f},
      {0x7BFF, 65504.0f},  {0x0001, 5.9604645e-8f}, {0x0400, 6.1035156e-5f}, {0x4B00, 14.0f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(engine::HalfToFloat(c.bits), c.value) << std::hex << c.bits;
  EXPECT_TRUE(std::isinf(engine::HalfToFloat(0x7C00)));
  EXPECT_TRUE(std::isnan(engine::HalfToFloat(0x7E00)));
}

namespace {

// DefineFontAlignZones body after the font id: `records` zone records of
// two zones each; glyph i's x zone starts at i (half float), y at -i.
Bytes AlignZonesBody(int hint, int records, int zonesPerRecord = 2) {
  BitWriter out;
  // The hint fills the top two bits of the first byte, so only values 0 to 3 round-trip.
  out.WriteU8(static_cast<std::uint8_t>(hint << 6));
  // The exponent is the index of the leading one bit, and the fraction is the ten bits below it.
  // For 3, the exponent is 1 and the fraction is (3<<10)>>1 & 0x3FF = 512, giving 0x4000 | 0x200 =
  // 0x4200, which is 3.0.
  auto half = [](int v) -> std::uint16_t {
    if (v == 0) return 0;
    // Small whole numbers: exact in 16-bit floats.
    int exponent = 0;
    int m = v < 0 ? -v : v;
    while ((m >> exponent) > 1) ++exponent;
    const std::uint16_t fraction = static_cast<std::uint16_t>(((m << 10) >> exponent) & 0x3FF);
    return static_cast<std::uint16_t>((v < 0 ? 0x8000 : 0) | ((exponent + 15) << 10) | fraction);
  };
  // Each record is a zone count, then a position and a range per zone, then a mask byte. Zone 0's
  // position is i and later zones' positions are -i. The mask is i % 4: bit 0 is x and bit 1 is y.
  for (int i = 0; i < records; ++i) {
    out.WriteU8(static_cast<std::uint8_t>(zonesPerRecord));
    for (int z = 0; z < zonesPerRecord; ++z) {
      out.WriteU16(half(z == 0 ? i : -i));
      out.WriteU16(half(100 + z));
    }
    out.WriteU8(static_cast<std::uint8_t>(i % 4));
  }
  return out.Data();
}

engine::Font FontWithGlyphs(std::size_t count) {
  std::vector<Bytes> glyphs(count, RectGlyph(0, -10, 10, 0));
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i < count; ++i) codes.push_back(static_cast<std::uint16_t>('a' + i));
  Font2Options options;
  // The body writer must see tag 75 too, so it writes the 16-bit codes that the DefineFont3 parser
  // reads.
  options.tagCode = 75;
  return ParseFont(75, DefineFont2Body(glyphs, codes, options));
}

void ApplyZones(const Bytes& body, engine::Font& font) {
  BitReader in(body.data(), body.size());
  engine::ApplyDefineFontAlignZones(in, font);
}

}  // namespace

TEST(DefineFontAlignZones, OneRecordPerGlyph) {
  engine::Font font = FontWithGlyphs(4);
  ApplyZones(AlignZonesBody(2, 4), font);
  EXPECT_EQ(font.csmTableHint, 2);
  ASSERT_EQ(font.alignZones.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const engine::AlignZone& z = font.alignZones[static_cast<std::size_t>(i)];
    SCOPED_TRACE(i);
    // Whole numbers this small are exact in half floats, so exact equality is safe here.
    EXPECT_EQ(z.position[0], static_cast<float>(i));
    EXPECT_EQ(z.position[1], static_cast<float>(-i));
    EXPECT_EQ(z.range[0], 100.0f);
    EXPECT_EQ(z.range[1], 101.0f);
    // Glyph i's mask byte is i % 4, so glyphs 1 and 3 carry the x mask and glyphs 2 and 3 carry
    // the y mask.
    EXPECT_EQ(z.maskX, (i & 1) != 0);
    EXPECT_EQ(z.maskY, (i & 2) != 0);
  }
}

TEST(DefineFontAlignZones, BoundedByTheFontAndTheTag) {
  {
    // More records than glyphs: the extra ones are not read.
    engine::Font font = FontWithGlyphs(2);
    ApplyZones(AlignZonesBody(1, 50), font);
    EXPECT_EQ(font.alignZones.size(), 2u);
  }
  {
    // Fewer records than glyphs: the glyphs without one have no zones.
    engine::Font font = FontWithGlyphs(4);
    ApplyZones(AlignZonesBody(0, 3), font);
    EXPECT_EQ(font.alignZones.size(), 3u);
  }
  {
    // A font without glyphs takes none.
    engine::Font font;
    ApplyZones(AlignZonesBody(0, 3), font);
    EXPECT_TRUE(font.alignZones.empty());
  }
  {
    // A record cut short, and one claiming 200 zones: the records before
    // it are kept, the damage is reported.
    engine::Font font = FontWithGlyphs(4);
    Bytes cut = AlignZonesBody(0, 3);
    // Each two-zone record is 10 bytes. Removing two cuts the third record's mask byte and part of
    // its last range, so only two records remain complete.
    cut.resize(cut.size() - 2);
    EXPECT_THROW(ApplyZones(cut, font), engine::ParseError);
    EXPECT_EQ(font.alignZones.size(), 2u);
    Bytes huge = AlignZonesBody(0, 1);
    huge.push_back(200);
    // A zone count of 200 needs 800 bytes of zones, far more than the 64 supplied. The size
    // dropping from 2 to 1 also shows that each apply replaces the earlier zones instead of
    // appending to them.
    huge.resize(huge.size() + 64, 0);
    EXPECT_THROW(ApplyZones(huge, font), engine::ParseError);
    EXPECT_EQ(font.alignZones.size(), 1u);
  }
  {
    // Three zones in a record: the first two are x and y, the rest skipped
    // without losing the next record.
    engine::Font font = FontWithGlyphs(2);
    ApplyZones(AlignZonesBody(0, 2, 3), font);
    ASSERT_EQ(font.alignZones.size(), 2u);
    // Record 1 takes its x position from zone 0 (1) and its y position from zone 1 (-1). Zone 2 is
    // read past without being kept.
    EXPECT_EQ(font.alignZones[1].position[0], 1.0f);
    EXPECT_EQ(font.alignZones[1].position[1], -1.0f);
  }
}

TEST(DefineFont4, ReadsStyleNameAndFontData) {
  struct Case {
    std::uint8_t flags;
    Bytes data;
    bool bold, italic, hasData;
  } cases[] = {
      {0x04, {'O', 'T', 'T', 'O', 1, 2}, false, false, true},
      {0x07, {'O', 'T', 'T', 'O'}, true, true, true},
      {0x01, {}, true, false, false},
      {0x02, {'x'}, false, true, false},  // data without the flag is not font data
      {0x04, {}, false, false, false},    // the flag without data
  };
  for (const auto& c : cases) {
    // The body is a flag byte, the zero-terminated name, then the remaining bytes as font data.
    // Flag 0x04 marks the data, 0x02 italic and 0x01 bold.
    Bytes body = {c.flags, 'C', 'F', 'F', 0};
    body.insert(body.end(), c.data.begin(), c.data.end());
    BitReader in(body.data(), body.size());
    engine::Font font = engine::ParseDefineFont4(in);
    SCOPED_TRACE(static_cast<int>(c.flags));
    EXPECT_EQ(font.tagCode, 91);
    EXPECT_EQ(font.name, "CFF");
    EXPECT_EQ(font.bold, c.bold);
    EXPECT_EQ(font.italic, c.italic);
    ASSERT_EQ(font.fontData != nullptr, c.hasData);
    if (c.hasData) EXPECT_EQ(*font.fontData, c.data);
    // DefineFont4 yields no outlines, whatever data it carries.
    EXPECT_EQ(font.GlyphCount(), 0u);
  }
}
