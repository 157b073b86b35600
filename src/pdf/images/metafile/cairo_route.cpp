/*
 * Renders a TMetafilePicture with Cairo onto an RGB24 image surface, then copies the result into a
 * 24-bit bitmap. DrawMetafile paints white, maps the picture's frame onto the pixels and walks
 * shapes, texts and images in the picture's order through ForEachInOrder, each drawer first
 * setting its clip. The helpers turn the model's colours, paths, strokes, fonts and bitmaps into
 * calls on the one shared context. Once that context enters an error state, every later item is
 * skipped.
 */
#include "pdf/images/metafile/cairo_route.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/utf16.h"

namespace pdf {
namespace {

using TSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using TContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Channels of 0 to 255 become Cairo's 0 to 1; 128 gives about 0.502.
void SetColour(cairo_t* cr, const TMetaColour& colour) {
  cairo_set_source_rgb(cr, colour.Red / 255.0, colour.Green / 255.0, colour.Blue / 255.0);
}

// Points are used up in segment order: one for a move or a line, three for a curve (two control
// points, then the end), none for a close. Points must hold enough for every segment.
void AddPath(cairo_t* cr, const TMetaPath& path) {
  std::size_t at = 0;
  const std::vector<TMetaPoint>& p = path.Points;
  for (TMetaSegment segment : path.Segments) {
    switch (segment) {
      case TMetaSegment::Move: cairo_move_to(cr, p[at].X, p[at].Y); ++at; break;
      case TMetaSegment::Line: cairo_line_to(cr, p[at].X, p[at].Y); ++at; break;
      case TMetaSegment::Curve:
        cairo_curve_to(cr, p[at].X, p[at].Y, p[at + 1].X, p[at + 1].Y, p[at + 2].X, p[at + 2].Y);
        at += 3;
        break;
      case TMetaSegment::Close: cairo_close_path(cr); break;
    }
  }
}

void SetStroke(cairo_t* cr, const TMetaStroke& stroke) {
  SetColour(cr, stroke.Colour);
  cairo_set_line_width(cr, stroke.Width);
  switch (stroke.Cap) {
    case TMetaCap::Flat: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    case TMetaCap::Round: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    case TMetaCap::Square: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
  }
  switch (stroke.Join) {
    case TMetaJoin::Miter: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
    case TMetaJoin::Round: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    case TMetaJoin::Bevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
  }
  cairo_set_miter_limit(cr, stroke.MiterLimit);
  std::vector<double> dashes = DashPattern(stroke.Dash);
  // Dash lengths are given in line widths: the pattern 3, 1 at width 2 becomes 6, 2. An empty
  // pattern passes 0 dashes, which Cairo draws as a solid line.
  for (double& length : dashes) length *= stroke.Width;
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
}

// Faces with the metrics of the ones metafiles name (Arial, Times New
// Roman, Courier New).
const char* FamilyName(TMetaFontFamily family) {
  switch (family) {
    case TMetaFontFamily::Serif: return "Liberation Serif";
    case TMetaFontFamily::Mono: return "Liberation Mono";
    case TMetaFontFamily::Sans: break;
  }
  // Sans is also what any value outside the switch gets.
  return "Liberation Sans";
}

void DrawText(cairo_t* cr, const TMetaText& text) {
  cairo_select_font_face(cr, FamilyName(text.Family), text.Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         text.Bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // Font space has y downwards: its y axis runs against the glyphs' up.
  cairo_matrix_t matrix;
  // Font x runs along Direction and font y along minus Up, both scaled by Size; horizontal text
  // with Direction (1, 0) and Up (0, −1) in y-down space gives the plain Size scale.
  cairo_matrix_init(&matrix, text.Direction.X * text.Size, text.Direction.Y * text.Size, -text.Up.X * text.Size,
                    -text.Up.Y * text.Size, 0, 0);
  cairo_set_font_matrix(cr, &matrix);
  SetColour(cr, text.Colour);
  for (std::size_t i = 0; i < text.Characters.size(); ++i) {
    // Spaces and control characters draw nothing, so they are skipped; the glyphs after them still
    // take their places from Offsets.
    if (text.Characters[i] <= U' ') continue;
    std::string glyph;
    if (!platform::AppendUtf8(glyph, text.Characters[i])) continue;
    // Each glyph is placed on its own, Offsets[i] along Direction from Origin, so Cairo's advances
    // never shift the text; Offsets must be as long as Characters.
    cairo_move_to(cr, text.Origin.X + text.Direction.X * text.Offsets[i],
                  text.Origin.Y + text.Direction.Y * text.Offsets[i]);
    cairo_show_text(cr, glyph.c_str());
  }
  // show_text leaves a current point behind; clearing the path keeps it out of the next item's
  // path.
  cairo_new_path(cr);
}

// The bitmap's pixels over its parallelogram: image space (pixels, rows
// from the top) mapped onto the corner and the two edges.
void DrawImage(cairo_t* cr, const TMetaImage& image) {
  const TDIBitmap& bitmap = image.Bitmap;
  // Only 24-bit bitmaps are drawn; empty ones and other depths show nothing.
  if (bitmap.Empty() || bitmap.BitsPerPixel() != 24) return;
  const double w = bitmap.Width(), h = bitmap.Height();
  cairo_matrix_t matrix;
  // Maps pixel space onto the parallelogram: pixel (w, 0) lands at Corner + Right and pixel (0, h)
  // at Corner + Down.
  cairo_matrix_init(&matrix, image.Right.X / w, image.Right.Y / w, image.Down.X / h, image.Down.Y / h, image.Corner.X,
                    image.Corner.Y);
  if (cairo_matrix_invert(&matrix) != CAIRO_STATUS_SUCCESS) return;  // a flat parallelogram shows nothing
  // The second inversion restores the forward matrix; the first one only tests whether it can be
  // inverted.
  cairo_matrix_invert(&matrix);
  TSurface pixels(cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.Width(), bitmap.Height()),
                  cairo_surface_destroy);
  if (cairo_surface_status(pixels.get()) != CAIRO_STATUS_SUCCESS) return;
  // Cairo needs a flush before its pixel data is written directly, and mark_dirty afterwards.
  cairo_surface_flush(pixels.get());
  unsigned char* data = cairo_image_surface_get_data(pixels.get());
  const int stride = cairo_image_surface_get_stride(pixels.get());
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* in = bitmap.Row(y);
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      // Bitmap bytes are blue, green, red, and an RGB24 word is 0xXXRRGGBB, so in[x * 3 + 2] is
      // red: bytes 10, 20, 30 give 0xFF1E140A.
      out[x] = 0xFF000000u | (std::uint32_t{in[x * 3 + 2]} << 16) | (std::uint32_t{in[x * 3 + 1]} << 8) | in[x * 3];
    }
  }
  cairo_surface_mark_dirty(pixels.get());
  // Enlarged bitmaps keep their pixels sharp, as the platform stretches
  // them; reduced ones are smoothed.
  double rightX = image.Right.X, rightY = image.Right.Y, downX = image.Down.X, downY = image.Down.Y;
  cairo_user_to_device_distance(cr, &rightX, &rightY);
  cairo_user_to_device_distance(cr, &downX, &downY);
  // Compares the edges' lengths in device pixels with the bitmap's size: a 10-pixel-wide bitmap
  // spread over 40 device pixels counts as enlarged, and both edges must be enlarged.
  const bool enlarged = std::hypot(rightX, rightY) >= w && std::hypot(downX, downY) >= h;
  cairo_save(cr);
  cairo_transform(cr, &matrix);
  cairo_set_source_surface(cr, pixels.get(), 0, 0);
  // PAD repeats the edge pixels, so filtering at the border does not blend in the transparent
  // outside.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), enlarged ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  // restore drops the image's transform and source, so later items draw in picture space again.
  cairo_restore(cr);
}

}  // namespace

bool DrawMetafile(const TMetafilePicture& picture, std::int32_t width, std::int32_t height, TDIBitmap& bitmap) {
  // A non-positive picture size would make the scale below invalid.
  if (!TDIBitmap::SizeAllowed(width, height) || picture.Width <= 0 || picture.Height <= 0) return false;
  TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  TContext context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  // Scale first, then translate in picture units, so a point maps to (p − Left) × width / Width:
  // with Left 100, Width 200 and 400 pixels, x 300 lands at pixel 400.
  cairo_scale(cr, width / picture.Width, height / picture.Height);
  cairo_translate(cr, -picture.Left, -picture.Top);

  // Starts as kNoClip, matching a fresh context that has no clip.
  std::int32_t currentClip = kNoClip;
  const auto setClip = [&](std::int32_t clip) {
    // The clip is rebuilt only when an item's clip differs from the previous item's, so a run of
    // items sharing one clip costs a single setup.
    if (clip == currentClip) return;
    currentClip = clip;
    cairo_reset_clip(cr);
    if (clip == kNoClip) return;
    // Each part is intersected with the clip so far; cairo_clip consumes the path, and new_path
    // starts each part empty.
    for (const TMetaClipPath& part : picture.Clips[static_cast<std::size_t>(clip)]) {
      cairo_new_path(cr);
      AddPath(cr, part.Path);
      cairo_set_fill_rule(cr, part.EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
    }
  };
  const auto drawText = [&](const TMetaText& text) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    setClip(text.Clip);
    DrawText(cr, text);
  };
  const auto drawImage = [&](const TMetaImage& image) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    setClip(image.Clip);
    DrawImage(cr, image);
  };
  const auto drawShape = [&](const TMetaShape& shape) {
    // A shape Cairo could not take (a degenerate transform, say) leaves the
    // context in error; what was drawn stays, the rest is given up.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    setClip(shape.Clip);
    AddPath(cr, shape.Path);
    if (shape.Fill) {
      cairo_set_fill_rule(cr, shape.EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      SetColour(cr, *shape.Fill);
      if (shape.Stroke) {
        // fill_preserve keeps the path for the stroke that follows; without a stroke, cairo_fill
        // consumes it.
        cairo_fill_preserve(cr);
      } else {
        cairo_fill(cr);
      }
    }
    if (shape.Stroke) {
      SetStroke(cr, *shape.Stroke);
      cairo_stroke(cr);
    }
  };
  ForEachInOrder(picture, drawShape, drawText, drawImage);
  // The flush makes the pixel data read below hold all of the drawing.
  cairo_surface_flush(surface.get());

  if (!bitmap.Reset(width, height, 24)) return false;
  const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (std::int32_t y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
    std::uint8_t* out = bitmap.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      // Each RGB24 word is split into blue, green and red bytes; its unused top byte is dropped.
      const std::uint32_t p = in[x];
      out[x * 3] = static_cast<std::uint8_t>(p);
      out[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
      out[x * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
    }
  }
  return true;
}

}  // namespace pdf
