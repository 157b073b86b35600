#include "engine/parse/text.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/parse/font.h"
#include "engine/player.h"
#include "engine/raster/text_renderer.h"
#include "engine/parse/movie_data.h"
#include "tests/support/canvas.h"
#include "tests/support/swf_shapes.h"
#include "tests/support/swf_writer.h"

using engine::BitReader;
using testsupport::BitWriter;
using testsupport::Bytes;

namespace {

struct Glyph {
  std::uint32_t index;
  std::int32_t advance;
};
struct Record {
  std::optional<std::uint16_t> font;
  std::optional<testsupport::Color> color;
  std::optional<std::int16_t> x, y;
  std::uint16_t height = 0;
  std::vector<Glyph> glyphs;
};

// DefineText/DefineText2 body after the character id.
Bytes TextBody(int tagCode, const std::vector<Record>& records, const testsupport::Matrix2D& matrix = {},
               bool endFlag = true) {
  BitWriter out;
  testsupport::WriteRect(out, {0, 2000, 0, 2000});
  testsupport::WriteMatrix(out, matrix);
  const int glyphBits = 4, advanceBits = 12;
  out.WriteU8(glyphBits);
  out.WriteU8(advanceBits);
  for (const Record& r : records) {
    out.WriteU8(static_cast<std::uint8_t>(0x80 | (r.font ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.y ? 0x02 : 0) |
                                          (r.x ? 0x01 : 0)));
    if (r.font) out.WriteU16(*r.font);
    if (r.color) {
      out.WriteU8(r.color->r);
      out.WriteU8(r.color->g);
      out.WriteU8(r.color->b);
      if (tagCode == 33) out.WriteU8(r.color->a);
    }
    if (r.x) out.WriteU16(static_cast<std::uint16_t>(*r.x));
    if (r.y) out.WriteU16(static_cast<std::uint16_t>(*r.y));
    if (r.font) out.WriteU16(r.height);
    out.WriteU8(static_cast<std::uint8_t>(r.glyphs.size()));
    for (const Glyph& g : r.glyphs) {
      out.WriteUnsigned(g.index, glyphBits);
      out.WriteSigned(g.advance, advanceBits);
    }
    out.Align();
  }
  if (endFlag) out.WriteU8(0);
  return out.Data();
}

engine::StaticText ParseText(int tagCode, const Bytes& body) {
  BitReader in(body.data(), body.size());
  return engine::ParseDefineText(tagCode, in);
}

// A font whose glyph 0 is the rectangle 0..512 × −1024..0 and glyph 1 the
// rectangle 0..1024 × −512..0, in units of `em` / 1024.
engine::Font RectFont(double em) {
  engine::Font font;
  font.emSquare = em;
  double k = em / 1024.0;
  auto glyph = [&](int x0, int y0, int x1, int y1) {
    testsupport::ShapeBuilder b(1);
    int fill = b.AddFill(testsupport::SolidFill(0, 0, 0));
    b.SetStyles(std::nullopt, fill, std::nullopt)
        .Rectangle(static_cast<int>(x0 * k), static_cast<int>(y0 * k), static_cast<int>(x1 * k), static_cast<int>(y1 * k));
    Bytes bytes = b.GlyphShape();
    BitReader in(bytes.data(), bytes.size());
    return std::make_shared<engine::Shape>(engine::ParseGlyphShape(in));
  };
  font.glyphs = {glyph(0, -1024, 512, 0), glyph(0, -512, 1024, 0)};
  return font;
}

// The drawings are checked on a transparent canvas.
struct Canvas : testsupport::Canvas {
  Canvas() : testsupport::Canvas(60, 60, false) {}
};

const engine::Matrix kTwipsToPixels{1 / 20.0, 0, 0, 1 / 20.0, 0, 0};

}  // namespace

TEST(DefineText, ReadsRecordsWithOptionalFields) {
  Bytes body = TextBody(11, {{1, testsupport::Color{255, 0, 0, 255}, 100, 800, 400, {{0, 300}, {1, -5}}},
                             {std::nullopt, std::nullopt, std::nullopt, 1200, 0, {{1, 7}}}});
  engine::StaticText text = ParseText(11, body);
  EXPECT_EQ(text.bounds.xmax, 2000);
  ASSERT_EQ(text.records.size(), 2u);
  const auto& first = text.records[0];
  EXPECT_EQ(first.fontId, 1);
  EXPECT_EQ(first.color, (engine::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(first.x, 100);
  EXPECT_EQ(first.y, 800);
  EXPECT_EQ(first.height, 400);
  ASSERT_EQ(first.glyphs.size(), 2u);
  EXPECT_EQ(first.glyphs[1].index, 1u);
  EXPECT_EQ(first.glyphs[1].advance, -5);
  const auto& second = text.records[1];
  EXPECT_FALSE(second.fontId);
  EXPECT_FALSE(second.color);
  EXPECT_FALSE(second.x);
  EXPECT_EQ(second.y, 1200);
}

TEST(DefineText, Text2ColoursCarryAlpha) {
  Bytes body = TextBody(33, {{1, testsupport::Color{1, 2, 3, 4}, 0, 0, 20, {}}});
  EXPECT_EQ(ParseText(33, body).records[0].color, (engine::Rgba{1, 2, 3, 4}));
}

TEST(DefineText, DamagedAndUnterminatedTags) {
  Bytes body = TextBody(11, {{1, testsupport::Color{}, 0, 0, 20, {{0, 10}, {1, 10}}}});
  EXPECT_EQ(ParseText(11, TextBody(11, {{1, testsupport::Color{}, 0, 0, 20, {{0, 10}}}}, {}, false)).records.size(), 1u)
      << "a missing end flag ends the text at the end of the data";
  for (std::size_t cut : {std::size_t{3}, std::size_t{6}, std::size_t{9}}) {
    Bytes shorter(body.begin(), body.end() - static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(ParseText(11, shorter), engine::ParseError) << "cut by " << cut;
  }
  // Field widths beyond 32 bits cannot be read.
  Bytes wide = body;
  BitWriter prefix;
  testsupport::WriteRect(prefix, {0, 2000, 0, 2000});
  testsupport::WriteMatrix(prefix, {});
  wide[prefix.Data().size()] = 40;
  EXPECT_THROW(ParseText(11, wide), engine::ParseError);
}

// Two glyphs at a height of 400 twips (20 px): glyph 0 is 10 × 20 px, the
// pen moves 300 twips (15 px), glyph 1 is 20 × 10 px on the same baseline.
TEST(StaticTextDrawing, PlacesGlyphsByHeightAdvanceAndEmSquare) {
  struct Case {
    const char* what;
    double em;
  } cases[] = {{"DefineFont/DefineFont2 units", engine::kFontEmSquare},
               {"DefineFont3 units, 20 times finer", engine::kFont3EmSquare}};
  for (const auto& c : cases) {
    engine::Font font = RectFont(c.em);
    engine::StaticText text = ParseText(
        11, TextBody(11, {{1, testsupport::Color{255, 0, 0, 255}, 100, 800, 400, {{0, 300}, {1, 0}}}}));
    Canvas canvas;
    engine::DrawStaticText(canvas.cr(), text, kTwipsToPixels, {},
                           [&](std::uint16_t id) { return id == 1 ? &font : nullptr; });
    struct Probe {
      int x, y;
      std::uint32_t expected;
    } probes[] = {
        {10, 30, 0xFFFF0000},  // glyph 0: x 5..15, y 20..40
        {6, 21, 0xFFFF0000},
        {10, 45, 0},           // below the baseline
        {17, 30, 0},           // between the glyphs
        {30, 35, 0xFFFF0000},  // glyph 1: x 20..40, y 30..40
        {30, 25, 0},           // glyph 1 is only half as tall
        {42, 35, 0},
    };
    for (const auto& p : probes)
      EXPECT_EQ(canvas.Pixel(p.x, p.y), p.expected) << c.what << " at " << p.x << "," << p.y;
  }
}

TEST(StaticTextDrawing, ColourTransformTextMatrixAndMissingFonts) {
  engine::Font font = RectFont(engine::kFontEmSquare);
  auto lookup = [&](std::uint16_t id) -> const engine::Font* { return id == 1 ? &font : nullptr; };
  auto draw = [&](const Bytes& body, const engine::ColorTransform& cx, int tag = 11) {
    auto canvas = std::make_unique<Canvas>();
    engine::DrawStaticText(canvas->cr(), ParseText(tag, body), kTwipsToPixels, cx, lookup);
    return canvas;
  };

  // Colour transform: red to blue.
  engine::ColorTransform toBlue;
  toBlue.rMult = 0;
  toBlue.bAdd = 255;
  auto blue = draw(TextBody(11, {{1, testsupport::Color{255, 0, 0, 255}, 100, 800, 400, {{0, 0}}}}), toBlue);
  EXPECT_EQ(blue->Pixel(10, 30), 0xFF0000FFu);

  // Half-transparent DefineText2 colour.
  auto half = draw(TextBody(33, {{1, testsupport::Color{0, 0, 0, 128}, 100, 800, 400, {{0, 0}}}}, {}), {}, 33);
  EXPECT_NEAR(static_cast<int>(half->Pixel(10, 30) >> 24), 128, 1);

  // The text matrix moves the whole text: 200 twips (10 px) right.
  testsupport::Matrix2D shift;
  shift.tx = 200;
  auto moved = draw(TextBody(11, {{1, testsupport::Color{255, 0, 0, 255}, 100, 800, 400, {{0, 0}}}}, shift), {});
  EXPECT_EQ(moved->Pixel(10, 30), 0u);
  EXPECT_EQ(moved->Pixel(20, 30), 0xFFFF0000u);

  // A missing font draws nothing but keeps the pen moving; the next record
  // without x continues from there.
  auto missing = draw(TextBody(11, {{2, testsupport::Color{255, 0, 0, 255}, 100, 800, 400, {{0, 300}}},
                                    {1, std::nullopt, std::nullopt, std::nullopt, 400, {{1, 0}}}}),
                      {});
  EXPECT_EQ(missing->Pixel(10, 30), 0u);
  EXPECT_EQ(missing->Pixel(30, 35), 0xFFFF0000u) << "second record continues the pen at 400 twips";

  // A glyph index beyond the font is skipped.
  auto beyond = draw(TextBody(11, {{1, testsupport::Color{255, 0, 0, 255}, 100, 800, 400, {{9, 300}, {0, 0}}}}), {});
  EXPECT_EQ(beyond->Pixel(10, 30), 0u);
  EXPECT_EQ(beyond->Pixel(25, 30), 0xFFFF0000u);
}

TEST(DefineTextMovie, GlyphEntriesOfZeroBitsCannotExhaustMemory) {
  // Glyph entries with zero-bit fields cost nothing in the tag: 4 000
  // records of 255 such glyphs fit in 8 kB. A movie's texts together
  // stay within the movie's glyph budget.
  BitWriter text;
  text.WriteU16(0);  // character id, patched per tag
  testsupport::WriteRect(text, {0, 20, 0, 20});
  text.WriteU8(0);  // matrix without scale or rotation, no translation bits
  text.WriteU8(0);  // glyph bits
  text.WriteU8(0);  // advance bits
  for (int i = 0; i < 4000; ++i) {
    text.WriteU8(0x80);
    text.WriteU8(255);
  }
  text.WriteU8(0);
  const std::size_t perTag = 4000 * 255;
  const std::size_t tags = engine::kMaxTextGlyphsPerMovie / perTag + 1;
  testsupport::SwfWriter swf;
  for (std::size_t id = 1; id <= tags; ++id) {
    Bytes body = text.Data();
    body[0] = static_cast<std::uint8_t>(id);
    swf.AddTag(11, body);
  }
  swf.ShowFrame();
  swf.End();
  auto movie = engine::Movie::Parse(swf.Build());
  for (std::size_t id = 1; id <= tags; ++id) {
    const engine::Character* c = movie->Data().Find(static_cast<std::uint16_t>(id));
    ASSERT_EQ(c != nullptr, id < tags) << "text " << id;
    if (c) EXPECT_EQ(c->text->records.size(), 4000u);
  }
  ASSERT_EQ(movie->Data().warnings.size(), 1u);
  EXPECT_NE(movie->Data().warnings[0].find("glyph limit"), std::string::npos);
}
