// Text field layout and drawing: wrapping, alignment, margins and indent,
// gutter and leading, device-font fallback, and the border and clip as
// pixels on a Cairo surface.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/parse/font.h"
#include "engine/parse/shape.h"
#include "engine/raster/device_font.h"
#include "engine/raster/edit_text_renderer.h"
#include "tests/support/canvas.h"

// fontconfig keeps part of its parsed configuration for the life of the
// process (allocated inside FcInit, not reachable from any handle it gives
// out); leak checks in the sanitizer build ignore that library's own
// allocations.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using engine::EditText;
using engine::FieldLayout;
using engine::TextAlign;

namespace {

bool HaveDeviceFonts() { return !engine::DeviceFontSet::Get("_sans", false, false)->Empty(); }

EditText Field(const std::string& text, double widthPx) {
  EditText f;
  f.bounds = {0, static_cast<std::int32_t>(widthPx * 20), 0, 2000};
  f.initialText = text;
  f.fontHeight = 240;
  f.wordWrap = true;
  f.multiline = true;
  return f;
}

std::unique_ptr<FieldLayout> Lay(const EditText& f) { return engine::LayOutEditText(f, nullptr); }

TEST(EditTextLayout, WordWrapBreaksAtSpacesOnlyWhenAsked) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  struct Case {
    double widthPx;
    bool wrap;
    int minLines, maxLines;
  };
  const Case cases[] = {
      {400, true, 1, 1},     // fits
      {60, true, 3, 4},      // one or two words a line
      {60, false, 1, 1},     // no wrapping: one long line, clipped
      {5, true, 4, 4},       // every word alone on its line, however narrow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widthPx);
    EditText f = Field("alpha beta gamma delta", c.widthPx);
    f.wordWrap = c.wrap;
    const auto l = Lay(f);
    EXPECT_GE(l->lines, c.minLines);
    EXPECT_LE(l->lines, c.maxLines);
  }
}

TEST(EditTextLayout, LineBreaksLeadingAndGutter) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  EditText f = Field("one\rtwo\rthree", 400);
  const auto plain = Lay(f);
  ASSERT_EQ(plain->lines, 3);
  ASSERT_EQ(plain->pieces.size(), 3u);
  EXPECT_NEAR(plain->pieces[0].x, engine::kFieldGutter, 1e-9);
  // The first baseline sits one ascent below the top gutter.
  EXPECT_GT(plain->pieces[0].baseline, engine::kFieldGutter + 240 * 0.7);
  EXPECT_LT(plain->pieces[0].baseline, engine::kFieldGutter + 240 * 1.1);
  const double step = plain->pieces[1].baseline - plain->pieces[0].baseline;
  EXPECT_GT(step, 240 * 0.9);
  f.leading = 100;
  const auto spaced = Lay(f);
  EXPECT_NEAR(spaced->pieces[1].baseline - spaced->pieces[0].baseline, step + 100, 1e-6);
  EXPECT_NEAR(spaced->pieces[0].baseline, plain->pieces[0].baseline, 1e-6) << "leading goes between lines";
}

TEST(EditTextLayout, AlignmentMarginsAndIndent) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  const double width = 300 * 20;
  struct Case {
    TextAlign align;
    int left, right, indent;
  };
  const Case cases[] = {
      {TextAlign::kLeft, 0, 0, 0},   {TextAlign::kLeft, 200, 0, 100}, {TextAlign::kRight, 0, 0, 0},
      {TextAlign::kRight, 0, 300, 0}, {TextAlign::kCenter, 0, 0, 0},  {TextAlign::kCenter, 400, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align) * 1000 + c.left);
    EditText f = Field("Hello", 300);
    f.align = c.align;
    f.leftMargin = static_cast<std::uint16_t>(c.left);
    f.rightMargin = static_cast<std::uint16_t>(c.right);
    f.indent = static_cast<std::uint16_t>(c.indent);
    const auto l = Lay(f);
    ASSERT_EQ(l->pieces.size(), 1u);
    const double x = l->pieces[0].x, end = x + l->pieces[0].width;
    const double boxLeft = engine::kFieldGutter + c.left + c.indent;
    const double boxRight = width - engine::kFieldGutter - c.right;
    switch (c.align) {
      case TextAlign::kLeft:
        EXPECT_NEAR(x, boxLeft, 1e-6);
        break;
      case TextAlign::kRight:
        EXPECT_NEAR(end, boxRight, 1e-6);
        break;
      default:
        EXPECT_NEAR((x + end) / 2, (boxLeft + boxRight) / 2, 1e-6);
    }
  }
}

TEST(EditTextLayout, MissingCharactersComeFromAFallbackFace) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  const auto set = engine::DeviceFontSet::Get("Arial", false, false);
  const auto latin = set->Shape(U"A", 240);
  ASSERT_EQ(latin.size(), 1u);
  const auto cjk = set->Shape(U"A\u4E2D\u6587", 240);
  if (cjk.size() < 2) GTEST_SKIP() << "no installed face has CJK glyphs";
  EXPECT_NE(cjk[0].face->family, cjk[1].face->family);
  EXPECT_EQ(cjk[1].glyphs.size(), 2u);
  for (const auto& g : cjk[1].glyphs) EXPECT_NE(g.index, 0u) << "a real glyph, not the missing-glyph box";
  EXPECT_GT(cjk[1].advance, 240 * 1.5);
}

TEST(EditTextLayout, GenericNamesMapToMetricCompatibleFaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"_sans", "Liberation Sans"},     {"_serif", "Liberation Serif"}, {"_typewriter", "Liberation Mono"},
      {"Arial", "Liberation Sans"},     {"TIMES NEW ROMAN", "Liberation Serif"},
      {"Courier New", "Liberation Mono"}, {"Verdana", "Verdana"}, {"", "Liberation Serif"},
  };
  for (const auto& [name, family] : cases) EXPECT_EQ(engine::DeviceFamilyFor(name), family) << name;
}

// ---- pixels ----

// The drawings are checked on a transparent canvas.
struct Canvas : testsupport::Canvas {
  Canvas() : testsupport::Canvas(100, 60, false) {}
};

TEST(EditTextDraw, BorderOnTheBoxEdgesBackgroundInside) {
  EditText f;
  f.bounds = {200, 1200, 100, 700};  // pixels 10..60 × 5..35
  f.border = true;
  Canvas canvas;
  engine::DrawEditText(canvas.cr(), f, engine::Matrix{0.05, 0, 0, 0.05, 0, 0}, engine::ColorTransform(), nullptr);
  struct Probe {
    int x, y;
    std::uint32_t argb;
  };
  const Probe probes[] = {
      {10, 5, 0xFF000000},  {60, 5, 0xFF000000},  {10, 20, 0xFF000000}, {60, 20, 0xFF000000},
      {35, 5, 0xFF000000},  {35, 35, 0xFF000000}, {35, 20, 0xFFFFFFFF}, {11, 6, 0xFFFFFFFF},
      {9, 20, 0x00000000},  {61, 20, 0x00000000}, {35, 4, 0x00000000},  {35, 36, 0x00000000},
  };
  for (const Probe& p : probes) EXPECT_EQ(canvas.Pixel(p.x, p.y), p.argb) << p.x << "," << p.y;
}

TEST(EditTextDraw, TextStaysInsideTheBox) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  EditText f;
  f.bounds = {0, 600, 0, 400};  // 30 × 20 pixels
  f.initialText = "WWWWWWWWWWWW\rWWWWWWWWW";
  f.fontHeight = 400;
  f.color = {255, 0, 0, 255};
  Canvas canvas;
  engine::DrawEditText(canvas.cr(), f, engine::Matrix{0.05, 0, 0, 0.05, 0, 0}, engine::ColorTransform(), nullptr);
  int inside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) {
      const std::uint32_t p = canvas.Pixel(x, y);
      if (x >= 30 || y >= 20) EXPECT_EQ(p, 0u) << x << "," << y;
      else if (p != 0) ++inside;
    }
  EXPECT_GT(inside, 50) << "the glyphs inside the box are drawn";
}

}  // namespace

namespace {

// An embedded font of empty glyphs for 'A' and 'V', each 1024 EM units
// wide, with the pair A V kerned by −512.
std::shared_ptr<engine::Font> KernedFont(const std::string& name, bool bold) {
  auto font = std::make_shared<engine::Font>();
  font->name = name;
  font->bold = bold;
  font->glyphs = {std::make_shared<engine::Shape>(), std::make_shared<engine::Shape>()};
  font->codes = {'A', 'V'};
  font->hasLayout = true;
  font->ascent = 800;
  font->descent = 200;
  font->advances = {1024, 1024};
  font->glyphBounds = {{}, {}};
  font->kerning = {{'A', 'V', -512}};
  font->IndexCodes();
  return font;
}

TEST(EditTextLayout, EmbeddedOutlinesKerningAndLetterSpacing) {
  const auto regular = KernedFont("Emb", false);
  const auto bold = KernedFont("Emb", true);
  const engine::FontLookup fonts = [&](std::uint16_t id) -> const engine::Font* {
    return id == 1 ? regular.get() : id == 2 ? bold.get() : nullptr;
  };
  const auto ids = std::make_shared<const std::vector<std::uint16_t>>(std::vector<std::uint16_t>{1, 2});
  struct Case {
    const char* html;
    double width;  // twips at 200 twips per em
    const engine::Font* font;
  };
  const Case cases[] = {
      {"AV", 400, regular.get()},
      {"<font kerning='1'>AV</font>", 300, regular.get()},
      {"<font kerning='1'>VA</font>", 400, regular.get()},
      {"<font letterSpacing='2'>AV</font>", 480, regular.get()},
      {"<b>AV</b>", 400, bold.get()},  // the bold member of the family
      {"A?V", 400, regular.get()},     // a character the font lacks takes no room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EditText f;
    f.bounds = {0, 4000, 0, 2000};
    f.html = true;
    f.useOutlines = true;
    f.fontId = 1;
    f.fontHeight = 200;
    f.embeddedFonts = ids;
    f.initialText = c.html;
    const auto l = engine::LayOutEditText(f, fonts);
    ASSERT_EQ(l->pieces.size(), 1u);
    EXPECT_EQ(l->pieces[0].font, c.font);
    EXPECT_NEAR(l->pieces[0].width, c.width, 1e-6);
    EXPECT_NEAR(l->pieces[0].baseline, engine::kFieldGutter + 800 * 200 / 1024.0, 1e-6);
  }
}

// Each glyph's advance, scaled to the text size, keeps whole twips: 1000
// EM units at 200 twips per 1024 are 195.3 twips, and the pen moves 195.
TEST(EditTextLayout, EmbeddedAdvancesKeepWholeTwips) {
  const auto font = KernedFont("Emb", false);
  font->advances = {1000, 1000};
  const engine::FontLookup fonts = [&](std::uint16_t) -> const engine::Font* { return font.get(); };
  EditText f;
  f.bounds = {0, 4000, 0, 2000};
  f.useOutlines = true;
  f.fontId = 1;
  f.fontHeight = 200;
  f.initialText = "AAVA";
  const auto l = engine::LayOutEditText(f, fonts);
  ASSERT_EQ(l->pieces.size(), 1u);
  ASSERT_EQ(l->pieces[0].outlines.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(l->pieces[0].outlines[i].second, 195.0 * i);
  EXPECT_DOUBLE_EQ(l->pieces[0].width, 780);
}

}  // namespace

namespace {

// Lines of a layout: the pieces of each baseline, in order.
std::vector<std::vector<const engine::PlacedText*>> Lines(const FieldLayout& l) {
  std::vector<std::vector<const engine::PlacedText*>> lines;
  for (const engine::PlacedText& p : l.pieces) {
    if (lines.empty() || std::abs(lines.back().front()->baseline - p.baseline) > 1e-9) lines.emplace_back();
    lines.back().push_back(&p);
  }
  return lines;
}

// Justified lines reach both edges of the text area; a paragraph's last
// line stays as left-aligned text would be, and line breaks do not move.
TEST(EditTextLayout, JustifySpreadsAllButTheParagraphsLastLine) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  EditText f = Field("aaa bb cccc d eee ffff gg hhh iii jj kkkk l mmm\rnn oo", 90);
  const auto left = Lay(f);
  f.align = TextAlign::kJustify;
  const auto justified = Lay(f);
  const auto leftLines = Lines(*left), lines = Lines(*justified);
  ASSERT_EQ(lines.size(), leftLines.size());
  ASSERT_GE(lines.size(), 4u);
  const double right = 90 * 20 - engine::kFieldGutter;
  const std::size_t paragraphEnds[] = {lines.size() - 2, lines.size() - 1};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& line = lines[i];
    ASSERT_EQ(line.size(), leftLines[i].size());
    EXPECT_NEAR(line.front()->x, engine::kFieldGutter, 1e-6);
    // Words and their spaces alternate: the last word is the last even piece.
    const engine::PlacedText* lastWord = line[(line.size() - 1) / 2 * 2];
    const bool last = i == paragraphEnds[0] || i == paragraphEnds[1];
    if (last) {
      for (std::size_t k = 0; k < line.size(); ++k) EXPECT_NEAR(line[k]->x, leftLines[i][k]->x, 1e-6);
    } else if (line.size() > 2) {
      EXPECT_NEAR(lastWord->x + lastWord->width, right, 1e-6);
    }
  }
}

// autoSize fits the box to the text: the height always, the width when
// the field does not wrap, keeping the edge the text is aligned to.
TEST(EditTextLayout, AutoSizeFitsTheBoxToTheText) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  struct Case {
    const char* what;
    TextAlign align;
    bool wrap;
    double widthPx;
  };
  const Case cases[] = {
      {"left, grows", TextAlign::kLeft, false, 20},   {"left, shrinks", TextAlign::kLeft, false, 400},
      {"right keeps its right edge", TextAlign::kRight, false, 20},
      {"centre keeps its centre", TextAlign::kCenter, false, 400},
      {"wrapping keeps its width", TextAlign::kLeft, true, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditText f = Field("Some words\rand more words", c.widthPx);
    f.bounds.xmin += 1000;
    f.bounds.xmax += 1000;
    f.wordWrap = c.wrap;
    f.align = c.align;
    const auto fixed = Lay(f);
    f.autoSize = true;
    const auto l = Lay(f);
    const engine::RectTwips& b = l->bounds;
    EXPECT_EQ(l->lines, fixed->lines);
    EXPECT_EQ(b.ymin, f.bounds.ymin);
    EXPECT_NEAR(b.ymax - b.ymin, l->textHeight + 2 * engine::kFieldGutter, 1);
    EXPECT_LT(b.ymax - b.ymin, f.bounds.ymax - f.bounds.ymin);
    if (c.wrap) {
      EXPECT_EQ(b.xmin, f.bounds.xmin);
      EXPECT_EQ(b.xmax, f.bounds.xmax);
      EXPECT_GE(l->lines, 3);
      continue;
    }
    EXPECT_NEAR(b.xmax - b.xmin, l->textWidth + 2 * engine::kFieldGutter, 1);
    if (c.align == TextAlign::kLeft) EXPECT_EQ(b.xmin, f.bounds.xmin);
    if (c.align == TextAlign::kRight) EXPECT_EQ(b.xmax, f.bounds.xmax);
    if (c.align == TextAlign::kCenter) EXPECT_NEAR(b.xmin + b.xmax, f.bounds.xmin + f.bounds.xmax, 1);
    // Every line lies inside the fitted text area.
    for (const engine::PlacedText& p : l->pieces) {
      EXPECT_GE(p.x, b.xmin + engine::kFieldGutter - 1);
      EXPECT_LE(p.x + p.width, b.xmax - engine::kFieldGutter + 1);
    }
  }
}

// The border and background of a field that sizes itself follow the
// fitted box, not the bounds in the tag.
TEST(EditTextDraw, AutoSizedBoxIsWhereTheBorderGoes) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  EditText f;
  f.bounds = {200, 1800, 100, 1100};  // pixels 10..90 × 5..55
  f.border = true;
  f.autoSize = true;
  f.initialText = "Hi";
  const auto layout = Lay(f);
  const engine::RectTwips& b = layout->bounds;
  ASSERT_LT(b.xmax, 1200) << "the box shrank to the text";
  ASSERT_LT(b.ymax, 800);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 60);
  cairo_t* cr = cairo_create(surface);
  engine::DrawEditText(cr, f, *layout, engine::Matrix{0.05, 0, 0, 0.05, 0, 0}, engine::ColorTransform());
  cairo_surface_flush(surface);
  auto at = [&](int x, int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface))[x];
  };
  const int right = static_cast<int>(std::lround(b.xmax / 20.0)), bottom = static_cast<int>(std::lround(b.ymax / 20.0));
  EXPECT_EQ(at(right, 8), 0xFF000000u) << "right border at " << right;
  EXPECT_EQ(at(12, bottom), 0xFF000000u) << "bottom border at " << bottom;
  EXPECT_EQ(at(right + 2, 8), 0u);
  EXPECT_EQ(at(12, bottom + 2), 0u);
  EXPECT_EQ(at(89, 54), 0u) << "nothing at the tag's own corner";
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Extreme bounds and a very tall text: the fitted box saturates at the
// limits of its integers instead of wrapping around.
TEST(EditTextLayout, AutoSizeSaturatesAtExtremeBounds) {
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "x\r";
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  EditText f = Field(lines, 10);
  f.autoSize = true;
  f.wordWrap = false;
  f.fontHeight = 2000;
  f.bounds = {kMin, kMax, kMax - 1000, kMax};
  for (TextAlign align : {TextAlign::kLeft, TextAlign::kRight, TextAlign::kCenter}) {
    f.align = align;
    const auto l = Lay(f);
    EXPECT_EQ(l->lines, 3001) << "the last line break starts an empty line";
    EXPECT_EQ(l->bounds.ymin, kMax - 1000);
    EXPECT_EQ(l->bounds.ymax, kMax);
    EXPECT_LE(l->bounds.xmin, l->bounds.xmax);
  }
}

// Text taller or wider than the field shows from its first line, cut at
// the box less its gutter along the field's own edges however it is
// scaled, rotated or skewed.
TEST(EditTextDraw, OverflowIsClippedToTheTextAreaUnderAnyMatrix) {
  if (!HaveDeviceFonts()) GTEST_SKIP() << "no device fonts installed";
  EditText f;
  f.bounds = {0, 1200, 0, 700};  // 60 × 35 pixels
  f.multiline = true;
  f.initialText = "WWWWWWWWWWWWWWWW\rWWWWWWWWWWWWWWWW\rWWWWWWWWWWWWWWWW\rWWWWWWWWWWWWWWWW";
  f.fontHeight = 300;
  f.color = {255, 0, 0, 255};
  const auto layout = Lay(f);
  ASSERT_EQ(layout->lines, 4);
  const double pi = std::acos(-1.0);
  struct Case {
    const char* what;
    engine::Matrix m;
  };
  const Case cases[] = {
      {"unscaled", {0.05, 0, 0, 0.05, 20, 20}},
      {"scaled", {0.08, 0, 0, 0.06, 10, 10}},
      {"rotated", {0.05 * std::cos(pi / 6), 0.05 * std::sin(pi / 6), -0.05 * std::sin(pi / 6),
                   0.05 * std::cos(pi / 6), 40, 10}},
      {"skewed", {0.05, 0, 0.03, 0.05, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 120);
    cairo_t* cr = cairo_create(surface);
    engine::DrawEditText(cr, f, *layout, c.m, engine::ColorTransform());
    cairo_surface_flush(surface);
    const double det = c.m.a * c.m.d - c.m.b * c.m.c;
    engine::Matrix inverse{c.m.d / det, -c.m.b / det, -c.m.c / det, c.m.a / det, 0, 0};
    inverse.tx = -(inverse.a * c.m.tx + inverse.c * c.m.ty);
    inverse.ty = -(inverse.b * c.m.tx + inverse.d * c.m.ty);
    // Three quarters of a device pixel in field twips (edge antialiasing).
    const double slack = 0.75 / std::min(std::hypot(c.m.a, c.m.b), std::hypot(c.m.c, c.m.d));
    int inside = 0, outside = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        const std::uint32_t p = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                                 y * cairo_image_surface_get_stride(surface))[x];
        if (p == 0) continue;
        double fx, fy;
        inverse.Apply(x + 0.5, y + 0.5, fx, fy);
        const bool in = fx >= engine::kFieldGutter - slack && fx <= 1200 - engine::kFieldGutter + slack &&
                        fy >= engine::kFieldGutter - slack && fy <= 700 - engine::kFieldGutter + slack;
        (in ? inside : outside) += 1;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 300) << "the visible lines are drawn";
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

}  // namespace
