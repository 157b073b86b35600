#include "engine/raster/blend.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool NeedsGroup(BlendMode mode) { return mode != BlendMode::kNormal; }

bool ShowsWithoutLayerParent(BlendMode mode) { return mode != BlendMode::kAlpha && mode != BlendMode::kErase; }

namespace {

// Cairo's operator for the modes whose arithmetic it does exactly as
// documented in the header; the others go through BlendPixel.
bool CairoOperatorFor(BlendMode mode, cairo_operator_t& op) {
  switch (mode) {
    case BlendMode::kNormal:
    case BlendMode::kLayer: op = CAIRO_OPERATOR_OVER; return true;
    case BlendMode::kMultiply: op = CAIRO_OPERATOR_MULTIPLY; return true;
    case BlendMode::kScreen: op = CAIRO_OPERATOR_SCREEN; return true;
    case BlendMode::kLighten: op = CAIRO_OPERATOR_LIGHTEN; return true;
    case BlendMode::kDarken: op = CAIRO_OPERATOR_DARKEN; return true;
    case BlendMode::kDifference: op = CAIRO_OPERATOR_DIFFERENCE; return true;
    case BlendMode::kAdd: op = CAIRO_OPERATOR_ADD; return true;
    case BlendMode::kOverlay: op = CAIRO_OPERATOR_OVERLAY; return true;
    case BlendMode::kHardLight: op = CAIRO_OPERATOR_HARD_LIGHT; return true;
    default: return false;
  }
}

}  // namespace

bool VectorBlendOperator(BlendMode mode, cairo_operator_t& op) {
  // PDF has no additive blend mode: add is drawn from pixels.
  return mode != BlendMode::kAdd && CairoOperatorFor(mode, op);
}

bool ReadsBackdrop(BlendMode mode) {
  cairo_operator_t op;
  return !VectorBlendOperator(mode, op) || (mode != BlendMode::kNormal && mode != BlendMode::kLayer);
}

namespace {

struct Pixel {
  double a, r, g, b;  // premultiplied, 0..1
};

Pixel Unpack(std::uint32_t p) {
  return {((p >> 24) & 0xFF) / 255.0, ((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
}

std::uint32_t Pack(const Pixel& p) {
  auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  std::uint32_t a = channel(p.a);
  // Premultiplied colour never exceeds its alpha.
  auto colour = [&](double v) { return std::min(channel(v), a); };
  return (a << 24) | (colour(p.r) << 16) | (colour(p.g) << 8) | colour(p.b);
}

// B(s, d) of the separable modes on un-premultiplied colours.
double Separable(BlendMode mode, double s, double d) {
  switch (mode) {
    case BlendMode::kMultiply: return s * d;
    case BlendMode::kScreen: return s + d - s * d;
    case BlendMode::kLighten: return std::max(s, d);
    case BlendMode::kDarken: return std::min(s, d);
    case BlendMode::kDifference: return std::fabs(s - d);
    case BlendMode::kHardLight: return s <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case BlendMode::kOverlay: return d <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    default: return s;  // normal, layer
  }
}

Pixel BlendSeparable(BlendMode mode, const Pixel& s, const Pixel& d) {
  auto channel = [&](double sc, double dc) {
    double su = s.a > 0 ? sc / s.a : 0;
    double du = d.a > 0 ? dc / d.a : 0;
    return sc * (1 - d.a) + dc * (1 - s.a) + s.a * d.a * Separable(mode, su, du);
  };
  return {s.a + d.a - s.a * d.a, channel(s.r, d.r), channel(s.g, d.g), channel(s.b, d.b)};
}

Pixel Blend(BlendMode mode, const Pixel& s, const Pixel& d) {
  switch (mode) {
    case BlendMode::kAdd:
      return {std::min(1.0, s.a + d.a), std::min(1.0, s.r + d.r), std::min(1.0, s.g + d.g), std::min(1.0, s.b + d.b)};
    case BlendMode::kSubtract:
      // On premultiplied colours: a partly transparent source takes away
      // only as much as it covers, and nothing of the destination is
      // first faded by the source's alpha.
      return {s.a + d.a - s.a * d.a, std::max(0.0, d.r - s.r), std::max(0.0, d.g - s.g), std::max(0.0, d.b - s.b)};
    case BlendMode::kInvert: {
      auto channel = [&](double dc) { return dc * (1 - s.a) + s.a * (d.a - dc); };
      return {d.a, channel(d.r), channel(d.g), channel(d.b)};
    }
    case BlendMode::kAlpha:
      if (s.a == 0) return d;
      return {d.a * s.a, d.r * s.a, d.g * s.a, d.b * s.a};
    case BlendMode::kErase: {
      double keep = 1 - s.a;
      return {d.a * keep, d.r * keep, d.g * keep, d.b * keep};
    }
    default:
      return BlendSeparable(mode, s, d);
  }
}



// Sets the image as cr's source at its device position, whatever device
// offset its surface carries (CreateDeviceImage sets one; other surfaces
// wrapped in a DeviceImage may have none). Expects an identity matrix.
// Each pixel covers its own device pixel whole: on a surface with more
// pixels per device unit (an island on the page's unit grid) it is not
// smoothed into its neighbours, so the surface's pixels averaged per unit
// give back exactly the image's.
void SetSourceImage(cairo_t* cr, const DeviceImage& image) {
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(image.surface.get(), &dx, &dy);
  cairo_set_source_surface(cr, image.surface.get(), image.x + dx, image.y + dy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
}

// Blends through our own pixel code: the destination's pixels under the
// image are read into a scratch picture, blended there, and written back
// with SOURCE through cr's clip (partly clipped pixels mix old and new).
void CompositeByPixels(cairo_t* cr, const DeviceImage& image, const PixelRect& area, BlendMode mode) {
  DeviceImage scratch = CreateDeviceImage(area);
  if (!scratch.Valid()) return;
  cairo_t* scratchCr = CreateDeviceContext(scratch);
  cairo_set_source_surface(scratchCr, cairo_get_group_target(cr), 0, 0);
  cairo_set_operator(scratchCr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(scratchCr);
  cairo_destroy(scratchCr);

  cairo_surface_flush(scratch.surface.get());
  cairo_surface_flush(image.surface.get());
  for (int y = 0; y < area.height; ++y) {
    std::uint32_t* out = PixelRow(scratch.surface.get(), y);
    const std::uint32_t* in = PixelRow(image.surface.get(), area.y - image.y + y) + (area.x - image.x);
    for (int x = 0; x < area.width; ++x) out[x] = BlendPixel(in[x], out[x], mode);
  }
  cairo_surface_mark_dirty(scratch.surface.get());

  cairo_save(cr);
  cairo_identity_matrix(cr);
  SetSourceImage(cr, scratch);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t destination, BlendMode mode) {
  return Pack(Blend(mode, Unpack(source), Unpack(destination)));
}

void CompositeBlended(cairo_t* cr, const DeviceImage& image, BlendMode mode) {
  if (!image.Valid()) return;
  PixelRect area = image.Rect().Intersect(DeviceClipRect(cr));
  if (area.Empty()) return;

  cairo_operator_t op;
  if (!CairoOperatorFor(mode, op)) {
    CompositeByPixels(cr, image, area, mode);
    return;
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  SetSourceImage(cr, image);
  cairo_set_operator(cr, op);
  cairo_rectangle(cr, area.x, area.y, area.width, area.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace engine
