// Frame scripts that move clips: which records the reader keeps from a
// DoAction body, and how nested clips that stop, play and jump hold their
// frames while the root keeps playing.

#include "engine/parse/action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parse/movie_parser.h"
#include "engine/player.h"
#include "engine/timeline/display_list.h"
#include "tests/support/swf_movie.h"

using engine::ClipAction;
using namespace testsupport;

namespace {

// ---- action records ----

Bytes Str(const std::string& s) {
  // Action strings are stored NUL-terminated, so the terminator is appended after the characters.
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Op(std::uint8_t code) { return {code}; }
// Records with a code of 0x80 or above carry a 16-bit little-endian length before their data; for
// example, three data bytes give {code, 3, 0, ...}. Records below 0x80 are the lone code byte
// built by the overload above.
Bytes Op(std::uint8_t code, const Bytes& data) {
  Bytes out{code, static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
// The frame operand is zero-based and little-endian, which is why the "goto frame is zero-based"
// case expects frame 4 from GotoFrame(4).
Bytes GotoFrame(std::uint16_t f) { return Op(0x81, {static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(f >> 8)}); }
// A push of one value: type byte 7 followed by the 32-bit value, low byte first; negative values
// go through the unsigned cast so their two's-complement bytes are written.
Bytes PushInt(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return Op(0x96, {7, static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
                   static_cast<std::uint8_t>(u >> 24)});
}
// Type byte 0 marks a string value, followed by its NUL-terminated text.
Bytes PushString(const std::string& s) { return Op(0x96, Cat({{0}, Str(s)})); }
// Only the play flag is set here; the "scene bias" case builds its flags byte by hand instead.
Bytes GotoFrame2(bool play) { return Op(0x9F, {static_cast<std::uint8_t>(play ? 1 : 0)}); }
const Bytes kStop = Op(0x07), kPlay = Op(0x06), kNext = Op(0x04), kPrev = Op(0x05), kEnd = Op(0x00);

// Builds the record the reader is expected to produce, so the cases can compare whole vectors with
// EXPECT_EQ.
ClipAction Act(ClipAction::Kind kind, int frame = 0, std::string label = "",
               ClipAction::Then then = ClipAction::Then::kKeep) {
  ClipAction a;
  a.kind = kind;
  a.frame = frame;
  a.label = std::move(label);
  a.then = then;
  return a;
}

TEST(ClipActions, RecordsKept) {
  using K = ClipAction::Kind;
  using T = ClipAction::Then;
  // A constant pool of two entries, "start" at index 0 and "end" at index 1; the "constant pool"
  // case pushes type 8 with index 1, so its expected label is "end".
  const Bytes pool = Op(0x88, Cat({{2, 0}, Str("start"), Str("end")}));
  struct Case {
    const char* what;
    Bytes script;
    std::vector<ClipAction> expected;
  };
  // Each case lists only the records the reader keeps. In "pushed number counts from one", pushing
  // 3 yields frame 2. In "scene bias", flags 0x03 carry play and a bias of 10 that is added:
  // pushed 1 gives 1 − 1 + 10 = 10. Records that cannot be resolved to this clip's own frame are
  // dropped.
  const Case cases[] = {
      {"empty", {}, {}},
      {"stop and play", Cat({kStop, kPlay, kEnd}), {Act(K::kStop), Act(K::kPlay)}},
      {"next and previous", Cat({kNext, kPrev}), {Act(K::kNextFrame), Act(K::kPrevFrame)}},
      {"goto frame is zero-based", Cat({GotoFrame(4), kStop}), {Act(K::kGotoFrame, 4), Act(K::kStop)}},
      {"goto label", Op(0x8C, Str("intro")), {Act(K::kGotoLabel, 0, "intro")}},
      {"pushed number counts from one", Cat({PushInt(3), GotoFrame2(false)}), {Act(K::kGotoFrame, 2, "", T::kStop)}},
      {"pushed label, play", Cat({PushString("here"), GotoFrame2(true)}), {Act(K::kGotoLabel, 0, "here", T::kPlay)}},
      {"numeric string", Cat({PushString("5"), GotoFrame2(true)}), {Act(K::kGotoFrame, 4, "", T::kPlay)}},
      {"constant pool", Cat({pool, Op(0x96, {8, 1}), GotoFrame2(false)}), {Act(K::kGotoLabel, 0, "end", T::kStop)}},
      {"scene bias", Cat({PushInt(1), Op(0x9F, {0x03, 10, 0})}), {Act(K::kGotoFrame, 10, "", T::kPlay)}},
      {"another clip's frame is left alone", Cat({PushString("/other:3"), GotoFrame2(false), kStop}),
       {Act(K::kStop)}},
      {"unknown value after an unmodelled action", Cat({PushInt(2), Op(0x47), GotoFrame2(false), kPlay}),
       {Act(K::kPlay)}},
      {"frame zero or less is ignored", Cat({PushInt(0), GotoFrame2(false)}), {}},
      {"other targets", Cat({Op(0x8B, Str("child")), kStop, Op(0x8B, Str("")), kPlay}), {Act(K::kPlay)}},
      {"a branch ends the reading", Cat({kStop, Op(0x99, {2, 0}), kPlay}), {Act(K::kStop)}},
      {"function bodies are skipped",
       Cat({Op(0x9B, Cat({Str("f"), {0, 0}, {1, 0}})), kStop, kPlay}), {Act(K::kPlay)}},
      {"cut record", Cat({kStop, Bytes{0x81, 2, 0, 1}}), {Act(K::kStop)}},
      {"record longer than the script", Cat({kPlay, Bytes{0x96, 0xFF, 0xFF, 7}}), {Act(K::kPlay)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reader is given exactly the script bytes, so a record that claims more bytes than remain
    // must end the reading, as the last two cases check.
    engine::BitReader in(c.script.data(), c.script.size());
    EXPECT_EQ(engine::ReadClipActions(in), c.expected);
  }
}

// ---- clips driven by their scripts ----

struct Tag {
  int code;
  Bytes body;
};

// Concatenates encoded tags into the byte body that SpriteBody wraps as the sprite's own tag
// stream.
Bytes Encoded(const std::vector<Tag>& tags) {
  Bytes out;
  for (const Tag& tag : tags) {
    const Bytes t = EncodeTag(tag.code, tag.body);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// A move placement leaves the character id unset so that it only changes the matrix of the object
// already at that depth; only the x translation varies.
Tag PlaceAt(std::uint16_t depth, std::uint16_t id, std::int32_t x, bool move) {
  Placement p;
  p.depth = depth;
  p.move = move;
  if (!move) p.characterId = id;
  p.matrix = TestMatrix{1, 0, 0, 1, x, 0};
  return {PlaceObjectCode(p), PlaceObjectBody(p)};
}

// A clip of `scripts.size()` frames whose frame i moves a bitmap to
// x = 100·i and runs scripts[i]; labels[i] names frame i when not empty.
Tag ScriptedSprite(std::uint16_t id, const std::vector<Bytes>& scripts, const std::vector<std::string>& labels = {}) {
  std::vector<Tag> tags;
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Frame i's x of 100·i is what ClipFrames divides by 100 to recover the frame a clip is
    // showing.
    tags.push_back(PlaceAt(1, 1, static_cast<std::int32_t>(100 * i), i > 0));
    if (i < labels.size() && !labels[i].empty()) tags.push_back({kTagFrameLabel, Str(labels[i])});
    // Code 12 is the DoAction tag, and kEnd closes its record list.
    if (!scripts[i].empty()) tags.push_back({12, Cat({scripts[i], kEnd})});
    tags.push_back({kTagShowFrame, {}});
  }
  // The frame count given to SpriteBody is the number of scripts, one ShowFrame per frame.
  return {kTagDefineSprite, SpriteBody(id, static_cast<std::uint16_t>(scripts.size()), Encoded(tags))};
}

// The clip's frame (from its bitmap's x) after each of `steps` root steps.
std::vector<int> ClipFrames(const Tag& sprite, int steps, const Bytes& rootScript = {}) {
  SwfWriter swf;
  swf.AddTag(kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, 1, 0, 0}));
  swf.AddTag(sprite.code, sprite.body);
  // The clip is always placed as character 10 at root depth 1, so every sprite passed in must use
  // id 10.
  const Tag place = PlaceAt(1, 10, 0, false);
  swf.AddTag(place.code, place.body);
  // The root gets three frames so it keeps advancing while the clip's own scripts hold or move the
  // clip.
  for (int f = 0; f < 3; ++f) {
    if (!rootScript.empty()) swf.AddTag(12, Cat({rootScript, kEnd}));
    swf.ShowFrame();
  }
  swf.End();
  const auto movie = engine::Movie::Parse(swf.Build());
  engine::PlayContext context;
  context.movie = &movie->Data();
  engine::TimelineInstance root(movie->Data().root, 0);
  std::vector<int> frames;
  // Start runs frame 0, including its scripts, so step 0 already records the clip's state after
  // frame 0's script.
  root.Start(context);
  for (int i = 0; i < steps; ++i) {
    if (i) root.Advance(context);
    const auto& objects = root.Objects();
    auto it = objects.find(1);
    // A missing clip or bitmap is recorded as −1 instead of failing, so the vector comparison
    // shows where it went.
    if (it == objects.end() || !it->second.sprite) {
      frames.push_back(-1);
      continue;
    }
    const auto& inner = it->second.sprite->Objects();
    auto bitmap = inner.find(1);
    frames.push_back(bitmap == inner.end() ? -1 : static_cast<int>(bitmap->second.matrix.tx) / 100);
    // The frame reported by the clip must agree with the frame its bitmap's position implies.
    EXPECT_EQ(it->second.sprite->CurrentFrame(), frames.back());
  }
  // After all the steps, the context's running count of live objects must still match a fresh
  // count of the tree.
  EXPECT_EQ(context.liveObjects, root.CountObjects());
  return frames;
}

TEST(ClipActions, ClipsFollowTheirScripts) {
  const Bytes none;
  struct Case {
    const char* what;
    Tag sprite;
    std::vector<int> expected;
  };
  // Scripts run when a frame is entered, before it is recorded. In "next frame stops there",
  // entering frame 1 moves the clip to frame 2 and stops it, so step 1 already records 2.
  const Case cases[] = {
      {"no scripts: loops", ScriptedSprite(10, {none, none, none}), {0, 1, 2, 0, 1}},
      {"stop on the first frame holds it", ScriptedSprite(10, {kStop, none, none}), {0, 0, 0, 0}},
      {"stop on a later frame holds it", ScriptedSprite(10, {none, none, kStop, none}), {0, 1, 2, 2, 2}},
      {"goto and stop backwards", ScriptedSprite(10, {none, none, Cat({GotoFrame(0), kStop}), none}),
       {0, 1, 0, 0, 0}},
      {"goto and play a label", ScriptedSprite(10, {none, none, none, Cat({PushString("again"), GotoFrame2(true)})},
                                               {"", "again"}),
       {0, 1, 2, 1, 2, 1, 2}},  // frame 3 jumps before it is ever shown
      {"next frame stops there", ScriptedSprite(10, {none, kNext, none, none}), {0, 2, 2, 2}},
      {"previous frame stops there", ScriptedSprite(10, {none, none, kPrev, none}), {0, 1, 1, 1}},
      {"play after stop in the same script", ScriptedSprite(10, {Cat({kStop, kPlay}), none}), {0, 1, 0, 1}},
      {"goto the target's own stop", ScriptedSprite(10, {GotoFrame(2), none, kStop}), {2, 2, 2}},
      {"unknown label is ignored", ScriptedSprite(10, {Op(0x8C, Str("nowhere")), none}), {0, 1, 0}},
      {"chained gotos end on the last target", ScriptedSprite(10, {GotoFrame(1), GotoFrame(2), kStop}), {2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClipFrames(c.sprite, static_cast<int>(c.expected.size())), c.expected);
  }
}

TEST(ClipActions, EndlessJumpsStayBounded) {
  // Frames 0 and 1 jump to each other and play, so the gotos would never settle without a bound.
  const auto frames = ClipFrames(ScriptedSprite(10, {Cat({GotoFrame(1), kPlay}), Cat({GotoFrame(0), kPlay}), {}}), 4);
  ASSERT_EQ(frames.size(), 4u);
  for (int f : frames) EXPECT_TRUE(f >= 0 && f <= 2) << f;  // a frame of the clip, whichever the bound left
}

// Each root frame runs stop, yet the two Advance calls still reach frame 2, where the bitmap sits
// at x = 200.
TEST(ClipActions, RootScriptsDoNotMoveTheRoot) {
  SwfWriter swf;
  swf.AddTag(kTagDefineBitsLossless2, LosslessBody(1, 5, 1, 1, 0, {255, 1, 0, 0}));
  for (int f = 0; f < 3; ++f) {
    const Tag place = PlaceAt(1, 1, 100 * f, f > 0);
    swf.AddTag(place.code, place.body);
    swf.AddTag(12, Cat({kStop, kEnd}));
    swf.ShowFrame();
  }
  swf.End();
  const auto movie = engine::Movie::Parse(swf.Build());
  engine::PlayContext context;
  context.movie = &movie->Data();
  engine::TimelineInstance root(movie->Data().root, 0);
  root.Start(context);
  root.Advance(context);
  root.Advance(context);
  EXPECT_EQ(root.CurrentFrame(), 2);
  EXPECT_EQ(root.Objects().at(1).matrix.tx, 200);
}

}  // namespace
