/*
 * Checks that bytes from the test builders parse into shapes, morph shapes and glyph shapes with
 * the expected style arrays, style groups and edge records. The helpers skip the character id as
 * the movie reader does, then call the parser on the rest of the tag body. Edges drops
 * style-change records so tests can count and check drawn segments. The cases cover every shape
 * version, gradient and bitmap fills, line style 2 fields, new style arrays, the winding flag,
 * morph interpolation, truncated input and rejected fill types and tag codes.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/parse/shape.h"
#include "tests/support/swf_shapes.h"

namespace {

using engine::FillType;
using engine::ShapeRecord;
using testsupport::Bytes;
using testsupport::ShapeBuilder;

// Parses a builder's tag body the way the movie reader does: after the id.
engine::Shape ParseBody(int tagCode, const Bytes& body) {
  // The reader points into `body`, which the caller keeps alive; U16 reads and drops the two-byte
  // id so ParseDefineShape starts at the field after it.
  engine::BitReader in(body.data(), body.size());
  in.U16();
  return engine::ParseDefineShape(tagCode, in);
}

// The id passed to TagBody is read and dropped by ParseBody, so its value does not affect the
// result.
engine::Shape Parse(const ShapeBuilder& b) { return ParseBody(b.TagCode(), b.TagBody(1)); }

engine::MorphShape ParseMorph(const testsupport::MorphShapeBuilder& b) {
  // The body is held in a named local because the BitReader points into its bytes, and they must
  // outlive the parse.
  const Bytes body = b.TagBody(7);
  engine::BitReader in(body.data(), body.size());
  in.U16();
  return engine::ParseDefineMorphShape(b.TagCode(), in);
}

// Every style-change record is dropped and all other records are kept in order, so a
// move-plus-four-sides rectangle yields 4 entries.
std::vector<ShapeRecord> Edges(const engine::ShapeRecords& records) {
  std::vector<ShapeRecord> edges;
  for (const ShapeRecord& r : records) {
    if (r.kind != ShapeRecord::Kind::kStyleChange) edges.push_back(r);
  }
  return edges;
}

TEST(ShapeParse, RecordsAndSolidStylesInEveryShapeVersion) {
  // The same drawing is parsed as each shape version; only colour alpha depends on the version.
  for (int version = 1; version <= 4; ++version) {
    SCOPED_TRACE(version);
    ShapeBuilder b(version);
    const int fill = b.AddFill(testsupport::SolidFill(10, 20, 30, 40));
    testsupport::LineSpec style;
    style.width = 60;
    style.color = {1, 2, 3, 4};
    const int line = b.AddLine(style);
    // fill0 is left unset, so the style change carries only fill1 and line (checked below); the
    // path covers all three straight-edge cases and one curve.
    b.SetStyles(std::nullopt, fill, line)
        .MoveTo(-100, 50)
        .LineTo(300, 50)      // horizontal
        .LineTo(300, 900)     // vertical
        .LineTo(-100, 1000)   // general
        .CurveTo(-5000, 700, -100, 50);
    const engine::Shape shape = Parse(b);

    EXPECT_EQ(shape.version, version);
    // Bounds are in xmin, xmax, ymin, ymax order and include the curve's control point at x =
    // -5000.
    EXPECT_EQ(shape.bounds, (engine::RectTwips{-5000, 300, 50, 1000}));
    ASSERT_EQ(shape.groups.size(), 1u);
    const engine::StyleGroup& g = shape.groups[0];
    ASSERT_EQ(g.fills.size(), 1u);
    EXPECT_EQ(g.fills[0].type, FillType::kSolid);
    // Shapes 1 and 2 store RGB: alpha reads as opaque.
    EXPECT_EQ(g.fills[0].color, (engine::Rgba{10, 20, 30, version >= 3 ? std::uint8_t{40} : std::uint8_t{255}}));
    ASSERT_EQ(g.lines.size(), 1u);
    EXPECT_EQ(g.lines[0].width, 60);
    EXPECT_EQ(g.lines[0].color.a, version >= 3 ? 4 : 255);
    // The LineSpec keeps its default cap and join, and every version reads them back as round.
    EXPECT_EQ(g.lines[0].startCap, engine::CapStyle::kRound);
    EXPECT_EQ(g.lines[0].join, engine::JoinStyle::kRound);

    ASSERT_EQ(g.records.size(), 5u);
    const ShapeRecord& change = g.records[0];
    EXPECT_EQ(change.kind, ShapeRecord::Kind::kStyleChange);
    EXPECT_EQ(change.flags, ShapeRecord::kHasMove | ShapeRecord::kHasFill1 | ShapeRecord::kHasLine);
    EXPECT_EQ(change.dx, -100);
    EXPECT_EQ(change.dy, 50);
    // Style indices are 1-based: 1 is the first entry of the group's fill or line array.
    EXPECT_EQ(change.fill1, 1u);
    EXPECT_EQ(change.line, 1u);
    const auto edges = Edges(g.records);
    ASSERT_EQ(edges.size(), 4u);
    // Edge deltas are relative to the previous point: 300 - (-100) = 400 and 50 - 50 = 0.
    EXPECT_EQ(edges[0].dx, 400);
    EXPECT_EQ(edges[0].dy, 0);
    EXPECT_EQ(edges[1].dx, 0);
    EXPECT_EQ(edges[1].dy, 850);
    EXPECT_EQ(edges[2].dx, -400);
    EXPECT_EQ(edges[2].dy, 100);
    EXPECT_EQ(edges[3].kind, ShapeRecord::Kind::kCurvedEdge);
    // A curve stores the control point relative to the pen, (-5000 + 100, 700 - 1000) = (-4900,
    // -300), then the anchor relative to the control point, (-100 + 5000, 50 - 700) = (4900,
    // -650).
    EXPECT_EQ(edges[3].dx, -4900);
    EXPECT_EQ(edges[3].dy, -300);
    EXPECT_EQ(edges[3].ax, 4900);
    EXPECT_EQ(edges[3].ay, -650);
  }
}

TEST(ShapeParse, GradientAndBitmapFills) {
  ShapeBuilder b(4);
  testsupport::Matrix2D m = testsupport::GradientBox(0, 0, 2000, 1000);
  // Type 0x10 with reflect spread and linear-RGB interpolation; the stop at ratio 128 is checked
  // below.
  b.AddFill(testsupport::GradientFill(0x10, m, {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 128}}, {255, {0, 0, 255, 0}}},
                                      /*spread reflect*/ 1, /*linear RGB*/ 1));
  // Type 0x13 with spread 2 and focal point -0.5 reads back as a focal gradient with repeat
  // spread.
  b.AddFill(testsupport::GradientFill(0x13, m, {{0, {1, 2, 3, 4}}, {255, {5, 6, 7, 8}}}, 2, 0, -0.5));
  testsupport::Matrix2D bm;
  bm.a = 20;
  bm.d = -20;
  bm.b = 0.5;
  bm.tx = 100;
  bm.ty = -200;
  // Type 0x42 on bitmap 77 reads back as a repeating bitmap without smoothing.
  b.AddFill(testsupport::BitmapFill(0x42, 77, bm));
  b.SetStyles(1, 2, std::nullopt).Rectangle(0, 0, 100, 100);
  const engine::Shape shape = Parse(b);
  const auto& fills = shape.groups.at(0).fills;
  ASSERT_EQ(fills.size(), 3u);

  EXPECT_EQ(fills[0].type, FillType::kLinearGradient);
  // The gradient square spans 32768 twips, so a 2000-twip box scales by 2000 / 32768; the
  // tolerance allows one 1/65536 step of fixed-point rounding, and tx 1000 is the box centre.
  EXPECT_NEAR(fills[0].matrix.a, 2000 / 32768.0, 1.0 / 65536);
  EXPECT_NEAR(fills[0].matrix.d, 1000 / 32768.0, 1.0 / 65536);
  EXPECT_EQ(fills[0].matrix.tx, 1000);
  EXPECT_EQ(fills[0].gradient.spread, engine::SpreadMode::kReflect);
  EXPECT_EQ(fills[0].gradient.interpolation, engine::InterpolationMode::kLinearRgb);
  ASSERT_EQ(fills[0].gradient.stops.size(), 3u);
  EXPECT_EQ(fills[0].gradient.stops[1].ratio, 128);
  EXPECT_EQ(fills[0].gradient.stops[1].color, (engine::Rgba{0, 255, 0, 128}));

  EXPECT_EQ(fills[1].type, FillType::kFocalGradient);
  EXPECT_EQ(fills[1].gradient.spread, engine::SpreadMode::kRepeat);
  EXPECT_DOUBLE_EQ(fills[1].gradient.focalPoint, -0.5);

  EXPECT_EQ(fills[2].type, FillType::kRepeatingBitmapNearest);
  EXPECT_TRUE(fills[2].BitmapRepeats());
  EXPECT_FALSE(fills[2].BitmapSmoothed());
  EXPECT_EQ(fills[2].bitmapId, 77);
  EXPECT_DOUBLE_EQ(fills[2].matrix.a, 20);
  EXPECT_DOUBLE_EQ(fills[2].matrix.d, -20);
  EXPECT_DOUBLE_EQ(fills[2].matrix.b, 0.5);
  EXPECT_EQ(fills[2].matrix.ty, -200);
}

TEST(ShapeParse, LineStyle2Fields) {
  struct Case {
    std::uint8_t startCap, endCap, join;
    bool noH, noV, noClose;
    engine::LineScaleMode mode;
  };
  // Scale mode follows the two flags: neither gives normal, both give none, no-horizontal alone
  // leaves vertical, and no-vertical alone leaves horizontal.
  const Case cases[] = {
      {0, 0, 0, false, false, false, engine::LineScaleMode::kNormal},
      {1, 2, 1, true, true, true, engine::LineScaleMode::kNone},
      {2, 1, 2, true, false, false, engine::LineScaleMode::kVertical},
      {1, 1, 2, false, true, true, engine::LineScaleMode::kHorizontal},
  };
  for (const Case& c : cases) {
    ShapeBuilder b(4);
    testsupport::LineSpec l;
    l.width = 45;
    l.color = {9, 8, 7, 6};
    l.startCap = c.startCap;
    l.endCap = c.endCap;
    l.join = c.join;
    l.miterLimit = 2.5;
    l.noHScale = c.noH;
    l.noVScale = c.noV;
    l.noClose = c.noClose;
    b.AddLine(l);
    testsupport::LineSpec filled = l;
    // A filled line style with type 0x12 must read back as a radial gradient while sharing every
    // other field with the plain line.
    filled.fill = testsupport::GradientFill(0x12, {}, {{0, {}}, {255, {255, 255, 255, 255}}});
    b.AddLine(filled);
    b.SetStyles(std::nullopt, std::nullopt, 1).MoveTo(0, 0).LineTo(100, 0);
    const engine::Shape shape = Parse(b);
    const auto& lines = shape.groups.at(0).lines;
    ASSERT_EQ(lines.size(), 2u);
    for (const engine::LineStyle& parsed : lines) {
      EXPECT_EQ(parsed.width, 45);
      EXPECT_EQ(static_cast<int>(parsed.startCap), c.startCap);
      EXPECT_EQ(static_cast<int>(parsed.endCap), c.endCap);
      EXPECT_EQ(static_cast<int>(parsed.join), c.join);
      EXPECT_EQ(parsed.noClose, c.noClose);
      EXPECT_EQ(parsed.scaleMode, c.mode);
      // The miter limit is checked only for join 2, the miter join.
      if (c.join == 2) {
        EXPECT_DOUBLE_EQ(parsed.miterLimit, 2.5);
      }
    }
    EXPECT_FALSE(lines[0].hasFill);
    EXPECT_EQ(lines[0].color, (engine::Rgba{9, 8, 7, 6}));
    EXPECT_TRUE(lines[1].hasFill);
    EXPECT_EQ(lines[1].fill.type, FillType::kRadialGradient);
    // Both lines share the flags, so the shape marks non-scaling strokes exactly when either flag
    // is set, and scaling strokes otherwise.
    EXPECT_EQ(shape.usesNonScalingStrokes, c.noH || c.noV);
    EXPECT_EQ(shape.usesScalingStrokes, !(c.noH || c.noV));
  }
}

TEST(ShapeParse, NewStyleArraysStartAGroupWithWiderIndices) {
  ShapeBuilder b(2);
  b.AddFill(testsupport::SolidFill(1, 1, 1));
  b.SetStyles(std::nullopt, 1, std::nullopt).Rectangle(0, 0, 100, 100);
  b.NewStyles();
  // The red channel is truncated to 8 bits, so fill 299 has r = 299 % 256 = 43.
  for (int i = 0; i < 300; ++i) b.AddFill(testsupport::SolidFill(static_cast<std::uint8_t>(i), 0, 0));
  b.AddLine({});
  // Indices count from the new group's arrays, so fill 300 is the last of the 300 and needs more
  // index bits than the first group.
  b.SetStyles(std::nullopt, 300, 1).Rectangle(200, 0, 300, 100);
  const engine::Shape shape = Parse(b);
  ASSERT_EQ(shape.groups.size(), 2u);
  EXPECT_EQ(shape.groups[0].fills.size(), 1u);
  EXPECT_EQ(Edges(shape.groups[0].records).size(), 4u);
  ASSERT_EQ(shape.groups[1].fills.size(), 300u);  // 0xFF escape to a 16-bit count
  EXPECT_EQ(shape.groups[1].fills[299].color.r, 299 % 256);
  EXPECT_EQ(shape.groups[1].lines.size(), 1u);
  ASSERT_FALSE(shape.groups[1].records.empty());
  // The group starts with the style-change record that carried the new arrays.
  EXPECT_TRUE(shape.groups[1].records[0].flags & ShapeRecord::kHasNewStyles);
  bool found = false;
  for (const ShapeRecord& r : shape.groups[1].records) {
    if (r.flags & ShapeRecord::kHasFill1) {
      EXPECT_EQ(r.fill1, 300u);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(Edges(shape.groups[1].records).size(), 4u);
}

TEST(ShapeParse, DefineShape4BoundsAndWindingFlag) {
  ShapeBuilder b(4);
  b.nonZeroWinding = true;
  b.AddFill(testsupport::SolidFill(1, 2, 3));
  b.SetStyles(std::nullopt, 1, std::nullopt).Rectangle(10, 20, 30, 40);
  const engine::Shape shape = Parse(b);
  EXPECT_TRUE(shape.nonZeroWinding);
  // Edge bounds follow the rectangle's corners (10, 20) and (30, 40), in xmin, xmax, ymin, ymax
  // order.
  EXPECT_EQ(shape.EdgeBounds(), (engine::RectTwips{10, 30, 20, 40}));
  b.nonZeroWinding = false;
  // The same builder is written again with the flag cleared.
  EXPECT_FALSE(Parse(b).nonZeroWinding);
}

TEST(ShapeParse, MorphShapeStylesAndBothEdgeLists) {
  for (int version = 1; version <= 2; ++version) {
    SCOPED_TRACE(version);
    testsupport::MorphShapeBuilder b(version);
    // Each morph fill pairs a start and an end style; this pair goes from opaque red to
    // half-transparent blue.
    b.AddFill({testsupport::SolidFill(255, 0, 0, 255), testsupport::SolidFill(0, 0, 255, 128)});
    testsupport::FillSpec g0 = testsupport::GradientFill(0x13, testsupport::GradientBox(0, 0, 100, 100),
                                                         {{0, {1, 1, 1, 1}}, {200, {2, 2, 2, 2}}}, 0, 0, 0.25);
    testsupport::FillSpec g1 = testsupport::GradientFill(0x13, testsupport::GradientBox(0, 0, 400, 400),
                                                         {{10, {3, 3, 3, 3}}, {255, {4, 4, 4, 4}}}, 0, 0, -0.75);
    b.AddFill({g0, g1});
    testsupport::LineSpec l0, l1;
    l0.width = 20;
    l1.width = 100;
    l0.join = 2;
    l0.miterLimit = 4;
    b.AddLine({l0, l1});
    b.start.SetStyles(std::nullopt, 1, 1).Rectangle(0, 0, 200, 200);
    b.end.MoveTo(400, 0).LineTo(600, 0).LineTo(600, 400).LineTo(400, 400).LineTo(400, 0);
    const engine::MorphShape m = ParseMorph(b);
    ASSERT_EQ(m.fills.size(), 2u);
    EXPECT_EQ(m.fills[0].end.color, (engine::Rgba{0, 0, 255, 128}));
    EXPECT_EQ(m.fills[1].start.type, FillType::kFocalGradient);
    EXPECT_DOUBLE_EQ(m.fills[1].start.gradient.focalPoint, 0.25);
    EXPECT_DOUBLE_EQ(m.fills[1].end.gradient.focalPoint, -0.75);
    EXPECT_EQ(m.fills[1].end.gradient.stops[0].ratio, 10);
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.lines[0].start.width, 20);
    EXPECT_EQ(m.lines[0].end.width, 100);
    // The miter join set on the start line reads back only in morph version 2; version 1 gives
    // round.
    EXPECT_EQ(m.lines[0].start.join, version == 2 ? engine::JoinStyle::kMiter : engine::JoinStyle::kRound);
    EXPECT_EQ(Edges(m.startRecords).size(), 4u);
    EXPECT_EQ(Edges(m.endRecords).size(), 4u);
    // The first end record is the move to (400, 0).
    EXPECT_EQ(m.endRecords[0].dx, 400);
    EXPECT_EQ(m.startBounds, (engine::RectTwips{0, 200, 0, 200}));
    EXPECT_EQ(m.endBounds, (engine::RectTwips{400, 600, 0, 400}));
    // Halfway bounds average the two: x (0 + 400) / 2 = 200 to (200 + 600) / 2 = 400, and y 0 to
    // (200 + 400) / 2 = 300.
    EXPECT_EQ(m.BoundsAt(0.5), (engine::RectTwips{200, 400, 0, 300}));

    const engine::FillStyle half = engine::InterpolateFillStyle(m.fills[0], 0.5);
    // Halfway between (255, 0, 0, 255) and (0, 0, 255, 128) gives 127.5, 0, 127.5 and 191.5, which
    // round up to 128, 0, 128 and 192.
    EXPECT_EQ(half.color, (engine::Rgba{128, 0, 128, 192}));
    const engine::LineStyle line = engine::InterpolateLineStyle(m.lines[0], 0.25);
    // A quarter of the way from width 20 to 100: 20 + 0.25 × 80 = 40.
    EXPECT_EQ(line.width, 40);
  }
}

// Every cut of a valid shape must fail cleanly: the end record is missing.
TEST(ShapeParse, TruncatedDataThrowsParseError) {
  ShapeBuilder b(4);
  b.AddFill(testsupport::GradientFill(0x13, testsupport::GradientBox(0, 0, 50, 50), {{0, {}}, {255, {}}}));
  testsupport::LineSpec l;
  l.join = 2;
  l.fill = testsupport::BitmapFill(0x41, 3, {});
  b.AddLine(l);
  b.SetStyles(1, std::nullopt, 1).Rectangle(0, 0, 500, 500).CurveTo(900, 900, 0, 0);
  b.NewStyles();
  b.AddFill(testsupport::SolidFill(1, 2, 3));
  b.SetStyles(std::nullopt, 1, std::nullopt).Rectangle(0, 0, 5, 5);
  const Bytes body = b.TagBody(1);
  // The whole body parses with tag 83, so every throw below comes from the cut alone.
  ASSERT_NO_THROW(ParseBody(83, body));
  // Cuts start at 2 so the id that ParseBody drops is complete and each failure comes from the
  // shape parse.
  for (std::size_t cut = 2; cut < body.size(); ++cut) {
    Bytes part(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(ParseBody(83, part), engine::ParseError) << "cut at " << cut;
  }
}

TEST(ShapeParse, RejectsUnknownFillTypesAndTagCodes) {
  ShapeBuilder b(3);
  testsupport::FillSpec odd = testsupport::SolidFill(1, 2, 3);
  // Fill type 0x11 is rejected even though the rest of the fill is a valid solid fill.
  odd.type = 0x11;
  b.AddFill(odd);
  b.SetStyles(std::nullopt, 1, std::nullopt).Rectangle(0, 0, 10, 10);
  EXPECT_THROW(Parse(b), engine::ParseError);
  const Bytes body = ShapeBuilder(1).TagBody(1);
  // The body is an empty version-1 shape, so the ParseError comes from tag code 26 being rejected.
  EXPECT_THROW(ParseBody(26, body), engine::ParseError);
}

TEST(ShapeParse, GlyphShapeHasOneBlackFillAndNoLines) {
  ShapeBuilder b(1);
  // A move and three lines, so three edges are expected below.
  b.SetStyles(std::nullopt, 1, std::nullopt).MoveTo(0, -700).LineTo(500, 0).LineTo(0, 0).LineTo(0, -700);
  const Bytes bytes = b.GlyphShape();
  engine::BitReader in(bytes.data(), bytes.size());
  const engine::Shape glyph = engine::ParseGlyphShape(in);
  // The glyph parse must consume every byte of the glyph shape.
  EXPECT_TRUE(in.AtEnd());
  ASSERT_EQ(glyph.groups.size(), 1u);
  ASSERT_EQ(glyph.groups[0].fills.size(), 1u);
  // A glyph carries no style arrays, yet it parses to one opaque black fill that fill1 index 1
  // refers to.
  EXPECT_EQ(glyph.groups[0].fills[0].color, (engine::Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(glyph.groups[0].lines.empty());
  EXPECT_EQ(Edges(glyph.groups[0].records).size(), 3u);
  EXPECT_EQ(glyph.groups[0].records[0].fill1, 1u);
}

}  // namespace
