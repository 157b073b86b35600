/*
 * Computes the axis-aligned bounds, in twips, of display content under a matrix. Extent gathers
 * points: the mapped corners of each rectangle, or child boxes already mapped, and it skips points
 * that are not finite. ContentBounds adds a scripted drawing and then the character's own bounds
 * by kind, and it recurses into sprites through TimelineBounds, which leaves out mask layers.
 */
#include "engine/timeline/bounds.h"

#include <algorithm>
#include <cmath>

#include "engine/parse/edit_text.h"
#include "engine/parse/shape.h"
#include "engine/parse/text.h"

namespace engine {

namespace {

// A box grown by the corners of mapped rectangles.
class Extent {
 public:
  void Add(const RectTwips& r, const Matrix& m) {
    // All four corners are mapped because a rotated or skewed matrix can send any of them to an
    // extreme.
    for (const auto& [x, y] : {std::pair{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymax}}) {
      double px, py;
      m.Apply(x, y, px, py);
      Include(px, py);
    }
  }
  // This box is already in target coordinates, so its two corners are taken as they are.
  void Add(const std::optional<RectTwips>& r) {
    if (!r) return;
    Include(r->xmin, r->ymin);
    Include(r->xmax, r->ymax);
  }
  std::optional<RectTwips> Result() const {
    if (!any_) return std::nullopt;
    // Rounded and held within ±2e9 so the int32 fields cannot overflow.
    auto clamp = [](double v) { return static_cast<std::int32_t>(std::clamp(std::round(v), -2e9, 2e9)); };
    return RectTwips{clamp(x0_), clamp(x1_), clamp(y0_), clamp(y1_)};
  }

 private:
  void Include(double x, double y) {
    // Points that are not finite are dropped, so a degenerate matrix cannot spoil the box.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!any_) {
      x0_ = x1_ = x;
      y0_ = y1_ = y;
      any_ = true;
      return;
    }
    x0_ = std::min(x0_, x), x1_ = std::max(x1_, x);
    y0_ = std::min(y0_, y), y1_ = std::max(y1_, y);
  }
  bool any_ = false;
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

}  // namespace

std::optional<RectTwips> TimelineBounds(const TimelineInstance& timeline, const Matrix& m) {
  Extent extent;
  for (const auto& [depth, child] : timeline.Objects())
    if (child.clipDepth == 0) extent.Add(ContentBounds(child, m * child.matrix));
  return extent.Result();
}

std::optional<RectTwips> ContentBounds(const DisplayObject& object, const Matrix& m) {
  Extent extent;
  if (object.scripted.drawing) extent.Add(object.scripted.drawing->Bounds(), m);
  if (object.character) {
    const Character& c = *object.character;
    switch (c.kind) {
      case Character::Kind::kShape:
        if (c.shape) extent.Add(c.shape->Bounds(), m);
        break;
      case Character::Kind::kMorphShape:
        // A ratio from 0 to 65535 maps onto 0 to 1 along the morph; 32768 gives about 0.5.
        if (c.morph) extent.Add(c.morph->BoundsAt(object.ratio / 65535.0), m);
        break;
      case Character::Kind::kBitmap: {
        // A scripted bitmap takes the place of the character's own bitmap.
        const Bitmap* bitmap = object.scripted.bitmap ? object.scripted.bitmap.get() : c.bitmap.get();
        if (bitmap)
          extent.Add(RectTwips{0, static_cast<std::int32_t>(bitmap->width * kTwipsPerPixel), 0,
                               static_cast<std::int32_t>(bitmap->height * kTwipsPerPixel)},
                     m);
        break;
      }
      case Character::Kind::kText:
        // Static text bounds are in the text's own space, so its matrix is applied after m.
        if (c.text) extent.Add(c.text->bounds, m * c.text->matrix);
        break;
      case Character::Kind::kEditText: {
        // The scripted copy of a text field takes the place of the character's field.
        const EditText* field = object.scripted.text ? object.scripted.text.get() : c.editText.get();
        if (field) extent.Add(field->bounds, m);
        break;
      }
      case Character::Kind::kSprite:
        // The sprite's bounds are already mapped by m, so they are added as a box.
        if (object.sprite) extent.Add(TimelineBounds(*object.sprite, m));
        break;
      default:
        break;
    }
  }
  return extent.Result();
}

}  // namespace engine
