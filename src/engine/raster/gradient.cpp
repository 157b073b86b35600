#include "engine/raster/gradient.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>

namespace engine {
namespace {

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

using Color4 = std::array<double, 4>;  // r, g, b, a in 0..1, not premultiplied

Color4 ToColor4(Rgba c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

Color4 Interpolate(const Color4& a, const Color4& b, double t, bool linearLight) {
  Color4 out;
  for (int i = 0; i < 3; ++i) {
    out[i] = linearLight ? ToSrgb(ToLinear(a[i]) + (ToLinear(b[i]) - ToLinear(a[i])) * t) : a[i] + (b[i] - a[i]) * t;
  }
  out[3] = a[3] + (b[3] - a[3]) * t;
  return out;
}

constexpr int kRampSize = 256;

// The colour at ramp position p (0..255), as Flash builds its table: the
// stops are taken in stored order, even when their ratios are not; a
// position takes the first stop at or beyond it, blended with the stop
// before that one, and the last stop's colour beyond every stop.
Color4 RampColor(const std::vector<GradientStop>& stops, const std::vector<Color4>& colors, int p,
                 bool linearLight) {
  std::size_t i = 0;
  while (i < stops.size() && stops[i].ratio < p) ++i;
  if (i == stops.size()) return colors.back();
  if (i == 0) return colors[0];
  const double r0 = stops[i - 1].ratio, r1 = stops[i].ratio;
  return Interpolate(colors[i - 1], colors[i], (p - r0) / (r1 - r0), linearLight);
}

// c' = clamp(c · mult / 256 + add) on 0..255 values, kept unrounded.
Color4 Transform(const Color4& c, const ColorTransform& cx) {
  if (cx.IsIdentity()) return c;
  const std::int32_t mult[] = {cx.rMult, cx.gMult, cx.bMult, cx.aMult};
  const std::int32_t add[] = {cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd};
  Color4 out;
  for (int i = 0; i < 4; ++i) out[i] = std::clamp(c[i] * 255.0 * mult[i] / 256.0 + add[i], 0.0, 255.0) / 255.0;
  return out;
}

bool SlopeChanges(const std::array<Color4, kRampSize>& ramp, int p) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs((ramp[p][c] - ramp[p - 1][c]) - (ramp[p + 1][c] - ramp[p][c])) > 1e-7) return true;
  }
  return false;
}

}  // namespace

void AddGradientStops(cairo_pattern_t* pattern, const Gradient& gradient, const ColorTransform& cx) {
  const auto& stops = gradient.stops;
  if (stops.empty()) return;
  std::vector<Color4> colors;
  colors.reserve(stops.size());
  for (const GradientStop& stop : stops) colors.push_back(ToColor4(stop.color));
  const bool linearLight = gradient.interpolation == InterpolationMode::kLinearRgb;
  std::array<Color4, kRampSize> ramp;
  // The colour transform applies to the finished ramp, so that its
  // clamping cuts into the blend between stops rather than moving them.
  for (int p = 0; p < kRampSize; ++p) ramp[p] = Transform(RampColor(stops, colors, p, linearLight), cx);
  // Cairo interpolates linearly between stops: a stop wherever the ramp
  // bends is enough to reproduce it.
  for (int p = 0; p < kRampSize; ++p) {
    if (p == 0 || p == kRampSize - 1 || SlopeChanges(ramp, p)) {
      const Color4& c = ramp[p];
      cairo_pattern_add_color_stop_rgba(pattern, p / (kRampSize - 1.0), c[0], c[1], c[2], c[3]);
    }
  }
}

cairo_pattern_t* CreateGradientPattern(const FillStyle& fill, const ColorTransform& cx) {
  if (fill.gradient.stops.empty()) return nullptr;
  cairo_pattern_t* pattern = nullptr;
  switch (fill.type) {
    case FillType::kLinearGradient:
      pattern = cairo_pattern_create_linear(-1, 0, 1, 0);
      break;
    case FillType::kFocalGradient: {
      // Keep the focal point strictly inside the circle: on it the
      // gradient degenerates into a cone.
      const double focal = std::clamp(fill.gradient.focalPoint, -0.998, 0.998);
      pattern = cairo_pattern_create_radial(focal, 0, 0, 0, 0, 1);
      break;
    }
    default:
      pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
      break;
  }
  AddGradientStops(pattern, fill.gradient, cx);
  switch (fill.gradient.spread) {
    case SpreadMode::kReflect: cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REFLECT); break;
    case SpreadMode::kRepeat: cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT); break;
    default: cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD); break;
  }
  return pattern;
}

}  // namespace engine
