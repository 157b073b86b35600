#include "engine/raster/embedded_font.h"

#include <cairo-ft.h>
#include <fontconfig/fcfreetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace engine {

namespace {

// Everything a Cairo face made from memory depends on. Each face has a
// FreeType library of its own: FreeType libraries are not safe to share
// between threads, and Cairo locks only the face.
struct FaceOwner {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> data;  // FreeType reads it for the face's life

  ~FaceOwner() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

const cairo_user_data_key_t kOwnerKey{};

}  // namespace

EmbeddedFace OpenFontData(std::shared_ptr<const std::vector<std::uint8_t>> data) {
  EmbeddedFace result;
  if (!data || data->empty()) return result;
  auto owner = std::make_unique<FaceOwner>();
  owner->data = std::move(data);
  if (FT_Init_FreeType(&owner->library) != 0) return result;
  if (FT_New_Memory_Face(owner->library, owner->data->data(), static_cast<FT_Long>(owner->data->size()), 0,
                         &owner->face) != 0) {
    owner->face = nullptr;
    return result;
  }
  if (!FT_IS_SCALABLE(owner->face) || owner->face->num_glyphs <= 0 || owner->face->units_per_EM == 0) return result;
  FcCharSet* charset = FcFreeTypeCharSet(owner->face, nullptr);
  if (!charset) return result;
  if (owner->face->family_name) result.family = owner->face->family_name;

  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(owner->face, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    FcCharSetDestroy(charset);
    return result;
  }
  // Cairo may keep the face after our last reference: the FreeType face
  // and its data go when Cairo lets the face go.
  FaceOwner* raw = owner.get();
  if (cairo_font_face_set_user_data(face, &kOwnerKey, raw,
                                    [](void* p) { delete static_cast<FaceOwner*>(p); }) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    FcCharSetDestroy(charset);
    return result;
  }
  owner.release();
  result.face = face;
  result.charset = charset;
  return result;
}

}  // namespace engine
