// Reading whole movies: the three file signatures, header fields, damaged
// and truncated files, odd tag headers, and hostile input that must end in
// an error or a drawable movie, never a crash.

#include "engine/parse/movie_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/parse/shape.h"
#include "engine/player.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// A two-frame movie with a shape, a bitmap, a sprite and a mask.
SwfWriter SampleMovie(Compression compression) {
  SwfWriter swf;
  swf.compression = compression;
  swf.stage = {0, 4000, 0, 3000};
  swf.frameRate = 30;
  swf.frameRateFraction = 128;
  swf.SetBackgroundColor(12, 34, 56);
  swf.SetBackgroundColor(99, 99, 99);  // only the first counts
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 2000, 0, 2000}, {200, 10, 10, 255}));
  swf.AddTag(kTagDefineBitsLossless, LosslessBody(2, 5, 2, 2, 0, Bytes(16, 0x7F)));
  swf.AddTag(kTagDefineShape3, BitmapRectangleShape(3, {0, 800, 0, 800}, 2, 0x40));
  Bytes inner;
  Placement a;
  a.characterId = 3;
  for (const Bytes& t : {EncodeTag(PlaceObjectCode(a), PlaceObjectBody(a)), EncodeTag(kTagShowFrame, {})})
    inner.insert(inner.end(), t.begin(), t.end());
  swf.AddTag(kTagDefineSprite, SpriteBody(4, 1, inner));
  Placement mask;
  mask.characterId = 1;
  mask.clipDepth = 3;
  swf.AddTag(PlaceObjectCode(mask), PlaceObjectBody(mask));
  Placement sprite;
  sprite.depth = 2;
  sprite.characterId = 4;
  sprite.colorTransform = TestColorTransform{200, 256, 256, 256, 0, 0, 40, 0};
  swf.AddTag(PlaceObjectCode(sprite), PlaceObjectBody(sprite));
  swf.ShowFrame();
  swf.AddTag(kTagRemoveObject2, RemoveObject2Body(1));
  swf.ShowFrame();
  swf.End();
  return swf;
}

TEST(MovieParse, EverySignatureGivesTheSameMovie) {
  for (Compression compression : {Compression::kNone, Compression::kZlib, Compression::kLzma}) {
    const Bytes bytes = SampleMovie(compression).Build();
    auto movie = engine::Movie::Parse(bytes);
    const std::string what = std::string(bytes.begin(), bytes.begin() + 3);
    EXPECT_EQ(movie->Version(), 10) << what;
    EXPECT_EQ(movie->StageRect(), (engine::RectTwips{0, 4000, 0, 3000})) << what;
    EXPECT_DOUBLE_EQ(movie->FrameRate(), 30.5) << what;
    EXPECT_EQ(movie->FrameCount(), 2) << what;
    EXPECT_EQ(movie->BackgroundColor(), (engine::Rgba{12, 34, 56, 255})) << what;
    const engine::MovieData& data = movie->Data();
    EXPECT_TRUE(data.warnings.empty()) << what << ": " << data.warnings.front();
    EXPECT_EQ(data.dictionary.size(), 4u) << what;
    ASSERT_EQ(data.root.frames.size(), 2u) << what;
    EXPECT_EQ(data.root.frames[0].commands.size(), 2u) << what;
    EXPECT_EQ(data.root.frames[1].commands.size(), 1u) << what;
  }
}

// Ids come in any order and may leave gaps; the first definition of an id
// wins, a later one with the same id is read past.
TEST(MovieParse, CharactersAreFoundByIdAndTheFirstDefinitionWins) {
  SwfWriter swf;
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(65535, {0, 100, 0, 100}, {1, 0, 0, 255}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(3, {0, 300, 0, 300}, {3, 0, 0, 255}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(3, {0, 999, 0, 999}, {9, 0, 0, 255}));
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(0, {0, 50, 0, 50}, {5, 0, 0, 255}));
  swf.ShowFrame();
  swf.End();
  auto movie = engine::Movie::Parse(swf.Build());
  const engine::MovieData& data = movie->Data();
  std::vector<std::uint16_t> order;
  for (const auto& [id, character] : data.dictionary) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::uint16_t>{65535, 3, 0}));
  const struct {
    std::uint16_t id;
    std::int32_t width;  // of the shape found; 0 for none
  } cases[] = {{65535, 100}, {3, 300}, {0, 50}, {1, 0}, {2, 0}, {4, 0}, {65534, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const engine::Character* found = data.Find(c.id);
    ASSERT_EQ(found != nullptr, c.width != 0);
    if (found) {
      ASSERT_TRUE(found->shape);
      EXPECT_EQ(found->shape->bounds.xmax, c.width);
    }
  }
}

TEST(MovieParse, LzmaDictionaryLargerThanTheMovieIsHarmless) {
  // The properties ask for a 4 GiB dictionary; the movie needs a few bytes.
  Bytes bytes = SampleMovie(Compression::kLzma).Build();
  ASSERT_EQ(bytes[0], 'Z');
  for (int i = 13; i < 17; ++i) bytes[static_cast<std::size_t>(i)] = 0xFF;
  auto movie = engine::Movie::Parse(bytes);
  EXPECT_EQ(movie->Data().root.frames.size(), 2u);
  EXPECT_TRUE(movie->Data().warnings.empty());
}

TEST(MovieParse, UnreadableFilesAreRefusedWithAReason) {
  Bytes zlibGarbage = {'C', 'W', 'S', 10, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6};
  Bytes lzmaShort = {'Z', 'W', 'S', 13, 100, 0, 0, 0, 5, 0, 0, 0, 0x5D};
  Bytes lzmaHuge = SampleMovie(Compression::kLzma).Build();
  lzmaHuge[4] = lzmaHuge[5] = lzmaHuge[6] = lzmaHuge[7] = 0xFF;
  Bytes headerCut = {'F', 'W', 'S', 10, 20, 0, 0, 0, 0xF8};  // RECT promises 31-bit fields
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "too short"},
      {"other file", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, "not a SWF movie"},
      {"damaged zlib body", zlibGarbage, "zlib"},
      {"LZMA header cut", lzmaShort, "LZMA"},
      {"LZMA size beyond the limit", lzmaHuge, "limit"},
      {"header fields cut", headerCut, "header"},
  };
  for (const Case& c : cases) {
    try {
      engine::Movie::Parse(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const engine::MovieError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(MovieParse, OddButReadableLayouts) {
  // Long tag headers for short tags, a wrong file length and no End tag.
  SwfWriter swf;
  swf.lengthOverride = 12;
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 100, 0, 100}, {1, 2, 3, 255}), true);
  Placement p;
  p.characterId = 1;
  swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p), true);
  swf.ShowFrame();
  auto movie = engine::Movie::Parse(swf.Build());
  EXPECT_EQ(movie->Data().root.frames.size(), 1u);
  EXPECT_TRUE(movie->Data().Find(1));
  EXPECT_EQ(movie->BackgroundColor(), (engine::Rgba{255, 255, 255, 255}));

  // A tag whose length runs past the data: recorded, and the movie stops there.
  SwfWriter cut;
  cut.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 100, 0, 100}, {1, 2, 3, 255}));
  cut.ShowFrame();
  Bytes bytes = cut.Build();
  bytes.push_back(0xBF);  // tag 2, long header
  bytes.push_back(0x00);
  for (std::uint8_t b : {0xFF, 0xFF, 0x00, 0x00, 1, 2, 3}) bytes.push_back(b);
  auto truncated = engine::Movie::Parse(bytes);
  EXPECT_EQ(truncated->Data().root.frames.size(), 1u);
  ASSERT_FALSE(truncated->Data().warnings.empty());
  EXPECT_NE(truncated->Data().warnings[0].find("remain"), std::string::npos) << truncated->Data().warnings[0];

  // A file cut off, plain or inside its compressed body: the frames that
  // arrived play and the warnings say how much of the file is missing.
  for (Compression compression : {Compression::kNone, Compression::kZlib}) {
    const Bytes whole = SampleMovie(compression).Build();
    const Bytes half(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    auto partial = engine::Movie::Parse(half);
    const auto& warnings = partial->Data().warnings;
    const bool saysCut = std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
      return w.find("the movie data ends after") != std::string::npos && w.find("bytes its header declares") != std::string::npos;
    });
    EXPECT_TRUE(saysCut) << "compression " << static_cast<int>(compression);
    EXPECT_TRUE(engine::Movie::Parse(whole)->Data().warnings.empty());
  }

  // A damaged placement is skipped; the rest of the frame stays.
  SwfWriter damaged;
  damaged.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 100, 0, 100}, {1, 2, 3, 255}));
  damaged.AddTag(kTagPlaceObject2, {0x06, 1});  // has character and matrix, but ends
  damaged.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
  damaged.ShowFrame();
  auto skipped = engine::Movie::Parse(damaged.Build());
  EXPECT_EQ(skipped->Data().warnings.size(), 1u);
  ASSERT_EQ(skipped->Data().root.frames.size(), 1u);
  EXPECT_EQ(skipped->Data().root.frames[0].commands.size(), 1u);
}

// Shapes, morph shapes and fonts share one budget of shape records per
// movie: a definition that would overrun it is left out with a warning and
// the definitions before it stay.
TEST(MovieParse, ShapeRecordsShareOneBudgetPerMovie) {
  SwfWriter swf;
  for (std::uint16_t id = 1; id <= 3; ++id)
    swf.AddTag(kTagDefineShape3, SolidRectangleShape(id, {0, 100, 0, 100}, {1, 2, 3, 255}));
  swf.ShowFrame();
  swf.End();
  const Bytes bytes = swf.Build();
  const auto whole = engine::ParseMovie(bytes);
  ASSERT_TRUE(whole->Find(3));
  const std::size_t perShape = engine::RecordCount(*whole->Find(1)->shape);
  ASSERT_GT(perShape, 0u);

  engine::ParseOptions budget;
  budget.shapeRecordBudget = 2 * perShape + perShape / 2;
  const auto limited = engine::ParseMovie(bytes, budget);
  EXPECT_TRUE(limited->Find(1));
  EXPECT_TRUE(limited->Find(2));
  EXPECT_FALSE(limited->Find(3));
  ASSERT_EQ(limited->warnings.size(), 1u);
  EXPECT_NE(limited->warnings[0].find("shape records"), std::string::npos) << limited->warnings[0];
  EXPECT_TRUE(whole->warnings.empty());
}

// Every truncation and a few thousand random byte changes of a valid movie
// either fail with MovieError or parse into something the player can step
// and draw. Run under the sanitizers, this is what catches overruns.
TEST(MovieParse, DamagedMoviesNeverCrashTheEngine) {
  const Bytes original = SampleMovie(Compression::kNone).Build();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* cr = cairo_create(surface);
  auto exercise = [&](const Bytes& bytes) {
    std::shared_ptr<const engine::Movie> movie;
    try {
      movie = engine::Movie::Parse(bytes);
    } catch (const engine::MovieError&) {
      return;
    }
    engine::Player player;
    player.LoadMovie(0, movie);
    for (int frame : {0, 3, 1}) {
      player.GotoFrame(frame);
      player.Draw(cr, 0, 0, 40, 30, engine::ScaleMode::kShowAll);
    }
  };
  for (std::size_t size = 0; size < original.size(); ++size) exercise(Bytes(original.begin(), original.begin() + size));
  std::mt19937 random(1234);
  for (int i = 0; i < 3000; ++i) {
    Bytes bytes = original;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < changes; ++k) bytes[8 + random() % (bytes.size() - 8)] = static_cast<std::uint8_t>(random());
    exercise(bytes);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
