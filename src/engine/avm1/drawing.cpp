/*
 * Records the movie-clip drawing API as shape records grouped into style groups that Result()
 * turns into a Shape. Pen positions are kept in twips. Any call that changes the fill or line
 * clears groupCurrent_, so the next record that Add() stores first opens a new group carrying the
 * current styles. The drawing tracks where the current fill started so it can close that fill back
 * to its start. It also grows the edge bounds and the widest line width as edges are drawn.
 * Result() caches the shape it builds until Add() or Clear() runs.
 */
#include "engine/avm1/drawing.h"

#include <algorithm>
#include <cmath>

namespace engine::avm1 {

// NaN and infinities become 0. Other values are clamped to ±5e6 pixels, scaled by 20 and rounded,
// so 1.26 px gives 25.2, which rounds to 25 twips.
std::int32_t Drawing::Twips(double pixels) {
  if (!std::isfinite(pixels)) return 0;
  // Beyond this a coordinate means nothing on any stage; clamping keeps
  // the arithmetic of the edge deltas inside 32 bits.
  return static_cast<std::int32_t>(std::lround(std::clamp(pixels, -5e6, 5e6) * 20));
}

void Drawing::Clear() {
  groups_.clear();
  bitmaps_.clear();
  fill_.reset();
  line_.reset();
  groupCurrent_ = false;
  penX_ = penY_ = fillStartX_ = fillStartY_ = 0;
  fillOpen_ = false;
  records_ = 0;
  haveBounds_ = false;
  edges_ = RectTwips();
  widestLine_ = 0;
  cached_.reset();
}

// A group holds at most one fill and one line, so the record refers to them by style index 1, or
// by 0 when the style is unset. The move carries the pen's absolute position so drawing in the new
// group continues where the pen stands. The record counts toward kMaxDrawingRecords.
void Drawing::StartGroup() {
  StyleGroup group;
  if (fill_) group.fills.push_back(*fill_);
  if (line_) group.lines.push_back(*line_);
  ShapeRecord change;
  change.kind = ShapeRecord::Kind::kStyleChange;
  change.flags = ShapeRecord::kHasNewStyles | ShapeRecord::kHasFill1 | ShapeRecord::kHasLine | ShapeRecord::kHasMove;
  change.fill1 = fill_ ? 1 : 0;
  change.line = line_ ? 1 : 0;
  change.dx = penX_;
  change.dy = penY_;
  group.records.push_back(change);
  groups_.push_back(std::move(group));
  groupCurrent_ = true;
  ++records_;
}

// Opens a group lazily, only when a record actually arrives after a style change. Every stored
// record drops the cached shape.
void Drawing::Add(const ShapeRecord& record) {
  if (!groupCurrent_) StartGroup();
  groups_.back().records.push_back(record);
  ++records_;
  cached_.reset();
}

// The first point sets a zero-size rectangle at that point. Later points only widen it.
void Drawing::Include(std::int32_t x, std::int32_t y) {
  if (!haveBounds_) {
    edges_ = {x, x, y, y};
    haveBounds_ = true;
    return;
  }
  edges_.xmin = std::min(edges_.xmin, x);
  edges_.xmax = std::max(edges_.xmax, x);
  edges_.ymin = std::min(edges_.ymin, y);
  edges_.ymax = std::max(edges_.ymax, y);
}

// The width is clamped to 0..255 px and then truncated to twips, so 2.5 px gives 50 and 300 px
// gives 5100. widestLine_ keeps the largest width ever set, even after the line is unset. Every
// call ends the current group, including one that unsets the line.
void Drawing::LineStyle(std::optional<double> width, Rgba color, engine::LineStyle details) {
  if (!width) {
    line_.reset();
  } else {
    details.width = static_cast<std::uint16_t>(std::clamp(*width, 0.0, 255.0) * 20);
    details.color = color;
    details.hasFill = false;
    line_ = details;
    widestLine_ = std::max(widestLine_, details.width);
  }
  groupCurrent_ = false;
}

// Ignored when no line style is set, because there is no line to give a fill to.
void Drawing::LineFill(const FillStyle& fill) {
  if (!line_) return;
  line_->hasFill = true;
  line_->fill = fill;
  groupCurrent_ = false;
}

// When edges were drawn since the fill began and the pen is away from the fill's start, a straight
// edge back to the start is added. If a line is set, it is switched to style 0 for that edge and
// back to style 1 after it. The pen then sits at the fill's start.
void Drawing::CloseFill() {
  if (fillOpen_ && (penX_ != fillStartX_ || penY_ != fillStartY_)) {
    // The closing edge fills but is not stroked.
    const bool hadLine = line_.has_value();
    if (hadLine) {
      ShapeRecord noLine;
      noLine.kind = ShapeRecord::Kind::kStyleChange;
      noLine.flags = ShapeRecord::kHasLine;
      noLine.line = 0;
      Add(noLine);
    }
    ShapeRecord edge;
    edge.kind = ShapeRecord::Kind::kStraightEdge;
    edge.dx = fillStartX_ - penX_;
    edge.dy = fillStartY_ - penY_;
    Add(edge);
    penX_ = fillStartX_;
    penY_ = fillStartY_;
    if (hadLine) {
      ShapeRecord restore;
      restore.kind = ShapeRecord::Kind::kStyleChange;
      restore.flags = ShapeRecord::kHasLine;
      restore.line = 1;
      Add(restore);
    }
  }
  fillOpen_ = false;
}

// The previous fill is closed first, so its closing edge is recorded under the old style. The new
// fill then starts at the pen.
void Drawing::BeginFill(const FillStyle& fill) {
  CloseFill();
  fill_ = fill;
  groupCurrent_ = false;
  fillStartX_ = penX_;
  fillStartY_ = penY_;
}

// A null bitmap, or a 65th one, is ignored and the current fill stays as it is. Ids count down
// from kScriptedBitmapIds: the first bitmap takes kScriptedBitmapIds and the second
// kScriptedBitmapIds - 1.
void Drawing::BeginBitmapFill(FillStyle fill, std::shared_ptr<const Bitmap> bitmap) {
  if (!bitmap || bitmaps_.size() >= kMaxDrawingBitmaps) return;
  bitmaps_.push_back(std::move(bitmap));
  fill.bitmapId = static_cast<std::uint16_t>(kScriptedBitmapIds - (bitmaps_.size() - 1));
  BeginFill(fill);
}

// A new group is needed only if a fill was actually active.
void Drawing::EndFill() {
  CloseFill();
  if (fill_) {
    fill_.reset();
    groupCurrent_ = false;
  }
}

// Any open fill is closed before the pen jumps. The move record holds absolute twips rather than a
// delta, and the point is not added to the bounds.
void Drawing::MoveTo(double x, double y) {
  if (Full()) return;
  CloseFill();
  penX_ = Twips(x);
  penY_ = Twips(y);
  fillStartX_ = penX_;
  fillStartY_ = penY_;
  ShapeRecord move;
  move.kind = ShapeRecord::Kind::kStyleChange;
  move.flags = ShapeRecord::kHasMove;
  move.dx = penX_;
  move.dy = penY_;
  Add(move);
}

// The edge holds deltas from the pen. Both ends enter the bounds, and fillOpen_ is set only while
// a fill is active.
void Drawing::LineTo(double x, double y) {
  if (Full()) return;
  const std::int32_t tx = Twips(x), ty = Twips(y);
  ShapeRecord edge;
  edge.kind = ShapeRecord::Kind::kStraightEdge;
  edge.dx = tx - penX_;
  edge.dy = ty - penY_;
  Include(penX_, penY_);
  Include(tx, ty);
  Add(edge);
  penX_ = tx;
  penY_ = ty;
  if (fill_) fillOpen_ = true;
}

// The control delta is measured from the pen and the anchor delta from the control point. With the
// pen at (0,0), control (10,0) px and anchor (10,10) px, the record holds dx=200, dy=0, ax=0,
// ay=200.
void Drawing::CurveTo(double cx, double cy, double ax, double ay) {
  if (Full()) return;
  const std::int32_t ctx = Twips(cx), cty = Twips(cy), atx = Twips(ax), aty = Twips(ay);
  ShapeRecord edge;
  edge.kind = ShapeRecord::Kind::kCurvedEdge;
  edge.dx = ctx - penX_;
  edge.dy = cty - penY_;
  edge.ax = atx - ctx;
  edge.ay = aty - cty;
  // The control point bounds the curve (the hull holds it).
  Include(penX_, penY_);
  Include(ctx, cty);
  Include(atx, aty);
  Add(edge);
  penX_ = atx;
  penY_ = aty;
  if (fill_) fillOpen_ = true;
}

// The closing edge of an open fill is appended only to the copy, so the drawing itself keeps its
// pen and later commands continue from there.
std::shared_ptr<const Shape> Drawing::Result() const {
  if (groups_.empty()) return nullptr;
  if (cached_) return cached_;
  auto shape = std::make_shared<Shape>();
  shape->version = 4;
  shape->groups = groups_;
  // A fill still open is drawn closed, as the player draws it.
  if (fillOpen_ && (penX_ != fillStartX_ || penY_ != fillStartY_)) {
    ShapeRecord noLine;
    noLine.kind = ShapeRecord::Kind::kStyleChange;
    noLine.flags = ShapeRecord::kHasLine;
    ShapeRecord edge;
    edge.kind = ShapeRecord::Kind::kStraightEdge;
    edge.dx = fillStartX_ - penX_;
    edge.dy = fillStartY_ - penY_;
    shape->groups.back().records.push_back(noLine);
    shape->groups.back().records.push_back(edge);
  }
  shape->edgeBounds = edges_;
  // Strokes reach half their width beyond the edges. With a widest line of 50 twips, the bounds
  // grow by 25 on every side.
  const std::int32_t half = widestLine_ / 2;
  shape->bounds = {edges_.xmin - half, edges_.xmax + half, edges_.ymin - half, edges_.ymax + half};
  // Every line style of every group sets one of the two flags, chosen by whether its scale mode is
  // kNormal.
  for (const StyleGroup& group : shape->groups)
    for (const engine::LineStyle& line : group.lines) {
      if (line.scaleMode == LineScaleMode::kNormal) shape->usesScalingStrokes = true;
      else shape->usesNonScalingStrokes = true;
    }
  cached_ = shape;
  return cached_;
}

}  // namespace engine::avm1
