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

}  // namespace

namespace {
double ScaledWidth(const LineStyle& line, const Matrix& m) {
  const double xScale = std::hypot(m.a, m.b);  // length of the transformed x axis
  const double yScale = std::hypot(m.c, m.d);
  double scale = 1.0 / kTwipsPerPixel;
  switch (line.scaleMode) {
    case LineScaleMode::kNormal: scale = (xScale + yScale) / 2; break;
    case LineScaleMode::kHorizontal: scale = xScale; break;
    case LineScaleMode::kVertical: scale = yScale; break;
    case LineScaleMode::kNone: break;
  }
  const double width = line.width * scale;
  return std::isfinite(width) ? width : 0.0;
}
}  // namespace

double LineWidthPixels(const LineStyle& line, const Matrix& m) {
  const double width = std::max(ScaledWidth(line, m), kMinimumLineWidthPixels);
  return line.pixelHinting ? std::round(width) : width;
}

PixelSnap LinePixelSnap(const LineStyle& line, const Matrix& m) {
  if (line.pixelHinting) {
    const double width = LineWidthPixels(line, m);
    return std::fmod(width, 2.0) == 0 ? PixelSnap::kBoundaries : PixelSnap::kCentres;
  }
  const double width = ScaledWidth(line, m);
  if (width >= 1.0 && width < 2.0) return PixelSnap::kCentres;
  if (width >= 2.0 && width < 3.0) return PixelSnap::kBoundariesBelow;
  return PixelSnap::kNone;
}

void ApplyStrokeStyle(cairo_t* cr, const LineStyle& line, const Matrix& shapeToDevice) {
  cairo_set_line_width(cr, LineWidthPixels(line, shapeToDevice));
  // One cap for the whole stroke: the start cap (tools write both alike).
  cairo_set_line_cap(cr, ToCairo(line.startCap));
  cairo_set_line_join(cr, ToCairo(line.join));
  // Flash's limit is measured from the joint point, Cairo's across the
  // whole miter: twice as long for the same join.
  cairo_set_miter_limit(cr, std::max(1.0, line.miterLimit * 2));
}

}  // namespace engine
