/*
 * Makes a fill style into cr's source: solid colours directly, gradients as the pattern
 * CreateGradientPattern builds, bitmaps as a pattern on the surface the lookup returns. Cairo
 * wants a pattern matrix that maps device space into pattern space, so every placement
 * (shapeToDevice times the fill's matrix) goes through SetPatternMatrix, which inverts it. A
 * colour transform on a bitmap is either handed back as a paint alpha or applied to a copy of the
 * pixels by TransformBitmapColors.
 */
#include "engine/raster/fill_paint.h"

#include <cmath>
#include <cstring>

#include "engine/raster/gradient.h"

namespace engine {
namespace {

cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

double Determinant(const Matrix& m) { return m.a * m.d - m.b * m.c; }

// Sets the pattern's matrix to the inverse of `patternToDevice`. False when
// that matrix cannot be inverted.
bool SetPatternMatrix(cairo_pattern_t* pattern, const Matrix& patternToDevice) {
  cairo_matrix_t m = ToCairo(patternToDevice);
  // The determinant check rejects matrices with infinite or NaN entries before Cairo tries to
  // invert them; a singular matrix fails the inversion itself, and either way the pattern is left
  // untouched.
  if (!std::isfinite(Determinant(patternToDevice)) || cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return false;
  cairo_pattern_set_matrix(pattern, &m);
  return cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS;
}

// Linear gradients only vary along x, and tools often write a zero y
// scale. Give such a matrix a tiny y axis perpendicular to x, so it can
// be inverted without changing the colour anywhere.
Matrix RepairLinearGradientMatrix(Matrix m) {
  const double xLength = std::hypot(m.a, m.b);
  // The test is relative to the x axis's squared length, so it does not depend on scale. For
  // example a=1, b=0, c=0, d=0 gives xLength 1 and determinant 0, so it is repaired to c=0,
  // d=0.001 (determinant 0.001). The new y axis is (−b, a) shortened by 1e-3, which is
  // perpendicular to x.
  if (xLength == 0 || std::abs(Determinant(m)) > 1e-9 * xLength * xLength) return m;
  m.c = -m.b * 1e-3;
  m.d = m.a * 1e-3;
  return m;
}

bool SetGradientSource(cairo_t* cr, const FillStyle& fill, const Matrix& shapeToDevice, const ColorTransform& cx) {
  cairo_pattern_t* pattern = CreateGradientPattern(fill, cx);
  if (pattern == nullptr) return false;
  Matrix gradientMatrix = fill.matrix;
  if (fill.type == FillType::kLinearGradient) gradientMatrix = RepairLinearGradientMatrix(gradientMatrix);
  gradientMatrix = gradientMatrix * Matrix{kGradientHalfSize, 0, 0, kGradientHalfSize, 0, 0};
  // A failed inversion still returns true: the source becomes the last stop's colour.
  const bool invertible = SetPatternMatrix(pattern, shapeToDevice * gradientMatrix);
  if (invertible) {
    cairo_set_source(cr, pattern);
  } else {
    // The gradient square collapsed to a point or a line: every point
    // lies at the far end of the gradient.
    SetSourceColor(cr, cx.Apply(fill.gradient.stops.back().color));
  }
  // cairo_set_source keeps its own reference, so this pattern reference can go on either path.
  cairo_pattern_destroy(pattern);
  return true;
}

bool SetBitmapSource(cairo_t* cr, const FillStyle& fill, const Matrix& shapeToDevice, const ColorTransform& cx,
                     const BitmapLookup& bitmaps, double* paintAlpha) {
  // A null lookup, a missing bitmap or a zero-sized surface paints nothing, and the source is left
  // as it was.
  cairo_surface_t* surface = bitmaps ? bitmaps(fill.bitmapId) : nullptr;
  if (surface == nullptr || cairo_image_surface_get_width(surface) <= 0 || cairo_image_surface_get_height(surface) <= 0)
    return false;
  std::shared_ptr<cairo_surface_t> transformed;
  // For example aMult 128 gives a paint alpha of 0.5 and the original pixels are drawn unchanged.
  // Because OnlyScalesAlpha caps aMult at 256, the factor stays within 0..1.
  if (paintAlpha != nullptr && OnlyScalesAlpha(cx)) {
    *paintAlpha = cx.aMult / 256.0;
  } else if (!cx.IsIdentity()) {
    // `transformed` keeps the copy alive until the pattern below holds its own reference to it.
    transformed = TransformBitmapColors(surface, cx);
    surface = transformed.get();
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  // Clipped fills repeat their edge pixels outward.
  cairo_pattern_set_extend(pattern, fill.BitmapRepeats() ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, fill.BitmapSmoothed() ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  const bool ok = SetPatternMatrix(pattern, shapeToDevice * fill.matrix);
  if (ok) cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  return ok;
}

// Rounds to nearest. For example c=255, a=128 gives (32640 + 127) / 255 = 128.
std::uint8_t Premultiply(int c, int a) { return static_cast<std::uint8_t>((c * a + 127) / 255); }

}  // namespace

bool OnlyScalesAlpha(const ColorTransform& cx) {
  return cx.rMult == 256 && cx.gMult == 256 && cx.bMult == 256 && cx.rAdd == 0 && cx.gAdd == 0 && cx.bAdd == 0 &&
         cx.aAdd == 0 && cx.aMult >= 0 && cx.aMult <= 256;
}

// Rgba channels are 0..255 and Cairo takes 0..1, with the colour unpremultiplied.
void SetSourceColor(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

std::shared_ptr<cairo_surface_t> TransformBitmapColors(cairo_surface_t* source, const ColorTransform& cx) {
  const int width = cairo_image_surface_get_width(source);
  const int height = cairo_image_surface_get_height(source);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  std::shared_ptr<cairo_surface_t> result(out, cairo_surface_destroy);
  // When allocation fails, the surface Cairo returns is in an error state and is returned as it
  // is, not as null.
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) return result;
  // The source wraps pixels nothing draws into: there is nothing to flush,
  // and a flush would drop the JPEG data and id the surface carries.
  const unsigned char* in = cairo_image_surface_get_data(source);
  unsigned char* dst = cairo_image_surface_get_data(out);
  const int inStride = cairo_image_surface_get_stride(source);
  const int outStride = cairo_image_surface_get_stride(out);
  // Only ARGB32 carries alpha; for any other format every pixel is treated as opaque.
  const bool sourceHasAlpha = cairo_image_surface_get_format(source) == CAIRO_FORMAT_ARGB32;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::ptrdiff_t>(y) * inStride);
    auto* outRow = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * outStride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      const int a = sourceHasAlpha ? static_cast<int>(p >> 24) : 255;
      Rgba c{0, 0, 0, static_cast<std::uint8_t>(a)};
      // Unpremultiplies with rounding. For example a stored 64 at alpha 128 gives (64·255 + 64) /
      // 128 = 128. A stored value above alpha is clamped to 255, and fully transparent pixels stay
      // black.
      if (a > 0) {
        c.r = static_cast<std::uint8_t>(std::min(255, static_cast<int>(((p >> 16) & 0xFF) * 255 + a / 2) / a));
        c.g = static_cast<std::uint8_t>(std::min(255, static_cast<int>(((p >> 8) & 0xFF) * 255 + a / 2) / a));
        c.b = static_cast<std::uint8_t>(std::min(255, static_cast<int>((p & 0xFF) * 255 + a / 2) / a));
      }
      const Rgba t = cx.Apply(c);
      outRow[x] = (std::uint32_t{t.a} << 24) | (std::uint32_t{Premultiply(t.r, t.a)} << 16) |
                  (std::uint32_t{Premultiply(t.g, t.a)} << 8) | Premultiply(t.b, t.a);
    }
  }
  // The pixels were written directly, so Cairo is told its cached view of the surface is stale.
  cairo_surface_mark_dirty(out);
  return result;
}

bool SetFillSource(cairo_t* cr, const FillStyle& fill, const Matrix& shapeToDevice, const ColorTransform& cx,
                   const BitmapLookup& bitmaps, double* paintAlpha) {
  // Starting at 1 means every path except the alpha-only bitmap leaves a factor of 1.
  if (paintAlpha != nullptr) *paintAlpha = 1;
  if (fill.type == FillType::kSolid) {
    SetSourceColor(cr, cx.Apply(fill.color));
    return true;
  }
  if (fill.IsGradient()) return SetGradientSource(cr, fill, shapeToDevice, cx);
  return SetBitmapSource(cr, fill, shapeToDevice, cx, bitmaps, paintAlpha);
}

}  // namespace engine
