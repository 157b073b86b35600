// Static text through the whole player: a movie whose frames are pages of
// embedded-font text (DefineFont3 + DefineText), drawn at the conversion's
// player size (twice the stage), must show each page's glyphs crisply where
// the records put them; a filtered text shows its shadow.

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/raster/character_cache.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

using testsupport::BitWriter;
using testsupport::Bytes;

namespace {

constexpr int kEm = 20480;  // DefineFont3 units

// A glyph SHAPE: the rectangle 0..w × −h..0 in EM units, filled (style 1
// on the right of a clockwise path).
Bytes RectangleGlyph(int w, int h) {
  BitWriter out;
  out.WriteUnsigned(1, 4);  // fill index bits
  out.WriteUnsigned(0, 4);  // line index bits
  const int bits = 17;
  // Style change: move to (0, −h), fill style 1 on the right.
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(0b00101, 5);  // new styles 0, line 0, fill1 1, fill0 0, move 1
  out.WriteUnsigned(bits, 5);
  out.WriteSigned(0, bits);
  out.WriteSigned(-h, bits);
  out.WriteUnsigned(1, 1);
  auto edge = [&](int dx, int dy) {
    out.WriteUnsigned(1, 1);  // edge
    out.WriteUnsigned(1, 1);  // straight
    out.WriteUnsigned(bits - 2, 4);
    out.WriteUnsigned(1, 1);  // general line
    out.WriteSigned(dx, bits);
    out.WriteSigned(dy, bits);
  };
  edge(w, 0);
  edge(0, h);
  edge(-w, 0);
  edge(0, -h);
  out.WriteUnsigned(0, 6);  // end of shape
  return out.Data();
}

Bytes DefineFont3Body(std::uint16_t id, const Bytes& glyph) {
  BitWriter out;
  out.WriteU16(id);
  out.WriteU8(0x04);  // wide codes
  out.WriteU8(1);
  const std::string name = "Pages";
  out.WriteU8(static_cast<std::uint8_t>(name.size()));
  for (char c : name) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU16(1);                                           // glyphs
  out.WriteU16(4);                                           // glyph 0 after the two offsets
  out.WriteU16(static_cast<std::uint16_t>(4 + glyph.size()));  // code table
  out.WriteBytes(glyph);
  out.WriteU16('A');
  return out.Data();
}

// DefineText: one record, glyph 0 at (x, y) twips, `height` twips, black.
Bytes DefineTextBody(std::uint16_t id, std::uint16_t fontId, std::int16_t x, std::int16_t y, std::uint16_t height) {
  BitWriter out;
  out.WriteU16(id);
  testsupport::WriteRect(out, {0, 4000, 0, 2000});
  testsupport::WriteMatrix(out, testsupport::TestMatrix{});
  out.WriteU8(1);  // glyph index bits
  out.WriteU8(8);  // advance bits
  out.WriteU8(0x80 | 0x08 | 0x04 | 0x02 | 0x01);
  out.WriteU16(fontId);
  out.WriteU8(0);
  out.WriteU8(0);
  out.WriteU8(0);
  out.WriteU16(static_cast<std::uint16_t>(x));
  out.WriteU16(static_cast<std::uint16_t>(y));
  out.WriteU16(height);
  out.WriteU8(1);
  out.WriteUnsigned(0, 1);
  out.WriteSigned(100, 8);
  out.Align();
  out.WriteU8(0);
  return out.Data();
}

// FILTERLIST with one unblurred red drop shadow, `distance` stage pixels
// to the right.
Bytes RedShadow(int distance) {
  BitWriter out;
  out.WriteU8(1);
  out.WriteU8(0);  // drop shadow
  for (std::uint8_t c : {255, 0, 0, 255}) out.WriteU8(c);
  out.WriteU32(0);  // blur x
  out.WriteU32(0);  // blur y
  out.WriteU32(0);  // angle
  out.WriteU32(static_cast<std::uint32_t>(distance << 16));
  out.WriteU16(256);  // strength 1
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(0, 1);
  out.WriteUnsigned(1, 1);  // composite source
  out.WriteUnsigned(1, 5);
  return out.Data();
}

// Three pages: page i shows a glyph 25 × 50 stage pixels whose left edge
// is at 10·(i+1) pixels, baseline at 75; page 2's text has a red shadow.
Bytes PagesMovie() {
  testsupport::SwfWriter swf;
  swf.stage = {0, 4000, 0, 2000};  // 200 × 100 pixels
  swf.AddTag(75, DefineFont3Body(1, RectangleGlyph(kEm / 2, kEm)));
  for (int page = 0; page < 3; ++page) {
    const auto id = static_cast<std::uint16_t>(10 + page);
    swf.AddTag(11, DefineTextBody(id, 1, static_cast<std::int16_t>(200 * (page + 1)), 1500, 1000));
    testsupport::Placement place;
    place.version = page == 2 ? 3 : 2;
    place.depth = 1;
    place.move = page > 0;
    place.characterId = id;
    if (page == 2) place.filterList = RedShadow(5);
    swf.AddTag(testsupport::PlaceObjectCode(place), testsupport::PlaceObjectBody(place));
    swf.ShowFrame();
  }
  swf.End();
  return swf.Build();
}

struct Frame {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
  std::vector<std::uint8_t> Bytes() {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * 200};
  }
  ~Frame() { cairo_surface_destroy(surface); }
  std::uint32_t At(int x, int y) {
    cairo_surface_flush(surface);
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                            y * cairo_image_surface_get_stride(surface))[x];
  }
};

}  // namespace

TEST(TextPages, EachFrameShowsItsPageCrisplyAtThePlayerSize) {
  auto movie = engine::Movie::Parse(PagesMovie());
  ASSERT_EQ(movie->FrameCount(), 3);
  engine::Player player;
  player.LoadMovie(0, movie);
  for (int page = 0; page < 3; ++page) {
    player.GotoFrame(page);
    Frame frame;
    cairo_t* cr = cairo_create(frame.surface);
    player.Draw(cr, 0, 0, 400, 200, engine::ScaleMode::kShowAll);
    cairo_destroy(cr);
    // At twice the stage: the glyph covers x 20·(page+1) .. +50, y 50..150.
    const int left = 20 * (page + 1);
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_EQ(frame.At(left, 50), 0xFF000000u) << "first pixel inside, fully black: crisp edge";
    EXPECT_EQ(frame.At(left + 49, 149), 0xFF000000u) << "last pixel inside";
    EXPECT_EQ(frame.At(left - 1, 100), 0xFFFFFFFFu) << "left of the glyph: stage colour";
    EXPECT_EQ(frame.At(left + 25, 49), 0xFFFFFFFFu) << "above the glyph";
    EXPECT_EQ(frame.At(left + 25, 150), 0xFFFFFFFFu) << "below the baseline";
    if (page == 2) {
      EXPECT_EQ(frame.At(left + 55, 100), 0xFFFF0000u) << "the shadow, 10 device pixels right";
      EXPECT_EQ(frame.At(left + 61, 100), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(frame.At(left + 50, 100), 0xFFFFFFFFu) << "right of the glyph";
    }
    // The previous page's glyph is gone.
    if (page > 0) {
      EXPECT_EQ(frame.At(left - 20 + 5, 100), 0xFFFFFFFFu);
    }
  }
}

// Glyphs reach the frame through the movie's coverage masks, made once per
// size and position: drawn again, a page comes out the same to the byte.
TEST(TextPages, GlyphsAreDrawnFromTheMoviesMasksAlikeEveryTime) {
  auto movie = engine::Movie::Parse(PagesMovie());
  engine::Player player;
  player.LoadMovie(0, movie);
  auto draw = [&](int page) {
    player.GotoFrame(page);
    Frame frame;
    cairo_t* cr = cairo_create(frame.surface);
    // An odd size: the glyphs' edges fall between pixels.
    player.Draw(cr, 0, 0, 333, 167, engine::ScaleMode::kShowAll);
    cairo_destroy(cr);
    return frame.Bytes();
  };
  const auto first = draw(0), second = draw(1);
  const std::size_t masks = movie->Characters().Glyphs().MaskCount();
  EXPECT_EQ(masks, 2u) << "one glyph at two sub-pixel positions";
  EXPECT_TRUE(draw(0) == first);
  EXPECT_TRUE(draw(1) == second);
  EXPECT_EQ(movie->Characters().Glyphs().MaskCount(), masks) << "drawn again from the same masks";
}
