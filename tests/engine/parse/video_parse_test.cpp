// Embedded video as the parser reads it: DefineVideoStream and VideoFrame
// tags become a video character whose frames are views of the movie body,
// which the movie keeps (taken over or copied), with warnings for what
// cannot be decoded.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/parse/movie_data.h"
#include "engine/parse/movie_parser.h"
#include "engine/parse/video.h"
#include "swf/movie_file.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

std::unique_ptr<engine::MovieData> Parse(const std::vector<std::vector<TestTag>>& frames) {
  return engine::ParseMovie(MovieOfFrames(frames));
}

bool AnyWarningHas(const engine::MovieData& data, const std::string& text) {
  return std::any_of(data.warnings.begin(), data.warnings.end(),
                     [&text](const std::string& w) { return w.find(text) != std::string::npos; });
}

// Every payload of every stream lies inside the movie's own body.
bool FramesAreViewsOfTheBody(const engine::MovieData& data) {
  const std::uint8_t* begin = data.body.data();
  const std::uint8_t* end = begin + data.body.size();
  for (const auto& [id, character] : data.dictionary) {
    if (!character.video) continue;
    for (const auto& entry : character.video->frames.Entries())
      if (entry.payload.data() < begin || entry.payload.data() + entry.payload.size() > end) return false;
  }
  return true;
}

std::vector<std::vector<TestTag>> ThreeFrames() {
  return {{VideoStreamTag({.id = 5, .frameCount = 3, .width = 248, .height = 200, .deblocking = 2,
                           .smoothing = true, .codecId = 2}),
           VideoFrameTag(5, 0, kH263IntraHeader)},
          {VideoFrameTag(5, 2, kH263InterHeader)},
          {VideoFrameTag(5, 1, kH263InterHeader)}};
}

TEST(VideoParse, StreamFieldsAndFramesInNumberOrder) {
  const auto data = Parse(ThreeFrames());
  EXPECT_TRUE(data->warnings.empty()) << data->warnings.front();
  const engine::Character* c = data->Find(5);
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
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].number, i);
    EXPECT_EQ(entries[i].keyFrame, i == 0);
    ASSERT_EQ(entries[i].payload.size(), kH263IntraHeader.size());
  }
  EXPECT_TRUE(std::equal(kH263IntraHeader.begin(), kH263IntraHeader.end(), entries[0].payload.begin()));
  EXPECT_TRUE(FramesAreViewsOfTheBody(*data));
}

// A file given up hands its body over without a copy; a lent one is copied,
// and the frames follow the copy (they stay readable after the file is gone).
TEST(VideoParse, TheMovieKeepsTheBodyItsFramesView) {
  const Bytes bytes = MovieOfFrames(ThreeFrames());
  {
    swf::MovieFile given = swf::OpenMovieFile(bytes);
    const std::uint8_t* bodyBytes = given.body.data();
    const auto data = engine::ParseMovie(std::move(given));
    EXPECT_EQ(data->body.data(), bodyBytes);
    EXPECT_TRUE(FramesAreViewsOfTheBody(*data));
  }
  std::unique_ptr<engine::MovieData> data;
  {
    const swf::MovieFile lent = swf::OpenMovieFile(bytes);
    data = engine::ParseMovie(lent);
    EXPECT_NE(data->body.data(), lent.body.data());
    EXPECT_EQ(data->body, lent.body);
  }
  EXPECT_TRUE(FramesAreViewsOfTheBody(*data));
  const auto& entries = data->Find(5)->video->frames.Entries();
  EXPECT_TRUE(std::equal(kH263InterHeader.begin(), kH263InterHeader.end(), entries[2].payload.begin()));
}

TEST(VideoParse, AMovieWithoutVideoFramesKeepsNoBody) {
  EXPECT_TRUE(Parse({{VideoStreamTag({.id = 1, .width = 8, .height = 8})}})->body.empty());
}

TEST(VideoParse, WarnsAboutUnknownCodecsStraysAndDamagedHeaders) {
  const auto data =
      Parse({{VideoStreamTag({.id = 1, .width = 8, .height = 8, .codecId = 9}), VideoFrameTag(1, 0, kH263IntraHeader),
              VideoStreamTag({.id = 2, .width = 8, .height = 8, .codecId = 2}), VideoFrameTag(2, 0, {1, 2, 3}),
              VideoFrameTag(2, 1, {}), VideoFrameTag(2, 2, kH263IntraHeader), VideoFrameTag(2, 3, {0xFF}),
              VideoFrameTag(77, 0, kH263IntraHeader),
              VideoStreamTag({.id = 3, .width = 8, .height = 8, .codecId = 5}), VideoFrameTag(3, 0, {0, 0, 9, 1})}});
  EXPECT_TRUE(AnyWarningHas(*data, "video stream 1 uses codec 9, which cannot be decoded"));
  EXPECT_TRUE(AnyWarningHas(*data, "frame 0 of video stream 2 is damaged (no picture header)"));
  EXPECT_TRUE(AnyWarningHas(*data, "video stream 2 has 3 damaged frames"));
  EXPECT_TRUE(AnyWarningHas(*data, "video stream 77, which the movie does not define"));
  EXPECT_TRUE(AnyWarningHas(*data, "frame 0 of video stream 3 is damaged (alpha offset beyond the frame)"));
  // Damaged frames stay in the stream: decoding reports them again when they are shown.
  EXPECT_EQ(data->Find(2)->video->frames.Entries().size(), 4u);
}

}  // namespace
