#include "engine/raster/display_renderer.h"

#include <algorithm>
#include <vector>

#include "engine/parse/shape.h"
#include "engine/raster/shape_renderer.h"

namespace engine {

namespace {

enum class Pass { kPaint, kCoverage };

void DrawObject(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                const ColorTransform& parentCx, Pass pass);

cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

// A bitmap copy with the colour transform applied to every pixel.
cairo_surface_t* TransformedBitmap(const Bitmap& bitmap, const ColorTransform& cx) {
  cairo_surface_t* source = bitmap.surface.get();
  cairo_surface_flush(source);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) return copy;
  const int inStride = cairo_image_surface_get_stride(source);
  const int outStride = cairo_image_surface_get_stride(copy);
  const unsigned char* in = cairo_image_surface_get_data(source);
  unsigned char* out = cairo_image_surface_get_data(copy);
  for (int y = 0; y < bitmap.height; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::size_t>(y) * inStride);
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint32_t p = src[x];
      const int a = static_cast<int>(p >> 24);
      Rgba c{0, 0, 0, static_cast<std::uint8_t>(a)};
      if (a > 0) {
        c.r = static_cast<std::uint8_t>(std::min(255, static_cast<int>((p >> 16) & 0xFF) * 255 / a));
        c.g = static_cast<std::uint8_t>(std::min(255, static_cast<int>((p >> 8) & 0xFF) * 255 / a));
        c.b = static_cast<std::uint8_t>(std::min(255, static_cast<int>(p & 0xFF) * 255 / a));
      }
      const Rgba t = cx.Apply(c);
      dst[x] = (static_cast<std::uint32_t>(t.a) << 24) | (static_cast<std::uint32_t>(t.r * t.a / 255) << 16) |
               (static_cast<std::uint32_t>(t.g * t.a / 255) << 8) | static_cast<std::uint32_t>(t.b * t.a / 255);
    }
  }
  cairo_surface_mark_dirty(copy);
  return copy;
}

// A bitmap placed as a character of its own shows its pixels unsmoothed,
// as Flash's bitmap objects do by default.
void DrawBitmapCharacter(const RenderTarget& target, const Bitmap& bitmap, const Matrix& toDevice,
                         const ColorTransform& cx, Pass pass) {
  cairo_t* cr = target.cr;
  cairo_save(cr);
  const Matrix pixels = toDevice * Matrix{kTwipsPerPixel, 0, 0, kTwipsPerPixel, 0, 0};
  const cairo_matrix_t m = ToCairo(pixels);
  cairo_transform(cr, &m);
  cairo_rectangle(cr, 0, 0, bitmap.width, bitmap.height);
  if (pass == Pass::kCoverage) {
    cairo_fill(cr);
  } else if (cx.IsIdentity()) {
    cairo_set_source_surface(cr, bitmap.surface.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_fill(cr);
  } else {
    cairo_surface_t* copy = TransformedBitmap(bitmap, cx);
    cairo_set_source_surface(cr, copy, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_fill(cr);
    cairo_surface_destroy(copy);
  }
  cairo_restore(cr);
}

void CloseMask(const RenderTarget& target, const DisplayObject& mask, const Matrix& parent) {
  cairo_t* cr = target.cr;
  cairo_pattern_t* content = cairo_pop_group(cr);
  cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  DrawObject(target, mask, parent, ColorTransform(), Pass::kCoverage);
  cairo_pattern_t* coverage = cairo_pop_group(cr);
  cairo_save(cr);
  cairo_set_source(cr, content);
  cairo_mask(cr, coverage);
  cairo_restore(cr);
  cairo_pattern_destroy(coverage);
  cairo_pattern_destroy(content);
}

void DrawList(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice,
              const ColorTransform& cx, Pass pass) {
  // Masks open a group for the depths they cover; the group is masked by
  // the mask's coverage when the last covered depth has been drawn.
  std::vector<const DisplayObject*> open;
  auto anyEnds = [&open](int depth) {
    return std::any_of(open.begin(), open.end(), [depth](const DisplayObject* m) { return m->clipDepth < depth; });
  };
  for (const auto& [depth, object] : timeline.Objects()) {
    if (pass == Pass::kCoverage) {
      // Inside a mask every shape counts, its own masks included: Flash
      // masks with the union of the mask's parts, not with what they show.
      DrawObject(target, object, toDevice, cx, pass);
      continue;
    }
    while (!open.empty() && anyEnds(depth)) {
      CloseMask(target, *open.back(), toDevice);
      open.pop_back();
    }
    if (object.clipDepth > 0) {
      if (object.clipDepth > depth) {
        cairo_push_group(target.cr);
        open.push_back(&object);
      }
      continue;
    }
    DrawObject(target, object, toDevice, cx, pass);
  }
  while (!open.empty()) {
    CloseMask(target, *open.back(), toDevice);
    open.pop_back();
  }
}

void DrawObject(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                const ColorTransform& parentCx, Pass pass) {
  if (!object.visible || !object.character) return;
  const Matrix m = parent * object.matrix;
  const ColorTransform cx = parentCx * object.colorTransform;
  const Character& c = *object.character;
  cairo_t* cr = target.cr;
  switch (c.kind) {
    case Character::Kind::kShape:
      if (!c.shape) return;
      if (pass == Pass::kCoverage)
        DrawShapeCoverage(cr, *c.shape, m);
      else
        DrawShape(cr, *c.shape, m, cx, target.bitmaps);
      return;
    case Character::Kind::kMorphShape: {
      if (!c.morph) return;
      const double ratio = object.ratio / 65535.0;
      if (pass == Pass::kCoverage)
        DrawMorphShapeCoverage(cr, *c.morph, ratio, m);
      else
        DrawMorphShape(cr, *c.morph, ratio, m, cx, target.bitmaps);
      return;
    }
    case Character::Kind::kBitmap:
      if (c.bitmap) DrawBitmapCharacter(target, *c.bitmap, m, cx, pass);
      return;
    case Character::Kind::kSprite:
      if (object.sprite) DrawList(target, *object.sprite, m, cx, pass);
      return;
    case Character::Kind::kOther:
      return;
  }
}

}  // namespace

void DrawTimeline(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice,
                  const ColorTransform& cx) {
  DrawList(target, timeline, toDevice, cx, Pass::kPaint);
}

void DrawTimelineCoverage(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice) {
  DrawList(target, timeline, toDevice, ColorTransform(), Pass::kCoverage);
}

}  // namespace engine
