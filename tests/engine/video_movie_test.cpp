// Embedded video through the player: what drawing meets and cannot draw
// (frames that do not decode, objects past the decoder budget) is listed
// by Player::Warnings once per text, apart from what parsing found, until
// another main movie is loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/parse/limits.h"
#include "engine/player.h"
#include "tests/support/canvas.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

void Draw(const engine::Player& player) {
  Canvas canvas(8, 8);
  player.Draw(canvas.cr(), 0, 0, 8, 8, engine::ScaleMode::kShowAll);
}

long Count(const std::vector<std::string>& warnings, const std::string& text) {
  return std::count_if(warnings.begin(), warnings.end(),
                       [&text](const std::string& w) { return w.find(text) != std::string::npos; });
}

TEST(VideoMovie, FramesThatDoNotDecodeAreReportedByDrawingOnce) {
  // Sound picture headers without picture data: parsing has nothing to say.
  const auto movie = engine::Movie::Parse(MovieOfFrames(
      {{VideoStreamTag({.id = 1, .frameCount = 2, .width = 8, .height = 8}), VideoFrameTag(1, 0, kH263IntraHeader),
        PlaceNewTag(1, 1), PlaceNewTag(2, 1)},
       {VideoFrameTag(1, 1, kH263InterHeader)}}));
  EXPECT_TRUE(movie->Warnings().empty()) << movie->Warnings().front();
  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(0);
  EXPECT_TRUE(player.Warnings().empty());  // nothing drawn yet
  Draw(player);
  Draw(player);
  player.GotoFrame(1);
  Draw(player);
  const std::vector<std::string>& warnings = player.Warnings();
  // Two objects, each frame decoded by both: each text is listed once.
  EXPECT_EQ(Count(warnings, "video stream 1, frame 0: Sorenson H.263 frame: "), 1) << warnings.front();
  EXPECT_EQ(Count(warnings, "video stream 1, frame 1: Sorenson H.263 frame: "), 1);
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(movie->Warnings().empty());

  // Another main movie starts with nothing met.
  player.LoadMovie(0, engine::Movie::Parse(MovieOfFrames({{}})));
  EXPECT_TRUE(player.Warnings().empty());
}

TEST(VideoMovie, ObjectsPastTheDecoderBudgetAreReportedByDrawing) {
  std::vector<TestTag> first = {VideoStreamTag({.id = 1, .width = 8, .height = 8}),
                                VideoFrameTag(1, 0, kH263IntraHeader)};
  const int objects = static_cast<int>(engine::kMaxLiveVideoDecoders) + 6;
  for (int depth = 1; depth <= objects; ++depth) first.push_back(PlaceNewTag(static_cast<std::uint16_t>(depth), 1));
  engine::Player player;
  player.LoadMovie(0, engine::Movie::Parse(MovieOfFrames({first})));
  player.GotoFrame(0);
  Draw(player);
  EXPECT_EQ(Count(player.Warnings(), "video stream 1: more video objects at once than 64; the others are not drawn"),
            1);
}

}  // namespace
