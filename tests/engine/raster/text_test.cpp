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

// What a movie keeps of a text (its tag's bytes) reads back as the records
// a direct read gives, for both tags, a missing end flag and bytes after it.
TEST(StoredStaticText, ReadsBackTheRecordsOfTheTag) {
  struct Case {
    const char* name;
    int tagCode;
    std::vector<Record> records;
    bool endFlag;
    Bytes trailing;
  };
  const std::vector<Record> twoRecords = {{1, testsupport::Color{255, 0, 0, 255}, 100, 800, 400, {{0, 300}, {1, -5}}},
                                          {std::nullopt, std::nullopt, std::nullopt, 1200, 0, {{1, 7}, {15, 2047}}}};
  const std::vector<Case> cases = {
      {"DefineText", 11, twoRecords, true, {}},
      {"DefineText2", 33, {{2, testsupport::Color{1, 2, 3, 4}, -40, 0, 20, {{3, -2048}}}}, true, {}},
      {"no end flag", 11, twoRecords, false, {}},
      {"bytes after the end flag", 11, twoRecords, true, {0xFF, 0x12, 0x34}},
      {"no records", 11, {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes body = TextBody(c.tagCode, c.records, testsupport::Matrix2D{2, 0.5, -0.25, 1, 60, -80}, c.endFlag);
    body.insert(body.end(), c.trailing.begin(), c.trailing.end());
    const engine::StaticText direct = ParseText(c.tagCode, body);
    const engine::StoredStaticText stored = engine::StoredStaticText::Read(c.tagCode, body.data(), body.size());
    body.assign(body.size(), 0xAA);  // the stored text must not lean on the movie's bytes
    const engine::StaticText again = stored.Records();
    EXPECT_EQ(stored.TagCode(), c.tagCode);
    EXPECT_EQ(stored.bounds, direct.bounds);
    EXPECT_EQ(stored.matrix, direct.matrix);
    EXPECT_EQ(again.tagCode, direct.tagCode);
    EXPECT_EQ(again.bounds, direct.bounds);
    EXPECT_EQ(again.matrix, direct.matrix);
    std::size_t glyphs = 0;
    ASSERT_EQ(again.records.size(), direct.records.size());
    for (std::size_t i = 0; i < direct.records.size(); ++i) {
      const engine::TextRecord& want = direct.records[i];
      const engine::TextRecord& got = again.records[i];
      EXPECT_EQ(got.fontId, want.fontId) << "record " << i;
      EXPECT_EQ(got.color, want.color) << "record " << i;
      EXPECT_EQ(got.x, want.x) << "record " << i;
      EXPECT_EQ(got.y, want.y) << "record " << i;
      EXPECT_EQ(got.height, want.height) << "record " << i;
      ASSERT_EQ(got.glyphs.size(), want.glyphs.size()) << "record " << i;
      for (std::size_t j = 0; j < want.glyphs.size(); ++j) {
        EXPECT_EQ(got.glyphs[j].index, want.glyphs[j].index) << "record " << i << " glyph " << j;
        EXPECT_EQ(got.glyphs[j].advance, want.glyphs[j].advance) << "record " << i << " glyph " << j;
      }
      glyphs += want.glyphs.size();
    }
    EXPECT_EQ(stored.GlyphCount(), glyphs);
  }
}

TEST(StoredStaticText, DamagedTagsFailWhenRead) {
  const Bytes body = TextBody(11, {{1, testsupport::Color{}, 0, 0, 20, {{0, 10}, {1, 10}}}});
  for (std::size_t cut : {std::size_t{3}, std::size_t{6}, std::size_t{9}}) {
    const Bytes shorter(body.begin(), body.end() - static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(engine::StoredStaticText::Read(11, shorter.data(), shorter.size()), engine::ParseError)
        << "cut by " << cut;
  }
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

// Fonts made by tools that keep a glyph's contours as drawn have contours
// that overlap; Flash fills the overlap, while a contour turning the other
// way still cuts a hole.
TEST(StaticTextDrawing, OverlappingContoursOfAGlyphStayFilled) {
  testsupport::ShapeBuilder b(1);
  const int fill = b.AddFill(testsupport::SolidFill(0, 0, 0));
  // Two squares drawn the same way round, overlapping in 256..512 across
  // (EM units, baseline at 0) ...
  b.SetStyles(std::nullopt, fill, std::nullopt).Rectangle(0, -768, 512, -256).Rectangle(256, -768, 768, -256);
  // ... and a ring: a square with a smaller one inside it drawn the other
  // way round.
  b.MoveTo(0, -192).LineTo(768, -192).LineTo(768, 0).LineTo(0, 0).LineTo(0, -192);
  b.MoveTo(256, -128).LineTo(256, -64).LineTo(512, -64).LineTo(512, -128).LineTo(256, -128);
  const Bytes shape = b.GlyphShape();
  BitReader in(shape.data(), shape.size());
  engine::Font font;
  font.emSquare = engine::kFontEmSquare;
  font.glyphs = {std::make_shared<engine::Shape>(engine::ParseGlyphShape(in))};
  // Height 1024 twips: one EM unit is one twip, 20 units a pixel.
  const engine::StaticText text =
      ParseText(11, TextBody(11, {{1, testsupport::Color{0, 0, 255, 255}, 0, 1024, 1024, {{0, 0}}}}));
  Canvas canvas;
  engine::DrawStaticText(canvas.cr(), text, kTwipsToPixels, {},
                         [&](std::uint16_t id) { return id == 1 ? &font : nullptr; });
  EXPECT_EQ(canvas.Pixel(6, 15), 0xFF0000FFu) << "first square alone";
  EXPECT_EQ(canvas.Pixel(19, 15), 0xFF0000FFu) << "where the squares overlap";
  EXPECT_EQ(canvas.Pixel(32, 15), 0xFF0000FFu) << "second square alone";
  EXPECT_EQ(canvas.Pixel(3, 46), 0xFF0000FFu) << "the ring";
  EXPECT_EQ(canvas.Pixel(19, 46), 0u) << "the ring's hole";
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
    if (c) {
      EXPECT_EQ(c->text->Records().records.size(), 4000u);
    }
  }
  ASSERT_EQ(movie->Data().warnings.size(), 1u);
  EXPECT_NE(movie->Data().warnings[0].find("glyph limit"), std::string::npos);
}
