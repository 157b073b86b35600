// Frame stepping and display lists: placement semantics, nested sprites
// advancing once per root frame, loops, backward jumps and hostile nesting.

#include "engine/timeline/display_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/parse/movie_parser.h"
#include "engine/player.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

struct Tag {
  int code;
  Bytes body;
};
using Frames = std::vector<std::vector<Tag>>;

// A movie whose characters 1..3 are 1 × 1 bitmaps, with the given frames.
std::shared_ptr<const engine::Movie> BuildMovie(const std::vector<Tag>& definitions, const Frames& frames,
                                                int headerFrames = -1) {
  SwfWriter swf;
  swf.frameCount = headerFrames;
  for (std::uint16_t id = 1; id <= 3; ++id)
    swf.AddTag(kTagDefineBitsLossless2, LosslessBody(id, 5, 1, 1, 0, {255, static_cast<std::uint8_t>(id), 0, 0}));
  for (const Tag& tag : definitions) swf.AddTag(tag.code, tag.body);
  for (const auto& frame : frames) {
    for (const Tag& tag : frame) swf.AddTag(tag.code, tag.body);
    swf.ShowFrame();
  }
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

Tag Place(Placement p) { return {PlaceObjectCode(p), PlaceObjectBody(p)}; }
Tag PlaceNew(std::uint16_t depth, std::uint16_t id, std::int32_t x = 0) {
  Placement p;
  p.depth = depth;
  p.characterId = id;
  p.matrix = TestMatrix{1, 0, 0, 1, x, 0};
  return Place(p);
}
Tag Move(std::uint16_t depth, std::int32_t x) {
  Placement p;
  p.depth = depth;
  p.move = true;
  p.matrix = TestMatrix{1, 0, 0, 1, x, 0};
  return Place(p);
}
Tag Remove(std::uint16_t depth) { return {kTagRemoveObject2, RemoveObject2Body(depth)}; }

Bytes Encoded(const std::vector<Tag>& tags) {
  Bytes out;
  for (const Tag& tag : tags) {
    const Bytes t = EncodeTag(tag.code, tag.body);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// A sprite (id) whose frame i places bitmap 1 at depth 1 with x = 100·i.
Tag CountingSprite(std::uint16_t id, int frames) {
  std::vector<Tag> tags;
  for (int i = 0; i < frames; ++i) {
    tags.push_back(i == 0 ? PlaceNew(1, 1, 0) : Move(1, 100 * i));
    tags.push_back({kTagShowFrame, {}});
  }
  return {kTagDefineSprite, SpriteBody(id, static_cast<std::uint16_t>(frames), Encoded(tags))};
}

// "depth:character@x" for each object, nested sprites in brackets.
std::string Describe(const engine::TimelineInstance& timeline) {
  std::string out;
  for (const auto& [depth, object] : timeline.Objects()) {
    if (!out.empty()) out += " ";
    out += std::to_string(depth) + ":" + std::to_string(object.characterId) + "@" +
           std::to_string(static_cast<int>(object.matrix.tx));
    if (object.sprite) out += "[" + Describe(*object.sprite) + "]";
  }
  return out;
}

// The root's display list after playing frames 0..frame.
std::string StateAt(const engine::Movie& movie, int frame) {
  engine::PlayContext context;
  context.movie = &movie.Data();
  engine::TimelineInstance root(movie.Data().root, 0);
  root.Start(context);
  for (int i = 0; i < frame; ++i) root.Advance(context);
  EXPECT_EQ(context.liveObjects, root.CountObjects());
  return Describe(root);
}

TEST(Timeline, PlacementCommands) {
  Placement modifyMissing;
  modifyMissing.depth = 9;
  modifyMissing.move = true;
  modifyMissing.matrix = TestMatrix{1, 0, 0, 1, 5, 0};
  Placement replaceCharacter;
  replaceCharacter.depth = 1;
  replaceCharacter.move = true;
  replaceCharacter.characterId = 2;
  Placement unknownCharacter;
  unknownCharacter.depth = 4;
  unknownCharacter.characterId = 77;
  struct Case {
    const char* what;
    Frames frames;
    std::string expected;  // after the last frame
  } cases[] = {
      {"place keeps depth order", {{PlaceNew(5, 2, 10), PlaceNew(1, 1, 20)}}, "1:1@20 5:2@10"},
      {"objects persist across frames", {{PlaceNew(1, 1)}, {}, {PlaceNew(2, 2)}}, "1:1@0 2:2@0"},
      {"move changes only what it gives", {{PlaceNew(1, 1, 30)}, {Move(1, 70)}}, "1:1@70"},
      {"move on an empty depth does nothing", {{PlaceNew(1, 1)}, {Place(modifyMissing)}}, "1:1@0"},
      {"move with a character replaces it, keeping the matrix", {{PlaceNew(1, 1, 40)}, {Place(replaceCharacter)}},
       "1:2@40"},
      {"place on an occupied depth replaces", {{PlaceNew(1, 1, 40)}, {PlaceNew(1, 3, 0)}}, "1:3@0"},
      {"RemoveObject2 removes", {{PlaceNew(1, 1), PlaceNew(2, 2)}, {Remove(1)}}, "2:2@0"},
      {"RemoveObject removes by depth",
       {{PlaceNew(1, 1), PlaceNew(2, 2)}, {{kTagRemoveObject, {2, 0, 2, 0}}}}, "1:1@0"},
      {"unknown characters are not placed", {{Place(unknownCharacter), PlaceNew(1, 1)}}, "1:1@0"},
  };
  for (const Case& c : cases) {
    auto movie = BuildMovie({}, c.frames);
    EXPECT_EQ(StateAt(*movie, static_cast<int>(c.frames.size()) - 1), c.expected) << c.what;
  }
}

TEST(Timeline, NestedSpritesAdvanceOncePerRootFrameAndLoop) {
  // Sprite 10 has 3 frames; placed at root frame 0 at depth 1 and at root
  // frame 2 at depth 2. The root has 6 frames.
  auto movie = BuildMovie({CountingSprite(10, 3)}, {{PlaceNew(1, 10)}, {}, {PlaceNew(2, 10)}, {}, {}, {}});
  const std::string expected[] = {
      "1:10@0[1:1@0]",
      "1:10@0[1:1@100]",
      "1:10@0[1:1@200] 2:10@0[1:1@0]",
      "1:10@0[1:1@0] 2:10@0[1:1@100]",  // depth 1 looped back to frame 0
      "1:10@0[1:1@100] 2:10@0[1:1@200]",
      "1:10@0[1:1@200] 2:10@0[1:1@0]",
  };
  for (int frame = 0; frame < 6; ++frame) EXPECT_EQ(StateAt(*movie, frame), expected[frame]) << "frame " << frame;
}

TEST(Timeline, RootLoopsAndKeepsPlayingBeyondItsFrames) {
  // Frame 0 places A, frame 1 moves it and adds B; looping back removes B
  // and puts A where frame 0 placed it. Nested clips keep advancing.
  auto movie = BuildMovie({CountingSprite(10, 4)}, {{PlaceNew(1, 10, 5)}, {Move(1, 60), PlaceNew(2, 2)}});
  EXPECT_EQ(StateAt(*movie, 1), "1:10@60[1:1@100] 2:2@0");
  EXPECT_EQ(StateAt(*movie, 2), "1:10@5[1:1@200]");
  EXPECT_EQ(StateAt(*movie, 3), "1:10@60[1:1@300] 2:2@0");
  EXPECT_EQ(StateAt(*movie, 4), "1:10@5[1:1@0]");
}

TEST(Timeline, HeaderFrameCountDecidesTheLoop) {
  // Two recorded frames but five declared: frames 2..4 show the last
  // state, frame 5 is frame 0 again.
  auto movie = BuildMovie({}, {{PlaceNew(1, 1)}, {Move(1, 80)}}, 5);
  EXPECT_EQ(StateAt(*movie, 4), "1:1@80");
  EXPECT_EQ(StateAt(*movie, 5), "1:1@0");
  // Declared fewer than recorded: the loop is the declared length.
  auto shorter = BuildMovie({}, {{PlaceNew(1, 1)}, {Move(1, 80)}, {Move(1, 90)}}, 2);
  EXPECT_EQ(StateAt(*shorter, 2), "1:1@0");
}

TEST(Timeline, SelfNestingSpritesAndObjectFloodsStayBounded) {
  // Sprite 10 places itself twice: instantiation stops at the nesting
  // limit and the object budget, not at memory exhaustion.
  std::vector<Tag> inner = {PlaceNew(1, 10), PlaceNew(2, 10), {kTagShowFrame, {}}};
  auto movie = BuildMovie({{kTagDefineSprite, SpriteBody(10, 1, Encoded(inner))}}, {{PlaceNew(1, 10)}});
  engine::PlayContext context;
  context.movie = &movie->Data();
  engine::TimelineInstance root(movie->Data().root, 0);
  root.Start(context);
  EXPECT_LE(context.liveObjects, engine::kMaxDisplayObjects);
  EXPECT_EQ(context.liveObjects, root.CountObjects());
  root.Advance(context);
  EXPECT_LE(root.CountObjects(), engine::kMaxDisplayObjects);
}

TEST(Timeline, FrameLabelsAndPlaceObject3FieldsAreKept) {
  Placement p;
  p.version = 3;
  p.depth = 3;
  p.characterId = 1;
  p.className = "Foo";
  p.matrix = TestMatrix{2, 0, 0, 2, 100, 200};
  p.colorTransform = TestColorTransform{128, 256, 256, 256, 10, 0, 0, -20};
  p.ratio = 300;
  p.name = "clip";
  p.clipDepth = 9;
  // Every filter kind, so that the fields after the list read correctly.
  Bytes filters = {8};
  filters.push_back(0);
  filters.insert(filters.end(), 23, 1);
  filters.push_back(1);
  filters.insert(filters.end(), 9, 1);
  filters.push_back(2);
  filters.insert(filters.end(), 15, 1);
  filters.push_back(3);
  filters.insert(filters.end(), 27, 1);
  filters.insert(filters.end(), {4, 2});
  filters.insert(filters.end(), 2 * 5 + 19, 1);
  filters.insert(filters.end(), {5, 2, 3});
  filters.insert(filters.end(), 8 + 2 * 3 * 4 + 5, 0);
  filters.push_back(6);
  filters.insert(filters.end(), 80, 0);
  filters.insert(filters.end(), {7, 1});
  filters.insert(filters.end(), 5 + 19, 1);
  p.filterList = filters;
  p.blendMode = 3;
  p.cacheAsBitmap = true;
  p.visible = false;
  auto movie = BuildMovie({}, {{Place(p), {kTagFrameLabel, {'s', 't', 'a', 'r', 't', 0}}}});
  const engine::MovieData& data = movie->Data();
  ASSERT_TRUE(data.warnings.empty()) << data.warnings.front();
  ASSERT_EQ(data.root.frames.size(), 1u);
  EXPECT_EQ(data.root.frames[0].labels, std::vector<std::string>{"start"});
  const engine::PlaceCommand& c = data.root.frames[0].commands.at(0);
  EXPECT_EQ(c.className, "Foo");
  EXPECT_EQ(c.characterId, 1);
  EXPECT_EQ(c.matrix, (engine::Matrix{2, 0, 0, 2, 100, 200}));
  EXPECT_EQ(c.colorTransform->rMult, 128);
  EXPECT_EQ(c.colorTransform->aAdd, -20);
  EXPECT_EQ(c.ratio, 300);
  EXPECT_EQ(c.name, "clip");
  EXPECT_EQ(c.clipDepth, 9);
  ASSERT_TRUE(c.filters);
  ASSERT_EQ(c.filters->size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ((*c.filters)[i].index(), i) << "filter " << i;
  EXPECT_EQ(c.blendMode, 3);
  EXPECT_EQ(c.cacheAsBitmap, true);
  EXPECT_EQ(c.visible, false);
}

}  // namespace
