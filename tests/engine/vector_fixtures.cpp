/*
 * Builds the small movies that the vector drawing tests share and pairs each in VectorCases with
 * what its PDF must hold or lack, the image types pdfimages should list, the text pdftotext should
 * read and the JPEG bytes that must appear once. FirstFrame loads a movie into a Player on a
 * chosen draw target at frame 0. DrawPdf writes pages through a Cairo PDF stream surface into a
 * string, and DrawPdfPages uses it to give each player one 100-point page. DrawPicture draws a
 * player onto an RGB picture, and Compare measures two such pictures channel by channel.
 */
#include "tests/engine/vector_fixtures.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cstdlib>

#include "examples/document_movie.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_shapes.h"

namespace vectortest {
namespace {

using testsupport::Color;
using testsupport::GradientBox;
using testsupport::GradientFill;
using testsupport::LineSpec;
using testsupport::Placement;
using testsupport::ShapeBuilder;
using testsupport::TestTag;

constexpr std::uint8_t kRed[3] = {230, 30, 20};
constexpr std::uint8_t kBlue[3] = {20, 40, 220};

TestTag ShapeTag(const ShapeBuilder& builder, std::uint16_t id) { return {builder.TagCode(), builder.TagBody(id)}; }

// The rectangle record takes its bounds as x0, x1, y0, y1, so the corners given here are reordered
// to match.
TestTag Rectangle(std::uint16_t id, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Color color) {
  return {testsupport::kTagDefineShape3, testsupport::SolidRectangleShape(id, {x0, x1, y0, y1}, color)};
}

// Pad, reflect and repeat linear gradients over a band narrower than
// their rectangles, and a focal gradient interpolated in linear RGB.
Bytes GradientMovie() {
  ShapeBuilder b(4);
  const std::vector<testsupport::Stop> stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
  // Each spread gets its own 600-twip band (spread 1: y from 600 to 1200). Its gradient box spans
  // only x 700 to 1300 while the rectangle runs from 0 to 2000, so the pad, reflect or repeat
  // shows on both sides.
  for (std::uint8_t spread = 0; spread < 3; ++spread) {
    const std::int32_t y0 = spread * 600, y1 = y0 + 600;
    const int fill = b.AddFill(GradientFill(0x10, GradientBox(700, y0, 1300, y1), stops, spread));
    b.SetStyles(0, fill, 0).Rectangle(0, y0, 2000, y1);
  }
  const int focal = b.AddFill(GradientFill(0x13, GradientBox(200, 1800, 1800, 2000),
                                           {{0, {255, 255, 0, 255}}, {255, {0, 128, 0, 255}}}, 0, 1, 0.5));
  b.SetStyles(0, focal, 0).Rectangle(0, 1800, 2000, 2000);
  return testsupport::MovieOfFrames({{ShapeTag(b, 1), testsupport::PlaceNewTag(1, 1)}});
}

// Zigzags whose lines scale normally, horizontally only, vertically only
// or not at all, and a hairline, in a clip stretched 3 × sideways.
Bytes LineMovie() {
  ShapeBuilder b(4);
  struct Mode {
    bool noH, noV;
    std::uint16_t width;
  };
  // These are five lines with the same 60-twip width except the last one, whose zero width makes
  // it the hairline.
  const Mode modes[] = {{false, false, 60}, {true, false, 60}, {false, true, 60}, {true, true, 60}, {false, false, 0}};
  std::int32_t y = 200;
  for (const Mode& mode : modes) {
    LineSpec line;
    line.width = mode.width;
    line.color = {20, 20, 20, 255};
    line.noHScale = mode.noH;
    line.noVScale = mode.noV;
    line.join = 2;  // miter
    line.startCap = line.endCap = 2;
    const int style = b.AddLine(line);
    b.SetStyles(0, 0, style).MoveTo(40, y).LineTo(200, y + 200).LineTo(360, y).LineTo(520, y + 200);
    // Each zigzag is 200 twips tall and starts 350 twips below the one before it, at y = 200, 550,
    // 900, 1250 and 1600, which leaves a 150-twip gap between them.
    y += 350;
  }
  Placement place;
  place.characterId = 1;
  // The matrix scales x by 3 and leaves y alone, which is the sideways stretch that separates the
  // lines' scaling modes.
  place.matrix = testsupport::TestMatrix{3, 0, 0, 1, 100, 0};
  return testsupport::MovieOfFrames({{ShapeTag(b, 1), testsupport::PlaceTag(place)}});
}

// A red stage masked to a diamond by a clip layer, a blue bar over it.
Bytes MaskMovie() {
  ShapeBuilder diamond(3);
  const int fill = diamond.AddFill(testsupport::SolidFill(0, 0, 0));
  diamond.SetStyles(0, fill, 0).MoveTo(1000, 200).LineTo(1800, 1000).LineTo(1000, 1800).LineTo(200, 1000).LineTo(1000, 200);
  Placement mask;
  mask.depth = 1;
  mask.characterId = 1;
  // The clip layer at depth 1 masks objects up to depth 2, so only the red rectangle is cut to the
  // diamond and the blue bar at depth 3 is drawn whole.
  mask.clipDepth = 2;
  return testsupport::MovieOfFrames({{ShapeTag(diamond, 1),
                                      Rectangle(2, 0, 0, 2000, 2000, {230, 30, 20, 255}),
                                      Rectangle(3, 0, 900, 2000, 1100, {20, 40, 220, 255}), testsupport::PlaceTag(mask),
                                      testsupport::PlaceNewTag(2, 2), testsupport::PlaceNewTag(3, 3)}});
}

// A dark cyan square blended onto a dark yellow one with `mode`
// (PlaceObject3); dark, so that adding them does not saturate to white.
Bytes BlendMovie(std::uint8_t mode) {
  Placement top;
  top.version = 3;
  top.depth = 2;
  top.characterId = 2;
  // VectorCases uses mode 3, which must become /BM /Multiply, and mode 8, which must become an
  // island with no /BM.
  top.blendMode = mode;
  return testsupport::MovieOfFrames({{Rectangle(1, 100, 100, 1300, 1300, {130, 110, 20, 255}),
                                      Rectangle(2, 700, 700, 1900, 1900, {20, 80, 120, 255}),
                                      testsupport::PlaceNewTag(1, 1), testsupport::PlaceTag(top)}});
}

// An 8 × 8 bitmap fading from opaque to clear, scaled 10 × over a stripe.
Bytes AlphaBitmapMovie() {
  Bytes argb;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Alpha falls by 32 for each column, from 255 at x = 0 to 31 at x = 7, so no column is fully
      // clear.
      const int a = 255 - x * 32;
      // Lossless2 pixels are premultiplied.
      for (int c : {a, 200 * a / 255, 40 * a / 255, 20 * a / 255}) argb.push_back(static_cast<std::uint8_t>(c));
    }
  return testsupport::MovieOfFrames(
      {{{testsupport::kTagDefineShape3, testsupport::SolidRectangleShape(1, {0, 2000, 700, 1300}, {20, 40, 220, 255})},
        {testsupport::kTagDefineBitsLossless2, testsupport::LosslessBody(2, 5, 8, 8, 0, argb)},
        {testsupport::kTagDefineShape3, testsupport::BitmapRectangleShape(3, {200, 1800, 200, 1800}, 2, 0x41, 200)},
        testsupport::PlaceNewTag(1, 1), testsupport::PlaceNewTag(2, 3)}});
}

// A JPEG bitmap (DefineBitsJPEG2) filling two shapes one above the other,
// the second with a colour transform when `tinted`.
Bytes JpegMovie(const Bytes& jpeg, bool tinted) {
  // The two leading bytes are the character id, low byte first.
  Bytes body = {1, 0};  // character id 1
  body.insert(body.end(), jpeg.begin(), jpeg.end());
  Placement second;
  second.depth = 2;
  second.characterId = 3;
  second.matrix = testsupport::TestMatrix{1, 0, 0, 1, 0, 800};
  if (tinted) second.colorTransform = testsupport::TestColorTransform{128, 256, 256, 256, 0, 80, 0, 0};
  return testsupport::MovieOfFrames(
      {{{testsupport::kTagDefineBitsJpeg2, body},
        {testsupport::kTagDefineShape3, testsupport::BitmapRectangleShape(2, {0, 640, 0, 320}, 1, 0x41, 20)},
        {testsupport::kTagDefineShape3, testsupport::BitmapRectangleShape(3, {0, 640, 0, 320}, 1, 0x41, 40)},
        testsupport::PlaceNewTag(1, 2), testsupport::PlaceTag(second)}});
}

// A square under a blur filter.
Bytes FilterMovie() {
  Placement place;
  place.version = 3;
  place.characterId = 1;
  place.filterList = testsupport::FilterListOf({testsupport::BlurFilterRecord(8, 8, 1)});
  return testsupport::MovieOfFrames({{Rectangle(1, 500, 500, 1500, 1500, {20, 40, 220, 255}), testsupport::PlaceTag(place)}});
}

// "Vector text" in an embedded font and "Device words" in the device font.
Bytes TextMovie(const std::string& fontFile) {
  const document::OutlineFont font(fontFile);
  const std::u32string words = U"Vector text";
  std::u32string characters;
  // Characters holds each distinct code point once, in first-seen order, so a glyph's index in the
  // font is its position in this string.
  for (char32_t c : words)
    if (characters.find(c) == std::u32string::npos) characters.push_back(c);
  constexpr std::uint16_t kHeight = 320;
  document::TextLine line;
  line.x = 100;
  line.y = 600;
  for (char32_t c : words)
    line.glyphs.emplace_back(static_cast<std::uint32_t>(characters.find(c)),
                             font.Advance(c) * kHeight / document::kFont3Em);
  return testsupport::MovieOfFrames(
      {{{75, font.DefineFont3Body(1, "Serif", characters)},
        {11, document::DefineTextBody(2, {0, 2000, 0, 1000}, 1, kHeight, 0, 0, 0, {line})},
        {37, document::DeviceEditTextBody(3, {100, 1900, 1000, 1600}, "_sans", kHeight, "Device words")},
        testsupport::PlaceNewTag(1, 2), testsupport::PlaceNewTag(2, 3)}});
}

}  // namespace

std::vector<VectorCase> VectorCases(std::string* skipped) {
  // One small two-colour JPEG is shared by both JPEG cases, and its exact bytes are what the PDF
  // must contain once.
  const testsupport::Jpeg jpeg = testsupport::EncodeJpeg(32, 16, kRed, kBlue);
  // Listed as absent, this proves that a page drawing only vectors wrote no image object.
  const std::string kImage = "/Subtype /Image";
  std::vector<VectorCase> cases = {
      {"gradient spreads", GradientMovie(), {}, {"/ShadingType 2", "/ShadingType 3"}, {kImage}, {}, {}},
      {"line scaling and hairline", LineMovie(), {}, {" w\n"}, {kImage, "\n0 w\n"}, {}, {}},
      {"clip layer", MaskMovie(), {}, {"W* n"}, {kImage, "/SMask"}, {}, {}},
      {"multiply as a PDF blend", BlendMovie(3), {}, {"/BM /Multiply"}, {kImage}, {}, {}},
      {"add as an island", BlendMovie(8), {"image/image"}, {kImage, "/Interpolate true"}, {"/BM "}, {}, {}},
      {"bitmap with alpha", AlphaBitmapMovie(), {"image/image", "smask/image"}, {kImage, "/SMask"}, {"/DCTDecode"}, {}, {}},
      {"JPEG passed through", JpegMovie(jpeg.full, false), {"image/jpeg"}, {"/DCTDecode"}, {}, {}, jpeg.full},
      {"colour transform on a bitmap", JpegMovie(jpeg.full, true), {"image/image", "image/jpeg"}, {"/DCTDecode"}, {}, {}, jpeg.full},
      {"filter island", FilterMovie(), {"image/image", "smask/image"}, {kImage}, {}, {}, {}},
  };
  // Without a text font the text case is left out, and when the caller passed a string it receives
  // the reason.
  const std::string fontFile = document::FindTextFontFile();
  if (fontFile.empty()) {
    if (skipped) *skipped = "text as text: no text font is installed";
  } else {
    cases.push_back({"embedded and device text", TextMovie(fontFile), {},
                     {"/Type3", "/ToUnicode", "/FontFile"}, {kImage}, {"Vector text", "Device words"}, {}});
  }
  return cases;
}

std::unique_ptr<engine::Player> FirstFrame(const Bytes& movie, engine::DrawTarget::Kind kind) {
  auto player = std::make_unique<engine::Player>();
  player->LoadMovie(0, engine::Movie::Parse(movie));
  engine::DrawTarget target;
  target.kind = kind;
  player->SetDrawTarget(target);
  // The frame is entered only after the target is set, so the first Draw already uses that kind.
  player->GotoFrame(0);
  return player;
}

std::string DrawPdf(double width, double height, int pages, const std::function<void(cairo_t*, int)>& draw) {
  std::string pdf;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &pdf, width, height);
  cairo_t* cr = cairo_create(surface);
  for (int page = 0; page < pages; ++page) {
    draw(cr, page);
    // Every call to draw is closed as its own page, so the PDF has exactly `pages` pages.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through the callback. Without it the returned string
  // would be incomplete.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return pdf;
}

std::string DrawPdfPages(const std::vector<const engine::Player*>& players) {
  return DrawPdf(100, 100, static_cast<int>(players.size()), [&players](cairo_t* cr, int page) {
    // The page index selects the player, so page n shows players[n]. The vector must outlive the
    // DrawPdf call.
    players[static_cast<std::size_t>(page)]->Draw(cr, 0, 0, 100, 100, engine::ScaleMode::kShowAll);
  });
}

std::shared_ptr<cairo_surface_t> DrawPicture(const engine::Player& player, int size) {
  std::shared_ptr<cairo_surface_t> picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size),
                                           cairo_surface_destroy);
  cairo_t* cr = cairo_create(picture.get());
  // kShowAll fits the whole stage into the size × size square.
  player.Draw(cr, 0, 0, size, size, engine::ScaleMode::kShowAll);
  cairo_destroy(cr);
  // Flushing completes drawing before Compare or a caller reads the pixel data directly.
  cairo_surface_flush(picture.get());
  return picture;
}

Difference Compare(cairo_surface_t* a, cairo_surface_t* b) {
  Difference result;
  const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
  // Pictures of different sizes, or empty ones, give the worst result (mean 255, every pixel far),
  // which fails every threshold the tests use.
  if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b) || width == 0 ||
      height == 0)
    return {255, 1};
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  double sum = 0;
  long far = 0;
  for (int y = 0; y < height; ++y) {
    const auto* rowA = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(a) +
                                                              y * cairo_image_surface_get_stride(a));
    const auto* rowB = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(b) +
                                                              y * cairo_image_surface_get_stride(b));
    for (int x = 0; x < width; ++x) {
      int worst = 0;
      // The shifts 16, 8 and 0 select red, green and blue from an RGB24 pixel word, whose top byte
      // is unused.
      for (int shift : {16, 8, 0}) {
        const int d = std::abs(static_cast<int>((rowA[x] >> shift) & 0xFF) - static_cast<int>((rowB[x] >> shift) & 0xFF));
        sum += d;
        worst = std::max(worst, d);
      }
      // A pixel counts as far when any one of its channels is off by more than 64.
      if (worst > 64) ++far;
    }
  }
  // The mean is taken over every channel of every pixel. In a 100 × 100 picture, one pixel off by
  // 30 in each channel gives 90 / 30000 = 0.003.
  result.meanError = sum / (3.0 * width * height);
  result.farPixels = static_cast<double>(far) / (static_cast<double>(width) * height);
  return result;
}

}  // namespace vectortest
