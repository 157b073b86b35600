// Movies with embedded video made from streams the ffmpeg program encodes:
// the player shows each frame of the stream as ffmpeg decodes it, at the
// stream's size under the object's matrix, through jumps back and forth,
// with colour transforms, smoothing, damaged frames and unknown codecs.

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/parse/movie_data.h"
#include "engine/player.h"
#include "tests/support/ffmpeg_video.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

constexpr int kWidth = 64, kHeight = 48, kFrames = 12, kKeyInterval = 5;
constexpr double kMinPsnr = 40;
const Color kStage{10, 20, 30, 255};

struct VideoMovieOptions {
  int codecId = 2;
  bool smoothing = false;
  std::optional<TestColorTransform> colorTransform;
  std::vector<Bytes> replacedPayloads;  // by frame; empty: the encoder's
};

VideoMovieOptions Options(int codecId) {
  VideoMovieOptions options;
  options.codecId = codecId;
  return options;
}

// Stage 128 × 96 pixels; the stream at depth 1, scaled by 2 to fill it;
// frame i of the movie carries video frame i.
std::shared_ptr<const engine::Movie> VideoMovie(const EncodedVideo& video, const VideoMovieOptions& options) {
  SwfWriter swf;
  swf.stage = {0, kWidth * 2 * 20, 0, kHeight * 2 * 20};
  swf.SetBackgroundColor(kStage.r, kStage.g, kStage.b);
  swf.AddTag(kTagDefineVideoStream,
             DefineVideoStreamBody({.id = 1, .frameCount = kFrames, .width = kWidth, .height = kHeight,
                                    .deblocking = 1, .smoothing = options.smoothing,
                                    .codecId = static_cast<std::uint8_t>(options.codecId)}));
  for (int i = 0; i < static_cast<int>(video.frames.size()); ++i) {
    const bool replaced = i < static_cast<int>(options.replacedPayloads.size()) && !options.replacedPayloads[i].empty();
    swf.AddTag(kTagVideoFrame, VideoFrameBody(1, static_cast<std::uint16_t>(i),
                                              replaced ? options.replacedPayloads[i] : video.frames[i].payload));
    if (i == 0) {
      Placement place;
      place.characterId = 1;
      place.matrix = TestMatrix{2, 0, 0, 2, 0, 0};
      place.colorTransform = options.colorTransform;
      swf.AddTag(PlaceObjectCode(place), PlaceObjectBody(place));
    }
    swf.ShowFrame();
  }
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

struct Stage {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth * 2, kHeight * 2), cairo_surface_destroy};

  void Draw(const engine::Player& player) {
    cairo_t* cr = cairo_create(surface.get());
    player.Draw(cr, 0, 0, kWidth * 2, kHeight * 2, engine::ScaleMode::kShowAll);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
  }
  // R, G, B of stage pixel (x, y).
  const std::uint8_t* Pixel(int x, int y) const {
    return cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get()) + x * 4;
  }
  // Every other pixel (the stream is drawn at twice its size), as RGBA.
  Bytes HalfSize() const {
    Bytes rgba;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = Pixel(2 * x, 2 * y);  // B, G, R, A in memory
        rgba.insert(rgba.end(), {p[2], p[1], p[0], p[3]});
      }
    return rgba;
  }
};

double Psnr(const Bytes& a, const Bytes& b) { return RgbaPsnr(a.data(), b.data(), kWidth * kHeight); }

class VideoMovieTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    video_ = EncodeTestVideo(GetParam(), kWidth, kHeight, kFrames, kKeyInterval);
    codecId_ = video_.frames.at(0).codecId;
  }
  EncodedVideo video_;
  int codecId_ = 0;
};

TEST_P(VideoMovieTest, EveryFrameAsFfmpegDecodesItThroughJumps) {
  engine::Player player;
  player.LoadMovie(0, VideoMovie(video_, Options(codecId_)));
  Stage stage;
  auto expectFrame = [&](int frame) {
    player.GotoFrame(frame);
    stage.Draw(player);
    EXPECT_GE(Psnr(stage.HalfSize(), video_.decodedRgba[frame]), kMinPsnr) << "frame " << frame;
  };
  for (int frame = 0; frame < kFrames; ++frame) expectFrame(frame);
  expectFrame(3);   // backwards: the movie replays from its start
  expectFrame(11);  // forwards past two key frames
  EXPECT_TRUE(player.Warnings().empty());
}

TEST_P(VideoMovieTest, ColourTransformsApplyToThePicture) {
  engine::Player plain, tinted;
  plain.LoadMovie(0, VideoMovie(video_, Options(codecId_)));
  // Red forced to full, the rest kept.
  VideoMovieOptions red = Options(codecId_);
  red.colorTransform = TestColorTransform{.rMult = 0, .rAdd = 255};
  tinted.LoadMovie(0, VideoMovie(video_, red));
  plain.GotoFrame(2);
  tinted.GotoFrame(2);
  Stage a, b;
  a.Draw(plain);
  b.Draw(tinted);
  for (int y = 0; y < kHeight * 2; y += 5)
    for (int x = 0; x < kWidth * 2; x += 3) {
      ASSERT_EQ(b.Pixel(x, y)[2], 255) << x << "," << y;
      ASSERT_NEAR(b.Pixel(x, y)[1], a.Pixel(x, y)[1], 1) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoMovieTest, ::testing::Values("flv", "flashsv", "flashsv2"));

// Page `page` (from 1) of a PDF as RGBA at 72 dpi, drawn by poppler.
Bytes PdfPageRgba(const std::string& pdf, int page, int width, int height, const TempDir& dir) {
  const std::string base = dir.File("page");
  const ProcessResult result = RunProcess("pdftoppm", {"-r", "72", "-f", std::to_string(page), "-l", std::to_string(page),
                                                       "-singlefile", pdf, base});
  if (result.exitCode != 0) return {};
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w != width || h != height) return {};
  Bytes rgba;
  for (int i = 0; i < w * h; ++i) {
    char rgb[3];
    in.read(rgb, 3);
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                             static_cast<std::uint8_t>(rgb[2]), 255});
  }
  return rgba;
}

// How far `page` (drawn at twice the stream's size) is from frame `a`,
// over the pixels where frames `a` and `b` differ clearly: the mean
// difference per channel.
double DistanceWhereFramesDiffer(const Bytes& page, const Bytes& a, const Bytes& b) {
  double sum = 0;
  long count = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
      int apart = 0;
      for (int c = 0; c < 3; ++c) apart = std::max(apart, std::abs(a[at + c] - b[at + c]));
      if (apart < 40) continue;
      // The centre of the 2 × 2 block the pixel covers on the page.
      const std::size_t onPage = (static_cast<std::size_t>(2 * y) * kWidth * 2 + 2 * x) * 4;
      for (int c = 0; c < 3; ++c) sum += std::abs(page[onPage + c] - a[at + c]);
      count += 3;
    }
  return count ? sum / count : -1;
}

// A PDF surface keeps the pictures of a page until the page is finished:
// each page must show its own frame, though the decoder has gone on to the
// next one meanwhile.
TEST(VideoMovie, VectorPagesKeepTheirOwnFrames) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("pdftoppm")) GTEST_SKIP() << "ffmpeg or pdftoppm is not installed";
  // Frames a second apart: the test pattern's clock and colours move.
  const EncodedVideo video = EncodeTestVideo("flv", kWidth, kHeight, 31, 10);
  const int shown[] = {0, 15, 30};
  TempDir dir;
  const std::string pdf = dir.File("video.pdf");
  engine::Player player;
  player.LoadMovie(0, VideoMovie(video, Options(2)));
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), kWidth * 2, kHeight * 2);
  cairo_t* cr = cairo_create(surface);
  for (int frame : shown) {
    player.GotoFrame(frame);
    player.Draw(cr, 0, 0, kWidth * 2, kHeight * 2, engine::ScaleMode::kShowAll);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  for (int page = 0; page < 3; ++page) {
    const Bytes rgba = PdfPageRgba(pdf, page + 1, kWidth * 2, kHeight * 2, dir);
    ASSERT_FALSE(rgba.empty()) << "page " << page + 1;
    for (int other = 0; other < 3; ++other) {
      if (other == page) continue;
      const Bytes& own = video.decodedRgba[shown[page]];
      const Bytes& theirs = video.decodedRgba[shown[other]];
      const double toOwn = DistanceWhereFramesDiffer(rgba, own, theirs);
      const double toOther = DistanceWhereFramesDiffer(rgba, theirs, own);
      ASSERT_GE(toOwn, 0) << "frames " << shown[page] << " and " << shown[other] << " do not differ";
      EXPECT_LT(toOwn * 3, toOther) << "page " << page + 1 << " against frame " << shown[other];
    }
  }
}

TEST(VideoMovie, SmoothingBlendsNeighbouringPixels) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const EncodedVideo video = EncodeTestVideo("flashsv", kWidth, kHeight, 1, 1);
  engine::Player sharp, smooth;
  VideoMovieOptions smoothed = Options(3);
  smoothed.smoothing = true;
  sharp.LoadMovie(0, VideoMovie(video, Options(3)));
  smooth.LoadMovie(0, VideoMovie(video, smoothed));
  sharp.GotoFrame(0);
  smooth.GotoFrame(0);
  Stage a, b;
  a.Draw(sharp);
  b.Draw(smooth);
  // Unsmoothed, each stream pixel is a 2 × 2 block of one colour.
  int blocksSplit = 0, pixelsDiffering = 0;
  for (int y = 0; y < kHeight * 2; y += 2)
    for (int x = 0; x < kWidth * 2; x += 2) {
      ASSERT_EQ(0, std::memcmp(a.Pixel(x, y), a.Pixel(x + 1, y + 1), 3)) << x << "," << y;
      if (std::memcmp(b.Pixel(x, y), b.Pixel(x + 1, y + 1), 3) != 0) ++blocksSplit;
      if (std::memcmp(a.Pixel(x + 1, y + 1), b.Pixel(x + 1, y + 1), 3) != 0) ++pixelsDiffering;
    }
  EXPECT_GT(blocksSplit, kWidth * kHeight / 10);
  EXPECT_GT(pixelsDiffering, kWidth * kHeight / 10);
  // Both show the same picture (the test pattern's sharp edges differ most).
  EXPECT_GE(RgbaPsnr(a.HalfSize().data(), b.HalfSize().data(), kWidth * kHeight), 20);
}

TEST(VideoMovie, ADamagedFrameKeepsTheLastPictureAndWarns) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const EncodedVideo video = EncodeTestVideo("flv", kWidth, kHeight, kFrames, kKeyInterval);
  std::vector<Bytes> replaced(kFrames);
  replaced[3] = Bytes(video.frames[3].payload.size(), 0x5A);
  engine::Player player;
  VideoMovieOptions damaged = Options(2);
  damaged.replacedPayloads = replaced;
  const auto movie = VideoMovie(video, damaged);
  player.LoadMovie(0, movie);
  Stage stage;
  player.GotoFrame(3);
  stage.Draw(player);
  EXPECT_GE(Psnr(stage.HalfSize(), video.decodedRgba[2]), kMinPsnr);
  ASSERT_EQ(player.Warnings().size(), 1u);
  EXPECT_NE(player.Warnings()[0].find("video stream 1, frame 3"), std::string::npos) << player.Warnings()[0];
  // The damaged header is known from parsing already, for `swf2pdf info`.
  ASSERT_FALSE(movie->Data().warnings.empty());
  EXPECT_NE(movie->Data().warnings[0].find("frame 3 of video stream 1 is damaged"), std::string::npos);
  // The next key frame shows again.
  player.GotoFrame(kKeyInterval);
  stage.Draw(player);
  EXPECT_GE(Psnr(stage.HalfSize(), video.decodedRgba[kKeyInterval]), kMinPsnr);
}

TEST(VideoMovie, AnUnknownCodecDrawsNothing) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const EncodedVideo video = EncodeTestVideo("flv", kWidth, kHeight, 2, 1);
  engine::Player player;
  const auto movie = VideoMovie(video, Options(7));
  player.LoadMovie(0, movie);
  player.GotoFrame(1);
  Stage stage;
  stage.Draw(player);
  for (int y = 0; y < kHeight * 2; y += 7)
    for (int x = 0; x < kWidth * 2; x += 7) {
      const std::uint8_t* p = stage.Pixel(x, y);
      ASSERT_TRUE(p[2] == kStage.r && p[1] == kStage.g && p[0] == kStage.b) << x << "," << y;
    }
  ASSERT_FALSE(movie->Data().warnings.empty());
  EXPECT_NE(movie->Data().warnings[0].find("codec 7"), std::string::npos);
}

}  // namespace
