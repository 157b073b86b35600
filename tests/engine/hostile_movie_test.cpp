// Hostile movies (tests/support/hostile_movies.h) against the frame's
// drawing budget: each frame is drawn at the conversion's size within the
// budget, leaves out the effects that did not fit, still draws the objects
// themselves, and says so naming the frame. Movies within the budget draw
// exactly as without one.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "engine/frame_image.h"
#include "engine/parse/movie_data.h"
#include "engine/player.h"
#include "swf/movie_file.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// The conversion draws a 550 × 400 stage at twice its size.
constexpr int kWidth = 1100, kHeight = 800;

std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
  std::uint32_t pixel;
  std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
  return pixel;
}

bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int stride = cairo_image_surface_get_stride(a);
  return stride == cairo_image_surface_get_stride(b) &&
         cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b) &&
         std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                     static_cast<std::size_t>(stride) * cairo_image_surface_get_height(a)) == 0;
}

struct HostileCase {
  HostileKind kind;
  const char* leftOut;  // what the warning says was drawn without its effect
  int engine::DrawReport::*counter;
};

engine::Surface DrawWithBudget(const std::shared_ptr<const engine::Movie>& movie, const engine::DrawBudget& budget,
                               engine::DrawReport& report) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  engine::Surface image(surface, cairo_surface_destroy);
  engine::Player player;
  player.LoadMovie(0, movie);
  player.SetDrawBudget(budget);
  player.GotoFrame(0);
  cairo_t* cr = cairo_create(surface);
  report = player.Draw(cr, 0, 0, kWidth, kHeight, engine::ScaleMode::kNoBorder);
  cairo_destroy(cr);
  return image;
}

// The movies overrun the default budget many times over; a sixteenth of
// it keeps the test quick (the command-line test draws them with the
// default one).
TEST(HostileMovies, EachFrameStaysWithinItsBudgetAndSaysWhatItLeftOut) {
  const engine::DrawBudget kBudget{engine::kFrameFilterWorkBudget / 16, engine::kFrameOffscreenPixelBudget / 16};
  const HostileCase cases[] = {
      {HostileKind::kFilterChain, "filters were drawn without their effect", &engine::DrawReport::filtersSkipped},
      {HostileKind::kFilterFan, "filters were drawn without their effect", &engine::DrawReport::filtersSkipped},
      {HostileKind::kNestedFilteredClips, "filters were drawn without their effect",
       &engine::DrawReport::filtersSkipped},
      {HostileKind::kMaskFan, "masks were left out (their content drawn unmasked)", &engine::DrawReport::masksSkipped},
      {HostileKind::kBlendFan, "objects were drawn without their blend modes or filters",
       &engine::DrawReport::effectsSkipped},
  };
  for (const HostileCase& c : cases) {
    const HostileMovie hostile = MakeHostileMovie(c.kind);
    SCOPED_TRACE(hostile.name);
    EXPECT_LT(hostile.bytes.size(), 20'000u) << "a small file";
    engine::DrawReport report;
    const engine::Surface image = DrawWithBudget(engine::Movie::Parse(hostile.bytes), kBudget, report);
    EXPECT_LE(report.filterWork, kBudget.filterWork);
    EXPECT_LE(report.offscreenPixels, kBudget.offscreenPixels);
    EXPECT_GT(report.*c.counter, 0);
    const std::string warning = engine::DescribeOverBudget(7, report);
    EXPECT_EQ(warning.rfind("frame 7: ", 0), 0u) << warning;
    EXPECT_NE(warning.find(c.leftOut), std::string::npos) << warning;
    // The objects themselves are drawn: the stage-sized blue rectangle
    // covers the middle of the frame, whatever its effects did.
    const std::uint32_t middle = PixelAt(image.get(), kWidth / 2, kHeight / 2);
    EXPECT_EQ(middle & 0xFF, 0xFFu) << std::hex << middle;
    EXPECT_LT((middle >> 16) & 0xFF, 0x80u) << std::hex << middle;
  }
}

TEST(HostileMovies, AHeaderClaimingMoreFramesThanTheBodyHoldsIsAWarning) {
  const auto movie = engine::Movie::Parse(MakeHostileMovie(HostileKind::kLyingFrameCount).bytes);
  EXPECT_EQ(movie->FrameCount(), 65535);
  ASSERT_EQ(movie->Warnings().size(), 1u);
  EXPECT_EQ(movie->Warnings()[0],
            "the header claims 65535 frames but the movie holds 1; frames 2 to 65535 show what its last frame leaves "
            "on the stage");

  // A header that claims no more frames than the body holds says nothing.
  SwfWriter swf;
  swf.frameCount = 2;
  swf.ShowFrame();
  swf.ShowFrame();
  swf.ShowFrame();
  swf.End();
  EXPECT_TRUE(engine::Movie::Parse(swf.Build())->Warnings().empty());
}

// `info` reads the tags only: a few kilobytes of zlib data that decode to
// 16 MiB of pixels are never decoded, and the damage in the tags is still
// found.
TEST(HostileMovies, ReadingTheTagsDecodesNoBitmap) {
  constexpr int kSide = 2048;
  SwfWriter swf;
  swf.AddTag(kTagDefineBitsLossless2,
             LosslessBody(1, 5, kSide, kSide, 0, Bytes(static_cast<std::size_t>(kSide) * kSide * 4, 0)));
  swf.AddTag(kTagDefineBitsLossless2, {2, 0, 5});  // cut in its header
  swf.ShowFrame();
  swf.End();
  const Bytes bytes = swf.Build();
  ASSERT_LT(bytes.size(), 200'000u);

  const auto drawn = engine::Movie::Parse(bytes);
  const engine::Character* decoded = drawn->Data().Find(1);
  ASSERT_NE(decoded, nullptr);
  ASSERT_TRUE(decoded->bitmap);
  EXPECT_EQ(decoded->bitmap->width, kSide);

  const auto tags = engine::Movie::ParseTags(swf::OpenMovieFile(bytes));
  const engine::Character* undecoded = tags->Data().Find(1);
  ASSERT_NE(undecoded, nullptr);
  EXPECT_FALSE(undecoded->bitmap);
  EXPECT_EQ(undecoded->tagCode, kTagDefineBitsLossless2);
  EXPECT_EQ(tags->Warnings(), drawn->Warnings());
  EXPECT_EQ(tags->FrameCount(), drawn->FrameCount());
}

// A movie whose effects fit the budget: one blurred, one multiplied and
// one masked rectangle.
Bytes OrdinaryEffectsMovie() {
  SwfWriter swf;
  swf.stage = {0, 11000, 0, 8000};
  swf.SetBackgroundColor(255, 255, 255);
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {1000, 6000, 1000, 5000}, {0, 0, 255, 255}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(2, {3000, 9000, 2000, 7000}, {255, 128, 0, 200}));
  Placement blurred;
  blurred.version = 3;
  blurred.depth = 1;
  blurred.characterId = 1;
  blurred.matrix = TestMatrix{};
  blurred.filterList = FilterListOf({BlurFilterRecord(12, 8, 3)});
  swf.AddTag(PlaceObjectCode(blurred), PlaceObjectBody(blurred));
  Placement mask;
  mask.depth = 2;
  mask.characterId = 1;
  mask.matrix = TestMatrix{};
  mask.clipDepth = 3;
  swf.AddTag(PlaceObjectCode(mask), PlaceObjectBody(mask));
  Placement multiplied;
  multiplied.version = 3;
  multiplied.depth = 3;
  multiplied.characterId = 2;
  multiplied.matrix = TestMatrix{};
  multiplied.blendMode = 3;
  swf.AddTag(PlaceObjectCode(multiplied), PlaceObjectBody(multiplied));
  swf.ShowFrame();
  swf.End();
  return swf.Build();
}

TEST(HostileMovies, AFrameWithinTheBudgetIsDrawnExactlyAsWithoutOne) {
  const auto movie = engine::Movie::Parse(OrdinaryEffectsMovie());
  constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();
  engine::DrawReport withDefault, unlimited, starved;
  const engine::Surface byDefault = DrawWithBudget(movie, {}, withDefault);
  const engine::Surface reference = DrawWithBudget(movie, {kUnlimited, kUnlimited}, unlimited);
  EXPECT_FALSE(withDefault.OverBudget());
  EXPECT_GT(withDefault.filterWork, 0);
  EXPECT_GT(withDefault.offscreenPixels, 0);
  EXPECT_EQ(withDefault.filterWork, unlimited.filterWork);
  EXPECT_TRUE(SamePixels(byDefault.get(), reference.get()));
  EXPECT_EQ(engine::DescribeOverBudget(0, withDefault), "");

  // Without any budget, the same frame loses every effect but keeps its
  // objects: the blur, the mask and the blend mode are all left out.
  const engine::Surface plain = DrawWithBudget(movie, {0, 0}, starved);
  EXPECT_EQ(starved.filterWork, 0);
  EXPECT_EQ(starved.offscreenPixels, 0);
  EXPECT_EQ(starved.filtersSkipped, 1);
  EXPECT_EQ(starved.masksSkipped, 1);
  EXPECT_GE(starved.effectsSkipped, 2);
  EXPECT_FALSE(SamePixels(plain.get(), reference.get()));
  // Unmasked, the orange rectangle shows beyond the mask's square.
  EXPECT_EQ(PixelAt(reference.get(), 800, 600), 0xFFFFFFFFu);
  EXPECT_NE(PixelAt(plain.get(), 800, 600), 0xFFFFFFFFu);
}

}  // namespace
