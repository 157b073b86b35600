#include "engine/raster/gradient.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

void AddStop(cairo_pattern_t* pattern, double offset, double r, double g, double b, double a) {
  cairo_pattern_add_color_stop_rgba(pattern, std::clamp(offset, 0.0, 1.0), r, g, b, a);
}

void AddStop(cairo_pattern_t* pattern, double offset, Rgba c) {
  AddStop(pattern, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Stops between two neighbours, interpolated in linear light.
constexpr int kLinearRgbSteps = 16;

void AddLinearRgbSpan(cairo_pattern_t* pattern, double o0, Rgba c0, double o1, Rgba c1) {
  const double l0[] = {ToLinear(c0.r / 255.0), ToLinear(c0.g / 255.0), ToLinear(c0.b / 255.0)};
  const double l1[] = {ToLinear(c1.r / 255.0), ToLinear(c1.g / 255.0), ToLinear(c1.b / 255.0)};
  for (int i = 1; i < kLinearRgbSteps; ++i) {
    const double t = static_cast<double>(i) / kLinearRgbSteps;
    AddStop(pattern, o0 + (o1 - o0) * t, ToSrgb(l0[0] + (l1[0] - l0[0]) * t), ToSrgb(l0[1] + (l1[1] - l0[1]) * t),
            ToSrgb(l0[2] + (l1[2] - l0[2]) * t), (c0.a + (c1.a - c0.a) * t) / 255.0);
  }
}

}  // namespace

void AddGradientStops(cairo_pattern_t* pattern, const Gradient& gradient, const ColorTransform& cx) {
  const auto& stops = gradient.stops;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const double offset = stops[i].ratio / 255.0;
    const Rgba color = cx.Apply(stops[i].color);
    if (i > 0 && gradient.interpolation == InterpolationMode::kLinearRgb && stops[i].ratio > stops[i - 1].ratio) {
      AddLinearRgbSpan(pattern, stops[i - 1].ratio / 255.0, cx.Apply(stops[i - 1].color), offset, color);
    }
    AddStop(pattern, offset, color);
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
