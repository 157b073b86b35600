// The blank TrueType font behind invisible text, read by FreeType: the
// glyph count asked for, every glyph empty and one em wide, the names
// given, and the file's checksum as TrueType readers verify it.

#include "pdf/document/blank_truetype.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <string>

namespace {

// Owns its own copy of the font bytes, because FT_New_Memory_Face reads from the caller's buffer
// for as long as the face exists.
class FreeTypeFace {
 public:
  explicit FreeTypeFace(const std::string& bytes) : bytes_(bytes) {
    // A failure leaves face_ null, so Face() is how a test sees that FreeType refused the file.
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                           static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0)
      face_ = nullptr;
  }
  // The face is released before the library that created it.
  ~FreeTypeFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  FT_Face Face() const { return face_; }

 private:
  std::string bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Adds the file up as big-endian 32-bit words, padding a short tail with zeros, and lets the
// unsigned sum wrap modulo 2^32.
std::uint32_t WholeFileChecksum(const std::string& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

}  // namespace

TEST(BlankTrueType, FreeTypeReadsEveryGlyphBlankAndOneEmWide) {
  struct Case {
    std::int32_t asked, made;
  };
  // Asking for 0 glyphs still gives 1, and asking for 70000 is capped at kMaxBlankFontGlyphs.
  for (const Case c : {Case{1, 1}, Case{7, 7}, Case{300, 300}, Case{0, 1}, Case{70000, pdf::kMaxBlankFontGlyphs}}) {
    SCOPED_TRACE(c.asked);
    const std::string font = pdf::BlankTrueTypeFont(c.asked, "Blank");
    // The sum over the whole file, head.checkSumAdjustment included, must come to this constant.
    EXPECT_EQ(WholeFileChecksum(font), 0xB1B0AFBAu) << "head.checkSumAdjustment";
    const FreeTypeFace face(font);
    ASSERT_NE(face.Face(), nullptr);
    EXPECT_EQ(face.Face()->num_glyphs, c.made);
    EXPECT_EQ(face.Face()->units_per_EM, pdf::kBlankFontUnitsPerEm);
    EXPECT_EQ(face.Face()->ascender, pdf::kBlankFontAscent);
    EXPECT_EQ(face.Face()->descender, pdf::kBlankFontDescent);
    EXPECT_STREQ(face.Face()->family_name, "Blank");
    // Only the first and last glyphs are loaded; when one glyph is made, both are glyph 0.
    for (FT_UInt glyph : {0u, static_cast<FT_UInt>(c.made - 1)}) {
      ASSERT_EQ(FT_Load_Glyph(face.Face(), glyph, FT_LOAD_NO_SCALE), 0) << glyph;
      EXPECT_EQ(face.Face()->glyph->outline.n_points, 0) << glyph;
      // The advance is read in unscaled font units because of FT_LOAD_NO_SCALE.
      EXPECT_EQ(face.Face()->glyph->advance.x, 1000) << glyph;
    }
    // No character is mapped to a glyph, so the lookup of 'A' returns 0, the missing-glyph index.
    EXPECT_EQ(FT_Get_Char_Index(face.Face(), 'A'), 0u) << "no character reaches a glyph but by its id";
  }
}
