// Glyph outlines of an installed font, read with FreeType and written as
// DefineFont3 glyph shapes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "examples/document_movie.h"
#include "tests/support/swf_shapes.h"

namespace document {

using testsupport::BitWriter;
using testsupport::Rect;

// Owns the FreeType library and face; the destructor frees the face before the library it was
// created from. It also runs when the constructor throws, because face_ already exists by then.
struct OutlineFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double scale = 1;  // font units to DefineFont3 units
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

OutlineFont::OutlineFont(const std::string& path) : face_(std::make_unique<Face>()) {
  if (FT_Init_FreeType(&face_->library) != 0) throw FontFileError("cannot start FreeType");
  if (FT_New_Face(face_->library, path.c_str(), 0, &face_->face) != 0) {
    // Resets the handle so the destructor does not free a face that was never opened.
    face_->face = nullptr;
    throw FontFileError(path + ": FreeType cannot read the font");
  }
  // This rejects bitmap-only fonts and a zero units_per_EM, which would otherwise divide by zero
  // in the scale below.
  if (!FT_IS_SCALABLE(face_->face) || face_->face->units_per_EM == 0)
    throw FontFileError(path + ": the font has no scalable outlines");
  // A font with 2048 units per EM gets a scale of 10.
  face_->scale = static_cast<double>(kFont3Em) / face_->face->units_per_EM;
}

OutlineFont::~OutlineFont() = default;

namespace {

struct Point {
  double x = 0, y = 0;
};

// Collects a FreeType outline as SWF glyph records: y grows downwards,
// cubic segments (CFF fonts) become quadratic ones.
class GlyphOutline {
 public:
  GlyphOutline(testsupport::ShapeBuilder& b, double scale) : b_(b), scale_(scale) {}

  void Decompose(FT_Outline& outline) {
    FT_Outline_Funcs funcs{};
    // Captureless lambdas convert to the C callbacks FreeType takes; the object travels as the
    // user pointer, and returning 0 lets the decomposition go on.
    funcs.move_to = [](const FT_Vector* to, void* self) { return static_cast<GlyphOutline*>(self)->Move(*to); };
    funcs.line_to = [](const FT_Vector* to, void* self) { return static_cast<GlyphOutline*>(self)->Line(*to); };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* self) {
      return static_cast<GlyphOutline*>(self)->Conic(*c, *to);
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* self) {
      return static_cast<GlyphOutline*>(self)->Cubic(*c1, *c2, *to);
    };
    FT_Outline_Decompose(&outline, &funcs, this);
    // Closes the last contour; Move closes each earlier one.
    Close();
  }

 private:
  // Font outlines have y growing upwards and glyph records downwards, so y is negated; points stay
  // doubles until R rounds them.
  Point At(const FT_Vector& v) const { return {v.x * scale_, -v.y * scale_}; }
  static std::int32_t R(double v) { return static_cast<std::int32_t>(std::lround(v)); }

  int Move(const FT_Vector& to) {
    Close();
    start_ = pen_ = At(to);
    b_.MoveTo(R(pen_.x), R(pen_.y));
    open_ = true;
    return 0;
  }
  int Line(const FT_Vector& to) {
    pen_ = At(to);
    b_.LineTo(R(pen_.x), R(pen_.y));
    return 0;
  }
  // FreeType conics are already quadratic, so they map onto CurveTo directly.
  int Conic(const FT_Vector& c, const FT_Vector& to) {
    const Point control = At(c);
    pen_ = At(to);
    b_.CurveTo(R(control.x), R(control.y), R(pen_.x), R(pen_.y));
    return 0;
  }
  // Four quadratic pieces per cubic: far below a pixel at text sizes.
  int Cubic(const FT_Vector& c1v, const FT_Vector& c2v, const FT_Vector& tov) {
    const Point p0 = pen_, c1 = At(c1v), c2 = At(c2v), p3 = At(tov);
    auto cubic = [&](double t) {
      const double u = 1 - t;
      return Point{u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                   u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
    };
    constexpr int kPieces = 4;
    for (int i = 0; i < kPieces; ++i) {
      const double t0 = static_cast<double>(i) / kPieces, t1 = static_cast<double>(i + 1) / kPieces;
      // The curve is sampled at the piece's start, end and middle; t steps by 0.25.
      const Point a = cubic(t0), e = cubic(t1), m = cubic((t0 + t1) / 2);
      // The quadratic through a and e that meets the cubic at the middle.
      const Point control{2 * m.x - (a.x + e.x) / 2, 2 * m.y - (a.y + e.y) / 2};
      b_.CurveTo(R(control.x), R(control.y), R(e.x), R(e.y));
    }
    // The pen keeps the exact end point, not the rounded one, for the next segment.
    pen_ = p3;
    return 0;
  }
  void Close() {
    // The closing line is added only when the rounded pen differs from the rounded start, so no
    // zero-length edge is written.
    if (open_ && (R(pen_.x) != R(start_.x) || R(pen_.y) != R(start_.y))) b_.LineTo(R(start_.x), R(start_.y));
    open_ = false;
  }

  testsupport::ShapeBuilder& b_;
  double scale_;
  Point start_, pen_;
  bool open_ = false;
};

// Rounds and then clamps to the int16 range: 40000 becomes 32767.
std::int16_t Clamp16(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

}  // namespace

int OutlineFont::Advance(char32_t c) const {
  const FT_UInt index = FT_Get_Char_Index(face_->face, c);
  // The advance is read in unscaled font units and scaled here; a glyph that fails to load gives
  // 0.
  if (FT_Load_Glyph(face_->face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return 0;
  return static_cast<int>(std::lround(face_->face->glyph->metrics.horiAdvance * face_->scale));
}

int OutlineFont::Ascent() const { return static_cast<int>(std::lround(face_->face->ascender * face_->scale)); }
int OutlineFont::Descent() const { return static_cast<int>(std::lround(-face_->face->descender * face_->scale)); }

Bytes OutlineFont::DefineFont3Body(std::uint16_t id, const std::string& name, const std::u32string& characters) const {
  std::vector<Bytes> glyphs;
  std::vector<std::int16_t> advances;
  std::vector<Rect> bounds;
  for (char32_t c : characters) {
    const FT_UInt index = FT_Get_Char_Index(face_->face, c);
    testsupport::ShapeBuilder b(1);
    const int fill = b.AddFill(testsupport::SolidFill(0, 0, 0));
    b.SetStyles(std::nullopt, fill, std::nullopt);
    // A glyph that fails to load or is not an outline keeps an empty shape, the default box and an
    // advance of 0.
    Rect box;
    if (FT_Load_Glyph(face_->face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
        face_->face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      GlyphOutline(b, face_->scale).Decompose(face_->face->glyph->outline);
      FT_BBox bbox;
      FT_Outline_Get_CBox(&face_->face->glyph->outline, &bbox);
      // The control box is flipped on y, so the font's yMax becomes the top edge; values are
      // truncated toward zero.
      box = {static_cast<std::int32_t>(bbox.xMin * face_->scale), static_cast<std::int32_t>(bbox.xMax * face_->scale),
             static_cast<std::int32_t>(-bbox.yMax * face_->scale), static_cast<std::int32_t>(-bbox.yMin * face_->scale)};
      advances.push_back(Clamp16(face_->face->glyph->metrics.horiAdvance * face_->scale));
    } else {
      advances.push_back(0);
    }
    glyphs.push_back(b.GlyphShape());
    bounds.push_back(box);
  }

  BitWriter out;
  out.WriteU16(id);
  out.WriteU8(0x80 | 0x08 | 0x04);  // layout, 32-bit offsets, 16-bit codes
  out.WriteU8(1);                   // Latin
  out.WriteU8(static_cast<std::uint8_t>(name.size()));
  for (char ch : name) out.WriteU8(static_cast<std::uint8_t>(ch));
  out.WriteU16(static_cast<std::uint16_t>(glyphs.size()));
  // There are n glyph offsets plus one for the code table, 4 bytes each, counted from the start of
  // the offset table: 95 glyphs put the first glyph at 384.
  std::uint32_t offset = static_cast<std::uint32_t>((glyphs.size() + 1) * 4);
  for (const Bytes& g : glyphs) {
    out.WriteU32(offset);
    offset += static_cast<std::uint32_t>(g.size());
  }
  out.WriteU32(offset);  // the code table
  for (const Bytes& g : glyphs) out.WriteBytes(g);
  // Codes are written in the glyph order, so glyph i stands for characters[i].
  for (char32_t c : characters) out.WriteU16(static_cast<std::uint16_t>(c));
  // Ascent and descent are clamped into the unsigned 16-bit range.
  out.WriteU16(static_cast<std::uint16_t>(std::clamp(Ascent(), 0, 65535)));
  out.WriteU16(static_cast<std::uint16_t>(std::clamp(Descent(), 0, 65535)));
  out.WriteU16(0);  // leading
  // Each int16 advance is written as its 16-bit pattern.
  for (std::int16_t a : advances) out.WriteU16(static_cast<std::uint16_t>(a));
  for (const Rect& r : bounds) testsupport::WriteRect(out, r);
  out.WriteU16(0);  // no kerning pairs
  return out.Data();
}

}  // namespace document
