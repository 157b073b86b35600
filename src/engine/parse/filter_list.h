#pragma once

// PlaceObject3's display effects as stored in the movie: the blend mode byte
// and the FILTERLIST record. Drawing them is raster/filters.h and
// raster/blend.h.

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "engine/parse/bit_reader.h"
#include "engine/parse/records.h"

namespace engine {

// The blend mode byte of PlaceObject3. 0 and 1 both mean normal; values the
// format does not define are drawn as normal too (BlendModeFromByte).
enum class BlendMode : std::uint8_t {
  kNormal = 1,
  kLayer = 2,
  kMultiply = 3,
  kScreen = 4,
  kLighten = 5,
  kDarken = 6,
  kDifference = 7,
  kAdd = 8,
  kSubtract = 9,
  kInvert = 10,
  kAlpha = 11,
  kErase = 12,
  kOverlay = 13,
  kHardLight = 14,
};

BlendMode BlendModeFromByte(std::uint8_t value);

// Bounds on what a filter list may ask for. Flash's own limits where it has
// them (quality 1..15, blur up to 255 stage pixels, 15 × 15 convolution,
// 16 gradient colours); a movie asking for more gets the limit.
inline constexpr std::size_t kMaxFiltersPerObject = 32;  // later filters are read and dropped
inline constexpr int kMaxFilterPasses = 15;
inline constexpr double kMaxBlurStagePixels = 255.0;
inline constexpr int kMaxConvolutionSide = 15;  // larger matrices are read, then ignored when drawing
inline constexpr std::size_t kMaxGradientFilterColors = 16;

// Blur amounts and distances are stage pixels (16.16 in the file); angles
// are radians; strength is a factor (8.8 in the file, 1 = 100 %).
struct BlurFilter {
  double blurX = 4, blurY = 4;
  int passes = 1;  // quality: how many times the box blur is repeated
};

struct DropShadowFilter {
  Rgba color{0, 0, 0, 255};
  double blurX = 4, blurY = 4;
  double angle = 0.785398163;  // 45°: down and to the right
  double distance = 4;
  double strength = 1;
  bool inner = false;
  bool knockout = false;
  bool compositeSource = true;  // false: "hide object", only the shadow shows
  int passes = 1;
};

struct GlowFilter {
  Rgba color{255, 0, 0, 255};
  double blurX = 6, blurY = 6;
  double strength = 2;
  bool inner = false;
  bool knockout = false;
  bool compositeSource = true;
  int passes = 1;
};

// Where a bevel or gradient bevel is drawn relative to the object's shape.
enum class BevelPlacement : std::uint8_t { kInner, kOuter, kFull };

struct BevelFilter {
  Rgba highlightColor{255, 255, 255, 255};
  Rgba shadowColor{0, 0, 0, 255};
  double blurX = 4, blurY = 4;
  double angle = 0.785398163;
  double distance = 4;
  double strength = 1;
  BevelPlacement placement = BevelPlacement::kInner;
  bool knockout = false;
  bool compositeSource = true;
  int passes = 1;
};

struct FilterGradientStop {
  Rgba color;
  std::uint8_t ratio = 0;
};

// Gradient glow (filter 4) and gradient bevel (filter 7) share one record.
// The glow maps the blurred coverage 0..1 to ratios 0..255; the bevel maps
// shadow → highlight to ratios 0..255 with 128 where the bevel is flat.
struct GradientFilterData {
  std::vector<FilterGradientStop> stops;
  double blurX = 4, blurY = 4;
  double angle = 0.785398163;
  double distance = 4;
  double strength = 1;
  BevelPlacement placement = BevelPlacement::kOuter;
  bool knockout = false;
  bool compositeSource = true;
  int passes = 1;
};
struct GradientGlowFilter : GradientFilterData {};
struct GradientBevelFilter : GradientFilterData {};

// Works on un-premultiplied colour channels 0..255:
// out = (Σ matrix[row][col] · in(x + col − cx, y + row − cy)) / divisor + bias.
struct ConvolutionFilter {
  int columns = 0, rows = 0;   // MatrixX, MatrixY
  double divisor = 1, bias = 0;
  std::vector<float> matrix;   // rows × columns, row by row
  Rgba defaultColor{0, 0, 0, 0};  // outside the image when not clamping
  bool clamp = true;              // outside pixels repeat the edge
  bool preserveAlpha = true;      // convolve colour only, keep alpha
};

// out = M · (r, g, b, a, 1) on un-premultiplied channels 0..255: each row is
// four factors and an offset in channel units.
struct ColorMatrixFilter {
  float matrix[20] = {1, 0, 0, 0, 0,  0, 1, 0, 0, 0,  0, 0, 1, 0, 0,  0, 0, 0, 1, 0};
};

using Filter = std::variant<DropShadowFilter, BlurFilter, GlowFilter, BevelFilter, GradientGlowFilter,
                            ConvolutionFilter, ColorMatrixFilter, GradientBevelFilter>;

// Reads a FILTERLIST (count byte, then the filters) at the reader's
// position and leaves the reader after it, so the fields that follow in
// PlaceObject3 read correctly. Throws ParseError when the data ends inside
// the list or a filter id is unknown (its length cannot be known, so the
// rest of the tag cannot be read either). Keeps at most
// kMaxFiltersPerObject filters and clamps passes and blur amounts to the
// limits above.
std::vector<Filter> ReadFilterList(BitReader& in);

}  // namespace engine
