// Drawing's decoders of video objects: one per object while it is on a
// display list (nested clips included), freed once it has left, and no
// more than the budget at once.

#include "engine/raster/video_decoders.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/parse/limits.h"
#include "engine/player.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// Plays a movie's root frame by frame, as a player's layer does.
struct Stage {
  engine::PlayContext context;
  engine::TimelineInstance root;
  explicit Stage(const engine::Movie& movie) : root(movie.Data().root, 0) {
    context.movie = &movie.Data();
    root.Start(context);
  }
  void Step() { root.Advance(context); }
  const engine::DisplayObject& At(std::uint16_t depth) const { return root.Objects().at(depth); }
};

const VideoStreamFields kStream{.id = 1, .frameCount = 4, .width = 8, .height = 8};

const engine::VideoStream& Stream(const engine::Movie& movie) { return *movie.Data().Find(1)->video; }

TEST(VideoDecoders, OnePerObjectWhileItStaysOnTheDisplayList) {
  // Depth 3 holds a clip with a video object of its own.
  const Bytes inner = [] {
    Bytes tags;
    for (const Bytes& t : {EncodeTag(PlaceNewTag(1, 1).code, PlaceNewTag(1, 1).body), EncodeTag(kTagShowFrame, {})})
      tags.insert(tags.end(), t.begin(), t.end());
    return tags;
  }();
  const auto movie = engine::Movie::Parse(MovieOfFrames(
      {{VideoStreamTag(kStream), VideoFrameTag(1, 0, kH263IntraHeader), PlaceNewTag(1, 1), PlaceNewTag(2, 1),
        {kTagDefineSprite, SpriteBody(2, 1, inner)}, PlaceNewTag(3, 2)},
       {RemoveTag(1)},
       {PlaceNewTag(1, 1)}}));
  Stage stage(*movie);
  engine::VideoDecoders decoders;
  const engine::DisplayObject& nested = stage.At(3).sprite->Objects().at(1);
  engine::VideoFrameStepper* first = decoders.For(stage.At(1), Stream(*movie));
  engine::VideoFrameStepper* second = decoders.For(stage.At(2), Stream(*movie));
  engine::VideoFrameStepper* third = decoders.For(nested, Stream(*movie));
  ASSERT_TRUE(first && second && third);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(decoders.For(stage.At(2), Stream(*movie)), second);
  decoders.KeepOnly(stage.root);
  EXPECT_EQ(decoders.Live(), 3u);

  stage.Step();  // depth 1 removed
  decoders.KeepOnly(stage.root);
  EXPECT_EQ(decoders.Live(), 2u);
  EXPECT_EQ(decoders.For(stage.At(2), Stream(*movie)), second);

  stage.Step();  // a new object at depth 1 starts with a decoder of its own
  decoders.KeepOnly(stage.root);
  EXPECT_EQ(decoders.Live(), 2u);
  decoders.For(stage.At(1), Stream(*movie));
  EXPECT_EQ(decoders.Live(), 3u);
}

TEST(VideoDecoders, NoMoreThanTheBudgetAtOnce) {
  std::vector<TestTag> first = {VideoStreamTag(kStream), VideoFrameTag(1, 0, kH263IntraHeader)};
  const int objects = static_cast<int>(engine::kMaxLiveVideoDecoders) + 6;
  for (int depth = 1; depth <= objects; ++depth) first.push_back(PlaceNewTag(static_cast<std::uint16_t>(depth), 1));
  const auto movie = engine::Movie::Parse(MovieOfFrames({first, {RemoveTag(1)}, {PlaceNewTag(1, 1)}}));
  Stage stage(*movie);
  engine::VideoDecoders decoders;
  int refused = 0;
  for (const auto& [depth, object] : stage.root.Objects())
    if (!decoders.For(object, Stream(*movie))) ++refused;
  EXPECT_EQ(decoders.Live(), engine::kMaxLiveVideoDecoders);
  EXPECT_EQ(refused, 6);

  // A decoder freed by a removal goes to the next object that asks.
  stage.Step();
  stage.Step();
  decoders.KeepOnly(stage.root);
  EXPECT_EQ(decoders.Live(), engine::kMaxLiveVideoDecoders - 1);
  EXPECT_NE(decoders.For(stage.At(1), Stream(*movie)), nullptr);
  EXPECT_EQ(decoders.For(stage.At(static_cast<std::uint16_t>(objects)), Stream(*movie)), nullptr);
}

}  // namespace
