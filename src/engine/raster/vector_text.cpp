/*
 * Makes Cairo user font faces whose glyphs are an embedded font's own outlines, and shows static
 * text through them so that a vector target keeps each glyph with its character.
 * CreateOutlineFontFace hangs the font on the face as user data, and the render callback finds it
 * there through FontOf and draws the outline at one unit per EM square. DrawStaticTextAsText walks
 * LayOutStaticText and gathers glyphs into a GlyphRun. The run is shown, with a UTF-8 string and
 * one cluster per glyph, whenever the font id, height or transformed colour changes. Glyphs whose
 * font has no face are filled as outlines in device space.
 */
#include "engine/raster/vector_text.h"

#include "engine/raster/shape_renderer.h"
#include "platform/utf16.h"

namespace engine {
namespace {

// Only its address matters: it is the tag under which the face holds its font.
const cairo_user_data_key_t kFontKey{};

// Null when the face has nothing stored under kFontKey.
const Font* FontOf(cairo_scaled_font_t* scaled) {
  auto* held = static_cast<std::shared_ptr<const Font>*>(
      cairo_font_face_get_user_data(cairo_scaled_font_get_font_face(scaled), &kFontKey));
  return held ? held->get() : nullptr;
}

// Draws the glyph's outline in font space (one unit per EM square). The
// face is drawn uncoloured: the text's source colours it where it is shown.
cairo_status_t RenderOutlineGlyph(cairo_scaled_font_t* scaled, unsigned long index, cairo_t* cr,
                                  cairo_text_extents_t* extents) {
  const Font* font = FontOf(scaled);
  // Returning success with nothing drawn leaves the glyph empty instead of failing the whole text.
  if (!font || font->emSquare <= 0) return CAIRO_STATUS_SUCCESS;
  const double unit = 1.0 / font->emSquare;
  // Advances are in EM units: 512 in a 1024-unit EM square gives 0.5 in the face's units, where
  // the EM square is 1.
  if (index < font->advances.size()) extents->x_advance = font->advances[index] * unit;
  const Shape* glyph = font->Glyph(index);
  if (!glyph) return CAIRO_STATUS_SUCCESS;
  // Scaling by unit maps the outline's EM units onto the face's unit square; the font matrix set
  // by the caller then sizes it.
  DrawShapeCoverage(cr, *glyph, Matrix{unit, 0, 0, unit, 0, 0}, nullptr, DrawTarget::Kind::kVectors);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<cairo_font_face_t> CreateOutlineFontFace(std::shared_ptr<const Font> font) {
  if (!font) return nullptr;
  cairo_font_face_t* face = cairo_user_font_face_create();
  std::shared_ptr<cairo_font_face_t> result(face, cairo_font_face_destroy);
  cairo_user_font_face_set_render_glyph_func(face, RenderOutlineGlyph);
  // Cairo may keep the face (and ask for glyphs) after the last reference
  // here, until its target is finished: the face owns the font.
  auto* held = new std::shared_ptr<const Font>(std::move(font));
  // Cairo calls this deleter when it destroys the face, which deletes the heap shared_ptr and
  // releases the font.
  if (cairo_font_face_set_user_data(face, &kFontKey, held, [](void* p) {
        delete static_cast<std::shared_ptr<const Font>*>(p);
      }) != CAIRO_STATUS_SUCCESS) {
    // The user data was not set, so Cairo never took the holder; the face itself is released
    // through result.
    delete held;
    return nullptr;
  }
  // An error face is still released through result's deleter.
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) return nullptr;
  return result;
}

void GlyphRun::Add(unsigned long index, double x, double y, std::u32string_view text) {
  glyphs_.push_back(cairo_glyph_t{index, x, y});
  const std::size_t before = utf8_.size();
  for (char32_t c : text) platform::AppendUtf8(utf8_, c);
  // Each glyph gets one cluster of one glyph covering the bytes of its text; empty text gives a
  // zero-byte cluster, so the glyph is shown but reads as nothing.
  clusters_.push_back(cairo_text_cluster_t{static_cast<int>(utf8_.size() - before), 1});
}

void GlyphRun::Show(cairo_t* cr) {
  if (!glyphs_.empty())
    cairo_show_text_glyphs(cr, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           cairo_text_cluster_flags_t(0));
  // Clears even when nothing was shown, so the next run always starts empty.
  glyphs_.clear();
  utf8_.clear();
  clusters_.clear();
}

void DrawStaticTextAsText(cairo_t* cr, const StaticText& text, const Matrix& characterToDevice,
                          const ColorTransform& cx, const FontLookup& fonts, const OutlineFaceLookup& faces) {
  // text.matrix comes after the character's matrix, as in LayOutStaticText, so glyph.x and glyph.y
  // are in this matrix's space.
  const Matrix textToDevice = characterToDevice * text.matrix;
  cairo_matrix_t matrix{textToDevice.a, textToDevice.b, textToDevice.c, textToDevice.d, textToDevice.tx,
                        textToDevice.ty};
  cairo_matrix_t inverse = matrix;
  // A text collapsed to a line or a point shows nothing.
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  // Saved here and restored at the end, so the changes to matrix, font and source stay inside this
  // call.
  cairo_save(cr);
  SetUnhintedFontOptions(cr);
  GlyphRun run;
  bool started = false;
  std::uint16_t runFont = 0;
  double runHeight = 0;
  Rgba runColor;
  cairo_font_face_t* face = nullptr;
  LayOutStaticText(text, fonts, [&](const StaticGlyph& glyph) {
    const Rgba color = cx.Apply(glyph.color);
    // Colour is compared after cx, so records whose colours transform alike stay in one run.
    if (!started || glyph.fontId != runFont || glyph.height != runHeight || !(color == runColor)) {
      // The previous run must be shown before the source and font change, because Show uses cr's
      // current state.
      run.Show(cr);
      started = true;
      runFont = glyph.fontId;
      runHeight = glyph.height;
      runColor = color;
      // Looked up once per run; a null face makes the run's glyphs fill as outlines.
      face = faces ? faces(glyph.fontId) : nullptr;
      cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
      if (face) {
        // User space becomes text space, and the font matrix of height by height makes one face
        // unit one EM square: a 240-twip height draws the EM square 240 twips tall.
        cairo_set_matrix(cr, &matrix);
        cairo_set_font_face(cr, face);
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, glyph.height, glyph.height);
        cairo_set_font_matrix(cr, &size);
      }
    }
    // A fully transparent glyph is neither shown nor filled, but the run state above has already
    // been updated.
    if (color.a == 0) return;
    if (!face) {
      cairo_save(cr);
      // DrawShapeCoverage gets the whole glyph-to-device matrix, so the current matrix is reset to
      // identity for the call and restored after it.
      cairo_identity_matrix(cr);
      DrawShapeCoverage(cr, *glyph.shape, characterToDevice * glyph.glyphToCharacter, nullptr,
                        DrawTarget::Kind::kVectors);
      cairo_restore(cr);
      return;
    }
    // When UnicodeOf gives zero, the glyph is added with empty text.
    const char32_t character = glyph.font->UnicodeOf(glyph.index);
    run.Add(glyph.index, glyph.x, glyph.y,
            character ? std::u32string_view(&character, 1) : std::u32string_view());
  });
  // Shows the last run, which no later change has flushed.
  run.Show(cr);
  cairo_restore(cr);
}

// Cairo takes the options into cr, so the local set can be destroyed at once.
void SetUnhintedFontOptions(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

}  // namespace engine
