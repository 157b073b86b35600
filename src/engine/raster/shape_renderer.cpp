#include "engine/raster/shape_renderer.h"

#include <cmath>

#include "engine/raster/fill_paint.h"
#include "engine/raster/shape_path_cache.h"
#include "engine/raster/shape_paths.h"
#include "engine/raster/stroke_style.h"

namespace engine {

namespace {

// The record's paths from the cache, or prepared for this one draw.
template <typename Record, typename Prepare>
std::shared_ptr<const PreparedShape> PathsOf(const Record& record, ShapePathCache* cache, Prepare prepare) {
  if (cache) return cache->For(record);
  return std::make_shared<const PreparedShape>(prepare(record));
}

// Draws the prepared paths of one shape with the styles of each group.
class ShapePainter {
 public:
  ShapePainter(cairo_t* cr, const PreparedShape& paths, double ratio, const Matrix& toDevice, DrawTarget::Kind kind,
               LineGrid grid)
      : cr_(cr),
        paths_(paths),
        ratio_(ratio),
        toDevice_(toDevice),
        vectors_(kind == DrawTarget::Kind::kVectors),
        grid_(grid) {}

  void SetFillRule(bool nonZero) { fillRule_ = nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD; }
  // Coverage only: fills and lines painted with cr's current source.
  void SetCoverageOnly() { coverageOnly_ = true; }
  void SetPaint(const ColorTransform& cx, const BitmapLookup* bitmaps) {
    cx_ = cx;
    bitmaps_ = bitmaps;
  }

  void DrawGroup(const PreparedGroup& group, const std::vector<FillStyle>& fills,
                 const std::vector<LineStyle>& lines) {
    cairo_set_fill_rule(cr_, fillRule_);
    DrawFills(group, fills);
    for (const StylePath& path : group.lines) {
      if (path.style == 0 || path.style > lines.size()) continue;
      DrawLine(path, lines[path.style - 1]);
    }
  }

 private:
  bool SetSource(const FillStyle& fill) {
    return coverageOnly_ || SetFillSource(cr_, fill, toDevice_, cx_, *bitmaps_);
  }

  // Sets the fill's source and fills the path with it.
  void Fill(const FillStyle& fill, const StylePath& path) {
    double alpha = 1;
    if (!coverageOnly_ && !SetFillSource(cr_, fill, toDevice_, cx_, *bitmaps_, &alpha)) return;
    cairo_new_path(cr_);
    AppendFillPath(cr_, paths_, path, ratio_, toDevice_);
    if (alpha >= 1) {
      cairo_fill(cr_);
      return;
    }
    // A faded bitmap: painted through the path instead of copying pixels.
    cairo_save(cr_);
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
  }

  void DrawFills(const PreparedGroup& group, const std::vector<FillStyle>& fills) {
    std::vector<const StylePath*> drawable;
    for (const StylePath& path : group.fills) {
      if (path.style != 0 && path.style <= fills.size()) drawable.push_back(&path);
    }
    if (drawable.size() == 1 || !group.fillsShareEdges || vectors_) {
      for (const StylePath* path : drawable) Fill(fills[path->style - 1], *path);
      return;
    }
    // Fills of one shape meet edge to edge. Drawn one over the other, the
    // antialiased pixels along a shared edge would let the background show
    // through (a seam). Composited with SATURATE into a group, each fill
    // only adds to the coverage still missing, so shared edges add up to
    // full coverage; drawing from the last style down keeps later styles
    // on top where fills overlap.
    cairo_save(cr_);
    ClipToGroup(group);
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SATURATE);
    for (auto it = drawable.rbegin(); it != drawable.rend(); ++it) Fill(fills[(*it)->style - 1], **it);
    cairo_pop_group_to_source(cr_);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  // Limits the offscreen group to the group's extent on the device.
  void ClipToGroup(const PreparedGroup& group) {
    if (group.empty) return;
    double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    for (double x : {group.xmin, group.xmax}) {
      for (double y : {group.ymin, group.ymax}) {
        double dx, dy;
        toDevice_.Apply(x, y, dx, dy);
        xmin = std::min(xmin, dx);
        xmax = std::max(xmax, dx);
        ymin = std::min(ymin, dy);
        ymax = std::max(ymax, dy);
      }
    }
    if (!std::isfinite(xmin) || !std::isfinite(ymin) || !std::isfinite(xmax) || !std::isfinite(ymax)) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, std::floor(xmin) - 2, std::floor(ymin) - 2, std::ceil(xmax) - std::floor(xmin) + 4,
                    std::ceil(ymax) - std::floor(ymin) + 4);
    cairo_clip(cr_);
  }

  void DrawLine(const StylePath& path, const LineStyle& line) {
    if (!coverageOnly_) {
      if (line.hasFill) {
        if (!SetSource(line.fill)) return;
      } else {
        SetSourceColor(cr_, cx_.Apply(line.color));
      }
    }
    // On a vector target the line is built and stroked in the grid's
    // pixels, under a matrix that scales them to the target's units. The
    // source was set before: its pattern keeps the user space it was set in.
    const Matrix toPixels = vectors_ ? Matrix{1 / grid_.x, 0, 0, 1 / grid_.y, 0, 0} * toDevice_ : toDevice_;
    const LinePen pen = PenFor(line, toPixels);
    const PixelSnap snap = LinePixelSnap(line, pen);
    cairo_save(cr_);
    if (vectors_) cairo_scale(cr_, grid_.x, grid_.y);
    cairo_new_path(cr_);
    for (std::size_t c = 0; c < path.ContourCount(); ++c) {
      AppendContour(cr_, paths_, path, c, ratio_, toPixels, path.closed[c] && !line.noClose, snap);
    }
    StrokeLine(cr_, line, pen, vectors_ && grid_.thinnestHairlines);
    cairo_restore(cr_);
  }

  cairo_t* cr_;
  const PreparedShape& paths_;
  double ratio_;
  Matrix toDevice_;
  bool vectors_;
  LineGrid grid_;
  cairo_fill_rule_t fillRule_ = CAIRO_FILL_RULE_EVEN_ODD;
  bool coverageOnly_ = false;
  ColorTransform cx_;
  const BitmapLookup* bitmaps_ = nullptr;
};

void PaintShape(cairo_t* cr, const Shape& shape, ShapePainter& painter, const PreparedShape& paths) {
  painter.SetFillRule(shape.nonZeroWinding);
  for (std::size_t g = 0; g < paths.groups.size() && g < shape.groups.size(); ++g) {
    painter.DrawGroup(paths.groups[g], shape.groups[g].fills, shape.groups[g].lines);
  }
  cairo_new_path(cr);
}

void PaintMorph(cairo_t* cr, const MorphShape& morph, double ratio, ShapePainter& painter,
                const PreparedShape& paths) {
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  fills.reserve(morph.fills.size());
  lines.reserve(morph.lines.size());
  for (const MorphFillStyle& f : morph.fills) fills.push_back(InterpolateFillStyle(f, ratio));
  for (const MorphLineStyle& l : morph.lines) lines.push_back(InterpolateLineStyle(l, ratio));
  for (const PreparedGroup& group : paths.groups) painter.DrawGroup(group, fills, lines);
  cairo_new_path(cr);
}

double ClampRatio(double ratio) { return std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0; }

}  // namespace

void DrawShape(cairo_t* cr, const Shape& shape, const Matrix& shapeToDevice, const ColorTransform& cx,
               const BitmapLookup& bitmaps, ShapePathCache* paths, DrawTarget::Kind kind, LineGrid grid) {
  const auto prepared = PathsOf(shape, paths, PrepareShape);
  cairo_save(cr);
  ShapePainter painter(cr, *prepared, 0, shapeToDevice, kind, grid);
  painter.SetPaint(cx, &bitmaps);
  PaintShape(cr, shape, painter, *prepared);
  cairo_restore(cr);
}

void DrawMorphShape(cairo_t* cr, const MorphShape& morph, double ratio, const Matrix& shapeToDevice,
                    const ColorTransform& cx, const BitmapLookup& bitmaps, ShapePathCache* paths,
                    DrawTarget::Kind kind, LineGrid grid) {
  const auto prepared = PathsOf(morph, paths, PrepareMorphShape);
  ratio = ClampRatio(ratio);
  cairo_save(cr);
  ShapePainter painter(cr, *prepared, ratio, shapeToDevice, kind, grid);
  painter.SetPaint(cx, &bitmaps);
  PaintMorph(cr, morph, ratio, painter, *prepared);
  cairo_restore(cr);
}

void DrawShapeCoverage(cairo_t* cr, const Shape& shape, const Matrix& shapeToDevice, ShapePathCache* paths,
                       DrawTarget::Kind kind, LineGrid grid) {
  const auto prepared = PathsOf(shape, paths, PrepareShape);
  cairo_save(cr);
  ShapePainter painter(cr, *prepared, 0, shapeToDevice, kind, grid);
  painter.SetCoverageOnly();
  PaintShape(cr, shape, painter, *prepared);
  cairo_restore(cr);
}

void DrawMorphShapeCoverage(cairo_t* cr, const MorphShape& morph, double ratio, const Matrix& shapeToDevice,
                            ShapePathCache* paths, DrawTarget::Kind kind, LineGrid grid) {
  const auto prepared = PathsOf(morph, paths, PrepareMorphShape);
  ratio = ClampRatio(ratio);
  cairo_save(cr);
  ShapePainter painter(cr, *prepared, ratio, shapeToDevice, kind, grid);
  painter.SetCoverageOnly();
  PaintMorph(cr, morph, ratio, painter, *prepared);
  cairo_restore(cr);
}

bool SetShapeClipPath(cairo_t* cr, const Shape& shape, const Matrix& shapeToDevice, ShapePathCache* paths) {
  cairo_new_path(cr);
  const auto prepared = PathsOf(shape, paths, PrepareShape);
  const StylePath* area = nullptr;
  for (std::size_t g = 0; g < prepared->groups.size() && g < shape.groups.size(); ++g) {
    const PreparedGroup& group = prepared->groups[g];
    for (const StylePath& path : group.lines)
      if (path.style != 0 && path.style <= shape.groups[g].lines.size() && path.ContourCount() > 0) return false;
    for (const StylePath& path : group.fills) {
      if (path.style == 0 || path.style > shape.groups[g].fills.size() || path.ContourCount() == 0) continue;
      if (area) return false;
      area = &path;
    }
  }
  if (!area) return false;
  cairo_set_fill_rule(cr, shape.nonZeroWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  AppendFillPath(cr, *prepared, *area, 0, shapeToDevice);
  return true;
}

}  // namespace engine
