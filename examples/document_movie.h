#pragma once

// A text-heavy document movie: every frame is a page of several paragraphs
// set in an embedded font (DefineFont3 glyphs made from a real font's
// outlines through FreeType), one DefineText record per line. Used by
// examples/make_document, the document conversion test and the text
// benchmark. Also the text tag bodies those need.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/swf_writer.h"

namespace document {

using testsupport::Bytes;

constexpr int kFont3Em = 20480;  // DefineFont3 units per EM

// A font file that cannot be read.
class FontFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first of a few well-known installed text faces (Liberation Serif,
// DejaVu Serif, ...), or "" when none is installed.
std::string FindTextFontFile();

// A font file opened with FreeType, whose glyph outlines become DefineFont3
// glyphs for the characters asked for.
class OutlineFont {
 public:
  explicit OutlineFont(const std::string& path);  // throws FontFileError
  ~OutlineFont();
  OutlineFont(const OutlineFont&) = delete;
  OutlineFont& operator=(const OutlineFont&) = delete;

  // DefineFont3 body (font id first) with glyphs, codes and layout for
  // `characters` in that order; characters the font lacks get its
  // missing-glyph outline.
  Bytes DefineFont3Body(std::uint16_t id, const std::string& name, const std::u32string& characters) const;
  // Advance of a character in DefineFont3 units.
  int Advance(char32_t c) const;
  int Ascent() const;  // DefineFont3 units
  int Descent() const;

 private:
  struct Face;
  std::unique_ptr<Face> face_;
};

// One line of a DefineText: glyph indices of the font and their advances
// (twips), starting at (x, y) (baseline, twips).
struct TextLine {
  std::int16_t x = 0, y = 0;
  std::vector<std::pair<std::uint32_t, std::int32_t>> glyphs;
};

// DefineText body (character id first): every line a record that sets the
// font, colour, position and height.
Bytes DefineTextBody(std::uint16_t id, const testsupport::Rect& bounds, std::uint16_t fontId, std::uint16_t height,
                     std::uint8_t r, std::uint8_t g, std::uint8_t b, const std::vector<TextLine>& lines);

// DefineEditText body (character id first): a read-only, non-selectable
// single-line field in the device font `fontClass` (e.g. "_sans") at
// `height` twips, showing `text`.
Bytes DeviceEditTextBody(std::uint16_t id, const testsupport::Rect& bounds, const std::string& fontClass,
                         std::uint16_t height, const std::string& text);

struct DocumentOptions {
  int pages = 4;
  std::string fontFile;     // "" = FindTextFontFile()
  bool pageNumbers = false;  // a device-font field "Page N of M" per page
};

// The movie: a 400 × 300 stage (the conversion draws it at 800 × 600), a
// title and five paragraphs of 11-pixel text per page.
Bytes DocumentMovie(const DocumentOptions& options);
// The same movie, and the text each page shows, line by line in reading
// order (the title, the body's lines, then the page number when there is one).
Bytes DocumentMovie(const DocumentOptions& options, std::vector<std::vector<std::string>>* pageLines);

// Where the movie puts its text: the left margin and the first and last
// baseline of body text, in stage pixels, and the body text height.
struct DocumentGeometry {
  double left = 20, right = 380, top = 20, bottom = 285;
  double textHeight = 11;
};
DocumentGeometry DocumentLayout();

}  // namespace document
