// The frame's text as the player draws it: small movies of static text in
// every kind of font code table and of text fields, and text that is drawn
// hidden (transparent, invisible, masked out, off the stage) or has no code.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/raster/device_font.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_shapes.h"

using testsupport::BitWriter;
using testsupport::Bytes;

namespace {

// Character ids shared by every movie here. The mask placement's clip depth of 3 covers the text,
// which is always placed at depth 2.
constexpr std::uint16_t kFont = 1, kText = 2, kSprite = 3, kMaskShape = 4;
// A glyph 0.5 em wide and 0.7 em tall standing on the baseline, in a font
// of `em` units per em.
Bytes Glyph(int em) {
  // A glyph shape with one solid black fill. Negative y lies above the baseline, so for em 1024
  // the box spans x 0..512 and y -716..0.
  testsupport::ShapeBuilder b(1);
  const int fill = b.AddFill(testsupport::SolidFill(0, 0, 0));
  b.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(0, -em * 7 / 10, em / 2, 0);
  return b.GlyphShape();
}

// 16-bit offsets to `count` glyphs, then the glyphs.
void WriteGlyphTable(BitWriter& out, std::size_t count, bool codeTableOffset, int em) {
  // Every glyph is the same shape, so glyph i starts at i * glyph.size() after the offset table.
  // Each offset counts from the table's start, which is why the table's own size (entries * 2) is
  // added. With count 3 and a code-table offset, entries is 4 and the offsets are 8, 8+g, 8+2g and
  // 8+3g. The last of these points past the glyphs to where AddFont writes the codes. Without that
  // entry there are 3 offsets: 6, 6+g and 6+2g.
  const Bytes glyph = Glyph(em);
  const std::size_t entries = count + (codeTableOffset ? 1 : 0);
  // The loop runs one step past the glyphs to write the code-table offset. For DefineFont it
  // breaks before that extra entry.
  for (std::size_t i = 0; i <= count; ++i) {
    if (i == count && !codeTableOffset) break;
    out.WriteU16(static_cast<std::uint16_t>(entries * 2 + i * glyph.size()));
  }
  for (std::size_t i = 0; i < count; ++i) out.WriteBytes(glyph);
}

struct FontSpec {
  // Tags 10, 48 and 75 are DefineFont, DefineFont2 and DefineFont3. Tags 13 and 62 are
  // DefineFontInfo and DefineFontInfo2. `codes[i]` is the character code of glyph i, and wideCodes
  // and shiftJis set the matching flag bits.
  int tag = 48;  // 48, 75, or 10 (then a DefineFontInfo of `infoTag` gives the codes)
  std::vector<std::uint16_t> codes;
  bool wideCodes = true;
  bool shiftJis = false;
  int infoTag = 13;
};

// The font's tags: DefineFont2/3 with its codes, or DefineFont and its info.
void AddFont(testsupport::SwfWriter& swf, const FontSpec& font) {
  BitWriter out;
  out.WriteU16(kFont);
  // The DefineFont2/3 flag bits are 0x04 for wide codes and 0x40 for Shift-JIS. The 0x04 bit also
  // decides below whether codes take one byte or two.
  const std::uint8_t wide = font.wideCodes ? 0x04 : 0, shiftJis = font.shiftJis ? 0x40 : 0;
  if (font.tag == 10) {
    WriteGlyphTable(out, font.codes.size(), false, 1024);
    swf.AddTag(10, out.Data());
    BitWriter info;
    info.WriteU16(kFont);
    info.WriteU8(4);
    for (char c : std::string("Test")) info.WriteU8(static_cast<std::uint8_t>(c));
    // DefineFontInfo takes 0x01 for wide codes and 0x10 for Shift-JIS. DefineFontInfo2 is written
    // with only the wide bit and is followed by a language byte.
    info.WriteU8(static_cast<std::uint8_t>(font.infoTag == 62 ? 0x01 : ((font.wideCodes ? 0x01 : 0) |
                                                                         (font.shiftJis ? 0x10 : 0))));
    if (font.infoTag == 62) info.WriteU8(1);  // language
    // A narrow code keeps only its low byte. DefineFontInfo2 always writes 16-bit codes.
    for (std::uint16_t code : font.codes)
      font.wideCodes || font.infoTag == 62 ? info.WriteU16(code) : info.WriteU8(static_cast<std::uint8_t>(code));
    swf.AddTag(font.infoTag, info.Data());
    return;
  }
  out.WriteU8(static_cast<std::uint8_t>(shiftJis | wide));
  out.WriteU8(1);  // language
  out.WriteU8(4);
  for (char c : std::string("Test")) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU16(static_cast<std::uint16_t>(font.codes.size()));
  // DefineFont3 is drawn at 20480 units per em and the others at 1024. Glyph() scales with em, so
  // the glyph is 0.5 em wide either way. No layout flag is set, so the font has no advance table
  // and the text records give every advance.
  WriteGlyphTable(out, font.codes.size(), true, font.tag == 75 ? 20480 : 1024);
  for (std::uint16_t code : font.codes)
    font.wideCodes ? out.WriteU16(code) : out.WriteU8(static_cast<std::uint8_t>(code));
  swf.AddTag(font.tag, out.Data());
}

struct Line {
  std::int16_t x = 0, y = 0;
  std::vector<std::pair<std::uint32_t, std::int32_t>> glyphs;  // index, advance (twips)
};

// DefineText (11) or DefineText2 (33) in font kFont, `height` twips, one
// record per line.
Bytes TextBody(int tag, std::uint16_t height, std::uint8_t alpha, const std::vector<Line>& lines) {
  BitWriter out;
  out.WriteU16(kText);
  // The text bounds are the whole 8000 × 6000 twip stage, and the matrix is left at TestMatrix's
  // defaults.
  testsupport::WriteRect(out, {0, 8000, 0, 6000});
  testsupport::WriteMatrix(out, testsupport::TestMatrix{});
  // These bit counts must match the WriteUnsigned(…, 8) and WriteSigned(…, 14) calls below. That
  // allows glyph indexes up to 255 and advances from -8192 to 8191 twips.
  out.WriteU8(8);   // glyph bits
  out.WriteU8(14);  // advance bits
  for (const Line& line : lines) {
    // The record flags are 0x80 for a style record, 0x08 for a font, 0x04 for a colour, and 0x02
    // and 0x01 for y and x offsets. The font id, black colour, position and height follow in that
    // order.
    out.WriteU8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
    out.WriteU16(kFont);
    out.WriteU8(0), out.WriteU8(0), out.WriteU8(0);
    // Only DefineText2 (tag 33) carries an alpha byte after the RGB.
    if (tag == 33) out.WriteU8(alpha);
    out.WriteU16(static_cast<std::uint16_t>(line.x));
    out.WriteU16(static_cast<std::uint16_t>(line.y));
    out.WriteU16(height);
    // The glyph count is a single byte, so a line holds at most 255 glyphs.
    out.WriteU8(static_cast<std::uint8_t>(line.glyphs.size()));
    for (const auto& [index, advance] : line.glyphs) {
      out.WriteUnsigned(index, 8);
      out.WriteSigned(advance, 14);
    }
    // Glyph entries are bit-packed. Each record must end on a byte boundary before the next
    // record's flags byte.
    out.Align();
  }
  // A zero byte ends the list of text records.
  out.WriteU8(0);
  return out.Data();
}

struct FieldSpec {
  std::string text;
  bool html = false, wrap = false;
  std::int32_t width = 4000;
};

// DefineEditText in the device font "_sans", 240 twips, read-only.
Bytes FieldBody(const FieldSpec& field) {
  BitWriter out;
  out.WriteU16(kText);
  testsupport::WriteRect(out, {0, field.width, 0, 2000});
  // The flags are 0x40 for word wrap and 0x20 for multiline, so a wrapped field can show several
  // lines.
  const std::uint8_t wrap = field.wrap ? 0x40 | 0x20 : 0;  // word wrap, multiline
  out.WriteU8(static_cast<std::uint8_t>(0x80 | wrap | 0x08));  // has text, read-only
  // A font class name is given instead of a font id. 0x10 blocks selection and 0x02 makes the text
  // HTML.
  out.WriteU8(static_cast<std::uint8_t>(0x80 | 0x10 | (field.html ? 0x02 : 0)));  // font class, no select
  for (char c : std::string("_sans")) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU8(0);
  // The font height is 240 twips, which is 12 stage pixels.
  out.WriteU16(240);
  out.WriteU8(0);  // variable name
  // The text is written byte for byte and null-terminated, so it must not contain a zero byte.
  for (char c : field.text) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU8(0);
  return out.Data();
}

// The movie's one frame: character kText placed as `place` says (depth 2,
// and a mask rectangle at depth 1 clipping it when `mask` is given).
Bytes Movie(std::uint8_t version, const std::vector<std::pair<int, Bytes>>& characters, testsupport::Placement place,
            std::optional<testsupport::Rect> mask = std::nullopt) {
  testsupport::SwfWriter swf;
  swf.version = version;
  swf.stage = {0, 8000, 0, 6000};
  swf.SetBackgroundColor(255, 255, 255);
  for (const auto& [tag, body] : characters) swf.AddTag(tag, body);
  // The mask shape at depth 1 with clip depth 3 clips whatever is placed at depth 2. It is placed
  // first so it exists when the text arrives.
  if (mask) {
    swf.AddTag(32, testsupport::SolidRectangleShape(kMaskShape, *mask, {0, 0, 0, 255}));
    testsupport::Placement clip;
    clip.depth = 1;
    clip.characterId = kMaskShape;
    clip.clipDepth = 3;
    swf.AddTag(testsupport::PlaceObjectCode(clip), testsupport::PlaceObjectBody(clip));
  }
  place.depth = 2;
  // A characterId of zero falls back to the text character defined by `characters`.
  if (!place.characterId) place.characterId = kText;
  swf.AddTag(testsupport::PlaceObjectCode(place), testsupport::PlaceObjectBody(place));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

Bytes FontMovie(std::uint8_t version, const FontSpec& font, const Bytes& text, int textTag = 11) {
  testsupport::SwfWriter swf;
  swf.version = version;
  swf.stage = {0, 8000, 0, 6000};
  swf.SetBackgroundColor(255, 255, 255);
  AddFont(swf, font);
  swf.AddTag(textTag, text);
  testsupport::Placement place;
  place.depth = 2;
  place.characterId = kText;
  swf.AddTag(testsupport::PlaceObjectCode(place), testsupport::PlaceObjectBody(place));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

// The frame's text drawn at one pixel per 20 twips (the stage's pixels).
engine::FrameText TextOf(const Bytes& movie) {
  engine::Player player;
  player.LoadMovie(0, engine::Movie::Parse(movie));
  player.GotoFrame(0);
  // 400 × 300 pixels is the 8000 × 6000 twip stage at 20 twips a pixel. Drawing in kShowAll to
  // exactly that size therefore keeps one pixel per 20 twips.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
  cairo_t* cr = cairo_create(surface);
  engine::FrameText text;
  // The last argument asks the player to fill `text` with the runs it draws. Only text actually
  // painted in this pass ends up there.
  player.Draw(cr, 0, 0, 400, 300, engine::ScaleMode::kShowAll, &text);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return text;
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    // The output uses one, two or three UTF-8 bytes by code point. For 0xE9: 0xC0 | (0xE9 >> 6)
    // gives 0xC3, and 0x80 | (0xE9 & 0x3F) gives 0xA9. For 0x4E2D the three bytes are E4 B8 AD, as
    // the first case expects.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Three glyphs 200 twips tall, each 120 twips after the last (the glyph
// is 100 wide: no word gap), at (200, 1000).
Bytes ThreeGlyphs(int tag = 11, std::uint8_t alpha = 255) {
  // At height 200 the glyph is 100 twips wide, so each 120-twip advance leaves a 20-twip gap.
  return TextBody(tag, 200, alpha, {{200, 1000, {{0, 120}, {1, 120}, {2, 120}}}});
}

}  // namespace

TEST(FrameText, StaticTextReadsEveryKindOfCodeTable) {
  struct Case {
    const char* name;
    std::uint8_t version;
    FontSpec font;
    std::string text;  // UTF-8
  };
  // Each case pairs a font's code table with the UTF-8 the engine must report. The version matters
  // for DefineFont2, whose narrow and Shift-JIS codes are read differently before SWF 6.
  const Case cases[] = {
      {"DefineFont3, wide codes", 8, {75, {'H', 'i', 0x4E2D}}, "Hi\xE4\xB8\xAD"},
      {"DefineFont2 from SWF 6, UCS-2", 6, {48, {'c', 0xE9, 0x263A}}, "c\xC3\xA9\xE2\x98\xBA"},
      {"DefineFont2 before SWF 6, narrow ANSI codes", 5, {48, {'c', 0xE9, 0x80}, false}, "c\xC3\xA9\xE2\x82\xAC"},
      {"DefineFont2 before SWF 6, Shift-JIS", 5, {48, {'a', 0x82A0, 0xB1}, true, true}, "a\xE3\x81\x82\xEF\xBD\xB1"},
      {"DefineFont with DefineFontInfo, ANSI", 5, {10, {'O', 'K', 0xE9}, false}, "OK\xC3\xA9"},
      {"DefineFont with DefineFontInfo2, UCS-2", 5, {10, {'O', 0x4E2D, 'K'}, true, false, 62}, "O\xE4\xB8\xADK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::FrameText text = TextOf(FontMovie(c.version, c.font, ThreeGlyphs()));
    ASSERT_EQ(text.runs.size(), 1u);
    EXPECT_EQ(Utf8(text.Text()), c.text);
    const engine::TextRun& run = text.runs[0];
    EXPECT_EQ(run.source, engine::TextRun::Source::kStaticText);
    EXPECT_EQ(run.characterId, kText);
    ASSERT_EQ(run.glyphs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const engine::TextGlyph& glyph = run.glyphs[i];
      EXPECT_EQ(glyph.fontId, kFont);
      // ThreeGlyphs uses indexes 0, 1 and 2, so glyph i must come from font glyph i and carry
      // codes[i].
      EXPECT_EQ(glyph.glyphId, i);
      EXPECT_EQ(glyph.code, c.font.codes[i]);
      EXPECT_DOUBLE_EQ(glyph.size, 200);
      EXPECT_FALSE(glyph.wordBreak);
      // Origins in the drawing's pixels: 20 twips a pixel.
      EXPECT_NEAR(glyph.originX, (200 + 120 * static_cast<double>(i)) / 20, 1e-9);
      EXPECT_NEAR(glyph.originY, 1000.0 / 20, 1e-9);
    }
    double dx = 0, dy = 0;
    // Direction gives the unit vector along the baseline, which is (1, 0) for unrotated text.
    run.Direction(dx, dy);
    EXPECT_NEAR(dx, 1, 1e-12);
    EXPECT_NEAR(dy, 0, 1e-12);
  }
}

TEST(FrameText, GapsBreakWordsBaselinesBreakLinesAndCodeZeroIsLeftOut) {
  // Glyph 2 has code 0, which the engine must leave out of the text.
  const FontSpec font{75, {'a', 'b', 0}};
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::string> runs;
  };
  // In the first case, b's advance of 220 puts the next a 120 twips after b's right edge, where
  // the other advances leave only 20. The 125-twip advances in the second case leave 25-twip gaps,
  // which are still too narrow for a break. In the third case, baselines at y 1000 and 1400 make
  // two records and therefore two runs.
  const Case cases[] = {
      {"a gap of 100 twips (half an em) between glyphs is a word break",
       {{200, 1000, {{0, 120}, {1, 220}, {0, 120}, {1, 120}}}},
       {"ab ab"}},
      {"a narrow gap is not", {{200, 1000, {{0, 125}, {1, 125}, {0, 125}}}}, {"aba"}},
      {"another baseline is another run", {{200, 1000, {{0, 120}}}, {200, 1400, {{1, 120}, {0, 120}}}}, {"a", "ba"}},
      {"a glyph without code shows nothing", {{200, 1000, {{0, 120}, {2, 0}, {1, 120}}}}, {"ab"}},
      {"only glyphs without code: no run", {{200, 1000, {{2, 120}, {2, 120}}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::FrameText text = TextOf(FontMovie(8, font, TextBody(11, 200, 255, c.lines)));
    std::vector<std::string> runs;
    for (const engine::TextRun& run : text.runs) runs.push_back(Utf8(run.Text()));
    EXPECT_EQ(runs, c.runs);
  }
}

TEST(FrameText, HiddenTextIsLeftOut) {
  const FontSpec font{75, {'a', 'b', 'c'}};
  auto movie = [&](const Bytes& text, testsupport::Placement place, std::optional<testsupport::Rect> mask,
                   int textTag = 11) {
    testsupport::SwfWriter swf;
    swf.version = 8;
    swf.stage = {0, 8000, 0, 6000};
    AddFont(swf, font);
    swf.AddTag(textTag, text);
    if (mask) {
      swf.AddTag(32, testsupport::SolidRectangleShape(kMaskShape, *mask, {0, 0, 0, 255}));
      testsupport::Placement clip;
      clip.depth = 1;
      clip.characterId = kMaskShape;
      clip.clipDepth = 3;
      swf.AddTag(testsupport::PlaceObjectCode(clip), testsupport::PlaceObjectBody(clip));
    }
    place.depth = 2;
    place.characterId = kText;
    swf.AddTag(testsupport::PlaceObjectCode(place), testsupport::PlaceObjectBody(place));
    swf.ShowFrame();
    swf.End();
    return swf.Build();
  };
  testsupport::Placement plain;
  testsupport::Placement transparent;
  // The case list relies on this transform ending at alpha 0. The text still goes through the draw
  // call but must not be reported.
  transparent.colorTransform = testsupport::TestColorTransform{256, 256, 256, 0, 0, 0, 0, 0};
  testsupport::Placement invisible;
  // Placement version 3 is used because it can carry the visible flag.
  invisible.version = 3;
  invisible.visible = false;
  testsupport::Placement offStage;
  // A 9000-twip shift moves the glyphs (x 200..540) past the 8000-twip stage edge.
  offStage.matrix = testsupport::TestMatrix{1, 0, 0, 1, 9000, 0};
  struct Case {
    const char* name;
    Bytes movie;
    bool shown;
  };
  // The glyphs cover x 200..540 and y 860..1000, since they are 140 twips tall on baseline 1000.
  // The first mask (x 0..2000, y 0..2000) covers them and the second (x 4000..6000, y 3000..5000)
  // misses them entirely. Half alpha still counts as shown.
  const Case cases[] = {
      {"plain", movie(ThreeGlyphs(), plain, std::nullopt), true},
      {"DefineText2 in a fully transparent colour", movie(ThreeGlyphs(33, 0), plain, std::nullopt, 33), false},
      {"DefineText2 half transparent", movie(ThreeGlyphs(33, 128), plain, std::nullopt, 33), true},
      {"a colour transform to alpha 0", movie(ThreeGlyphs(), transparent, std::nullopt), false},
      {"an invisible object", movie(ThreeGlyphs(), invisible, std::nullopt), false},
      {"wholly off the stage", movie(ThreeGlyphs(), offStage, std::nullopt), false},
      {"a mask over the text", movie(ThreeGlyphs(), plain, testsupport::Rect{0, 2000, 0, 2000}), true},
      {"a mask far from the text", movie(ThreeGlyphs(), plain, testsupport::Rect{4000, 6000, 3000, 5000}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::FrameText text = TextOf(c.movie);
    EXPECT_EQ(Utf8(text.Text()), c.shown ? "abc" : "");
  }
}

TEST(FrameText, TextInARotatedClipFollowsItsFullMatrix) {
  const FontSpec font{75, {'x', 'y', 'z'}};
  testsupport::SwfWriter swf;
  swf.version = 8;
  swf.stage = {0, 8000, 0, 6000};
  AddFont(swf, font);
  swf.AddTag(11, ThreeGlyphs());
  // A clip holding the text, itself inside a clip turned a quarter turn
  // (x to y) and moved to (4000, 1000).
  testsupport::Placement inner;
  inner.depth = 1;
  inner.characterId = kText;
  const Bytes innerTags = testsupport::EncodeTag(testsupport::PlaceObjectCode(inner), testsupport::PlaceObjectBody(inner));
  // The sprite holds one frame: the text placed at depth 1, then ShowFrame (tag 1) and End (tag
  // 0).
  Bytes sprite = innerTags;
  for (std::uint8_t b : testsupport::EncodeTag(1, {})) sprite.push_back(b);
  for (std::uint8_t b : testsupport::EncodeTag(0, {})) sprite.push_back(b);
  swf.AddTag(39, testsupport::SpriteBody(kSprite, 1, sprite));
  testsupport::Placement outer;
  outer.depth = 1;
  outer.characterId = kSprite;
  // Through this matrix, glyph 0 at (200, 1000) lands at (3000, 1200) twips, which is (150, 60)
  // pixels. The nested placements must be combined into one matrix for this to hold.
  outer.matrix = testsupport::TestMatrix{0, 1, -1, 0, 4000, 1000};
  swf.AddTag(testsupport::PlaceObjectCode(outer), testsupport::PlaceObjectBody(outer));
  swf.ShowFrame();
  swf.End();
  const engine::FrameText text = TextOf(swf.Build());
  ASSERT_EQ(text.runs.size(), 1u);
  EXPECT_EQ(Utf8(text.Text()), "xyz");
  double dx = 0, dy = 0;
  text.runs[0].Direction(dx, dy);
  EXPECT_NEAR(dx, 0, 1e-9);
  EXPECT_NEAR(dy, 1, 1e-9) << "the baseline runs down the page";
  for (std::size_t i = 0; i < 3; ++i) {
    // (x, y) in the text goes to (4000 - y, 1000 + x) twips.
    const double x = 200 + 120 * static_cast<double>(i), y = 1000;
    EXPECT_NEAR(text.runs[0].glyphs[i].originX, (4000 - y) / 20, 1e-6);
    EXPECT_NEAR(text.runs[0].glyphs[i].originY, (1000 + x) / 20, 1e-6);
  }
}

TEST(FrameText, TextFieldsGiveWhatTheyShowLineByLine) {
  // Text fields use device fonts. Without any installed, nothing is drawn and every case would
  // fail.
  if (engine::DeviceFontSet::Get("_sans", false, false)->Empty()) GTEST_SKIP() << "no device fonts installed";
  struct Case {
    const char* name;
    FieldSpec field;
    std::vector<std::string> runs;
  };
  // In the HTML case, each <p> becomes its own run, the tags vanish and &amp; is decoded. In the
  // last case, 900 twips (45 pixels) is narrow enough that wrapping leaves one word per line.
  const Case cases[] = {
      {"plain", {"Hello world"}, {"Hello world"}},
      {"HTML: the markup is not shown, entities are",
       {"<p>Fish <b>&amp;</b> chips</p><p>Second</p>", true, true, 6000},
       {"Fish & chips", "Second"}},
      // 45 pixels hold one word of these a line.
      {"wrapped into lines", {"alpha beta gamma", false, true, 900}, {"alpha", "beta", "gamma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::Placement place;
    const engine::FrameText text = TextOf(Movie(8, {{37, FieldBody(c.field)}}, place));
    std::vector<std::string> runs;
    for (const engine::TextRun& run : text.runs) {
      EXPECT_EQ(run.source, engine::TextRun::Source::kTextField);
      std::string line = Utf8(run.Text());
      while (!line.empty() && line.back() == ' ') line.pop_back();
      runs.push_back(line);
    }
    EXPECT_EQ(runs, c.runs);
  }
}
