// The frame each placed video object shows as its timeline plays: the
// frames played since it was placed, or the ratio its place record gives.

#include <gtest/gtest.h>

#include "engine/player.h"
#include "engine/timeline/display_list.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// The root's objects after playing frames 0..frame.
struct Played {
  engine::PlayContext context;
  engine::TimelineInstance root;
  // Frame 0 is entered by Start alone and each later frame by one Advance, so frame 3 means Start
  // followed by three Advance calls.
  Played(const engine::Movie& movie, int frame) : root(movie.Data().root, 0) {
    context.movie = &movie.Data();
    root.Start(context);
    for (int i = 0; i < frame; ++i) root.Advance(context);
  }
  const engine::DisplayObject* At(std::uint16_t depth) const {
    // A depth with no object gives null, which the cases below write as -1.
    auto it = root.Objects().find(depth);
    return it == root.Objects().end() ? nullptr : &it->second;
  }
};

TEST(VideoTimeline, EachObjectShowsTheFramesPlayedSincePlacedOrItsRatio) {
  Placement byRatio;
  byRatio.depth = 2;
  byRatio.move = true;
  byRatio.ratio = 7;
  const auto movie = engine::Movie::Parse(MovieOfFrames(
      {{VideoStreamTag({.id = 1, .frameCount = 8, .width = 8, .height = 8}), VideoFrameTag(1, 0, kH263IntraHeader),
        PlaceNewTag(1, 1), PlaceNewTag(2, 1)},
       {},
       {PlaceNewTag(3, 1), PlaceTag(byRatio)},
       {RemoveTag(1)},
       {}}));
  struct Expected {
    int frame;
    int depth1, depth2, depth3;  // frame shown; -1: no object
  };
  // Depth 1 is placed at frame 0 and counts 0, 1, 2 until RemoveTag empties it at frame 3. Depth 2
  // moves at frame 2 with ratio 7 and keeps showing 7 afterwards. Depth 3 is placed at frame 2 and
  // counts 0, 1, 2 from there.
  const Expected cases[] = {{0, 0, 0, -1}, {1, 1, 1, -1}, {2, 2, 7, 0}, {3, -1, 7, 1}, {4, -1, 7, 2}};
  for (const Expected& e : cases) {
    Played played(*movie, e.frame);
    const int expected[] = {e.depth1, e.depth2, e.depth3};
    for (std::uint16_t depth = 1; depth <= 3; ++depth) {
      const engine::DisplayObject* object = played.At(depth);
      if (expected[depth - 1] < 0) {
        EXPECT_EQ(object, nullptr) << "frame " << e.frame << " depth " << depth;
        continue;
      }
      // ASSERT ends the test here, so the next line never reads through a null object.
      ASSERT_NE(object, nullptr) << "frame " << e.frame << " depth " << depth;
      EXPECT_EQ(object->VideoFrameNumber(), expected[depth - 1]) << "frame " << e.frame << " depth " << depth;
    }
  }
}

}  // namespace
