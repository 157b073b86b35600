// Embedded video in movies: DefineVideoStream and VideoFrame tags read into
// a video character whose frames are views of the movie, the warnings for
// what cannot be decoded, and the frame each placed video object shows as
// its timeline plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/parse/video.h"
#include "engine/player.h"
#include "engine/timeline/display_list.h"
#include "engine/timeline/movie_data.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// Sorenson H.263 picture headers of 248 × 248: an intra and an inter picture.
const Bytes kIntra = {0x00, 0x00, 0x84, 0x00, 0x7C, 0x7C, 0x11, 0x26, 0x00};
const Bytes kInter = {0x00, 0x00, 0x84, 0x00, 0x7C, 0x7C, 0x31, 0x26, 0x00};

struct Tag {
  int code;
  Bytes body;
};

std::shared_ptr<const engine::Movie> BuildMovie(const std::vector<std::vector<Tag>>& frames) {
  SwfWriter swf;
  swf.stage = {0, 2000, 0, 2000};
  for (const auto& frame : frames) {
    for (const Tag& tag : frame) swf.AddTag(tag.code, tag.body);
    swf.ShowFrame();
  }
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

Tag Stream(const VideoStreamFields& fields) { return {kTagDefineVideoStream, DefineVideoStreamBody(fields)}; }
Tag Frame(std::uint16_t stream, std::uint16_t number, const Bytes& payload) {
  return {kTagVideoFrame, VideoFrameBody(stream, number, payload)};
}
Tag Place(const Placement& p) { return {PlaceObjectCode(p), PlaceObjectBody(p)}; }
Placement PlaceVideo(std::uint16_t depth, std::uint16_t id) {
  Placement p;
  p.depth = depth;
  p.characterId = id;
  return p;
}

bool AnyWarningHas(const engine::MovieData& data, const std::string& text) {
  for (const std::string& w : data.warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

TEST(VideoMovie, StreamFieldsAndFramesAsViewsOfTheMovie) {
  const auto movie = BuildMovie({{Stream({.id = 5, .frameCount = 3, .width = 248, .height = 200, .deblocking = 2,
                                          .smoothing = true, .codecId = 2}),
                                  Frame(5, 0, kIntra)},
                                 {Frame(5, 2, kInter)},
                                 {Frame(5, 1, kInter)}});
  const engine::MovieData& data = movie->Data();
  EXPECT_TRUE(data.warnings.empty()) << data.warnings.front();
  const engine::Character* c = data.Find(5);
  ASSERT_TRUE(c && c->video);
  EXPECT_EQ(c->kind, engine::Character::Kind::kVideo);
  const engine::VideoStreamInfo& info = c->video->info;
  EXPECT_EQ(info.frameCount, 3);
  EXPECT_EQ(info.width, 248);
  EXPECT_EQ(info.height, 200);
  EXPECT_EQ(info.deblocking, 2);
  EXPECT_TRUE(info.smoothing);
  EXPECT_EQ(info.codecId, 2);

  const auto& entries = c->video->frames.Entries();
  ASSERT_EQ(entries.size(), 3u);
  const std::uint8_t* bodyStart = data.body.data();
  const std::uint8_t* bodyEnd = bodyStart + data.body.size();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].number, i);
    EXPECT_EQ(entries[i].keyFrame, i == 0);
    ASSERT_EQ(entries[i].payload.size(), kIntra.size());
    // A view into the movie's bytes, not a copy.
    EXPECT_TRUE(entries[i].payload.data() >= bodyStart && entries[i].payload.data() + kIntra.size() <= bodyEnd);
  }
  EXPECT_TRUE(std::equal(kIntra.begin(), kIntra.end(), entries[0].payload.begin()));
}

TEST(VideoMovie, AMovieWithoutVideoFramesKeepsNoBody) {
  const auto movie = BuildMovie({{Stream({.id = 1, .width = 8, .height = 8})}});
  EXPECT_TRUE(movie->Data().body.empty());
}

TEST(VideoMovie, WarnsAboutUnknownCodecsStraysAndDamagedHeaders) {
  const auto movie = BuildMovie({{Stream({.id = 1, .width = 8, .height = 8, .codecId = 9}), Frame(1, 0, kIntra),
                                  Stream({.id = 2, .width = 8, .height = 8, .codecId = 2}), Frame(2, 0, {1, 2, 3}),
                                  Frame(2, 1, {}), Frame(2, 2, kIntra), Frame(2, 3, {0xFF}), Frame(77, 0, kIntra),
                                  Stream({.id = 3, .width = 8, .height = 8, .codecId = 5}), Frame(3, 0, {0, 0, 9, 1})}});
  const engine::MovieData& data = movie->Data();
  EXPECT_TRUE(AnyWarningHas(data, "video stream 1 uses codec 9, which cannot be decoded"));
  EXPECT_TRUE(AnyWarningHas(data, "frame 0 of video stream 2 is damaged (no picture header)"));
  EXPECT_TRUE(AnyWarningHas(data, "video stream 2 has 3 damaged frames"));
  EXPECT_TRUE(AnyWarningHas(data, "video stream 77, which the movie does not define"));
  EXPECT_TRUE(AnyWarningHas(data, "frame 0 of video stream 3 is damaged (alpha offset beyond the frame)"));
  // Damaged frames stay in the stream: decoding reports them again when they are shown.
  EXPECT_EQ(data.Find(2)->video->frames.Entries().size(), 4u);
}

// The root's video objects after playing frames 0..frame.
struct Played {
  engine::PlayContext context;
  engine::TimelineInstance root;
  Played(const engine::Movie& movie, int frame) : root(movie.Data().root, 0) {
    context.movie = &movie.Data();
    root.Start(context);
    for (int i = 0; i < frame; ++i) root.Advance(context);
  }
  const engine::DisplayObject* At(std::uint16_t depth) const {
    auto it = root.Objects().find(depth);
    return it == root.Objects().end() ? nullptr : &it->second;
  }
};

TEST(VideoMovie, EachObjectShowsTheFramesPlayedSincePlacedOrItsRatio) {
  Placement byRatio;
  byRatio.depth = 2;
  byRatio.move = true;
  byRatio.ratio = 7;
  Placement remove;
  const auto movie = BuildMovie({{Stream({.id = 1, .frameCount = 8, .width = 8, .height = 8}), Frame(1, 0, kIntra),
                                  Place(PlaceVideo(1, 1)), Place(PlaceVideo(2, 1))},
                                 {},
                                 {Place(PlaceVideo(3, 1)), Place(byRatio)},
                                 {{kTagRemoveObject2, RemoveObject2Body(1)}},
                                 {}});
  struct Expected {
    int frame;
    int depth1, depth2, depth3;  // frame shown; -1: no object
  };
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
      ASSERT_NE(object, nullptr) << "frame " << e.frame << " depth " << depth;
      EXPECT_EQ(object->VideoFrameNumber(), expected[depth - 1]) << "frame " << e.frame << " depth " << depth;
      EXPECT_NE(object->video, nullptr);
    }
    // Removed objects take their decoders with them.
    EXPECT_EQ(played.context.liveVideoDecoders, e.frame >= 3 ? 2u : (e.frame == 2 ? 3u : 2u));
  }
}

TEST(VideoMovie, DecodersPerPlayerAreBounded) {
  std::vector<Tag> first = {Stream({.id = 1, .width = 8, .height = 8}), Frame(1, 0, kIntra)};
  const int objects = static_cast<int>(engine::kMaxLiveVideoDecoders) + 6;
  for (int depth = 1; depth <= objects; ++depth) first.push_back(Place(PlaceVideo(static_cast<std::uint16_t>(depth), 1)));
  const auto movie = BuildMovie({first, {{kTagRemoveObject2, RemoveObject2Body(1)}}, {Place(PlaceVideo(1, 1))}});
  Played start(*movie, 0);
  EXPECT_EQ(start.context.liveVideoDecoders, engine::kMaxLiveVideoDecoders);
  EXPECT_EQ(start.At(static_cast<std::uint16_t>(objects))->video, nullptr);
  // A decoder freed by a removal goes to the next object placed.
  Played later(*movie, 2);
  EXPECT_EQ(later.context.liveVideoDecoders, engine::kMaxLiveVideoDecoders);
  EXPECT_NE(later.At(1)->video, nullptr);
  // Drawing says that some are left out.
  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* cr = cairo_create(surface);
  player.Draw(cr, 0, 0, 8, 8, engine::ScaleMode::kShowAll);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // (The header-only frames also fail to decode, once for all objects.)
  const auto& warnings = player.Warnings();
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& w) { return w.find("more video objects at once than 64") != std::string::npos; }),
            1);
}

}  // namespace
