/*
 * Tests ReadFilterList on hand-built FILTERLIST bytes: a count byte, then for each filter an id
 * byte and its fields in the stored encodings the helpers below write. Every list is followed by a
 * sentinel byte, so each test also proves the reader consumed exactly the list. Further tests
 * cover the blend-mode byte mapping, clamping of excessive values, the cap on filters kept and
 * ParseError on damaged lists.
 */
#include "engine/parse/filter_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/swf_writer.h"

using engine::BevelPlacement;
using engine::BitReader;
using engine::BlendMode;
using engine::Filter;
using testsupport::BitWriter;

namespace {

// FILTERLIST fields as the format stores them.
void Fixed(BitWriter& out, double value) { out.WriteU32(static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 65536))); }
// 8.8 fixed point in 16 bits, so 1.5 is stored as 384 and -2 as 0xFE00; Fixed above does the same
// with 16.16 in 32 bits.
void Fixed8(BitWriter& out, double value) { out.WriteU16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 256))); }
// Writes the float's IEEE bit pattern unchanged, since convolution and colour matrix values are
// stored as 32-bit floats.
void Float(BitWriter& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  out.WriteU32(bits);
}
void Rgba(BitWriter& out, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  out.WriteU8(r);
  out.WriteU8(g);
  out.WriteU8(b);
  out.WriteU8(a);
}

// Reads a list, checks the reader stops exactly at the sentinel byte after it.
std::vector<Filter> ReadWithSentinel(BitWriter& out) {
  // If the reader reads too little or too much, the next byte is not 0xA5 or bytes remain.
  out.WriteU8(0xA5);
  const auto& bytes = out.Data();
  BitReader in(bytes.data(), bytes.size());
  auto filters = engine::ReadFilterList(in);
  EXPECT_EQ(in.U8(), 0xA5) << "the reader must leave the fields after the list readable";
  EXPECT_TRUE(in.AtEnd());
  return filters;
}

}  // namespace

TEST(BlendModeByte, MapsEveryStoredValue) {
  struct Case {
    std::uint8_t stored;
    BlendMode mode;
  } cases[] = {{0, BlendMode::kNormal},      {1, BlendMode::kNormal},     {2, BlendMode::kLayer},
               {3, BlendMode::kMultiply},    {4, BlendMode::kScreen},     {5, BlendMode::kLighten},
               {6, BlendMode::kDarken},      {7, BlendMode::kDifference}, {8, BlendMode::kAdd},
               {9, BlendMode::kSubtract},    {10, BlendMode::kInvert},    {11, BlendMode::kAlpha},
               {12, BlendMode::kErase},      {13, BlendMode::kOverlay},   {14, BlendMode::kHardLight},
               {15, BlendMode::kNormal},     {255, BlendMode::kNormal}};
  // 0 and 1 both give normal, 2 to 14 each give their own mode, and 15 and 255 fall back to
  // normal.
  for (const auto& c : cases) EXPECT_EQ(engine::BlendModeFromByte(c.stored), c.mode) << int(c.stored);
}

TEST(FilterList, ReadsEveryFilterKindWithItsFields) {
  BitWriter out;
  // Eight filters, one of each id from 0 to 7.
  out.WriteU8(8);
  // drop shadow: colour, blur 5.5 x 3, angle 0.5, distance 7, strength 1.5, inner+knockout, hide object, 3 passes
  out.WriteU8(0);
  Rgba(out, 10, 20, 30, 128);
  Fixed(out, 5.5);
  Fixed(out, 3);
  Fixed(out, 0.5);
  Fixed(out, 7);
  Fixed8(out, 1.5);
  // The drop shadow's flags are inner, knockout and composite source, one bit each, followed by
  // the pass count in five bits.
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(3, 5);
  // blur 2 x 8, 2 passes
  out.WriteU8(1);
  Fixed(out, 2);
  Fixed(out, 8);
  out.WriteUnsigned(2, 5);
  // Blur's last byte ends with three bits after the five-bit pass count.
  out.WriteUnsigned(0, 3);
  // glow: outer, composite source, 1 pass
  out.WriteU8(2);
  Rgba(out, 255, 0, 0, 255);
  Fixed(out, 6);
  Fixed(out, 6);
  Fixed8(out, 2);
  // Glow has no angle or distance; its three flags are inner, knockout and composite source.
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(1, 5);
  // bevel: first colour white (lit side), second black; full (on top)
  out.WriteU8(3);
  Rgba(out, 255, 255, 255, 255);
  Rgba(out, 0, 0, 0, 255);
  Fixed(out, 4);
  Fixed(out, 4);
  Fixed(out, 0.785);
  Fixed(out, 4);
  Fixed8(out, 1);
  // Bevel adds a fourth flag, on top, and its pass count shrinks to four bits; inner together with
  // on top reads back as kFull.
  out.WriteUnsigned(1, 1);  // inner
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(1, 1);  // on top
  out.WriteUnsigned(1, 4);
  // gradient glow with two stops, inner
  out.WriteU8(4);
  // Two stops: both colours first, then both ratios as one byte each.
  out.WriteU8(2);
  Rgba(out, 1, 2, 3, 0);
  Rgba(out, 4, 5, 6, 255);
  out.WriteU8(0);
  out.WriteU8(255);
  Fixed(out, 3);
  Fixed(out, 3);
  Fixed(out, 0);
  Fixed(out, 0);
  Fixed8(out, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(2, 4);
  // convolution 3 x 2
  out.WriteU8(5);
  // Columns then rows give 3 * 2 = 6 floats, which come after the divisor and bias; six unused
  // bits precede the clamp and preserve-alpha bits.
  out.WriteU8(3);
  out.WriteU8(2);
  Float(out, 4);
  Float(out, 0.5f);
  for (int i = 0; i < 6; ++i) Float(out, static_cast<float>(i));
  Rgba(out, 9, 8, 7, 6);
  out.WriteUnsigned(0, 6);
  out.WriteUnsigned(0, 1);  // no clamp
  out.WriteUnsigned(1, 1);  // preserve alpha
  // colour matrix
  out.WriteU8(6);
  // Twenty floats i / 2, so the last is 9.5.
  for (int i = 0; i < 20; ++i) Float(out, static_cast<float>(i) / 2);
  // gradient bevel, outer, knockout
  out.WriteU8(7);
  out.WriteU8(1);
  Rgba(out, 7, 7, 7, 7);
  out.WriteU8(128);
  Fixed(out, 1);
  Fixed(out, 1);
  Fixed(out, 1);
  Fixed(out, 1);
  Fixed8(out, 0.5);
  // Inner clear and on top clear read back as kOuter; 15 is the largest four-bit pass count.
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(1, 1);
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(15, 4);

  auto filters = ReadWithSentinel(out);
  ASSERT_EQ(filters.size(), 8u);

  const auto& shadow = std::get<engine::DropShadowFilter>(filters[0]);
  EXPECT_EQ(shadow.color, (engine::Rgba{10, 20, 30, 128}));
  EXPECT_DOUBLE_EQ(shadow.blurX, 5.5);
  EXPECT_DOUBLE_EQ(shadow.blurY, 3);
  EXPECT_DOUBLE_EQ(shadow.angle, 0.5);
  EXPECT_DOUBLE_EQ(shadow.distance, 7);
  EXPECT_DOUBLE_EQ(shadow.strength, 1.5);
  EXPECT_TRUE(shadow.inner);
  EXPECT_TRUE(shadow.knockout);
  EXPECT_FALSE(shadow.compositeSource);
  EXPECT_EQ(shadow.passes, 3);

  const auto& blur = std::get<engine::BlurFilter>(filters[1]);
  EXPECT_DOUBLE_EQ(blur.blurX, 2);
  EXPECT_DOUBLE_EQ(blur.blurY, 8);
  EXPECT_EQ(blur.passes, 2);

  const auto& glow = std::get<engine::GlowFilter>(filters[2]);
  EXPECT_EQ(glow.color, (engine::Rgba{255, 0, 0, 255}));
  EXPECT_DOUBLE_EQ(glow.strength, 2);
  EXPECT_FALSE(glow.inner);
  EXPECT_TRUE(glow.compositeSource);
  EXPECT_EQ(glow.passes, 1);

  const auto& bevel = std::get<engine::BevelFilter>(filters[3]);
  EXPECT_EQ(bevel.highlightColor, (engine::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(bevel.shadowColor, (engine::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(bevel.placement, BevelPlacement::kFull);
  EXPECT_EQ(bevel.passes, 1);

  const auto& gradientGlow = std::get<engine::GradientGlowFilter>(filters[4]);
  ASSERT_EQ(gradientGlow.stops.size(), 2u);
  EXPECT_EQ(gradientGlow.stops[0].color, (engine::Rgba{1, 2, 3, 0}));
  EXPECT_EQ(gradientGlow.stops[1].ratio, 255);
  EXPECT_EQ(gradientGlow.placement, BevelPlacement::kInner);
  EXPECT_EQ(gradientGlow.passes, 2);

  const auto& convolution = std::get<engine::ConvolutionFilter>(filters[5]);
  EXPECT_EQ(convolution.columns, 3);
  EXPECT_EQ(convolution.rows, 2);
  EXPECT_DOUBLE_EQ(convolution.divisor, 4);
  EXPECT_DOUBLE_EQ(convolution.bias, 0.5);
  EXPECT_EQ(convolution.matrix, (std::vector<float>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(convolution.defaultColor, (engine::Rgba{9, 8, 7, 6}));
  EXPECT_FALSE(convolution.clamp);
  EXPECT_TRUE(convolution.preserveAlpha);

  const auto& matrix = std::get<engine::ColorMatrixFilter>(filters[6]);
  EXPECT_FLOAT_EQ(matrix.matrix[0], 0);
  EXPECT_FLOAT_EQ(matrix.matrix[19], 9.5f);

  const auto& gradientBevel = std::get<engine::GradientBevelFilter>(filters[7]);
  ASSERT_EQ(gradientBevel.stops.size(), 1u);
  EXPECT_EQ(gradientBevel.placement, BevelPlacement::kOuter);
  EXPECT_TRUE(gradientBevel.knockout);
  EXPECT_EQ(gradientBevel.passes, 15);
  EXPECT_DOUBLE_EQ(gradientBevel.strength, 0.5);
}

TEST(FilterList, ClampsDamagedOrExcessiveValuesToTheLimits) {
  BitWriter out;
  out.WriteU8(2);
  // 1000 comes back as kMaxBlurStagePixels and -3 as 0, while 31, the most five bits hold, comes
  // back as kMaxFilterPasses.
  out.WriteU8(1);  // blur: 1000 × −3 pixels, 31 passes
  Fixed(out, 1000);
  Fixed(out, -3);
  out.WriteUnsigned(31, 5);
  out.WriteUnsigned(0, 3);
  // -2 in 8.8 is 0xFE00, and it reads back clamped to 0.
  out.WriteU8(2);  // glow with negative strength
  Rgba(out, 0, 0, 0, 255);
  Fixed(out, 1);
  Fixed(out, 1);
  Fixed8(out, -2);
  out.WriteUnsigned(0, 3);
  out.WriteUnsigned(1, 5);

  auto filters = ReadWithSentinel(out);
  ASSERT_EQ(filters.size(), 2u);
  const auto& blur = std::get<engine::BlurFilter>(filters[0]);
  EXPECT_DOUBLE_EQ(blur.blurX, engine::kMaxBlurStagePixels);
  EXPECT_DOUBLE_EQ(blur.blurY, 0);
  EXPECT_EQ(blur.passes, engine::kMaxFilterPasses);
  EXPECT_DOUBLE_EQ(std::get<engine::GlowFilter>(filters[1]).strength, 0);
}

TEST(FilterList, KeepsAtMostTheLimitButReadsTheWholeList) {
  BitWriter out;
  // 200 blurs of 10 bytes each, with 1 << 3 putting one pass in the top five bits. Only
  // kMaxFiltersPerObject are kept, yet the sentinel check shows all 200 were read.
  out.WriteU8(200);
  for (int i = 0; i < 200; ++i) {
    out.WriteU8(1);
    Fixed(out, 1);
    Fixed(out, 1);
    out.WriteU8(1 << 3);
  }
  auto filters = ReadWithSentinel(out);
  EXPECT_EQ(filters.size(), engine::kMaxFiltersPerObject);
}

TEST(FilterList, DamagedListsThrowParseError) {
  // Each list ends before its fields do. 8 is no filter id, the blur stops after its first value,
  // and the count asks for a second blur that is absent. The convolution announces 200 * 200
  // floats in a few bytes, and the gradient announces 16 stops with four bytes left.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty data", {}},
      {"unknown filter id", {1, 8, 0, 0}},
      {"blur cut short", {1, 1, 0, 0, 4, 0}},
      {"count larger than the filters present", {2, 1, 0, 0, 4, 0, 0, 0, 4, 0, 8}},
      // 200 × 200 matrix announced in a few bytes: must fail, not allocate
      {"convolution matrix past the end", {1, 5, 200, 200, 0, 0, 128, 63, 0, 0, 0, 0, 0, 0}},
      {"gradient colours past the end", {1, 4, 16, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    BitReader in(c.bytes.data(), c.bytes.size());
    EXPECT_THROW(engine::ReadFilterList(in), engine::ParseError) << c.what;
  }
}

TEST(FilterList, EmptyListIsOneByte) {
  BitWriter out;
  // An empty list is only its zero count byte.
  out.WriteU8(0);
  EXPECT_TRUE(ReadWithSentinel(out).empty());
}
