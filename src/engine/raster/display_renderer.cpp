#include "engine/raster/display_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/parse/shape.h"
#include "engine/parse/edit_text.h"
#include "engine/parse/text.h"
#include "engine/parse/video.h"
#include "engine/raster/blend.h"
#include "engine/raster/blend_group.h"
#include "engine/raster/character_cache.h"
#include "engine/raster/edit_text_renderer.h"
#include "engine/raster/fill_paint.h"
#include "engine/raster/filters.h"
#include "engine/raster/shape_renderer.h"
#include "engine/raster/video_decoders.h"
#include "engine/raster/video_surface.h"

namespace engine {

namespace {

enum class Pass { kPaint, kCoverage };

bool OnVectors(const RenderTarget& target) { return target.drawTarget.kind == DrawTarget::Kind::kVectors; }

// The pixels lines follow: on a vector target the stage's pixels as the
// target places them, on a pixel target the device's.
LineGrid LineGridOf(const RenderTarget& target) {
  const double x = target.stageScaleX, y = target.stageScaleY;
  if (!OnVectors(target)) return {};
  if (!std::isfinite(x) || !std::isfinite(y) || x <= 0 || y <= 0) return {1, 1, true};
  return {x, y, true};
}

void DrawObject(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                const ColorTransform& parentCx, Pass pass, bool insideGroup);

// An axis-aligned box in device pixels, empty until something is added.
struct Box {
  double x0 = std::numeric_limits<double>::max(), y0 = std::numeric_limits<double>::max();
  double x1 = std::numeric_limits<double>::lowest(), y1 = std::numeric_limits<double>::lowest();
  bool Empty() const { return x0 > x1 || y0 > y1; }
  void Add(const RectTwips& r, const Matrix& m) {
    if (r.xmin > r.xmax || r.ymin > r.ymax) return;
    const double xs[2] = {static_cast<double>(r.xmin), static_cast<double>(r.xmax)};
    const double ys[2] = {static_cast<double>(r.ymin), static_cast<double>(r.ymax)};
    for (double x : xs)
      for (double y : ys) {
        double dx, dy;
        m.Apply(x, y, dx, dy);
        x0 = std::min(x0, dx);
        y0 = std::min(y0, dy);
        x1 = std::max(x1, dx);
        y1 = std::max(y1, dy);
      }
  }
};

// A video fills its stream's width × height, whatever size its pictures have.
RectTwips VideoRect(const VideoStream& video) {
  return {0, static_cast<std::int32_t>(video.info.width * kTwipsPerPixel), 0,
          static_cast<std::int32_t>(video.info.height * kTwipsPerPixel)};
}

EditTextLayoutCache& TextLayouts(const RenderTarget& target) {
  return target.textLayouts ? *target.textLayouts : EditTextLayoutCache::Shared();
}

// Where the object (with its children and their filters) draws, in device
// pixels; `m` maps the object's twips to the device.
void AddDeviceBounds(const RenderTarget& target, const DisplayObject& object, const Matrix& m, Box& box) {
  if (!object.character) return;
  const Character& c = *object.character;
  Box own;
  if (object.scripted.drawing) own.Add(object.scripted.drawing->Bounds(), m);
  switch (c.kind) {
    case Character::Kind::kShape:
      if (c.shape) own.Add(c.shape->Bounds(), m);
      break;
    case Character::Kind::kMorphShape:
      if (c.morph) own.Add(c.morph->BoundsAt(object.ratio / 65535.0), m);
      break;
    case Character::Kind::kBitmap:
      if (const Bitmap* bitmap = object.scripted.bitmap ? object.scripted.bitmap.get() : c.bitmap.get())
        own.Add(RectTwips{0, static_cast<std::int32_t>(bitmap->width * kTwipsPerPixel), 0,
                          static_cast<std::int32_t>(bitmap->height * kTwipsPerPixel)},
                m);
      break;
    case Character::Kind::kText:
      if (c.text) own.Add(c.text->bounds, m * c.text->matrix);
      break;
    case Character::Kind::kVideo:
      if (c.video) own.Add(VideoRect(*c.video), m);
      break;
    case Character::Kind::kEditText: {
      // A field that sizes itself covers its fitted box.
      const std::shared_ptr<const EditText>& field = object.scripted.text ? object.scripted.text : c.editText;
      if (field) own.Add(field->autoSize ? TextLayouts(target).Get(field, target.fonts)->bounds : field->bounds, m);
      break;
    }
    case Character::Kind::kSprite:
      if (object.sprite)
        for (const auto& [depth, child] : object.sprite->Objects()) AddDeviceBounds(target, child, m * child.matrix, own);
      break;
    default:
      break;
  }
  if (own.Empty()) return;
  if (!object.filters.empty()) {
    const FilterMargins margins = FilterExtent(object.filters, FilterScale{target.stageScaleX, target.stageScaleY});
    own.x0 -= margins.left;
    own.y0 -= margins.top;
    own.x1 += margins.right;
    own.y1 += margins.bottom;
  }
  box.x0 = std::min(box.x0, own.x0);
  box.y0 = std::min(box.y0, own.y0);
  box.x1 = std::max(box.x1, own.x1);
  box.y1 = std::max(box.y1, own.y1);
}

PixelRect ToPixelRect(const Box& box) {
  if (box.Empty()) return {};
  // Rounded out, with room for antialiasing and one-pixel hairlines.
  constexpr double kLimit = 1 << 24;
  const double x0 = std::clamp(std::floor(box.x0) - 2, -kLimit, kLimit);
  const double y0 = std::clamp(std::floor(box.y0) - 2, -kLimit, kLimit);
  const double x1 = std::clamp(std::ceil(box.x1) + 2, -kLimit, kLimit);
  const double y1 = std::clamp(std::ceil(box.y1) + 2, -kLimit, kLimit);
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

// A bitmap copy with the colour transform applied to every pixel.
cairo_surface_t* TransformedBitmap(cairo_surface_t* source, const ColorTransform& cx) {
  const int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
  // The source wraps pixels nothing draws into: there is nothing to flush,
  // and a flush would drop the JPEG data and id the surface carries.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) return copy;
  const int inStride = cairo_image_surface_get_stride(source);
  const int outStride = cairo_image_surface_get_stride(copy);
  const unsigned char* in = cairo_image_surface_get_data(source);
  unsigned char* out = cairo_image_surface_get_data(copy);
  for (int y = 0; y < height; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::size_t>(y) * inStride);
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
    for (int x = 0; x < width; ++x) {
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

// Draws `surface`, `width` × `height` pixels, through `pixelsToDevice`,
// sampled with `filter`. Without a surface only the coverage pass paints.
void DrawSurfacePixels(const RenderTarget& target, cairo_surface_t* surface, int width, int height,
                       const Matrix& pixelsToDevice, const ColorTransform& cx, Pass pass, cairo_filter_t filter) {
  cairo_t* cr = target.cr;
  cairo_save(cr);
  const cairo_matrix_t m = ToCairo(pixelsToDevice);
  cairo_transform(cr, &m);
  cairo_rectangle(cr, 0, 0, width, height);
  if (pass == Pass::kCoverage) {
    cairo_fill(cr);
  } else if (!surface) {
    cairo_new_path(cr);  // no surface was given for it: nothing is painted
  } else if (cx.IsIdentity()) {
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_fill(cr);
  } else {
    cairo_surface_t* copy = TransformedBitmap(surface, cx);
    cairo_set_source_surface(cr, copy, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_fill(cr);
    cairo_surface_destroy(copy);
  }
  cairo_restore(cr);
}

// A bitmap placed as a character of its own shows its pixels unsmoothed,
// as Flash's bitmap objects do by default.
void DrawBitmapCharacter(const RenderTarget& target, const Bitmap& bitmap, cairo_surface_t* surface,
                         const Matrix& toDevice, const ColorTransform& cx, Pass pass, bool smoothing = false) {
  DrawSurfacePixels(target, surface, bitmap.width, bitmap.height,
                    toDevice * Matrix{kTwipsPerPixel, 0, 0, kTwipsPerPixel, 0, 0}, cx, pass,
                    smoothing ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
}

void ReportWarning(const RenderTarget& target, const std::string& text) {
  std::vector<std::string>* warnings = target.warnings;
  if (!warnings || warnings->size() >= kMaxDrawWarnings) return;
  if (std::find(warnings->begin(), warnings->end(), text) == warnings->end()) warnings->push_back(text);
}

// Brings the object's decoder to the frame it shows and draws the picture
// over the stream's rectangle, smoothed when the stream asks for it. A
// frame that cannot be decoded leaves the last good picture (or nothing).
void DrawVideo(const RenderTarget& target, const DisplayObject& object, const VideoStream& video, const Matrix& toDevice,
               const ColorTransform& cx, Pass pass) {
  const VideoStreamInfo& info = video.info;
  if (info.width <= 0 || info.height <= 0) return;
  if (pass == Pass::kCoverage) {
    DrawSurfacePixels(target, nullptr, info.width, info.height,
                      toDevice * Matrix{kTwipsPerPixel, 0, 0, kTwipsPerPixel, 0, 0}, cx, pass, CAIRO_FILTER_NEAREST);
    return;
  }
  if (!target.videos) return;
  VideoFrameStepper* stepper = target.videos->For(object, video);
  if (!stepper) {
    ReportWarning(target, "video stream " + std::to_string(object.characterId) + ": more video objects at once than " +
                              std::to_string(kMaxLiveVideoDecoders) + "; the others are not drawn");
    return;
  }
  for (const std::string& problem : stepper->Show(object.VideoFrameNumber()))
    ReportWarning(target, "video stream " + std::to_string(object.characterId) + ", " + problem);
  const std::shared_ptr<const VideoPicture> picture = stepper->Picture();
  const std::shared_ptr<cairo_surface_t> surface = VideoPictureSurface(picture);
  if (!surface) return;
  const Matrix pixelsToStream{kTwipsPerPixel * info.width / picture->width, 0, 0,
                              kTwipsPerPixel * info.height / picture->height, 0, 0};
  DrawSurfacePixels(target, surface.get(), picture->width, picture->height, toDevice * pixelsToStream, cx, pass,
                    info.smoothing ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
}

// How a mask was opened: as a group masked by the mask's coverage, or (on
// vector targets, for a mask that is one shape's single filled area) as a
// clipping path.
enum class MaskKind { kNone, kGroup, kClip };

// On a vector target, clips to the mask when it is one shape's single
// filled area; false, changing nothing, otherwise.
bool ClipToMaskShape(const RenderTarget& target, const DisplayObject& mask, const Matrix& parent) {
  const Character* c = mask.character;
  // The text layer reads masks from their coverage pictures.
  if (!OnVectors(target) || target.text || !mask.visible || !c || c->kind != Character::Kind::kShape || !c->shape ||
      mask.scripted.drawing || mask.scripted.scrollRect)
    return false;
  cairo_t* cr = target.cr;
  cairo_save(cr);
  if (!SetShapeClipPath(cr, *c->shape, parent * mask.matrix, target.paths)) {
    cairo_restore(cr);
    return false;
  }
  cairo_clip(cr);
  return true;
}

void CloseMask(const RenderTarget& target, const DisplayObject& mask, const Matrix& parent, MaskKind kind) {
  cairo_t* cr = target.cr;
  if (kind == MaskKind::kClip) {
    cairo_restore(cr);  // the clip set by OpenMask
    return;
  }
  cairo_pattern_t* content = cairo_pop_group(cr);
  cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  DrawObject(target, mask, parent, ColorTransform(), Pass::kCoverage, false);
  cairo_pattern_t* coverage = cairo_pop_group(cr);
  if (target.text) {
    Box box;
    AddDeviceBounds(target, mask, parent * mask.matrix, box);
    if (box.Empty()) box = Box{0, 0, 0, 0};
    target.text->CloseMask(coverage, DeviceBox{box.x0, box.y0, box.x1, box.y1});
  }
  cairo_save(cr);
  cairo_set_source(cr, content);
  cairo_mask(cr, coverage);
  cairo_restore(cr);
  cairo_pattern_destroy(coverage);
  cairo_pattern_destroy(content);
  cairo_restore(cr);  // the clip to the mask's bounds set by OpenMask
}

// Starts the group of the depths a mask covers. Nothing outside the mask's
// bounds can show, so the group (and its cost) is limited to them. kNone,
// with nothing started, when the frame's budget has no room for the group.
MaskKind OpenMask(const RenderTarget& target, const DisplayObject& mask, const Matrix& parent) {
  if (ClipToMaskShape(target, mask, parent)) return MaskKind::kClip;
  cairo_t* cr = target.cr;
  Box box;
  AddDeviceBounds(target, mask, parent * mask.matrix, box);
  const PixelRect bounds = ToPixelRect(box);
  if (target.account) {
    const PixelRect group = bounds.Intersect(DeviceClipRect(cr));
    if (!target.account->TakeOffscreen(std::int64_t{std::max(0, group.width)} * std::max(0, group.height))) {
      target.account->SkipMask();
      return MaskKind::kNone;
    }
  }
  cairo_save(cr);
  cairo_rectangle(cr, bounds.x, bounds.y, std::max(0, bounds.width), std::max(0, bounds.height));
  cairo_clip(cr);
  cairo_push_group(cr);
  if (target.text) target.text->OpenMask();
  return MaskKind::kGroup;
}

void DrawList(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice,
              const ColorTransform& cx, Pass pass, bool insideGroup) {
  if (target.movie && timeline.Movie() && timeline.Movie() != target.movie) {
    RenderTarget inner = target;
    UseMovie(inner, *timeline.Movie());
    DrawList(inner, timeline, toDevice, cx, pass, insideGroup);
    return;
  }
  // Masks open a group for the depths they cover; the group is masked by
  // the mask's coverage when the last covered depth has been drawn.
  struct OpenedMask {
    const DisplayObject* mask;
    MaskKind kind;
  };
  std::vector<OpenedMask> open;
  auto anyEnds = [&open](int depth) {
    return std::any_of(open.begin(), open.end(), [depth](const OpenedMask& m) { return m.mask->clipDepth < depth; });
  };
  for (const auto& [depth, object] : timeline.Objects()) {
    if (pass == Pass::kPaint && target.stop && target.stop->reached) break;
    if (pass == Pass::kCoverage) {
      // Inside a mask every shape counts, its own masks included: Flash
      // masks with the union of the mask's parts, not with what they show.
      DrawObject(target, object, toDevice, cx, pass, insideGroup);
      continue;
    }
    while (!open.empty() && anyEnds(depth)) {
      CloseMask(target, *open.back().mask, toDevice, open.back().kind);
      --*target.openMasks;
      open.pop_back();
    }
    if (object.clipDepth > 0) {
      if (object.clipDepth > depth && *target.openMasks < kMaxOpenMasks) {
        const MaskKind kind = OpenMask(target, object, toDevice);
        if (kind != MaskKind::kNone) {
          ++*target.openMasks;
          open.push_back({&object, kind});
        }
      }
      continue;
    }
    DrawObject(target, object, toDevice, cx, pass, insideGroup);
  }
  while (!open.empty()) {
    CloseMask(target, *open.back().mask, toDevice, open.back().kind);
    --*target.openMasks;
    open.pop_back();
  }
}

// One axis of a 9-slice: the clip's extent [b0, b1] split at the grid's
// [g0, g1]. Returns the three source intervals and where each lands, in
// the clip's own units, when the object's scale along the axis is `scale`:
// the outer parts keep their size on the stage, the middle takes the rest
// (the outer parts shrink together when there is no rest).
struct SliceAxis {
  double src[4];
  double dst[4];
};

SliceAxis SplitAxis(double b0, double b1, double g0, double g1, double scale) {
  SliceAxis a{{b0, g0, g1, b1}, {}};
  const double magnitude = std::abs(scale);
  double left = (g0 - b0) / magnitude, right = (b1 - g1) / magnitude;
  const double total = b1 - b0;
  if (left + right > total) {
    const double k = total / (left + right);
    left *= k;
    right *= k;
  }
  a.dst[0] = b0;
  a.dst[1] = b0 + left;
  a.dst[2] = b1 - right;
  a.dst[3] = b1;
  return a;
}

// Draws a scaled clip with a scaling grid (its own, or one a script set)
// as nine pieces, each clipped to
// its place and drawn with its own stretch. False when the grid does not
// apply: Flash scales a rotated or skewed clip normally, whatever its grid,
// and a grid outside the clip's content has nothing to split. The pieces
// are placed in the clip's parent space, so a rotated or skewed parent
// turns the sliced clip as a whole.
bool DrawNineSlice(const RenderTarget& target, const DisplayObject& object, const Matrix& m, const ColorTransform& cx,
                   Pass pass, bool insideGroup) {
  const RectTwips& grid = object.scripted.scale9Grid ? *object.scripted.scale9Grid : *object.character->scalingGrid;
  const Matrix& placed = object.matrix;
  if (!object.sprite || placed.b != 0 || placed.c != 0 || placed.a == 0 || placed.d == 0) return false;
  Box content;
  for (const auto& [depth, child] : object.sprite->Objects()) AddDeviceBounds(target, child, child.matrix, content);
  if (content.Empty() || !(content.x0 < grid.xmin && grid.xmax < content.x1 && content.y0 < grid.ymin &&
                           grid.ymax < content.y1))
    return false;
  const SliceAxis xs = SplitAxis(content.x0, content.x1, grid.xmin, grid.xmax, placed.a);
  const SliceAxis ys = SplitAxis(content.y0, content.y1, grid.ymin, grid.ymax, placed.d);
  // The outer pieces' clips reach well past the content so that its
  // antialiased edge is kept whole.
  constexpr double kBeyond = 2000;
  cairo_t* cr = target.cr;
  const cairo_matrix_t toDevice = ToCairo(m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double dw = xs.dst[i + 1] - xs.dst[i], dh = ys.dst[j + 1] - ys.dst[j];
      if (dw <= 0 || dh <= 0) continue;
      const double kx = dw / (xs.src[i + 1] - xs.src[i]), ky = dh / (ys.src[j + 1] - ys.src[j]);
      const Matrix piece{kx, 0, 0, ky, xs.dst[i] - xs.src[i] * kx, ys.dst[j] - ys.src[j] * ky};
      const double x0 = xs.dst[i] - (i == 0 ? kBeyond : 0), x1 = xs.dst[i + 1] + (i == 2 ? kBeyond : 0);
      const double y0 = ys.dst[j] - (j == 0 ? kBeyond : 0), y1 = ys.dst[j + 1] + (j == 2 ? kBeyond : 0);
      cairo_save(cr);
      cairo_transform(cr, &toDevice);
      cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
      cairo_identity_matrix(cr);
      // Aliased clips tile the plane exactly: antialiased ones would leave
      // a faint seam where two pieces meet at a fraction of a pixel.
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      cairo_clip(cr);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
      // Text in a piece counts where the piece shows it, once.
      if (target.text) target.text->PushClip(m, x0, y0, x1, y1);
      DrawList(target, *object.sprite, m * piece, cx, pass, insideGroup);
      if (target.text) target.text->PopClip();
      cairo_restore(cr);
    }
  return true;
}

// Draws the object's character with the object's full matrix and colour
// transform, without its display effects.
void DrawCharacter(const RenderTarget& target, const DisplayObject& object, const Matrix& m,
                   const ColorTransform& cx, Pass pass, bool insideGroup) {
  const Character& c = *object.character;
  cairo_t* cr = target.cr;
  switch (c.kind) {
    case Character::Kind::kShape:
      if (!c.shape) return;
      if (pass == Pass::kCoverage)
        DrawShapeCoverage(cr, *c.shape, m, target.paths, target.drawTarget.kind, LineGridOf(target));
      else
        DrawShape(cr, *c.shape, m, cx, target.bitmaps, target.paths, target.drawTarget.kind, LineGridOf(target));
      return;
    case Character::Kind::kMorphShape: {
      if (!c.morph) return;
      const double ratio = object.ratio / 65535.0;
      if (pass == Pass::kCoverage)
        DrawMorphShapeCoverage(cr, *c.morph, ratio, m, target.paths, target.drawTarget.kind, LineGridOf(target));
      else
        DrawMorphShape(cr, *c.morph, ratio, m, cx, target.bitmaps, target.paths, target.drawTarget.kind,
                       LineGridOf(target));
      return;
    }
    case Character::Kind::kBitmap:
      if (object.scripted.bitmap) {
        // Pixels a script attached: wrapped for this draw only, they change.
        const std::shared_ptr<cairo_surface_t> surface = WrapBitmap(*object.scripted.bitmap);
        DrawBitmapCharacter(target, *object.scripted.bitmap, surface.get(), m, cx, pass,
                            object.scripted.bitmapSmoothing);
      } else if (c.bitmap) {
        DrawBitmapCharacter(target, *c.bitmap, target.bitmaps ? target.bitmaps(object.characterId) : nullptr, m, cx,
                            pass);
      }
      return;
    case Character::Kind::kText: {
      if (!c.text) return;
      const StaticText text = c.text->Records();
      if (pass == Pass::kCoverage) {
        DrawStaticTextCoverage(cr, text, m, target.fonts, target.paths, target.glyphs);
        return;
      }
      if (OnVectors(target))
        DrawStaticTextAsText(cr, text, m, cx, target.fonts, target.outlineFaces);
      else
        DrawStaticText(cr, text, m, cx, target.fonts, target.paths, target.glyphs);
      if (target.text)
        target.text->AddStaticText(object.characterId, text, m, cx, target.groupTransform, target.fonts,
                                   target.paths);
      return;
    }
    case Character::Kind::kEditText: {
      const std::shared_ptr<const EditText>& field = object.scripted.text ? object.scripted.text : c.editText;
      if (!field) return;
      const std::shared_ptr<const FieldLayout> layout = TextLayouts(target).Get(field, target.fonts);
      if (pass == Pass::kCoverage) {
        DrawEditTextCoverage(cr, *field, *layout, m, target.paths, target.glyphs);
        return;
      }
      DrawEditText(cr, *field, *layout, m, cx, target.paths, target.glyphs,
                   OnVectors(target) ? &target.outlineFaces : nullptr, LineGridOf(target));
      if (target.text) target.text->AddEditText(object.characterId, *field, *layout, ScrolledMatrix(*field, *layout, m), cx,
                                 target.groupTransform);
      return;
    }
    case Character::Kind::kVideo:
      if (c.video) DrawVideo(target, object, *c.video, m, cx, pass);
      return;
    case Character::Kind::kSprite:
      // What the drawing API drew lies under the clip's children.
      if (object.scripted.drawing) DrawScriptedDrawing(target, object.scripted, m, cx, pass == Pass::kCoverage);
      if (!object.sprite) return;
      if ((c.scalingGrid || object.scripted.scale9Grid) && DrawNineSlice(target, object, m, cx, pass, insideGroup)) return;
      DrawList(target, *object.sprite, m, cx, pass, insideGroup);
      return;
    case Character::Kind::kFont:
    case Character::Kind::kOther:
      return;
  }
}

// The object of `serial` under `timeline`, and the matrix mapping its
// parent's twips to device pixels.
const DisplayObject* FindObject(const TimelineInstance& timeline, const Matrix& toDevice, std::uint64_t serial,
                                Matrix& parent) {
  for (const auto& [depth, object] : timeline.Objects()) {
    if (object.serial == serial) {
      parent = toDevice;
      return &object;
    }
    if (object.sprite)
      if (const DisplayObject* found = FindObject(*object.sprite, toDevice * object.matrix, serial, parent))
        return found;
  }
  return nullptr;
}

void DrawObjectWithEffects(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                           const ColorTransform& parentCx, Pass pass, bool insideGroup);

// A clip masked by a script's setMask is drawn in a mask group, as a
// clip-depth mask draws the depths it covers; the mask object is drawn
// only as that coverage.
void DrawObject(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                const ColorTransform& parentCx, Pass pass, bool insideGroup) {
  if (pass == Pass::kPaint && object.scripted.masksOthers) return;
  const DisplayObject* mask = nullptr;
  Matrix maskParent;
  if (pass == Pass::kPaint && object.scripted.maskSerial && target.maskRoot && *target.openMasks < kMaxOpenMasks)
    mask = FindObject(*target.maskRoot, target.maskRootToDevice, object.scripted.maskSerial, maskParent);
  // Over the frame's budget the mask group is not opened: the clip is
  // drawn unmasked, as clip-depth masks are.
  const MaskKind kind =
      !mask || mask == &object || !object.visible ? MaskKind::kNone : OpenMask(target, *mask, maskParent);
  if (kind == MaskKind::kNone) {
    DrawObjectWithEffects(target, object, parent, parentCx, pass, insideGroup);
  } else {
    ++*target.openMasks;
    DrawObjectWithEffects(target, object, parent, parentCx, pass, insideGroup);
    CloseMask(target, *mask, maskParent, kind);
    --*target.openMasks;
  }
  if (pass == Pass::kPaint && target.stop && target.stop->last == &object) target.stop->reached = true;
}

// Draws the character, cut to its scroll rectangle (when a script set one)
// and moved so that the rectangle's corner is at the object's origin.
void DrawScrolledCharacter(const RenderTarget& target, const DisplayObject& object, const Matrix& m,
                           const ColorTransform& cx, Pass pass, bool insideGroup) {
  if (!object.scripted.scrollRect) {
    DrawCharacter(target, object, m, cx, pass, insideGroup);
    return;
  }
  const RectTwips& r = *object.scripted.scrollRect;
  const double width = r.Width(), height = r.Height();
  cairo_t* cr = target.cr;
  cairo_save(cr);
  const cairo_matrix_t toDevice = ToCairo(m);
  cairo_transform(cr, &toDevice);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_identity_matrix(cr);
  cairo_clip(cr);
  if (target.text) target.text->PushClip(m, 0, 0, width, height);
  DrawCharacter(target, object, m * Matrix{1, 0, 0, 1, -static_cast<double>(r.xmin), -static_cast<double>(r.ymin)}, cx,
                pass, insideGroup);
  if (target.text) target.text->PopClip();
  cairo_restore(cr);
}

// True when an object below `object` has a blend mode only pixels can
// show: a group holding it must be drawn in pixels as a whole.
bool PixelBlendBelow(const DisplayObject& object) {
  if (!object.sprite) return false;
  for (const auto& [depth, child] : object.sprite->Objects()) {
    cairo_operator_t op;
    if (!VectorBlendOperator(BlendModeFromByte(child.blendMode), op) || PixelBlendBelow(child)) return true;
  }
  return false;
}

// The target an island of a vector target draws on: the same lookups and
// budget, pixels at `scale` times the target's units.
RenderTarget IslandTarget(const RenderTarget& target, cairo_t* island, double scale) {
  RenderTarget inner = target;
  inner.cr = island;
  inner.drawTarget.kind = DrawTarget::Kind::kPixels;
  inner.stageScaleX *= scale;
  inner.stageScaleY *= scale;
  inner.maskRootToDevice = Matrix{scale, 0, 0, scale, 0, 0} * target.maskRootToDevice;
  inner.redrawFrame = nullptr;
  // Text inside an island is part of its picture, not text of the page.
  inner.text = nullptr;
  return inner;
}

// The island pixels of `page`, a rectangle of whole target units: its
// edges on the target's unit grid, so that a viewer drawing the page at
// one or at `scale` pixels per unit finds each island pixel whole on its
// own pixels and the island's border on a pixel border (no seam of
// half-island pixels along the edge).
PixelRect IslandPixels(const PixelRect& page, double scale) {
  constexpr double kLimit = 1 << 28;
  const double x0 = std::clamp(std::floor(page.x * scale), -kLimit, kLimit);
  const double y0 = std::clamp(std::floor(page.y * scale), -kLimit, kLimit);
  const double x1 = std::clamp(std::ceil(page.Right() * scale), -kLimit, kLimit);
  const double y1 = std::clamp(std::ceil(page.Bottom() * scale), -kLimit, kLimit);
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// Draws the object as a raster island on a vector target: its drawing as
// pixels over its bounds (within the clip), placed as one image composited
// with `op`. With `withBackdrop` the frame beneath the object is drawn
// into the island too, so the island holds the finished, opaque pixels of
// its area: what a blend mode that reads the pixels beneath needs, and
// what keeps a transparent island's edges clean (a viewer scales an
// image's colours and its soft mask apart, and the colour of transparent
// pixels, black, would darken every soft edge).
void DrawIsland(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                const ColorTransform& parentCx, bool insideGroup, cairo_operator_t op, bool withBackdrop) {
  cairo_t* cr = target.cr;
  const double islandScale = target.drawTarget.islandScale;
  const double scale = std::isfinite(islandScale) && islandScale > 0 ? islandScale : kDefaultIslandScale;
  Box box;
  AddDeviceBounds(target, object, parent * object.matrix, box);
  const PixelRect page = ToPixelRect(box).Intersect(DeviceClipRect(cr));
  if (page.Empty()) return;
  const PixelRect rect = IslandPixels(page, scale);
  DeviceImage image;
  if (!target.account || target.account->TakeOffscreen(std::int64_t{rect.width} * rect.height))
    image = CreateDeviceImage(rect);
  if (!image.Valid()) {
    // Over the frame's budget, or larger than any offscreen picture may
    // be: drawn without its effect, as on pixels.
    if (target.account) target.account->SkipEffects();
    DrawScrolledCharacter(target, object, parent * object.matrix, parentCx * object.colorTransform, Pass::kPaint,
                          insideGroup);
    return;
  }
  // A filtered object's filters are worked out on the island's own pixels,
  // sharp where the page is zoomed in. Anything else is drawn on the
  // page's unit grid (the surface's device scale gives it `scale` pixels
  // per unit): lines are fitted, hairlines are one unit wide and blend
  // modes read and write the pixels beneath as the pixel path draws them
  // at one pixel per unit, matching the page's vectors around the island
  // seen at one pixel per unit, while fills, lines and bitmaps still get
  // the island's resolution.
  const bool onUnitGrid = object.filters.empty();
  const double drawScale = onUnitGrid ? 1.0 : scale;
  if (onUnitGrid) cairo_surface_set_device_scale(image.surface.get(), scale, scale);
  cairo_t* island = CreateDeviceContext(image);
  if (withBackdrop && target.redrawFrame) {
    DrawStop stop;
    stop.last = &object;
    target.redrawFrame(island, drawScale, stop);
  } else {
    DrawObjectWithEffects(IslandTarget(target, island, drawScale), object,
                          Matrix{drawScale, 0, 0, drawScale, 0, 0} * parent, parentCx, Pass::kPaint, insideGroup);
  }
  cairo_destroy(island);
  // Placed below by its own pixels, `rect` at `scale` pixels per unit.
  if (onUnitGrid) cairo_surface_set_device_scale(image.surface.get(), 1, 1);
  // Placed over `page` from its top left corner, a little short of its
  // right and bottom borders: poppler's Splash rasterizer (pdftoppm, most
  // viewers) rounds an image's far edges down and adds a pixel, so an
  // image ending exactly on a pixel border is stretched over one more
  // pixel and all its pixels shift by up to one. Short by this much, it
  // covers exactly the pixels of `page` there and in every other viewer.
  constexpr double kFarEdgeInset = 1.0 / 1024;
  cairo_save(cr);
  cairo_translate(cr, rect.x / scale, rect.y / scale);
  cairo_scale(cr, (rect.width / scale - kFarEdgeInset) / rect.width,
              (rect.height / scale - kFarEdgeInset) / rect.height);
  cairo_set_source_surface(cr, image.surface.get(), -rect.x, -rect.y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, op);
  cairo_rectangle(cr, 0, 0, rect.width, rect.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

// An object with a filter or a blend mode on a vector target: a raster
// island when only pixels can show it, else a group composited with the
// blend mode's operator. A colour transform that only fades becomes the
// group's alpha; any other is applied to the colours inside.
void DrawEffectsOnVectors(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                          const ColorTransform& parentCx, const ObjectEffects& effects, bool insideGroup) {
  if (!insideGroup && !ShowsWithoutLayerParent(effects.blendMode)) return;
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  const bool vectorBlend = VectorBlendOperator(effects.blendMode, op);
  bool filtered = !effects.filters.empty();
  if (filtered && target.account && target.account->FilterWorkExhausted()) {
    // As on pixels: past the frame's filter work, drawn without filters.
    target.account->SkipFilters(static_cast<int>(effects.filters.size()));
    filtered = false;
  }
  if (filtered || !vectorBlend || PixelBlendBelow(object)) {
    // Outside groups the island is composited onto the frame as it will
    // be shown, so it may hold the frame beneath as well: its finished
    // pixels, opaque. Inside a group (composited later with an alpha or
    // an operator) only the object may be in it.
    const bool withBackdrop = !vectorBlend || (!insideGroup && target.redrawFrame);
    DrawIsland(target, object, parent, parentCx, insideGroup, withBackdrop ? CAIRO_OPERATOR_OVER : op, withBackdrop);
    return;
  }
  const Matrix m = parent * object.matrix;
  const ColorTransform cx = parentCx * object.colorTransform;
  if (!NeedsGroup(effects.blendMode)) {
    if (effects.opaqueBackground) {
      Box box;
      AddDeviceBounds(target, object, m, box);
      DrawOpaqueBackground(target.cr, ToPixelRect(box), *effects.opaqueBackground);
    }
    DrawScrolledCharacter(target, object, m, cx, Pass::kPaint, insideGroup);
    return;
  }
  ColorTransform contentCx = cx;
  double groupAlpha = 1;
  RenderTarget inner = target;
  if (OnlyScalesAlpha(cx)) {
    groupAlpha = cx.aMult / 256.0;
    contentCx = ColorTransform();
    inner.groupTransform = target.groupTransform * cx;
  }
  cairo_t* cr = target.cr;
  cairo_save(cr);
  cairo_push_group(cr);
  if (effects.opaqueBackground) {
    Box box;
    AddDeviceBounds(target, object, m, box);
    DrawOpaqueBackground(cr, ToPixelRect(box), contentCx.Apply(*effects.opaqueBackground));
  }
  DrawScrolledCharacter(inner, object, m, contentCx, Pass::kPaint, true);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, op);
  cairo_paint_with_alpha(cr, groupAlpha);
  cairo_restore(cr);
}

void DrawObjectWithEffects(const RenderTarget& target, const DisplayObject& object, const Matrix& parent,
                           const ColorTransform& parentCx, Pass pass, bool insideGroup) {
  if (!object.visible || !object.character) return;
  Matrix m = parent * object.matrix;
  const ColorTransform cx = parentCx * object.colorTransform;
  ObjectEffects effects;
  if (pass == Pass::kPaint) {
    effects.blendMode = BlendModeFromByte(object.blendMode);
    effects.filters = object.filters;
    effects.opaqueBackground = object.opaqueBackground;
  }
  if (!effects.Any()) {
    DrawScrolledCharacter(target, object, m, cx, pass, insideGroup);
    return;
  }
  if (OnVectors(target) && NeedsEffectsGroup(effects)) {
    DrawEffectsOnVectors(target, object, parent, parentCx, effects, insideGroup);
    return;
  }
  // Filtered and cached objects are drawn as Flash draws their cached
  // bitmaps: at whole device pixels (a vector target has none).
  if ((!effects.filters.empty() || object.cacheAsBitmap) && !OnVectors(target)) m = PixelSnapped(m);
  const FilterScale scale{target.stageScaleX, target.stageScaleY};
  Box box;
  AddDeviceBounds(target, object, m, box);
  const bool childrenInGroup = insideGroup || NeedsGroup(effects.blendMode);
  // A grouped object's colour transform tints the group's finished picture
  // (after its filters), so the content inside starts from no transform.
  effects.colorTransform = cx;
  DrawWithEffects(
      target.cr, effects, ToPixelRect(box), scale, insideGroup,
      [&](cairo_t* cr, const ColorTransform& contentCx) {
        RenderTarget inner = target;
        inner.cr = cr;
        // Drawn into a group, the content starts from no transform and the
        // group's picture gets the object's colour transform afterwards.
        if (contentCx.IsIdentity() && !cx.IsIdentity()) inner.groupTransform = target.groupTransform * cx;
        DrawScrolledCharacter(inner, object, m, contentCx, pass, childrenInGroup);
      },
      target.account);
}

}  // namespace

void DrawObjectContent(const RenderTarget& target, const DisplayObject& object, const Matrix& toDevice,
                       const ColorTransform& cx) {
  if (object.character) DrawCharacter(target, object, toDevice, cx, Pass::kPaint, false);
}

void DrawScriptedDrawing(const RenderTarget& target, const ScriptedState& scripted, const Matrix& toDevice,
                         const ColorTransform& cx, bool coverage) {
  if (!scripted.drawing) return;
  if (coverage) {
    DrawShapeCoverage(target.cr, *scripted.drawing, toDevice, nullptr, target.drawTarget.kind, LineGridOf(target));
    return;
  }
  // The drawing's bitmap fills name its own pixels (kScriptedBitmapIds
  // down); other ids are the movie's bitmaps. Scripted shapes change from
  // frame to frame: their paths are not kept.
  std::vector<std::shared_ptr<cairo_surface_t>> surfaces;
  const BitmapLookup bitmaps = [&](std::uint16_t id) -> cairo_surface_t* {
    const std::size_t index = kScriptedBitmapIds - id;
    if (id <= kScriptedBitmapIds && index < scripted.drawingBitmaps.size()) {
      surfaces.push_back(WrapBitmap(*scripted.drawingBitmaps[index]));
      return surfaces.back().get();
    }
    return target.bitmaps ? target.bitmaps(id) : nullptr;
  };
  DrawShape(target.cr, *scripted.drawing, toDevice, cx, bitmaps, nullptr, target.drawTarget.kind,
            LineGridOf(target));
}

void UseMovie(RenderTarget& target, const MovieData& movie) {
  target.movie = &movie;
  if (CharacterCache* cache = target.caches ? target.caches(movie) : nullptr) {
    target.bitmaps = cache->Bitmaps(movie);
    target.fonts = cache->Fonts(movie);
    target.paths = &cache->Paths();
    target.glyphs = &cache->Glyphs();
    target.outlineFaces =
        target.drawTarget.kind == DrawTarget::Kind::kVectors ? cache->OutlineFaces(movie) : OutlineFaceLookup();
    return;
  }
  target.bitmaps = nullptr;
  target.outlineFaces = nullptr;
  target.fonts = [&movie](std::uint16_t id) { return DrawableFont(movie.FindFont(id), nullptr, id); };
  target.paths = nullptr;
  target.glyphs = nullptr;
}

void DrawTimeline(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice,
                  const ColorTransform& cx) {
  DrawList(target, timeline, toDevice, cx, Pass::kPaint, false);
}

void DrawTimelineCoverage(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice) {
  DrawList(target, timeline, toDevice, ColorTransform(), Pass::kCoverage, false);
}

}  // namespace engine
