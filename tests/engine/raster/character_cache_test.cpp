// What drawing keeps of a movie beside its records: paths prepared once
// per shape, bitmaps shown from their own pixels.
#include "engine/raster/character_cache.h"

#include <gtest/gtest.h>

#include "engine/frame_image.h"
#include "engine/parse/movie_data.h"
#include "engine/player.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

namespace {

using namespace testsupport;

// Two solid rectangles and a rectangle filled with a 2 x 1 bitmap (red,
// green), each placed on frame 1; frame 2 moves the first rectangle.
Bytes ShapesAndBitmap() {
  SwfWriter swf;
  // The stage is 2000 × 1000 twips, which at 20 twips per pixel is 100 × 50 pixels, the size
  // rendered below.
  swf.stage = {0, 2000, 0, 1000};
  swf.AddTag(kTagDefineBitsLossless, LosslessBody(9, 5, 2, 1, 0, {255, 255, 0, 0, 255, 0, 255, 0}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 400, 0, 400}, {0, 0, 255, 255}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(2, {500, 900, 0, 400}, {255, 255, 0, 255}));
  swf.AddTag(kTagDefineShape3, BitmapRectangleShape(3, {0, 40, 600, 620}, 9, 0x43));
  // Each depth places the character with the same id, so depth 1 holds shape 1.
  for (std::uint16_t depth = 1; depth <= 3; ++depth) {
    Placement place;
    place.depth = depth;
    place.characterId = depth;
    swf.AddTag(kTagPlaceObject2, PlaceObjectBody(place));
  }
  swf.ShowFrame();
  Placement move;
  move.depth = 1;
  move.move = true;
  move.matrix = TestMatrix{};
  // 200 twips is 10 pixels, so shape 1 moves from columns 0–19 to 10–29.
  move.matrix->tx = 200;
  swf.AddTag(kTagPlaceObject2, PlaceObjectBody(move));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

// Indexes the raw data by stride, so the caller must flush the surface first.
std::uint32_t PixelAt(const engine::Surface& image, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(image.get()))[x];
}

TEST(CharacterCache, ShapesArePreparedOncePerMovieWhateverTheFrame) {
  const auto movie = engine::Movie::Parse(ShapesAndBitmap());
  engine::ShapePathCache& paths = movie->Characters().Paths();
  // Paths are made lazily, on the first draw.
  EXPECT_EQ(paths.Size(), 0u) << "nothing is prepared before the first draw";
  engine::Player player;
  player.LoadMovie(0, movie);
  engine::Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 50), cairo_surface_destroy);
  // Alternating between frames, including the moved placement, must neither add nor rebuild paths.
  for (int frame : {0, 1, 0, 1}) {
    player.GotoFrame(frame);
    cairo_t* cr = cairo_create(image.get());
    player.Draw(cr, 0, 0, 100, 50, engine::ScaleMode::kShowAll);
    cairo_destroy(cr);
    EXPECT_EQ(paths.Size(), 3u) << "frame " << frame;
  }
  cairo_surface_flush(image.get());
  EXPECT_EQ(PixelAt(image, 15, 5), 0xFF0000FFu) << "the moved rectangle";
  // Shape 2 spans 500–900 twips, which is pixels 25 to 44.
  EXPECT_EQ(PixelAt(image, 30, 5), 0xFFFFFF00u);

  // Another movie of the same bytes keeps paths of its own.
  const auto other = engine::Movie::Parse(ShapesAndBitmap());
  // The second movie fills its own cache, and the first cache's count stays at 3.
  engine::RenderFrameImage(other, 0, 100, 50);
  EXPECT_EQ(other->Characters().Paths().Size(), 3u);
  EXPECT_EQ(paths.Size(), 3u);
}

TEST(CharacterCache, BitmapsAreShownFromTheirOwnPixels) {
  const auto movie = engine::Movie::Parse(ShapesAndBitmap());
  const engine::Bitmap* bitmap = movie->Data().FindBitmap(9);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->width, 2);
  EXPECT_EQ(bitmap->Row(0)[0], 0xFFFF0000u);
  EXPECT_EQ(bitmap->Row(0)[1], 0xFF00FF00u);

  engine::CharacterCache& characters = movie->Characters();
  const engine::BitmapLookup bitmaps = characters.Bitmaps(movie->Data());
  // Bitmaps returns a lookup from character id to surface, or null for ids that are not bitmaps.
  cairo_surface_t* surface = bitmaps(9);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(bitmaps(9), surface) << "made once";
  EXPECT_EQ(bitmaps(1), nullptr) << "a shape is no bitmap";
  EXPECT_EQ(bitmaps(77), nullptr) << "no such character";
  // The surface wraps the bitmap's own pixel buffer.
  EXPECT_EQ(cairo_image_surface_get_data(surface), reinterpret_cast<const unsigned char*>(bitmap->pixels.data()))
      << "no copy of the pixels";
  EXPECT_EQ(cairo_image_surface_get_width(surface), 2);
  // Two pixels at four bytes each give a stride of 8.
  EXPECT_EQ(cairo_image_surface_get_stride(surface), 8);

  // Drawn: the fill shows the bitmap's pixels, 1 pixel to 1 twip-20.
  const engine::Surface image = engine::RenderFrameImage(movie, 0, 100, 50);
  EXPECT_EQ(PixelAt(image, 0, 30), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(image, 1, 30), 0xFF00FF00u);
}

}  // namespace
