// Frame scripts run by the movie's script runner: how nested clips that
// stop, play and jump hold their frames while the root keeps playing, and
// the order in which scripts and clip events run.

#include "engine/avm1/movie_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parse/movie_parser.h"
#include "engine/player.h"
#include "engine/timeline/display_list.h"
#include "tests/support/action_assembler.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// One SWF tag as code and body, before encoding.
struct Tag {
  int code;
  Bytes body;
};

// Concatenates the encoded tags in order, for use as a sprite body.
Bytes Encoded(const std::vector<Tag>& tags) {
  Bytes out;
  for (const Tag& tag : tags) {
    const Bytes t = EncodeTag(tag.code, tag.body);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// With move set, the placement only changes the object already at depth and carries no character
// id; otherwise it places character id. Only the x translation varies.
Tag PlaceAt(std::uint16_t depth, std::uint16_t id, std::int32_t x, bool move, const std::string& name = "") {
  Placement p;
  p.depth = depth;
  p.move = move;
  if (!move) p.characterId = id;
  p.matrix = TestMatrix{1, 0, 0, 1, x, 0};
  if (!name.empty()) p.name = name;
  return {PlaceObjectCode(p), PlaceObjectBody(p)};
}

// Tag 12 is the SWF DoAction tag, whose actions run when its frame is shown.
Tag Script(const ActionAssembler& a) { return {12, a.Build()}; }

// A clip of `scripts.size()` frames whose frame i moves a bitmap to
// x = 100·i and runs scripts[i] (when it has records); labels[i] names
// frame i when not empty.
Tag ScriptedSprite(std::uint16_t id, const std::vector<ActionAssembler>& scripts,
                   const std::vector<std::string>& labels = {}) {
  std::vector<Tag> tags;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Frame 0 places bitmap 1 at depth 1 and later frames move it, so the bitmap's x tells which
    // frame is showing.
    tags.push_back(PlaceAt(1, 1, static_cast<std::int32_t>(100 * i), i > 0));
    if (i < labels.size() && !labels[i].empty()) {
      // A label is stored with a terminating zero byte.
      Bytes label(labels[i].begin(), labels[i].end());
      label.push_back(0);
      tags.push_back({kTagFrameLabel, label});
    }
    // An empty assembler adds no DoAction tag at all.
    if (scripts[i].Size() > 0) tags.push_back(Script(scripts[i]));
    tags.push_back({kTagShowFrame, {}});
  }
  return {kTagDefineSprite, SpriteBody(id, static_cast<std::uint16_t>(scripts.size()), Encoded(tags))};
}

// Plays a movie as a player layer does, with its scripts.
class ScriptedPlay {
 public:
  // movie_ is declared before root_, so the movie exists when root_ is built from its root
  // timeline.
  explicit ScriptedPlay(const Bytes& swf) : movie_(engine::Movie::Parse(swf)), root_(movie_->Data().root, 0) {
    context_.movie = &movie_->Data();
    engine::avm1::ScriptOptions options;
    // context_.movie is set before the scripts are made and context_.scripts after, which is how
    // timeline playback reaches the scripts.
    scripts_ = std::make_unique<engine::avm1::MovieScripts>(movie_->Data(), context_, root_, options);
    context_.scripts = scripts_.get();
  }
  // One root step: BeforeStep, then the root starts on the first step (frame below 0) or advances
  // on later ones, then AfterStep.
  void Step() {
    scripts_->BeforeStep();
    if (root_.CurrentFrame() < 0) root_.Start(context_);
    else root_.Advance(context_);
    scripts_->AfterStep();
  }
  engine::TimelineInstance& Root() { return root_; }
  engine::PlayContext& Context() { return context_; }
  std::vector<std::string> Traces() { return scripts_->TakeTraces(); }
  std::vector<std::string> Warnings() { return scripts_->TakeWarnings(); }

 private:
  std::shared_ptr<const engine::Movie> movie_;
  engine::PlayContext context_;
  engine::TimelineInstance root_;
  std::unique_ptr<engine::avm1::MovieScripts> scripts_;
};

// The clip's frame (from its bitmap's x) after each of `steps` root steps.
std::vector<int> ClipFrames(const Tag& sprite, int steps, const ActionAssembler& rootScript = {}) {
  SwfWriter swf;
  // Bitmap 1 is what ScriptedSprite's frames place; the sprite must use id 10, the character
  // placed at root depth 1 below.
  swf.AddTag(kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, 1, 0, 0}));
  swf.AddTag(sprite.code, sprite.body);
  const Tag place = PlaceAt(1, 10, 0, false);
  swf.AddTag(place.code, place.body);
  for (int f = 0; f < 3; ++f) {
    // Each of the three root frames runs rootScript when it has records.
    if (rootScript.Size() > 0) swf.AddTag(12, rootScript.Build());
    swf.ShowFrame();
  }
  swf.End();
  ScriptedPlay play(swf.Build());
  std::vector<int> frames;
  for (int i = 0; i < steps; ++i) {
    play.Step();
    const auto& objects = play.Root().Objects();
    auto it = objects.find(1);
    // -1 marks a step where depth 1 holds no sprite or the sprite shows no bitmap.
    if (it == objects.end() || !it->second.sprite) {
      frames.push_back(-1);
      continue;
    }
    const auto& inner = it->second.sprite->Objects();
    auto bitmap = inner.find(1);
    // Frame i puts the bitmap at 100·i, so x / 100 is the frame index.
    frames.push_back(bitmap == inner.end() ? -1 : static_cast<int>(bitmap->second.matrix.tx) / 100);
    // The clip's own frame counter must agree with what its display shows.
    EXPECT_EQ(it->second.sprite->CurrentFrame(), frames.back());
  }
  // The context's live-object count must match the objects found under the root, so no placement
  // is leaked or lost.
  EXPECT_EQ(play.Context().liveObjects, play.Root().CountObjects());
  return frames;
}

// A script of bare opcodes without operands.
ActionAssembler Ops(std::initializer_list<std::uint8_t> codes) {
  ActionAssembler a;
  for (std::uint8_t c : codes) a.Op(c);
  return a;
}

TEST(ClipScripts, ClipsFollowTheirScripts) {
  const ActionAssembler none;
  const ActionAssembler stop = Ops({kActionStop});
  struct Case {
    const char* what;
    Tag sprite;
    std::vector<int> expected;
  };
  // expected lists the clip's frame after each root step, and its size sets the number of steps.
  const Case cases[] = {
      {"no scripts: loops", ScriptedSprite(10, {none, none, none}), {0, 1, 2, 0, 1}},
      {"stop on the first frame holds it", ScriptedSprite(10, {stop, none, none}), {0, 0, 0, 0}},
      {"stop on a later frame holds it", ScriptedSprite(10, {none, none, stop, none}), {0, 1, 2, 2, 2}},
      {"goto and stop backwards", ScriptedSprite(10, {none, none, ActionAssembler().GotoFrame(0).Op(kActionStop), none}),
       {0, 1, 0, 0, 0}},
      {"goto and play a label",
       ScriptedSprite(10, {none, none, none, ActionAssembler().Push({"again"}).GotoFrame2(true)}, {"", "again"}),
       {0, 1, 2, 1, 2, 1, 2}},  // frame 3 jumps before it is ever shown
      {"next frame stops there", ScriptedSprite(10, {none, Ops({kActionNextFrame}), none, none}), {0, 2, 2, 2}},
      {"previous frame stops there", ScriptedSprite(10, {none, none, Ops({kActionPrevFrame}), none}), {0, 1, 1, 1}},
      {"play after stop in the same script", ScriptedSprite(10, {Ops({kActionStop, kActionPlay}), none}), {0, 1, 0, 1}},
      {"goto the target's own stop", ScriptedSprite(10, {ActionAssembler().GotoFrame(2), none, stop}), {2, 2, 2}},
      {"unknown label is ignored", ScriptedSprite(10, {ActionAssembler().GotoLabel("nowhere"), none}), {0, 1, 0}},
      {"chained gotos end on the last target",
       ScriptedSprite(10, {ActionAssembler().GotoFrame(1), ActionAssembler().GotoFrame(2), stop}), {2, 2, 2}},
      {"a script that branches still stops",
       ScriptedSprite(10, {none, [] {
                             ActionAssembler a;
                             const auto skip = a.NewLabel();
                             // true makes If jump over Play to Stop, so the clip stops on frame 1.
                             a.Push({true}).If(skip).Op(kActionPlay).Bind(skip).Op(kActionStop);
                             return a;
                           }(), none}),
       {0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE names the case in any failure.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClipFrames(c.sprite, static_cast<int>(c.expected.size())), c.expected);
  }
}

TEST(ClipScripts, EndlessJumpsStayBounded) {
  // Frame 0 jumps to 1 and frame 1 back to 0, each with Play, so the scripts could chain without
  // end; the test only requires a valid frame after each step.
  const Tag sprite = ScriptedSprite(10, {ActionAssembler().GotoFrame(1).Op(kActionPlay),
                                         ActionAssembler().GotoFrame(0).Op(kActionPlay), ActionAssembler()});
  const auto frames = ClipFrames(sprite, 4);
  ASSERT_EQ(frames.size(), 4u);
  for (int f : frames) EXPECT_TRUE(f >= 0 && f <= 2) << f;  // a frame of the clip, whichever the bound left
}

TEST(ClipScripts, RootScriptsDoNotMoveTheRoot) {
  SwfWriter swf;
  swf.AddTag(kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, 1, 0, 0}));
  for (int f = 0; f < 3; ++f) {
    const Tag place = PlaceAt(1, 1, 100 * f, f > 0);
    swf.AddTag(place.code, place.body);
    // Every root frame stops and goes to frame 0, yet after three steps the root shows frame 2
    // with the bitmap at 200.
    swf.AddTag(12, ActionAssembler().Op(kActionStop).GotoFrame(0).Build());
    swf.ShowFrame();
  }
  swf.End();
  ScriptedPlay play(swf.Build());
  for (int i = 0; i < 3; ++i) play.Step();
  EXPECT_EQ(play.Root().CurrentFrame(), 2);
  EXPECT_EQ(play.Root().Objects().at(1).matrix.tx, 200);
}

// The order of one frame's work: a child placed before the root's script
// runs its first frame's script first, then its onClipEvent(load); the
// root's script follows in tag order; enterFrame comes before the next
// frame's scripts.
TEST(ClipScripts, ScriptsAndEventsRunInTagOrder) {
  std::vector<Tag> inner;
  inner.push_back(Script(ActionAssembler().Push({"child frame 0"}).Trace()));
  inner.push_back({kTagShowFrame, {}});
  inner.push_back(Script(ActionAssembler().Push({"child frame 1"}).Trace()));
  inner.push_back({kTagShowFrame, {}});
  SwfWriter swf;
  swf.version = 8;
  swf.AddTag(kTagDefineSprite, SpriteBody(10, 2, Encoded(inner)));
  // PlaceObject2 with clip actions: onClipEvent(load) and (enterFrame).
  Placement p;
  p.depth = 1;
  p.characterId = 10;
  p.name = "kid";
  swf.AddTag(kTagPlaceObject2,
             PlaceObjectWithClipActions(p, {{engine::kEventLoad, ActionAssembler().Push({"load"}).Trace().Build()},
                                            {engine::kEventEnterFrame,
                                             ActionAssembler().Push({"enterFrame"}).Trace().Build()}}));
  swf.AddTag(12, ActionAssembler().Push({"root frame 0"}).Trace().Build());
  swf.ShowFrame();
  // _currentframe counts from 1, so "sees 2" means the child already shows its second frame,
  // though its frame script runs after the root's.
  swf.AddTag(12, ActionAssembler().Push({"root frame 1 sees "}).Get("kid._currentframe").Op(kActionAdd2).Trace().Build());
  swf.ShowFrame();
  swf.End();
  ScriptedPlay play(swf.Build());
  play.Step();
  EXPECT_EQ(play.Traces(), (std::vector<std::string>{"child frame 0", "load", "root frame 0"}));
  play.Step();
  EXPECT_EQ(play.Traces(), (std::vector<std::string>{"enterFrame", "root frame 1 sees 2", "child frame 1"}));
}

}  // namespace
