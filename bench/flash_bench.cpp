// Capture speed of the player component at the conversion's usual size
// (1100 × 800, a 550 × 400 stage doubled): where a frame's time goes
// between stepping and drawing (CaptureFrameBitmap), JPEG encoding
// (JpegEncode) and both together (CaptureFrameJpeg).

#include <benchmark/benchmark.h>

#include <string>

#include "flash/flash_player.h"
#include "platform/picture.h"
#include "tests/support/process.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// kFrames must match the number of frames CaptureMovie writes, because the capture loops below
// wrap their frame counter at it and would otherwise ask for frames the movie lacks.
constexpr int kWidth = 1100, kHeight = 800;
constexpr int kFrames = 200;

// 120 overlapping translucent rectangles on a stage of 550 × 400; every
// frame moves 20 of them.
Bytes CaptureMovie() {
  SwfWriter swf;
  // The stage is 11000 by 8000 twips, which at 20 twips per pixel is 550 × 400; the fixture later
  // doubles it to 1100 × 800.
  swf.stage = {0, 11000, 0, 8000};
  swf.SetBackgroundColor(245, 245, 235);
  constexpr int kShapes = 120;
  // Shape ids run 1 to 120, and their sizes cycle through i % 7 and i % 5: i = 8 gives 950 by 960
  // twips. The colour bytes wrap modulo 256, and alpha 128 + i % 128 stays within 129 to 248, so
  // every shape is translucent.
  for (int i = 1; i <= kShapes; ++i)
    swf.AddTag(kTagDefineShape3,
               SolidRectangleShape(static_cast<std::uint16_t>(i), {0, 800 + (i % 7) * 150, 0, 600 + (i % 5) * 120},
                                   {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                                    static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(128 + i % 128)}));
  for (int f = 0; f < kFrames; ++f) {
    // Frame 0 places all 120 shapes, each at a depth equal to its id; each later frame only moves
    // 20 of them.
    for (int i = 1; i <= (f == 0 ? kShapes : 20); ++i) {
      // Later frames pick 1 + (f·20 + i) % 120, so frame 1 moves shapes 22 to 41, and the window
      // shifts by 20 each frame, covering all 120 every six frames.
      const int shape = f == 0 ? i : 1 + (f * 20 + i) % kShapes;
      Placement p;
      p.depth = static_cast<std::uint16_t>(shape);
      // A move carries no character id, so it relies on the depth having been filled on frame 0.
      if (f == 0) p.characterId = static_cast<std::uint16_t>(shape); else p.move = true;
      // Offsets stay within 10000 by 7000 twips. For shape 22 on frame 1, x is (16126 + 40) %
      // 10000 = 6166 and y is (8734 + 25) % 7000 = 1759.
      p.matrix = TestMatrix{1, 0, 0, 1, (shape * 733 + f * 40) % 10000, (shape * 397 + f * 25) % 7000};
      swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
    }
    swf.ShowFrame();
  }
  swf.End();
  return swf.Build();
}

struct Fixture {
  TempDir dir;
  std::unique_ptr<flash::TsfFlashPlayer> player;
  // The movie is written to disk before SetMovie is called, and the size and display properties
  // are set after the movie is assigned.
  Fixture() {
    const std::string path = dir.File("Capture Movie.swf");
    WriteFile(path, CaptureMovie());
    player = std::make_unique<flash::TsfFlashPlayer>();
    player->SetMovie(path);
    player->SetWidth(kWidth);
    player->SetHeight(kHeight);
    player->SetControlProperty(flash::kDispScaleMode, 1);
  }
};

// The function-local static builds the movie and player once, on first use, and all three
// benchmarks share them. The TempDir lives exactly as long as the fixture.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// Frames advance in order, wrapping back to 0 (a replay) once per pass.
void BM_CaptureFrameBitmap(benchmark::State& state) {
  flash::TsfFlashPlayer& player = *TheFixture().player;
  int frame = 0;
  for (auto _ : state) {
    // The frame is selected before every capture, so each iteration times seeking plus drawing
    // that frame, and the replay happens once every 200 iterations.
    player.SetControlProperty(flash::kDispFrameNum, frame);
    auto bitmap = player.CaptureFrameBitmap();
    // Touching the first row keeps the capture from being optimized away.
    benchmark::DoNotOptimize(bitmap->Row(0));
    frame = (frame + 1) % kFrames;
  }
  // kIsRate divides the iteration count by the elapsed time.
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureFrameBitmap)->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State& state) {
  flash::TsfFlashPlayer& player = *TheFixture().player;
  // One middle frame is captured outside the timed loop, so only the JPEG encoding is measured;
  // bytes reports the size from the last iteration.
  player.SetControlProperty(flash::kDispFrameNum, kFrames / 2);
  std::shared_ptr<platform::Bitmap32> bitmap = player.CaptureFrameBitmap();
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::JpegPicture picture;
    picture.Assign(bitmap);
    platform::MemoryStream stream;
    picture.SaveToStream(stream);
    bytes = static_cast<std::size_t>(stream.Size());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["jpeg bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond);

void BM_CaptureFrameJpeg(benchmark::State& state) {
  flash::TsfFlashPlayer& player = *TheFixture().player;
  int frame = 0;
  for (auto _ : state) {
    player.SetControlProperty(flash::kDispFrameNum, frame);
    // This combines stepping, drawing and encoding, and saving to a memory stream completes the
    // JPEG output.
    auto picture = player.CaptureFrameJpeg();
    platform::MemoryStream stream;
    picture->SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Size());
    frame = (frame + 1) % kFrames;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureFrameJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
