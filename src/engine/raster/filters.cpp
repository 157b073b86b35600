#include "engine/raster/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace engine {

namespace {

// ---------------------------------------------------------------------------
// Pixel access and float planes


// One channel of a rectangle of pixels, 0..1, row by row.
struct Plane {
  PixelRect rect;
  std::vector<float> v;

  explicit Plane(const PixelRect& r) : rect(r), v(static_cast<std::size_t>(std::max(0, r.width)) * std::max(0, r.height)) {}
  float& At(int x, int y) { return v[static_cast<std::size_t>(y) * rect.width + x]; }
  float At(int x, int y) const { return v[static_cast<std::size_t>(y) * rect.width + x]; }
  // Value at device pixel (dx, dy); zero outside the plane.
  float Device(int dx, int dy) const {
    int x = dx - rect.x, y = dy - rect.y;
    if (x < 0 || y < 0 || x >= rect.width || y >= rect.height) return 0.0f;
    return At(x, y);
  }
};

// Channel 24 = alpha, 16 = red, 8 = green, 0 = blue of the premultiplied
// pixels of `image`, over `rect` (zero outside the image).
Plane ChannelPlane(const DeviceImage& image, const PixelRect& rect, int shift) {
  Plane plane(rect);
  PixelRect overlap = rect.Intersect(image.Rect());
  if (overlap.Empty()) return plane;
  cairo_surface_flush(image.surface.get());
  for (int y = overlap.y; y < overlap.Bottom(); ++y) {
    const std::uint32_t* in = PixelRow(image.surface.get(), y - image.y);
    for (int x = overlap.x; x < overlap.Right(); ++x)
      plane.At(x - rect.x, y - rect.y) = ((in[x - image.x] >> shift) & 0xFF) / 255.0f;
  }
  return plane;
}

std::uint32_t PackPremultiplied(float a, float r, float g, float b) {
  auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  std::uint32_t alpha = channel(a);
  auto colour = [&](float v) { return std::min(channel(v), alpha); };
  return (alpha << 24) | (colour(r) << 16) | (colour(g) << 8) | colour(b);
}

// Premultiplied colour, 0..1 per channel.
struct Colour {
  float a = 0, r = 0, g = 0, b = 0;
  Colour Scaled(float k) const { return {a * k, r * k, g * k, b * k}; }
  static Colour From(Rgba c) {
    float a = c.a / 255.0f;
    return {a, c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a};
  }
  static Colour FromPixel(std::uint32_t p) {
    return {((p >> 24) & 0xFF) / 255.0f, ((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f};
  }
  // this over `under`
  Colour Over(const Colour& under) const {
    float k = 1 - a;
    return {a + under.a * k, r + under.r * k, g + under.g * k, b + under.b * k};
  }
  // this on top of `under` only where `under` is: the result keeps
  // `under`'s alpha, so a partly transparent object stays as transparent
  // under an inner effect.
  Colour Atop(const Colour& under) const {
    float k = 1 - a;
    return {under.a, r * under.a + under.r * k, g * under.a + under.g * k, b * under.a + under.b * k};
  }
  std::uint32_t Pack() const { return PackPremultiplied(a, r, g, b); }
};

// The source pixel at device (x, y), transparent outside the image.
Colour SourceAt(const DeviceImage& image, int x, int y) {
  int ix = x - image.x, iy = y - image.y;
  if (ix < 0 || iy < 0 || ix >= image.Width() || iy >= image.Height()) return {};
  return Colour::FromPixel(PixelRow(image.surface.get(), iy)[ix]);
}

// ---------------------------------------------------------------------------
// Box blur with fractional widths

// Reach of one box of width w on each side, in whole pixels: the pixels
// whose cell overlaps [centre − w/2, centre + w/2].
int BoxReach(double w) { return w < 1 ? 0 : static_cast<int>(std::ceil(w / 2 - 0.5)); }

// Blurs `count` values spaced `step` apart in place. The input is a step
// function (pixel i covers [i, i+1)); each output is its mean over a
// window of width w centred on the pixel's centre, computed from the
// running integral so the cost does not depend on w.
void BlurLine(float* data, int count, std::ptrdiff_t step, double w, std::vector<double>& prefix) {
  prefix.assign(static_cast<std::size_t>(count) + 1, 0.0);
  for (int i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + data[i * step];
  auto integral = [&](double t) {  // ∫ from 0 to t of the step function, zero outside
    if (t <= 0) return 0.0;
    if (t >= count) return prefix[count];
    int i = static_cast<int>(t);
    return prefix[i] + (t - i) * data[i * step];
  };
  std::vector<double> out(count);  // written back once every input is read
  double half = w / 2;
  for (int i = 0; i < count; ++i) {
    double centre = i + 0.5;
    out[i] = (integral(centre + half) - integral(centre - half)) / w;
  }
  for (int i = 0; i < count; ++i) data[i * step] = static_cast<float>(out[i]);
}

void BlurPlane(Plane& plane, double boxX, double boxY, int passes) {
  int w = plane.rect.width, h = plane.rect.height;
  if (w <= 0 || h <= 0) return;
  std::vector<double> prefix;
  for (int pass = 0; pass < passes; ++pass) {
    if (boxX >= 1)
      for (int y = 0; y < h; ++y) BlurLine(&plane.At(0, y), w, 1, boxX, prefix);
    if (boxY >= 1)
      for (int x = 0; x < w; ++x) BlurLine(&plane.At(x, 0), h, w, boxY, prefix);
  }
}

// ---------------------------------------------------------------------------
// Geometry shared by the filters

struct BlurSize {
  double boxX = 0, boxY = 0;  // device pixels
  int passes = 0;
  // Capped: beyond kMaxFilterReachPixels the blur is computed over a
  // window that far around the frame, where what it spreads is faint.
  int ReachX() const { return std::min(BoxReach(boxX) * passes, kMaxFilterReachPixels); }
  int ReachY() const { return std::min(BoxReach(boxY) * passes, kMaxFilterReachPixels); }
};

BlurSize DeviceBlur(double blurX, double blurY, int passes, FilterScale scale) {
  return {blurX * std::fabs(scale.x), blurY * std::fabs(scale.y), std::clamp(passes, 0, kMaxFilterPasses)};
}

struct Offset {
  int dx = 0, dy = 0;
};

// A shadow's displacement: distance along the angle (radians, y down), in
// whole device pixels.
Offset DeviceOffset(double angle, double distance, FilterScale scale) {
  if (!std::isfinite(angle) || !std::isfinite(distance)) return {};
  double limit = 4 * kMaxBlurStagePixels;  // far beyond any real movie
  distance = std::clamp(distance, -limit, limit);
  return {static_cast<int>(std::lround(std::cos(angle) * distance * scale.x)),
          static_cast<int>(std::lround(std::sin(angle) * distance * scale.y))};
}

// The coverage of the object blurred, as the shadow, glow and bevel
// filters start from: B = blur(source alpha) over `area`, exact wherever
// `area` reaches `reach` beyond the pixels that are read from it.
Plane BlurredCoverage(const DeviceImage& image, const PixelRect& area, const BlurSize& blur) {
  Plane plane = ChannelPlane(image, area, 24);
  BlurPlane(plane, blur.boxX, blur.boxY, blur.passes);
  return plane;
}

// ---------------------------------------------------------------------------
// The filters. Each receives the current picture and the rectangle its
// result may cover (already clipped), and returns the new picture.

struct Step {
  FilterScale scale;
  PixelRect clip;  // where this step's result can still matter
};

DeviceImage Output(const PixelRect& rect) { return CreateDeviceImage(rect); }

// Drop shadows, glows and their inner forms. `shade` gives the premultiplied
// colour of the effect for a coverage value (0..1, after strength).
template <typename ShadeFn>
DeviceImage ShadowLike(DeviceImage image, const Step& step, const BlurSize& blur, Offset off, double strength,
                       bool inner, bool knockout, bool compositeSource, ShadeFn shade) {
  PixelRect source = image.Rect();
  // An outer effect covers the object and its displaced, blurred copy.
  PixelRect outRect = source;
  if (!inner) {
    outRect = source.Grow(std::max(0, -off.dx), std::max(0, -off.dy), std::max(0, off.dx), std::max(0, off.dy))
                  .Grow(blur.ReachX(), blur.ReachY(), blur.ReachX(), blur.ReachY());
  }
  outRect = outRect.Intersect(step.clip);
  if (outRect.Empty()) return {};
  // B is needed at p − off for every p of the result; it is zero beyond
  // the source's pixels grown by the blur's reach.
  PixelRect area = outRect.Grow(std::max(0, off.dx), std::max(0, off.dy), std::max(0, -off.dx), std::max(0, -off.dy))
                       .Grow(blur.ReachX(), blur.ReachY(), blur.ReachX(), blur.ReachY())
                       .Intersect(source.Grow(blur.ReachX(), blur.ReachY(), blur.ReachX(), blur.ReachY()));
  Plane coverage = BlurredCoverage(image, area, blur);

  DeviceImage out = Output(outRect);
  if (!out.Valid()) return {};
  cairo_surface_flush(image.surface.get());
  for (int y = outRect.y; y < outRect.Bottom(); ++y) {
    std::uint32_t* row = PixelRow(out.surface.get(), y - outRect.y);
    for (int x = outRect.x; x < outRect.Right(); ++x) {
      float b = coverage.Device(x - off.dx, y - off.dy);
      float value = inner ? 1.0f - b : b;
      value = std::min(1.0f, static_cast<float>(value * strength));
      Colour effect = shade(value);
      Colour src = SourceAt(image, x, y);
      Colour result;
      if (inner) {
        // Only inside the object.
        result = (knockout || !compositeSource) ? effect.Scaled(src.a) : effect.Atop(src);
      } else if (knockout) {
        result = effect.Scaled(1 - src.a);
      } else {
        result = compositeSource ? src.Over(effect) : effect;
      }
      row[x - outRect.x] = result.Pack();
    }
  }
  cairo_surface_mark_dirty(out.surface.get());
  return out;
}

DeviceImage ApplyDropShadow(const DropShadowFilter& f, DeviceImage image, const Step& step) {
  Colour colour = Colour::From(f.color);
  return ShadowLike(std::move(image), step, DeviceBlur(f.blurX, f.blurY, f.passes, step.scale),
                    DeviceOffset(f.angle, f.distance, step.scale), f.strength, f.inner, f.knockout, f.compositeSource,
                    [&](float v) { return colour.Scaled(v); });
}

DeviceImage ApplyGlow(const GlowFilter& f, DeviceImage image, const Step& step) {
  Colour colour = Colour::From(f.color);
  return ShadowLike(std::move(image), step, DeviceBlur(f.blurX, f.blurY, f.passes, step.scale), {}, f.strength,
                    f.inner, f.knockout, f.compositeSource, [&](float v) { return colour.Scaled(v); });
}

// 256 premultiplied colours interpolated between the stops by ratio; before
// the first stop and after the last the end colours hold.
std::array<Colour, 256> GradientTable(const std::vector<FilterGradientStop>& stops) {
  std::array<Colour, 256> table{};
  if (stops.empty()) return table;
  for (int i = 0; i < 256; ++i) {
    std::size_t next = 0;
    while (next < stops.size() && stops[next].ratio < i) ++next;
    Rgba c;
    if (next == 0) {
      c = stops.front().color;
    } else if (next == stops.size()) {
      c = stops.back().color;
    } else {
      const FilterGradientStop& lo = stops[next - 1];
      const FilterGradientStop& hi = stops[next];
      double t = hi.ratio == lo.ratio ? 1.0 : double(i - lo.ratio) / double(hi.ratio - lo.ratio);
      auto mix = [t](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * t)); };
      c = {mix(lo.color.r, hi.color.r), mix(lo.color.g, hi.color.g), mix(lo.color.b, hi.color.b),
           mix(lo.color.a, hi.color.a)};
    }
    table[i] = Colour::From(c);
  }
  return table;
}

int TableIndex(float value) { return std::clamp(static_cast<int>(std::lround(value * 255.0f)), 0, 255); }

DeviceImage ApplyGradientGlow(const GradientGlowFilter& f, DeviceImage image, const Step& step) {
  auto table = GradientTable(f.stops);
  return ShadowLike(std::move(image), step, DeviceBlur(f.blurX, f.blurY, f.passes, step.scale),
                    DeviceOffset(f.angle, f.distance, step.scale), f.strength, f.placement == BevelPlacement::kInner,
                    f.knockout, f.compositeSource, [&](float v) { return table[TableIndex(v)]; });
}

// Bevels: the blurred coverage seen from the light (p + off) minus seen from
// the other side (p − off): positive on the lit edges, negative on the
// shaded ones. `shade` maps that difference (−1..1, after strength) to the
// premultiplied colour of the bevel.
template <typename ShadeFn>
DeviceImage BevelLike(DeviceImage image, const Step& step, const BlurSize& blur, Offset off, double strength,
                      BevelPlacement placement, bool knockout, bool compositeSource, ShadeFn shade) {
  PixelRect source = image.Rect();
  int reachX = blur.ReachX() + std::abs(off.dx), reachY = blur.ReachY() + std::abs(off.dy);
  PixelRect outRect =
      (placement == BevelPlacement::kInner ? source : source.Grow(reachX, reachY, reachX, reachY)).Intersect(step.clip);
  if (outRect.Empty()) return {};
  int ax = std::abs(off.dx) + blur.ReachX(), ay = std::abs(off.dy) + blur.ReachY();
  PixelRect area = outRect.Grow(ax, ay, ax, ay).Intersect(source.Grow(blur.ReachX(), blur.ReachY(), blur.ReachX(), blur.ReachY()));
  Plane coverage = BlurredCoverage(image, area, blur);

  DeviceImage out = Output(outRect);
  if (!out.Valid()) return {};
  cairo_surface_flush(image.surface.get());
  for (int y = outRect.y; y < outRect.Bottom(); ++y) {
    std::uint32_t* row = PixelRow(out.surface.get(), y - outRect.y);
    for (int x = outRect.x; x < outRect.Right(); ++x) {
      float lit = coverage.Device(x + off.dx, y + off.dy);
      float dark = coverage.Device(x - off.dx, y - off.dy);
      float value = std::clamp(static_cast<float>((lit - dark) * strength), -1.0f, 1.0f);
      Colour src = SourceAt(image, x, y);
      Colour effect = shade(value);
      if (placement == BevelPlacement::kOuter) effect = effect.Scaled(1 - src.a);
      Colour result;
      if (placement == BevelPlacement::kInner)
        result = (knockout || !compositeSource) ? effect.Scaled(src.a) : effect.Atop(src);
      else
        result = (knockout || !compositeSource) ? effect : effect.Over(src);
      row[x - outRect.x] = result.Pack();
    }
  }
  cairo_surface_mark_dirty(out.surface.get());
  return out;
}

DeviceImage ApplyBevel(const BevelFilter& f, DeviceImage image, const Step& step) {
  Colour highlight = Colour::From(f.highlightColor);
  Colour shadow = Colour::From(f.shadowColor);
  return BevelLike(std::move(image), step, DeviceBlur(f.blurX, f.blurY, f.passes, step.scale),
                   DeviceOffset(f.angle, f.distance, step.scale), f.strength, f.placement, f.knockout,
                   f.compositeSource, [&](float v) { return v >= 0 ? highlight.Scaled(v) : shadow.Scaled(-v); });
}

DeviceImage ApplyGradientBevel(const GradientBevelFilter& f, DeviceImage image, const Step& step) {
  auto table = GradientTable(f.stops);
  // Ratio 0 is the lit side, 255 the shaded side, 128 flat.
  return BevelLike(std::move(image), step, DeviceBlur(f.blurX, f.blurY, f.passes, step.scale),
                   DeviceOffset(f.angle, f.distance, step.scale), f.strength, f.placement, f.knockout,
                   f.compositeSource, [&](float v) {
                     int index = std::clamp(static_cast<int>(std::lround(128.0f - v * 128.0f)), 0, 255);
                     return table[index];
                   });
}

DeviceImage ApplyBlur(const BlurFilter& f, DeviceImage image, const Step& step) {
  BlurSize blur = DeviceBlur(f.blurX, f.blurY, f.passes, step.scale);
  PixelRect outRect = image.Rect().Grow(blur.ReachX(), blur.ReachY(), blur.ReachX(), blur.ReachY());
  PixelRect clip = step.clip.Grow(blur.ReachX(), blur.ReachY(), blur.ReachX(), blur.ReachY());
  PixelRect work = outRect.Intersect(clip);
  if (work.Empty()) return {};
  std::array<Plane, 4> planes{ChannelPlane(image, work, 24), ChannelPlane(image, work, 16),
                              ChannelPlane(image, work, 8), ChannelPlane(image, work, 0)};
  for (Plane& plane : planes) BlurPlane(plane, blur.boxX, blur.boxY, blur.passes);
  PixelRect result = work.Intersect(step.clip);
  DeviceImage out = Output(result);
  if (!out.Valid()) return {};
  for (int y = result.y; y < result.Bottom(); ++y) {
    std::uint32_t* row = PixelRow(out.surface.get(), y - result.y);
    for (int x = result.x; x < result.Right(); ++x) {
      int px = x - work.x, py = y - work.y;
      row[x - result.x] =
          PackPremultiplied(planes[0].At(px, py), planes[1].At(px, py), planes[2].At(px, py), planes[3].At(px, py));
    }
  }
  cairo_surface_mark_dirty(out.surface.get());
  return out;
}

// Un-premultiplied channels of a pixel, 0..255: {r, g, b, a}.
std::array<float, 4> Straight(std::uint32_t p) {
  float a = static_cast<float>((p >> 24) & 0xFF);
  if (a == 0) return {0, 0, 0, 0};
  float k = 255.0f / a;
  return {((p >> 16) & 0xFF) * k, ((p >> 8) & 0xFF) * k, (p & 0xFF) * k, a};
}

std::uint32_t FromStraight(float r, float g, float b, float a) {
  float alpha = std::clamp(a, 0.0f, 255.0f) / 255.0f;
  auto channel = [&](float v) { return std::clamp(v, 0.0f, 255.0f) / 255.0f * alpha; };
  return PackPremultiplied(alpha, channel(r), channel(g), channel(b));
}

DeviceImage ApplyColorMatrix(const ColorMatrixFilter& f, DeviceImage image, const Step& step) {
  PixelRect rect = image.Rect().Intersect(step.clip);
  if (rect.Empty()) return {};
  DeviceImage out = Output(rect);
  if (!out.Valid()) return {};
  cairo_surface_flush(image.surface.get());
  const float* m = f.matrix;
  for (int y = rect.y; y < rect.Bottom(); ++y) {
    const std::uint32_t* in = PixelRow(image.surface.get(), y - image.y);
    std::uint32_t* row = PixelRow(out.surface.get(), y - rect.y);
    for (int x = rect.x; x < rect.Right(); ++x) {
      auto c = Straight(in[x - image.x]);
      float channel[4];
      for (int k = 0; k < 4; ++k)
        channel[k] = m[k * 5] * c[0] + m[k * 5 + 1] * c[1] + m[k * 5 + 2] * c[2] + m[k * 5 + 3] * c[3] + m[k * 5 + 4];
      row[x - rect.x] = FromStraight(channel[0], channel[1], channel[2], channel[3]);
    }
  }
  cairo_surface_mark_dirty(out.surface.get());
  return out;
}

DeviceImage ApplyConvolution(const ConvolutionFilter& f, DeviceImage image, const Step& step) {
  if (f.columns <= 0 || f.rows <= 0 || f.columns > kMaxConvolutionSide || f.rows > kMaxConvolutionSide ||
      f.matrix.size() != static_cast<std::size_t>(f.columns) * f.rows)
    return image;
  PixelRect rect = image.Rect().Intersect(step.clip);
  if (rect.Empty()) return {};
  DeviceImage out = Output(rect);
  if (!out.Valid()) return {};
  cairo_surface_flush(image.surface.get());
  int w = image.Width(), h = image.Height();
  double divisor = (f.divisor == 0 || !std::isfinite(f.divisor)) ? 1.0 : f.divisor;
  std::array<float, 4> outside{static_cast<float>(f.defaultColor.r), static_cast<float>(f.defaultColor.g),
                               static_cast<float>(f.defaultColor.b), static_cast<float>(f.defaultColor.a)};
  int cx = f.columns / 2, cy = f.rows / 2;
  for (int y = rect.y; y < rect.Bottom(); ++y) {
    std::uint32_t* row = PixelRow(out.surface.get(), y - rect.y);
    for (int x = rect.x; x < rect.Right(); ++x) {
      int ix = x - image.x, iy = y - image.y;
      double sum[4] = {0, 0, 0, 0};
      for (int r = 0; r < f.rows; ++r) {
        for (int c = 0; c < f.columns; ++c) {
          int sx = ix + c - cx, sy = iy + r - cy;
          std::array<float, 4> v;
          if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
            v = Straight(PixelRow(image.surface.get(), sy)[sx]);
          } else if (f.clamp) {
            v = Straight(PixelRow(image.surface.get(), std::clamp(sy, 0, h - 1))[std::clamp(sx, 0, w - 1)]);
          } else {
            v = outside;
          }
          double k = f.matrix[static_cast<std::size_t>(r) * f.columns + c];
          for (int ch = 0; ch < 4; ++ch) sum[ch] += k * v[ch];
        }
      }
      float channel[4];
      for (int ch = 0; ch < 4; ++ch) channel[ch] = static_cast<float>(sum[ch] / divisor + f.bias);
      if (f.preserveAlpha) channel[3] = Straight(PixelRow(image.surface.get(), iy)[ix])[3];
      row[x - rect.x] = FromStraight(channel[0], channel[1], channel[2], channel[3]);
    }
  }
  cairo_surface_mark_dirty(out.surface.get());
  return out;
}

FilterMargins MarginOf(const Filter& filter, FilterScale scale) {
  return std::visit(
      [&](const auto& f) -> FilterMargins {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, BlurFilter>) {
          BlurSize b = DeviceBlur(f.blurX, f.blurY, f.passes, scale);
          return {b.ReachX(), b.ReachY(), b.ReachX(), b.ReachY()};
        } else if constexpr (std::is_same_v<T, GlowFilter>) {
          if (f.inner) return {};
          BlurSize b = DeviceBlur(f.blurX, f.blurY, f.passes, scale);
          return {b.ReachX(), b.ReachY(), b.ReachX(), b.ReachY()};
        } else if constexpr (std::is_same_v<T, DropShadowFilter> || std::is_same_v<T, BevelFilter> ||
                             std::is_base_of_v<GradientFilterData, T>) {
          bool inner;
          if constexpr (std::is_same_v<T, DropShadowFilter>)
            inner = f.inner;
          else
            inner = f.placement == BevelPlacement::kInner;
          if (inner) return {};
          BlurSize b = DeviceBlur(f.blurX, f.blurY, f.passes, scale);
          Offset o = DeviceOffset(f.angle, f.distance, scale);
          int x = b.ReachX() + std::abs(o.dx), y = b.ReachY() + std::abs(o.dy);
          return {x, y, x, y};
        } else {
          return {};  // convolution and colour matrix stay inside the picture
        }
      },
      filter);
}

}  // namespace

FilterMargins FilterExtent(const std::vector<Filter>& filters, FilterScale scale) {
  FilterMargins total;
  for (const Filter& filter : filters) {
    FilterMargins m = MarginOf(filter, scale);
    total.left += m.left;
    total.top += m.top;
    total.right += m.right;
    total.bottom += m.bottom;
  }
  // A long chain of wide filters would otherwise ask for a window far
  // beyond anything that shows.
  const int cap = 2 * kMaxFilterReachPixels;
  total.left = std::min(total.left, cap);
  total.top = std::min(total.top, cap);
  total.right = std::min(total.right, cap);
  total.bottom = std::min(total.bottom, cap);
  return total;
}

PixelRect FilterSourceRect(const std::vector<Filter>& filters, FilterScale scale, const PixelRect& objectBounds,
                           const PixelRect& frame) {
  FilterMargins m = FilterExtent(filters, scale);
  // Drawing at p can land anywhere within the margins of p, so the pixels
  // that matter are those within the margins of the frame.
  return objectBounds.Intersect(frame.Grow(m.right, m.bottom, m.left, m.top));
}

DeviceImage ApplyFilter(const Filter& filter, DeviceImage image, FilterScale scale, const PixelRect& frame) {
  if (!image.Valid()) return image;
  Step step{scale, frame};
  return std::visit(
      [&](const auto& f) -> DeviceImage {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, DropShadowFilter>) return ApplyDropShadow(f, std::move(image), step);
        if constexpr (std::is_same_v<T, BlurFilter>) return ApplyBlur(f, std::move(image), step);
        if constexpr (std::is_same_v<T, GlowFilter>) return ApplyGlow(f, std::move(image), step);
        if constexpr (std::is_same_v<T, BevelFilter>) return ApplyBevel(f, std::move(image), step);
        if constexpr (std::is_same_v<T, GradientGlowFilter>) return ApplyGradientGlow(f, std::move(image), step);
        if constexpr (std::is_same_v<T, ConvolutionFilter>) return ApplyConvolution(f, std::move(image), step);
        if constexpr (std::is_same_v<T, ColorMatrixFilter>) return ApplyColorMatrix(f, std::move(image), step);
        if constexpr (std::is_same_v<T, GradientBevelFilter>) return ApplyGradientBevel(f, std::move(image), step);
      },
      filter);
}

std::int64_t FilterWork(const Filter& filter, const PixelRect& source, const PixelRect& clip, FilterScale scale) {
  const FilterMargins m = MarginOf(filter, scale);
  const PixelRect area = source.Grow(m.left, m.top, m.right, m.bottom).Intersect(clip.Grow(m.left, m.top, m.right, m.bottom));
  if (area.Empty()) return 0;
  const std::int64_t weight = std::visit(
      [](const auto& f) -> std::int64_t {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, ConvolutionFilter>) {
          // Matrices beyond the limits are passed through (ApplyConvolution).
          const bool applied = f.columns > 0 && f.rows > 0 && f.columns <= kMaxConvolutionSide &&
                               f.rows <= kMaxConvolutionSide;
          return applied ? std::int64_t{f.columns} * f.rows : 1;
        }
        else if constexpr (std::is_same_v<T, ColorMatrixFilter>)
          return 1;
        else
          return std::max(1, std::min(f.passes, kMaxFilterPasses));
      },
      filter);
  return std::int64_t{area.width} * area.height * weight;
}

DeviceImage ApplyFilters(const std::vector<Filter>& filters, DeviceImage image, FilterScale scale,
                         const PixelRect& frame, DrawAccount* account) {
  for (std::size_t i = 0; i < filters.size() && image.Valid(); ++i) {
    // Later filters can pull pixels in from beyond the frame (a blur, a
    // shadow's offset), so an intermediate result keeps their margins.
    std::vector<Filter> rest(filters.begin() + static_cast<std::ptrdiff_t>(i) + 1, filters.end());
    FilterMargins m = FilterExtent(rest, scale);
    PixelRect clip = frame.Grow(m.right, m.bottom, m.left, m.top);
    if (account && !account->TakeFilterWork(FilterWork(filters[i], image.Rect(), clip, scale))) {
      account->SkipFilters(static_cast<int>(filters.size() - i));
      break;
    }
    image = ApplyFilter(filters[i], std::move(image), scale, clip);
  }
  return image;
}

void BoxBlur(cairo_surface_t* surface, double boxX, double boxY, int passes) {
  DeviceImage view;
  view.surface.reset(cairo_surface_reference(surface));
  PixelRect rect = view.Rect();
  std::array<Plane, 4> planes{ChannelPlane(view, rect, 24), ChannelPlane(view, rect, 16), ChannelPlane(view, rect, 8),
                              ChannelPlane(view, rect, 0)};
  for (Plane& plane : planes) BlurPlane(plane, boxX, boxY, passes);
  for (int y = 0; y < rect.height; ++y) {
    std::uint32_t* row = PixelRow(surface, y);
    for (int x = 0; x < rect.width; ++x)
      row[x] = PackPremultiplied(planes[0].At(x, y), planes[1].At(x, y), planes[2].At(x, y), planes[3].At(x, y));
  }
  cairo_surface_mark_dirty(surface);
}

void ApplyColorTransform(DeviceImage& image, const ColorTransform& cx) {
  if (!image.Valid() || cx.IsIdentity()) return;
  cairo_surface_t* surface = image.surface.get();
  cairo_surface_flush(surface);
  // Many pixels share a colour (flat fills, transparent margins): remember
  // the last one.
  std::uint32_t lastIn = 0, lastOut = 0;
  bool haveLast = false;
  for (int y = 0; y < image.Height(); ++y) {
    std::uint32_t* row = PixelRow(surface, y);
    for (int x = 0; x < image.Width(); ++x) {
      std::uint32_t p = row[x];
      if (!haveLast || p != lastIn) {
        auto c = Straight(p);
        Rgba straight{static_cast<std::uint8_t>(std::lround(std::min(c[0], 255.0f))),
                      static_cast<std::uint8_t>(std::lround(std::min(c[1], 255.0f))),
                      static_cast<std::uint8_t>(std::lround(std::min(c[2], 255.0f))), static_cast<std::uint8_t>(c[3])};
        Rgba t = cx.Apply(straight);
        lastIn = p;
        lastOut = FromStraight(t.r, t.g, t.b, t.a);
        haveLast = true;
      }
      row[x] = lastOut;
    }
  }
  cairo_surface_mark_dirty(surface);
}

Matrix PixelSnapped(const Matrix& objectToDevice) {
  Matrix m = objectToDevice;
  if (std::isfinite(m.tx)) m.tx = std::floor(m.tx + 0.5);
  if (std::isfinite(m.ty)) m.ty = std::floor(m.ty + 0.5);
  return m;
}

void DrawOpaqueBackground(cairo_t* cr, const PixelRect& bounds, Rgba color) {
  if (bounds.Empty()) return;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_rgb(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0);
  cairo_rectangle(cr, bounds.x, bounds.y, bounds.width, bounds.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace engine
