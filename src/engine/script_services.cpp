/*
 * Supplies the drawing services the script runner asks for. BitmapData.draw renders a bitmap, a
 * root timeline or a display node into a script pixel buffer through the movie's character caches.
 * applyFilter runs the first filter of a script filter object over a source rectangle, and
 * measureText reports a text field's laid-out size and scroll positions. Script buffers hold plain
 * ARGB words, so the pixels pass through a premultiplied Cairo surface made by ToSurface and are
 * read back by FromSurface.
 */
#include "engine/script_services.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/avm1/bitmap_data.h"
#include "engine/avm1/display_filters.h"
#include "engine/player.h"
#include "engine/raster/bitmap_surface.h"
#include "engine/raster/character_cache.h"
#include "engine/raster/display_renderer.h"
#include "engine/raster/edit_text_layout_cache.h"
#include "engine/raster/filters.h"

namespace engine {

namespace {

using avm1::Value;
using SurfaceHandle = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Plain ARGB words to a premultiplied Cairo surface, and back.
SurfaceHandle ToSurface(const avm1::PixelBuffer& pixels) {
  // On a Cairo failure the surface comes back with no pixels written.
  SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width(), pixels.height()),
                        cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
  // Flushed before the data is touched directly and marked dirty afterwards, so Cairo sees the
  // writes.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < pixels.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < pixels.width(); ++x) {
      const std::uint32_t p = pixels.Get(x, y), a = p >> 24;
      // Premultiplies with rounding: channel 200 at alpha 128 gives (200*128+127)/255 = 100.
      auto channel = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255; };
      row[x] = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

void FromSurface(cairo_surface_t* surface, avm1::PixelBuffer& pixels, int offsetX = 0, int offsetY = 0) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x], a = p >> 24;
      auto channel = [&](int shift) {
        // Unpremultiplies with rounding, capped at 255; alpha zero gives black. Channel 100 at
        // alpha 128 gives (100*255+64)/128 = 199.
        return a ? std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) : 0u;
      };
      // The offset places a filter result, which has its own origin, at that spot in the
      // destination buffer.
      pixels.Set(x + offsetX, y + offsetY, (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0));
    }
  }
}

ColorTransform ToColorTransform(const avm1::DrawRequest& r) {
  // Script multipliers are fractions and ColorTransform holds them in 8.8 fixed point, so 0.5
  // becomes 128. A non-finite value falls back to no change: 256 for a multiplier, 0 for an
  // offset.
  auto mult = [](double v) { return static_cast<std::int32_t>(std::isfinite(v) ? std::clamp(v * 256, -32768.0, 32767.0) : 256); };
  auto add = [](double v) { return static_cast<std::int32_t>(std::isfinite(v) ? std::clamp(v, -32768.0, 32767.0) : 0); };
  ColorTransform cx;
  cx.rMult = mult(r.colorMultiply[0]);
  cx.gMult = mult(r.colorMultiply[1]);
  cx.bMult = mult(r.colorMultiply[2]);
  cx.aMult = mult(r.colorMultiply[3]);
  cx.rAdd = add(r.colorAdd[0]);
  cx.gAdd = add(r.colorAdd[1]);
  cx.bAdd = add(r.colorAdd[2]);
  cx.aAdd = add(r.colorAdd[3]);
  return cx;
}

bool DrawInto(const Movie& movie, avm1::Vm&, avm1::PixelBuffer& pixels, const avm1::DrawRequest& request) {
  // A non-finite matrix is refused before any surface is made, so the pixels stay untouched.
  for (double v : request.matrix)
    if (!std::isfinite(v)) return false;
  // The draw goes over the buffer's current pixels, which serve as its background.
  SurfaceHandle surface = ToSurface(pixels);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  cairo_t* cr = cairo_create(surface.get());
  // The clip is in the target's pixel space, set before anything is transformed.
  if (request.clipped) {
    cairo_rectangle(cr, request.clip.x, request.clip.y, request.clip.width, request.clip.height);
    cairo_clip(cr);
  }
  const double* m = request.matrix;
  // The request's matrix maps the source's pixels; the source is in twips.
  const Matrix pixelsToTarget{m[0], m[1], m[2], m[3], m[4], m[5]};
  // Twips are first divided by kTwipsPerPixel into source pixels, and the request's matrix is
  // applied after that.
  const Matrix twipsToTarget = pixelsToTarget * Matrix{1 / kTwipsPerPixel, 0, 0, 1 / kTwipsPerPixel, 0, 0};
  const ColorTransform cx = ToColorTransform(request);
  const MovieData& data = movie.Data();
  CharacterCache& characters = movie.Characters();
  RenderTarget target;
  target.cr = cr;
  target.bitmaps = characters.Bitmaps(data);
  target.fonts = characters.Fonts(data);
  target.paths = &characters.Paths();
  target.glyphs = &characters.Glyphs();
  bool drawn = false;
  // A BitmapData source is tried first; any other source must be a display instance.
  if (avm1::BitmapDataObject* bitmap = avm1::AsBitmapData(Value::Obj(request.source))) {
    if (bitmap->Pixels()) {
      // A bitmap source: its pixels as a character of its own.
      DisplayObject object;
      Character character;
      character.kind = Character::Kind::kBitmap;
      object.character = &character;
      object.scripted.bitmap = avm1::ToEngineBitmap(*bitmap->Pixels());
      object.scripted.bitmapSmoothing = request.smoothing;
      DrawObjectContent(target, object, twipsToTarget, cx);
      drawn = true;
    }
  } else if (auto* instance = dynamic_cast<avm1::DisplayInstance*>(request.source)) {
    // A root instance draws its whole timeline; any other instance draws its own node's content.
    if (instance->IsRoot() && instance->Timeline()) {
      DrawTimeline(target, *instance->Timeline(), twipsToTarget, cx);
      drawn = true;
    } else if (instance->Node()) {
      DrawObjectContent(target, *instance->Node(), twipsToTarget, cx);
      drawn = true;
    }
  }
  cairo_destroy(cr);
  // When nothing was drawn, the buffer keeps its pixels without a round trip through
  // premultiplication.
  if (drawn) FromSurface(surface.get(), pixels);
  return drawn;
}

bool ApplyScriptFilter(avm1::Vm& vm, avm1::PixelBuffer& pixels, const avm1::PixelBuffer& source,
                 const avm1::PixelRect& sourceRect, int destX, int destY, avm1::Object* filterObject) {
  // The filter object goes in a one-element array so the shared filter reader can parse it; only
  // its first result is used.
  const std::vector<Filter> filters = avm1::FiltersFromScript(vm, Value::Obj(vm.NewArray({Value::Obj(filterObject)})));
  if (filters.empty()) return false;
  const avm1::PixelRect r = sourceRect.ClippedTo(source.width(), source.height());
  // A rectangle clipped to nothing counts as done, and the pixels are left unchanged.
  if (r.Empty()) return true;
  // The working image sits at the destination point, so the filter's output origin is in
  // destination coordinates.
  DeviceImage image = CreateDeviceImage(PixelRect{destX, destY, r.width, r.height});
  if (!image.Valid()) return false;
  // The source rectangle's pixels, premultiplied, at the destination.
  avm1::PixelBuffer part(r.width, r.height, true, 0);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) part.Set(x, y, source.Get(r.x + x, r.y + y));
  SurfaceHandle partSurface = ToSurface(part);
  cairo_t* cr = cairo_create(image.surface.get());
  cairo_set_source_surface(cr, partSurface.get(), 0, 0);
  // SOURCE replaces the fresh image's pixels instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  const DeviceImage result =
      engine::ApplyFilter(filters.front(), std::move(image), FilterScale{1, 1}, PixelRect{0, 0, pixels.width(), pixels.height()});
  if (!result.Valid()) return false;
  // The result's own origin places it in the destination buffer.
  FromSurface(result.surface.get(), pixels, result.x, result.y);
  return true;
}

}  // namespace

avm1::ScriptServices MakeScriptServices(const Movie& movie) {
  avm1::ScriptServices services;
  // The movie is captured by reference, so the services must not outlive it.
  services.drawInto = [&movie](avm1::Vm& vm, avm1::PixelBuffer& pixels, const avm1::DrawRequest& request) {
    return DrawInto(movie, vm, pixels, request);
  };
  services.applyFilter = ApplyScriptFilter;
  services.measureText = [&movie](const std::shared_ptr<const EditText>& field) {
    // The layout comes from the shared cache for this field, built with the movie's font lookup.
    const auto layout = EditTextLayoutCache::Shared().Get(field, movie.Characters().Fonts(movie.Data()));
    return avm1::TextMeasure{layout->textWidth, layout->textHeight, MaxScroll(*layout),
                             ShownScroll(*layout, field->scroll), BottomScroll(*layout, field->scroll)};
  };
  return services;
}

}  // namespace engine
