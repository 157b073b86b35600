#pragma once

// Font files that movies carry themselves (DefineFont4 holds a whole
// CFF-flavoured OpenType font): opened from memory with FreeType and made
// into Cairo font faces.

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A face opened from font data. Both pointers are owned by the receiver
// (cairo_font_face_destroy, FcCharSetDestroy); the face keeps the data and
// its FreeType face alive until Cairo releases it.
struct EmbeddedFace {
  cairo_font_face_t* face = nullptr;
  FcCharSet* charset = nullptr;  // the characters the face maps
  std::string family;            // the font's own family name
};

// Opens the first face of `data`. Returns an empty result (null face) when
// FreeType refuses the data or the face has no scalable outlines.
EmbeddedFace OpenFontData(std::shared_ptr<const std::vector<std::uint8_t>> data);

}  // namespace engine
