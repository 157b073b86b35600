#include "engine/raster/stroke_style.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

cairo_line_cap_t ToCairo(CapStyle cap) {
  switch (cap) {
    case CapStyle::kNone: return CAIRO_LINE_CAP_BUTT;
    case CapStyle::kSquare: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_ROUND;
  }
}

cairo_line_join_t ToCairo(JoinStyle join) {
  switch (join) {
    case JoinStyle::kBevel: return CAIRO_LINE_JOIN_BEVEL;
    case JoinStyle::kMiter: return CAIRO_LINE_JOIN_MITER;
    default: return CAIRO_LINE_JOIN_ROUND;
  }
}

Matrix Rotation(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}

// A linear map as rotation(phi) · scale(s1, s2) · rotation(theta): its
// widest and narrowest stretch (s2 is negative for a mirroring map).
struct Stretch {
  double phi = 0, s1 = 1, s2 = 1, theta = 0;
};

Stretch Decompose(const Matrix& m) {
  const double e = (m.a + m.d) / 2, f = (m.a - m.d) / 2, g = (m.b + m.c) / 2, h = (m.b - m.c) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, g);
  const double a1 = std::atan2(g, f), a2 = std::atan2(h, e);
  return {(a2 + a1) / 2, q + r, q - r, (a2 - a1) / 2};
}

Matrix Compose(const Stretch& s) {
  return Rotation(s.phi) * Matrix{s.s1, 0, 0, s.s2, 0, 0} * Rotation(s.theta);
}

// How far the round-pen scale modes let the transform scale the width.
double ModeScale(LineScaleMode mode, const Matrix& m) {
  switch (mode) {
    case LineScaleMode::kHorizontal: return std::hypot(m.a, m.b);  // length of the transformed x axis
    case LineScaleMode::kVertical: return std::hypot(m.c, m.d);
    default: return 1.0 / kTwipsPerPixel;
  }
}

// A device width as drawn: never below the one-pixel minimum, whole
// pixels when hinted.
double DrawnWidth(double pixels, bool hinted) {
  const double width = std::max(pixels, kMinimumLineWidthPixels);
  return hinted ? std::round(width) : width;
}

bool AllFinite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d);
}

LinePen Hairline() {
  LinePen pen;
  pen.hairline = true;
  return pen;
}

LinePen RoundPen(double pixels, bool hinted) {
  LinePen pen;
  pen.width = DrawnWidth(pixels, hinted);
  return pen;
}

}  // namespace

double LinePen::ThinnestPixels() const { return std::fabs(Decompose(toDevice).s2) * width; }
double LinePen::WidestPixels() const { return std::fabs(Decompose(toDevice).s1) * width; }
bool LinePen::IsRound() const {
  const double thin = ThinnestPixels(), wide = WidestPixels();
  return wide - thin <= 1e-9 * wide;
}

LinePen PenFor(const LineStyle& line, const Matrix& shapeToDevice) {
  const Matrix linear{shapeToDevice.a, shapeToDevice.b, shapeToDevice.c, shapeToDevice.d, 0, 0};
  const double width = line.width;
  if (!AllFinite(linear) || width <= 0) return Hairline();
  if (line.scaleMode != LineScaleMode::kNormal) {
    const double pixels = width * ModeScale(line.scaleMode, linear);
    if (!std::isfinite(pixels) || pixels < kMinimumLineWidthPixels) return Hairline();
    return RoundPen(pixels, line.pixelHinting);
  }
  Stretch stretch = Decompose(linear);
  const double wide = std::fabs(stretch.s1) * width, thin = std::fabs(stretch.s2) * width;
  if (!std::isfinite(wide) || wide < kMinimumLineWidthPixels) return Hairline();
  // Widen each direction to what is drawn, keeping the pen's orientation
  // (and any mirroring) so that caps and joins turn with the shape.
  stretch.s1 = std::copysign(DrawnWidth(wide, line.pixelHinting) / width, stretch.s1);
  stretch.s2 = std::copysign(DrawnWidth(thin, line.pixelHinting) / width, stretch.s2);
  LinePen pen;
  pen.toDevice = Compose(stretch);
  pen.width = width;
  return pen;
}

PixelSnap LinePixelSnap(const LineStyle& line, const LinePen& pen) {
  if (!pen.IsRound()) return PixelSnap::kNone;
  const double width = pen.WidestPixels();
  if (line.pixelHinting) return std::fmod(width, 2.0) == 0 ? PixelSnap::kBoundaries : PixelSnap::kCentres;
  if (pen.hairline) return PixelSnap::kNone;
  if (width >= 1.0 && width < 2.0) return PixelSnap::kCentres;
  if (width >= 2.0 && width < 3.0) return PixelSnap::kBoundariesBelow;
  return PixelSnap::kNone;
}

void StrokeLine(cairo_t* cr, const LineStyle& line, const LinePen& pen, bool thinnestHairline) {
  cairo_save(cr);
  if (pen.hairline && thinnestHairline) {
    cairo_set_line_width(cr, kVectorHairlineWidth);
  } else {
    // The path is already in pixels; the matrix shapes the pen only.
    const cairo_matrix_t toDevice{pen.toDevice.a, pen.toDevice.b, pen.toDevice.c, pen.toDevice.d, 0, 0};
    cairo_transform(cr, &toDevice);
    cairo_set_line_width(cr, pen.width);
  }
  // One cap for the whole stroke: the start cap (tools write both alike).
  cairo_set_line_cap(cr, ToCairo(line.startCap));
  cairo_set_line_join(cr, ToCairo(line.join));
  // Flash's limit is measured from the joint point, Cairo's across the
  // whole miter: twice as long for the same join.
  cairo_set_miter_limit(cr, std::max(1.0, line.miterLimit * 2));
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace engine
