/*
 * Turns the PlaceObject3 blend mode byte and FILTERLIST record into the engine's filter values.
 * ReadFilterList reads a count byte, then hands each filter, chosen by its id byte, to a reader
 * that consumes exactly that filter's field sequence from the shared BitReader, so a reader that
 * takes one field too many or too few shifts every field after it. Blur amounts, strengths and
 * passes are clamped as they are read. Surplus gradient stops and filters beyond
 * kMaxFiltersPerObject are still read, which keeps the reader's position right, and are then
 * dropped.
 */
#include "engine/parse/filter_list.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

BlendMode BlendModeFromByte(std::uint8_t value) {
  // Any byte outside kNormal..kHardLight becomes normal: 0 → kNormal, 15 → kNormal, while 3 stays
  // kMultiply.
  if (value < static_cast<std::uint8_t>(BlendMode::kNormal) || value > static_cast<std::uint8_t>(BlendMode::kHardLight))
    return BlendMode::kNormal;
  return static_cast<BlendMode>(value);
}

namespace {

// The ids follow the order of the Filter variant's alternatives, 0 for drop shadow through 7 for
// gradient bevel.
enum FilterId : std::uint8_t {
  kDropShadowId = 0,
  kBlurId = 1,
  kGlowId = 2,
  kBevelId = 3,
  kGradientGlowId = 4,
  kConvolutionId = 5,
  kColorMatrixId = 6,
  kGradientBevelId = 7,
};

// Blur amounts beyond Flash's limit (and negative or non-finite values from
// damaged data) would only make huge, useless surfaces.
double BlurAmount(BitReader& in) {
  double value = in.Fixed16_16();
  // The negated test sends zero, negative values and NaN to 0; a plain `value <= 0` would let NaN
  // through.
  if (!(value > 0)) return 0;
  return std::min(value, kMaxBlurStagePixels);
}

// Passes are 5 or 4 bits in the file, so 0..31; anything above the limit is cut down, e.g. 31 →
// 15.
int Passes(std::uint32_t stored) { return std::clamp(static_cast<int>(stored), 0, kMaxFilterPasses); }

double Strength(BitReader& in) {
  double value = in.Fixed8_8();
  return value > 0 ? value : 0;
}

BlurFilter ReadBlur(BitReader& in) {
  BlurFilter f;
  f.blurX = BlurAmount(in);
  f.blurY = BlurAmount(in);
  f.passes = Passes(in.UBits(5));
  // The five pass bits and these three reserved bits together finish the blur's last byte.
  in.UBits(3);  // reserved
  return f;
}

DropShadowFilter ReadDropShadow(BitReader& in) {
  DropShadowFilter f;
  f.color = ReadRgba(in);
  f.blurX = BlurAmount(in);
  f.blurY = BlurAmount(in);
  f.angle = in.Fixed16_16();
  f.distance = in.Fixed16_16();
  f.strength = Strength(in);
  // Three flags and five pass bits form one byte, the same layout the glow reads.
  f.inner = in.Flag();
  f.knockout = in.Flag();
  f.compositeSource = in.Flag();
  f.passes = Passes(in.UBits(5));
  return f;
}

GlowFilter ReadGlow(BitReader& in) {
  GlowFilter f;
  f.color = ReadRgba(in);
  f.blurX = BlurAmount(in);
  f.blurY = BlurAmount(in);
  f.strength = Strength(in);
  f.inner = in.Flag();
  f.knockout = in.Flag();
  f.compositeSource = in.Flag();
  f.passes = Passes(in.UBits(5));
  return f;
}

// The flags byte shared by bevels and gradient filters: inner, knockout,
// composite source, on top, then four bits of passes. For glows "on top"
// is unused; for bevels inner and on top together give the full bevel.
void ReadBevelFlags(BitReader& in, BevelPlacement& placement, bool& knockout, bool& compositeSource, int& passes) {
  bool inner = in.Flag();
  knockout = in.Flag();
  compositeSource = in.Flag();
  bool onTop = in.Flag();
  // "On top" wins whatever the inner bit says: inner 1 with on top 1 → kFull, inner 0 with on top
  // 0 → kOuter.
  passes = Passes(in.UBits(4));
  if (onTop)
    placement = BevelPlacement::kFull;
  else
    placement = inner ? BevelPlacement::kInner : BevelPlacement::kOuter;
}

BevelFilter ReadBevel(BitReader& in) {
  BevelFilter f;
  // The file stores the highlight colour first, although the format's
  // description names the shadow colour first: movies made by Flash show
  // the first colour on the lit side.
  f.highlightColor = ReadRgba(in);
  f.shadowColor = ReadRgba(in);
  f.blurX = BlurAmount(in);
  f.blurY = BlurAmount(in);
  f.angle = in.Fixed16_16();
  f.distance = in.Fixed16_16();
  f.strength = Strength(in);
  ReadBevelFlags(in, f.placement, f.knockout, f.compositeSource, f.passes);
  return f;
}

void ReadGradientFilter(BitReader& in, GradientFilterData& f) {
  // The full count of colours and ratios is read before any truncation so the reader ends past
  // both arrays; with 20 stops it reads 80 colour bytes and 20 ratios, then keeps the first 16.
  std::size_t count = in.U8();
  std::vector<Rgba> colors(count);
  for (auto& color : colors) color = ReadRgba(in);
  std::vector<std::uint8_t> ratios(count);
  for (auto& ratio : ratios) ratio = in.U8();
  count = std::min(count, kMaxGradientFilterColors);
  f.stops.resize(count);
  for (std::size_t i = 0; i < count; ++i) f.stops[i] = {colors[i], ratios[i]};
  f.blurX = BlurAmount(in);
  f.blurY = BlurAmount(in);
  f.angle = in.Fixed16_16();
  f.distance = in.Fixed16_16();
  f.strength = Strength(in);
  ReadBevelFlags(in, f.placement, f.knockout, f.compositeSource, f.passes);
}

ConvolutionFilter ReadConvolution(BitReader& in) {
  ConvolutionFilter f;
  f.columns = in.U8();
  f.rows = in.U8();
  f.divisor = in.Float32();
  f.bias = in.Float32();
  // Up to 255 × 255 cells; the side is not clamped to kMaxConvolutionSide here.
  std::size_t cells = static_cast<std::size_t>(f.columns) * static_cast<std::size_t>(f.rows);
  // Four bytes per float are checked against the tag before resizing, so damaged sizes cannot
  // allocate more than the tag could fill.
  if (cells * 4 > in.Remaining()) throw ParseError("convolution filter matrix runs past the end of the tag");
  f.matrix.resize(cells);
  for (auto& value : f.matrix) value = in.Float32();
  f.defaultColor = ReadRgba(in);
  // Six reserved bits, then clamp and preserve-alpha, make the filter's final byte.
  in.UBits(6);  // reserved
  f.clamp = in.Flag();
  f.preserveAlpha = in.Flag();
  return f;
}

ColorMatrixFilter ReadColorMatrix(BitReader& in) {
  ColorMatrixFilter f;
  // The colour matrix has no count in the file: always 20 floats, row by row.
  for (float& value : f.matrix) value = in.Float32();
  return f;
}

Filter ReadFilter(BitReader& in) {
  std::uint8_t id = in.U8();
  switch (id) {
    case kDropShadowId: return ReadDropShadow(in);
    case kBlurId: return ReadBlur(in);
    case kGlowId: return ReadGlow(in);
    case kBevelId: return ReadBevel(in);
    case kGradientGlowId: {
      GradientGlowFilter f;
      ReadGradientFilter(in, f);
      return f;
    }
    case kConvolutionId: return ReadConvolution(in);
    case kColorMatrixId: return ReadColorMatrix(in);
    case kGradientBevelId: {
      GradientBevelFilter f;
      ReadGradientFilter(in, f);
      return f;
    }
    default:
      // Filters carry no length, so an unknown one leaves no way to find the next.
      throw ParseError("unknown filter id " + std::to_string(id) + " in a filter list");
  }
}

}  // namespace

std::vector<Filter> ReadFilterList(BitReader& in) {
  std::size_t count = in.U8();
  std::vector<Filter> filters;
  filters.reserve(std::min(count, kMaxFiltersPerObject));
  for (std::size_t i = 0; i < count; ++i) {
    // Every filter is read, even past the limit, so PlaceObject3's later fields start at the right
    // place.
    Filter filter = ReadFilter(in);
    if (filters.size() < kMaxFiltersPerObject) filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace engine
