// The cost of embedded video: a 640 × 480 Sorenson H.263 stream at 30
// frames per second (made by the ffmpeg program at start-up, a key frame
// every second) over a stage with a few shapes, stepped and drawn frame by
// frame; and the same movie without the video object. The difference of
// the two per-frame times is what video costs (decoding, colour
// conversion, drawing the picture).

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "bench/stage_canvas.h"
#include "engine/player.h"
#include "tests/support/ffmpeg_video.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 60, kFrameRate = 30;

const EncodedVideo* Stream() {
  static const std::unique_ptr<EncodedVideo> video = [] {
    if (!HaveProgram("ffmpeg")) return std::unique_ptr<EncodedVideo>();
    return std::make_unique<EncodedVideo>(EncodeTestVideo("flv", kWidth, kHeight, kFrames, kFrameRate, false));
  }();
  return video.get();
}

std::shared_ptr<const engine::Movie> VideoMovie(bool placeVideo) {
  SwfWriter swf;
  swf.stage = {0, kWidth * 20, 0, kHeight * 20};
  swf.frameRate = kFrameRate;
  swf.SetBackgroundColor(255, 255, 255);
  for (std::uint16_t id = 1; id <= 20; ++id)
    swf.AddTag(kTagDefineShape3, SolidRectangleShape(id, {0, 2000 + id * 100, 0, 1500 + id * 50},
                                                     {static_cast<std::uint8_t>(id * 12), 90, 160, 200}));
  swf.AddTag(kTagDefineVideoStream,
             DefineVideoStreamBody({.id = 100, .frameCount = kFrames, .width = kWidth, .height = kHeight,
                                    .deblocking = 0, .smoothing = false, .codecId = 2}));
  for (int f = 0; f < kFrames; ++f) {
    swf.AddTag(kTagVideoFrame, VideoFrameBody(100, static_cast<std::uint16_t>(f), Stream()->frames[f].payload));
    if (f == 0) {
      for (std::uint16_t id = 1; id <= 20; ++id) {
        Placement shape;
        shape.depth = id;
        shape.characterId = id;
        shape.matrix = TestMatrix{1, 0, 0, 1, id * 500, id * 300};
        swf.AddTag(PlaceObjectCode(shape), PlaceObjectBody(shape));
      }
      if (placeVideo) {
        Placement video;
        video.depth = 50;
        video.characterId = 100;
        swf.AddTag(PlaceObjectCode(video), PlaceObjectBody(video));
      }
    }
    swf.ShowFrame();
  }
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

// Steps one frame on and draws it at the stage's size; the movie starts
// again after its last frame (outside the timing). Items per second =
// frames per second.
void StepAndDraw(benchmark::State& state, bool placeVideo) {
  if (!Stream()) {
    state.SkipWithError("the ffmpeg program is not installed");
    return;
  }
  const auto movie = VideoMovie(placeVideo);
  auto player = std::make_unique<engine::Player>();
  player->LoadMovie(0, movie);
  benchsupport::StageCanvas canvas(kWidth, kHeight);
  for (auto _ : state) {
    if (player->CurrentFrame() + 1 >= kFrames) {
      state.PauseTiming();
      player = std::make_unique<engine::Player>();
      player->LoadMovie(0, movie);
      state.ResumeTiming();
    }
    player->GotoFrame(player->CurrentFrame() + 1);
    player->Draw(canvas.cr, 0, 0, kWidth, kHeight, engine::ScaleMode::kNoBorder);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StepAndDrawWithVideo(benchmark::State& state) { StepAndDraw(state, true); }
void BM_StepAndDrawWithoutVideo(benchmark::State& state) { StepAndDraw(state, false); }
BENCHMARK(BM_StepAndDrawWithoutVideo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepAndDrawWithVideo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
