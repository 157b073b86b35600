// The decoder and stepper on data that is not a good stream: unknown
// codecs, empty, short and random payloads. Whatever comes in, the answer
// is a report, never a crash or a picture made of garbage.

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/decode/video/video_frame_stepper.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Only the codec id and a 64 × 48 size are set; every other field keeps the default of
// VideoStreamInfo, so each decoder below differs from the others only by its codec.
VideoStreamInfo Stream(int codecId) {
  VideoStreamInfo stream;
  stream.codecId = codecId;
  stream.width = 64;
  stream.height = 48;
  return stream;
}

// Ids 0, 1, 7 and 200 lie outside the range 2 to 6 that the next test accepts. The report has to
// name the id it refused, and no picture may appear even though Decode is called.
TEST(VideoDecoder, UnknownCodecIsReportedForEveryFrame) {
  for (int codecId : {0, 1, 7, 200}) {
    VideoDecoder decoder(Stream(codecId), {});
    EXPECT_FALSE(decoder.Supported());
    const VideoDecodeResult result = decoder.Decode(Bytes{0, 0, 0x84, 0});
    EXPECT_EQ(result.status, VideoDecodeStatus::kUnsupportedCodec);
    EXPECT_NE(result.message.find("codec " + std::to_string(codecId)), std::string::npos) << result.message;
    EXPECT_EQ(decoder.Picture(), nullptr);
  }
}

TEST(VideoDecoder, EveryKnownCodecIsAvailable) {
  for (int codecId = 2; codecId <= 6; ++codecId) EXPECT_TRUE(VideoDecoder(Stream(codecId), {}).Supported()) << codecId;
}

TEST(VideoDecoder, DamagedPayloadsGiveReportsAndNoPicture) {
  // A fixed seed of 7 gives the same noise payloads on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<Bytes> payloads = {Bytes{}, Bytes{0x00}, Bytes{0x00, 0x00, 0x84}, Bytes(40, 0xFF), Bytes(40, 0x00)};
  for (int n = 0; n < 20; ++n) {
    // The length comes from random() % 600, so it runs from 0 to 599 and a noise payload can be
    // empty.
    Bytes noise(static_cast<std::size_t>(random() % 600));
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    payloads.push_back(noise);
  }
  // Headers that look right, followed by too little or random data.
  payloads.push_back(Bytes{0x00, 0x00, 0x84, 0x00, 0x7C, 0x7C, 0x11, 0x26});
  payloads.push_back(Bytes{0x64, 0x30, 0x01, 0x47, 0x1E, 0x28, 0x1E, 0x28});
  payloads.push_back(Bytes{0x30, 0x40, 0x30, 0x30, 0x00, 0x10});
  // One decoder per codec takes every payload in turn, so whatever state a payload that happened
  // to decode leaves behind is carried into the payloads after it.
  for (int codecId = 2; codecId <= 6; ++codecId) {
    VideoDecoder decoder(Stream(codecId), {});
    for (const Bytes& payload : payloads) {
      const VideoDecodeResult result = decoder.Decode(payload);
      if (result.Ok()) continue;  // random bytes may happen to decode
      EXPECT_EQ(result.status, VideoDecodeStatus::kDamaged);
      EXPECT_FALSE(result.message.empty());
    }
    // Whatever decoded, a picture, when there is one, has a sane size.
    if (const auto picture = decoder.Picture()) {
      EXPECT_GT(picture->width, 0);
      EXPECT_LE(picture->width, kMaxVideoSide);
      // The buffer has to be exactly Stride() × height bytes, so that code reading rows by stride
      // cannot run past its end.
      EXPECT_EQ(picture->pixels.size(), picture->Stride() * picture->height);
    }
  }
}

// Every payload here is either too short to hold the alpha offset or holds an offset that does not
// point inside the frame, and the report has to say that the alpha part is at fault.
TEST(VideoDecoder, Vp6AlphaOffsetMustLieInsideTheFrame) {
  VideoDecoder decoder(Stream(static_cast<int>(VideoCodec::kVp6Alpha)), {});
  for (const Bytes& payload : {Bytes{0x00, 0x00}, Bytes{0x00, 0x00, 0x00, 0x64, 0x30},
                               Bytes{0x00, 0x00, 0x09, 0x64, 0x30, 0x01, 0x47, 0x1E}}) {
    const VideoDecodeResult result = decoder.Decode(payload);
    EXPECT_EQ(result.status, VideoDecodeStatus::kDamaged);
    EXPECT_NE(result.message.find("alpha"), std::string::npos) << result.message;
  }
}

// Codec 9 is unknown. The first Show of frame 2 gives exactly one problem, and a second Show of
// the same frame gives none, so a problem is reported once for each step to a new frame, not once
// for each call.
TEST(VideoFrameStepper, ReportsAnUnknownCodecOncePerStepAndShowsNothing) {
  const Bytes frame = {1, 2, 3};
  const VideoFrameTable table = VideoFrameTable::Make(9, {frame, frame, frame});
  VideoFrameStepper stepper(Stream(9), table, {});
  const std::vector<std::string> problems = stepper.Show(2);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("codec 9"), std::string::npos) << problems[0];
  EXPECT_EQ(stepper.Picture(), nullptr);
  EXPECT_TRUE(stepper.Show(2).empty()) << "the same frame again does nothing";
}

// Frames 0 and 1 have empty payloads, so the first frame the table holds is frame 2. Showing frame
// 1 or a negative frame decodes nothing, and CurrentFrame stays at -1.
TEST(VideoFrameStepper, FramesBeforeTheFirstOneTheMovieHoldsShowNothing) {
  const Bytes frame = {0x00, 0x00, 0x84};
  const VideoFrameTable table = VideoFrameTable::Make(2, {{}, {}, frame});
  VideoFrameStepper stepper(Stream(2), table, {});
  EXPECT_TRUE(stepper.Show(1).empty());
  EXPECT_EQ(stepper.FramesDecoded(), 0);
  EXPECT_EQ(stepper.CurrentFrame(), -1);
  EXPECT_TRUE(stepper.Show(-5).empty());
  EXPECT_EQ(stepper.FramesDecoded(), 0);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Frames are added out of order. The tests check that Entries is sorted by number, that a repeated
// number is dropped, and that each stored payload points at the caller's own bytes, because the
// data pointers are equal. The caller's buffers therefore have to outlive the table.
TEST(VideoFrameTable, KeepsFramesInNumberOrderAndFindsTheOneAtOrBefore) {
  const int vp6 = static_cast<int>(VideoCodec::kVp6);
  const Bytes key = {0x64, 0x30}, inter = {0xE4, 0x30}, other = {0x00, 0x31};
  VideoFrameTable table;
  table.Add(vp6, 5, inter);
  table.Add(vp6, 2, key);
  table.Add(vp6, 9, inter);
  table.Add(vp6, 2, other);  // a repeated number keeps the first payload
  ASSERT_EQ(table.Entries().size(), 3u);
  EXPECT_EQ(table.Entries()[0].number, 2);
  EXPECT_TRUE(table.Entries()[0].keyFrame);
  EXPECT_EQ(table.Entries()[0].payload.data(), key.data());
  EXPECT_EQ(table.Entries()[1].number, 5);
  EXPECT_FALSE(table.Entries()[1].keyFrame);
  // Each lookup gives the index of the last entry whose number is at or below the frame. Frames
  // under 2 give -1, frames 4 and 8 fall back to entries 0 and 1, and 70000 gives the last entry.
  const std::pair<int, int> lookups[] = {{-1, -1}, {0, -1}, {1, -1}, {2, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {70000, 2}};
  for (const auto& [frame, index] : lookups) EXPECT_EQ(table.IndexAtOrBefore(frame), index) << "frame " << frame;
}

}  // namespace
}  // namespace engine
