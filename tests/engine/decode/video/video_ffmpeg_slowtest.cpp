// Streams encoded by the ffmpeg program with the Flash codecs it can write,
// decoded frame by frame by the stepper and compared with ffmpeg's own
// decode of the same stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/decode/video/video_frame_stepper.h"
#include "tests/support/ffmpeg_video.h"
#include "tests/support/process.h"

namespace engine {
namespace {

using testsupport::EncodedVideo;

// Every compared frame has to come within 40 dB PSNR of the picture ffmpeg decodes itself.
constexpr double kMinPsnr = 40;
// 120 = 7.5 × 16 and 72 = 4.5 × 16, so the right column and the bottom row of macroblocks are only
// half covered by the picture.
constexpr int kWidth = 120, kHeight = 72;  // not whole macroblocks
// The tests below take the key frames to fall on multiples of kKeyInterval. After damage, frame 16
// is the key frame they step to.
constexpr int kFrames = 20, kKeyInterval = 8;

// Each case pairs the name of an ffmpeg encoder with the codec the stepper should decode its
// output as.
struct CodecCase {
  const char* encoder;
  VideoCodec codec;
};

const CodecCase kCases[] = {
    {"flv", VideoCodec::kH263},
    {"flashsv", VideoCodec::kScreenVideo},
    {"flashsv2", VideoCodec::kScreenVideo2},
};

class FfmpegVideoTest : public ::testing::TestWithParam<CodecCase> {
 protected:
  void SetUp() override {
    // Without ffmpeg the test is skipped instead of failing, so machines without the program still
    // pass.
    if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    video_ = testsupport::EncodeTestVideo(GetParam().encoder, kWidth, kHeight, kFrames, kKeyInterval);
    ASSERT_EQ(static_cast<int>(video_.frames.size()), kFrames);
    // payloads_ holds spans into video_.frames, so video_ has to stay alive and unchanged for as
    // long as table_ or any copy of payloads_ is used.
    for (const auto& frame : video_.frames) payloads_.emplace_back(frame.payload);
    table_ = VideoFrameTable::Make(static_cast<int>(GetParam().codec), payloads_);
  }

  VideoStreamInfo Stream() const {
    VideoStreamInfo stream;
    stream.codecId = static_cast<int>(GetParam().codec);
    stream.width = kWidth;
    stream.height = kHeight;
    // frameCount is set only here, unlike the decoder tests, where it keeps its default.
    stream.frameCount = kFrames;
    stream.deblocking = static_cast<int>(VideoDeblocking::kOff);  // as ffmpeg decodes
    return stream;
  }

  // Straight RGBA is the layout RgbaPsnr compares against ffmpeg's decodedRgba.
  static VideoPixelFormat Rgba() { return {VideoPixelOrder::kRgba, VideoAlpha::kStraight}; }

  // PSNR of the stepper's picture against ffmpeg's decode of frame `frame`.
  double PsnrAgainst(VideoFrameStepper& stepper, int frame) const {
    const auto picture = stepper.Picture();
    // A missing picture or one of the wrong size gives 0, which fails every kMinPsnr check without
    // reading a buffer of the wrong length.
    if (!picture || picture->width != kWidth || picture->height != kHeight) return 0;
    return testsupport::RgbaPsnr(picture->pixels.data(), video_.decodedRgba[frame].data(),
                                 static_cast<std::size_t>(kWidth) * kHeight);
  }

  EncodedVideo video_;
  std::vector<std::span<const std::uint8_t>> payloads_;
  VideoFrameTable table_;
};

TEST_P(FfmpegVideoTest, SteppingForwardDecodesEachFrameOnceAndMatchesFfmpeg) {
  VideoFrameStepper stepper(Stream(), table_, Rgba());
  for (int frame = 0; frame < kFrames; ++frame) {
    EXPECT_TRUE(stepper.Show(frame).empty()) << "frame " << frame;
    EXPECT_GE(PsnrAgainst(stepper, frame), kMinPsnr) << "frame " << frame;
  }
  // Twenty decodes for twenty forward steps means no frame was decoded twice. Showing the last
  // frame again has to leave the count unchanged.
  EXPECT_EQ(stepper.FramesDecoded(), kFrames);
  // Showing the same frame again decodes nothing.
  stepper.Show(kFrames - 1);
  EXPECT_EQ(stepper.FramesDecoded(), kFrames);
}

// The table may mark more frames as key frames than the container does, for example screen video
// frames in which every block stands alone. It may never mark fewer. Frame 0 has to be a key
// frame. For H.263 the two sets have to match exactly.
TEST_P(FfmpegVideoTest, KeyFramesIncludeTheContainersKeyFrames) {
  for (int frame = 0; frame < kFrames; ++frame) {
    if (video_.frames[frame].keyFrame) {
      EXPECT_TRUE(table_.Entries()[frame].keyFrame) << "frame " << frame;
    }
  }
  EXPECT_TRUE(table_.Entries()[0].keyFrame);
  if (GetParam().codec == VideoCodec::kH263) {
    for (int frame = 0; frame < kFrames; ++frame)
      EXPECT_EQ(table_.Entries()[frame].keyFrame, video_.frames[frame].keyFrame) << "frame " << frame;
  }
}

TEST_P(FfmpegVideoTest, SeeksBackwardsAndPastKeyFrames) {
  VideoFrameStepper stepper(Stream(), table_, Rgba());
  // Backwards: from the last frame to one before the second key frame.
  stepper.Show(kFrames - 1);
  // Going back from frame 19 to frame 3 means decoding again from the key frame at or before frame
  // 3, because the later pictures cannot be turned back.
  stepper.Show(3);
  EXPECT_GE(PsnrAgainst(stepper, 3), kMinPsnr);
  // Forwards past a key frame: decoding restarts there instead of going
  // through every frame in between.
  const long before = stepper.FramesDecoded();
  EXPECT_TRUE(stepper.Show(kFrames - 2).empty());
  EXPECT_GE(PsnrAgainst(stepper, kFrames - 2), kMinPsnr);
  // From frame 3 to frame 18, decoding restarts at key frame 16 and needs frames 16 to 18, which
  // is 3 decodes. Stepping through every frame would need 15 and break the bound of kKeyInterval.
  EXPECT_LE(stepper.FramesDecoded() - before, kKeyInterval);
  EXPECT_EQ(stepper.CurrentFrame(), kFrames - 2);
}

TEST_P(FfmpegVideoTest, AStreamEndingEarlyKeepsItsLastFrame) {
  // The table holds only frames 0 to 9. Asking for frame 25 shows frame 9 and reports nothing.
  VideoFrameTable shortened = VideoFrameTable::Make(static_cast<int>(GetParam().codec),
                                                   std::vector(payloads_.begin(), payloads_.begin() + 10));
  VideoFrameStepper stepper(Stream(), shortened, Rgba());
  EXPECT_TRUE(stepper.Show(kFrames + 5).empty());
  EXPECT_GE(PsnrAgainst(stepper, 9), kMinPsnr);
  // A frame the movie does not hold shows the one before it.
  std::vector<std::span<const std::uint8_t>> gapped = payloads_;
  // An empty span leaves frame 6 out of the table, so showing frame 6 gives frame 5's picture and
  // is not treated as damage.
  gapped[6] = {};
  const VideoFrameTable withGap = VideoFrameTable::Make(static_cast<int>(GetParam().codec), gapped);
  VideoFrameStepper gapStepper(Stream(), withGap, Rgba());
  EXPECT_TRUE(gapStepper.Show(6).empty());
  EXPECT_GE(PsnrAgainst(gapStepper, 5), kMinPsnr);
}

TEST_P(FfmpegVideoTest, ADamagedFrameIsReportedAndTheLastGoodPictureStays) {
  // Frame 5 cut down to a few bytes, frame 6 replaced by noise.
  std::vector<testsupport::Bytes> damaged = {
      testsupport::Bytes(video_.frames[5].payload.begin(), video_.frames[5].payload.begin() + 6),
      testsupport::Bytes(video_.frames[6].payload.size(), 0xA5)};
  std::vector<std::span<const std::uint8_t>> payloads = payloads_;
  payloads[5] = damaged[0];
  payloads[6] = damaged[1];
  const VideoFrameTable table = VideoFrameTable::Make(static_cast<int>(GetParam().codec), payloads);
  VideoFrameStepper stepper(Stream(), table, Rgba());
  EXPECT_TRUE(stepper.Show(4).empty());
  // The cut frame 5 gives a report, yet the picture stays frame 4 instead of a part-decoded frame
  // 5.
  EXPECT_FALSE(stepper.Show(5).empty());
  EXPECT_GE(PsnrAgainst(stepper, 4), kMinPsnr);
  // Frame 6, made of noise, gives exactly one problem naming frame 6, and frame 4 is still the
  // picture shown.
  const std::vector<std::string> problems = stepper.Show(6);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("frame 6"), std::string::npos) << problems[0];
  EXPECT_GE(PsnrAgainst(stepper, 4), kMinPsnr);
  // The next key frame brings the stream back.
  stepper.Show(kKeyInterval * 2);
  EXPECT_GE(PsnrAgainst(stepper, kKeyInterval * 2), kMinPsnr);
}

// The stream is opaque, so premultiplying by an alpha of 255 changes no value. The two formats may
// differ only by red and blue swapping places. Every 7th row and every 5th column is sampled.
TEST_P(FfmpegVideoTest, ByteOrderAndAlphaFormsOfAnOpaqueStream) {
  VideoFrameStepper rgba(Stream(), table_, Rgba());
  VideoFrameStepper bgra(Stream(), table_, {VideoPixelOrder::kBgra, VideoAlpha::kPremultiplied});
  rgba.Show(2);
  bgra.Show(2);
  const auto a = rgba.Picture();
  const auto b = bgra.Picture();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->hasAlpha);
  for (int y = 0; y < kHeight; y += 7)
    for (int x = 0; x < kWidth; x += 5) {
      const std::uint8_t* p = a->Pixel(x, y);
      const std::uint8_t* q = b->Pixel(x, y);
      ASSERT_EQ(p[0], q[2]);
      ASSERT_EQ(p[1], q[1]);
      ASSERT_EQ(p[2], q[0]);
      ASSERT_EQ(p[3], 255);
      ASSERT_EQ(q[3], 255);
    }
}

// The held pointer keeps frame 2's picture. Show(3) has to hand out a new object and leave the old
// pixels untouched, so a picture once given out is never written over.
TEST_P(FfmpegVideoTest, AHeldPictureKeepsItsPixels) {
  VideoFrameStepper stepper(Stream(), table_, Rgba());
  stepper.Show(2);
  const auto held = stepper.Picture();
  const std::vector<std::uint8_t> pixels = held->pixels;
  stepper.Show(3);
  EXPECT_NE(stepper.Picture(), held);
  EXPECT_EQ(held->pixels, pixels);
  EXPECT_GE(PsnrAgainst(stepper, 3), kMinPsnr);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FfmpegVideoTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.encoder); });

// Sum of the steps across the vertical 8-pixel block edges of the green channel.
long BlockEdgeSteps(const VideoPicture& picture) {
  // For a width of 96, x runs 8, 16, … 88, which is 11 edges per row. Byte 1 of an RGBA pixel is
  // green.
  long sum = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 8; x < picture.width; x += 8) sum += std::abs(picture.Pixel(x, y)[1] - picture.Pixel(x - 1, y)[1]);
  return sum;
}

TEST(FfmpegH263Deblocking, TheFramesFlagSmoothsBlockEdgesNearFfmpegsPicture) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // A small, coarse stream so that block edges show.
  const EncodedVideo video = testsupport::EncodeTestVideo("flv", 96, 64, 1, 1);
  const std::span<const std::uint8_t> payload(video.frames[0].payload);
  H263PictureHeader header;
  ASSERT_TRUE(ReadH263PictureHeader(payload, header));
  ASSERT_TRUE(header.deblocking) << "ffmpeg's encoder sets the picture's deblocking flag";

  VideoStreamInfo stream;
  stream.codecId = static_cast<int>(VideoCodec::kH263);
  stream.width = 96;
  stream.height = 64;
  const VideoPixelFormat rgba{VideoPixelOrder::kRgba, VideoAlpha::kStraight};
  // The lambda changes stream.deblocking in place and builds a fresh decoder for each call. It
  // returns the picture by value, because auto drops the reference, so the copy outlives the
  // decoder.
  auto decode = [&](int deblocking) {
    stream.deblocking = deblocking;
    VideoDecoder decoder(stream, rgba);
    EXPECT_TRUE(decoder.Decode(payload).Ok());
    return *decoder.Picture();
  };
  const VideoPicture off = decode(static_cast<int>(VideoDeblocking::kOff));
  const VideoPicture asFrameSays = decode(static_cast<int>(VideoDeblocking::kAsFrameSays));
  const VideoPicture on = decode(2);

  EXPECT_GE(testsupport::RgbaPsnr(off.pixels.data(), video.decodedRgba[0].data(), 96 * 64), kMinPsnr);
  // The header's deblocking flag is set, so following the frame has to give the same pixels as the
  // value 2.
  EXPECT_EQ(asFrameSays.pixels, on.pixels);
  EXPECT_NE(on.pixels, off.pixels);
  EXPECT_LT(BlockEdgeSteps(on), BlockEdgeSteps(off));
  // Deblocked pixels move away from ffmpeg's undeblocked decode, so only a looser bar of 30 dB is
  // kept.
  EXPECT_GE(testsupport::RgbaPsnr(on.pixels.data(), video.decodedRgba[0].data(), 96 * 64), 30);
}

}  // namespace
}  // namespace engine
