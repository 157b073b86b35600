// Type 3 glyph procedures of a PDF written by Cairo declared coloured (d0):
// the glyphs change and nothing else does, the file's table leads to every
// object where it now is; files the pass does not understand come back as
// they were.

#include "app/type3_glyphs.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/pdf_inspect.h"

namespace {

cairo_status_t DrawSquareGlyph(cairo_scaled_font_t*, unsigned long glyph, cairo_t* cr, cairo_text_extents_t* extents) {
  cairo_rectangle(cr, 0.05, -0.7, 0.4 + 0.05 * static_cast<double>(glyph % 8), 0.7);
  cairo_fill(cr);
  extents->x_advance = 0.75;
  return CAIRO_STATUS_SUCCESS;
}

// A page of Cairo's PDF surface, drawn by `draw`.
template <typename Draw>
std::string CairoPdf(Draw draw) {
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &pdf, 200, 100);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return pdf;
}

// Text in a user font (which Cairo writes as a Type 3 font) over a square.
std::string TextPdf() {
  return CairoPdf([](cairo_t* cr) {
    cairo_rectangle(cr, 5, 5, 20, 20);
    cairo_fill(cr);
    cairo_font_face_t* face = cairo_user_font_face_create();
    cairo_user_font_face_set_render_glyph_func(face, DrawSquareGlyph);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, 20);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_move_to(cr, 10, 60);
    cairo_show_text(cr, "glyphs");
    cairo_font_face_destroy(face);
  });
}

std::string Inflate(const std::string& data) {
  std::string out(1 << 16, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// A stream object's data, its /Length direct or in an object of its own.
std::string StreamContent(const testsupport::PdfFile& file, std::int32_t n) {
  const std::string text = file.ObjectText(n);
  const std::size_t keyword = text.find("stream\n");
  if (keyword == std::string::npos) return {};
  const std::string dictionary = text.substr(0, keyword);
  std::optional<std::int64_t> length = testsupport::DictionaryInteger(dictionary, "Length");
  if (const auto object = testsupport::DictionaryReference(dictionary, "Length"))
    length = std::stoll(file.ObjectText(*object));
  if (!length) return {};
  return Inflate(text.substr(keyword + 7, static_cast<std::size_t>(*length)));
}

struct Glyphs {
  std::vector<std::int32_t> procedures, lengths;
};

Glyphs GlyphObjects(const testsupport::PdfFile& file) {
  Glyphs glyphs;
  for (std::int32_t font : file.ObjectsContaining("/Subtype /Type3")) {
    const auto procedures = testsupport::DictionaryReference(file.ObjectText(font), "CharProcs");
    if (!procedures) continue;
    const std::string dictionary = file.ObjectText(*procedures);
    static const std::regex reference(R"((\d+) 0 R)");
    for (auto it = std::sregex_iterator(dictionary.begin(), dictionary.end(), reference); it != std::sregex_iterator();
         ++it) {
      const std::int32_t glyph = std::stoi((*it)[1]);
      glyphs.procedures.push_back(glyph);
      if (const auto length = testsupport::DictionaryReference(file.ObjectText(glyph), "Length"))
        glyphs.lengths.push_back(*length);
    }
  }
  return glyphs;
}

TEST(Type3Glyphs, GlyphProceduresBecomeColouredKeepingTheirAdvanceAndTheRestOfTheFile) {
  const testsupport::PdfFile before(TextPdf());
  const testsupport::PdfFile after(app::DeclareType3GlyphsColoured(before.Bytes()));
  const Glyphs glyphs = GlyphObjects(before);
  ASSERT_GE(glyphs.procedures.size(), 5u) << "one procedure per glyph of \"glyphs\"";
  EXPECT_EQ(GlyphObjects(after).procedures, glyphs.procedures);

  static const std::regex d1(R"(^(\S+ \S+) \S+ \S+ \S+ \S+ d1\n)"), d0(R"(^(\S+ \S+) d0\n)");
  for (std::int32_t glyph : glyphs.procedures) {
    SCOPED_TRACE(glyph);
    const std::string old = StreamContent(before, glyph), now = StreamContent(after, glyph);
    std::smatch oldHead, newHead;
    ASSERT_TRUE(std::regex_search(old, oldHead, d1)) << old;
    ASSERT_TRUE(std::regex_search(now, newHead, d0)) << now;
    EXPECT_EQ(newHead[1].str(), oldHead[1].str()) << "the advance";
    EXPECT_EQ(newHead.suffix().str(), oldHead.suffix().str()) << "the outline";
  }

  // The table leads to every object where it now is, the body keeps its
  // order, and objects other than the glyphs and their lengths are as they
  // were.
  EXPECT_EQ(after.StartXref(), after.XrefPosition());
  EXPECT_EQ(after.XrefCount(), before.XrefCount());
  EXPECT_EQ(after.TrailerText(), before.TrailerText());
  EXPECT_EQ(after.BodyOrder(), before.BodyOrder());
  for (std::int32_t n : before.BodyOrder()) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(after.ObjectText(n).empty());
    const bool changed = std::count(glyphs.procedures.begin(), glyphs.procedures.end(), n) ||
                         std::count(glyphs.lengths.begin(), glyphs.lengths.end(), n);
    if (!changed) {
      EXPECT_EQ(after.ObjectText(n), before.ObjectText(n));
    }
  }
}

TEST(Type3Glyphs, FilesThePassDoesNotUnderstandOrNeedComeBackUnchanged) {
  const std::string text = TextPdf();
  // The file with the digit at `at` made a 9.
  auto nine = [&text](std::size_t at) { return text.substr(0, at) + "9" + text.substr(at + 1); };
  const std::string badTable = nine(text.rfind("startxref") + 10);
  const std::string shortTable = nine(text.rfind("xref\n0 ") + 7);
  struct Case {
    const char* name;
    std::string pdf;
  };
  const Case cases[] = {
      {"no Type 3 font", CairoPdf([](cairo_t* cr) {
         cairo_rectangle(cr, 5, 5, 20, 20);
         cairo_fill(cr);
       })},
      {"startxref pointing elsewhere", badTable},
      {"a table longer than the file", shortTable},
      {"cut short", text.substr(0, text.size() - 40)},
      {"cut in the body", text.substr(0, text.size() / 2)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::DeclareType3GlyphsColoured(c.pdf), c.pdf);
  }
}

}  // namespace
