// Engine speed: parse time and frames drawn per second at 1100 × 800 for
// the corpus movies, and forward stepping through a generated movie of
// 2 000 frames with a few hundred shapes on stage, measured at several
// points of the timeline (per-frame cost must not grow with the index).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/stage_canvas.h"
#include "engine/parse/movie_parser.h"
#include "engine/player.h"
#include "engine/raster/character_cache.h"
#include "examples/document_movie.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

// The generated movie's stage is 22000 × 16000 twips, which at 20 twips per pixel is exactly this
// size, so it is drawn at one device pixel per stage pixel.
constexpr int kWidth = 1100, kHeight = 800;
// SWF2PDF_SHARED_DIR comes from the build; the corpus is optional, since main registers its
// benchmarks only when the manifest exists.
const std::string kCorpus = std::string(SWF2PDF_SHARED_DIR) + "/corpus/swf-reference";

// 300 rectangles of different colours on stage from frame 0; every frame
// moves 30 of them and every 50th frame replaces 10 and adds a nested
// 10-frame sprite.
Bytes GeneratedMovie(int frames) {
  SwfWriter swf;
  swf.stage = {0, 22000, 0, 16000};
  swf.compression = Compression::kZlib;
  swf.SetBackgroundColor(250, 250, 240);
  // The uint8 casts wrap each colour channel. Alpha runs 128..255 (i = 1 gives 129, i = 127 gives
  // 255, i = 128 gives 128), so many shapes blend. Rectangles are 600..1200 by 400..800 twips.
  constexpr int kShapes = 300;
  for (int i = 1; i <= kShapes; ++i)
    swf.AddTag(kTagDefineShape3,
               SolidRectangleShape(static_cast<std::uint16_t>(i), {0, 600 + (i % 7) * 100, 0, 400 + (i % 5) * 100},
                                   {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                                    static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(128 + i % 128)}));
  // The sprite's timeline: each of its 10 frames is a PlaceObject tag followed by a ShowFrame.
  // Frame 0 places shape 1 and later frames move it 100 twips further right.
  Bytes inner;
  for (int f = 0; f < 10; ++f) {
    Placement p;
    p.depth = 1;
    if (f == 0) p.characterId = 1; else p.move = true;
    p.matrix = TestMatrix{1, 0, 0, 1, f * 100, 0};
    for (const Bytes& t : {EncodeTag(PlaceObjectCode(p), PlaceObjectBody(p)), EncodeTag(kTagShowFrame, {})})
      inner.insert(inner.end(), t.begin(), t.end());
  }
  // Id 1000 stays clear of the shape ids 1..300. The frame count 10 matches the ShowFrames written
  // into `inner`.
  swf.AddTag(kTagDefineSprite, SpriteBody(1000, 10, inner));
  for (int f = 0; f < frames; ++f) {
    if (f == 0) {
      for (int i = 1; i <= kShapes; ++i) {
        Placement p;
        p.depth = static_cast<std::uint16_t>(i);
        p.characterId = static_cast<std::uint16_t>(i);
        p.matrix = TestMatrix{1, 0, 0, 1, (i * 733) % 21000, (i * 397) % 15000};
        swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
      }
    }
    for (int k = 0; k < 30; ++k) {
      // The moved shapes cycle through all 300. Frame 0 moves 1..30, frame 9 moves 271..300, and
      // frame 10 starts again at 1, so each shape moves once every 10 frames. Two of every three
      // also get 0.1 or 0.2 in the matrix's second entry.
      const int i = 1 + (f * 30 + k) % kShapes;
      Placement p;
      p.depth = static_cast<std::uint16_t>(i);
      p.move = true;
      p.matrix = TestMatrix{1, 0.1 * (k % 3), 0, 1, (i * 733 + f * 40) % 21000, (i * 397 + f * 25) % 15000};
      swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
    }
    // This runs on frames 49, 99, …, 1999, which is 40 times in 2000 frames. Setting `move`
    // together with a character id swaps the character at 10 occupied depths.
    if (f % 50 == 49) {
      for (int k = 0; k < 10; ++k) {
        Placement p;
        p.depth = static_cast<std::uint16_t>(1 + (f + k * 29) % kShapes);
        p.move = true;
        p.characterId = static_cast<std::uint16_t>(1 + (f * 7 + k) % kShapes);
        swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
      }
      Placement s;
      // Sprite depths sit above the shapes' 1..300 and step through 400..419: f = 49 gives 400 and
      // f = 999 gives 419.
      s.depth = static_cast<std::uint16_t>(400 + (f / 50) % 20);
      s.characterId = 1000;
      s.matrix = TestMatrix{2, 0, 0, 2, (f * 311) % 20000, (f * 173) % 14000};
      swf.AddTag(PlaceObjectCode(s), PlaceObjectBody(s));
    }
    swf.ShowFrame();
  }
  swf.End();
  return swf.Build();
}

// The function-local static builds the 2000-frame movie once, on first use, and every benchmark in
// this binary reads the same bytes.
const Bytes& Generated() {
  static const Bytes movie = GeneratedMovie(2000);
  return movie;
}


void BM_ParseGenerated(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(engine::Movie::Parse(Generated()));
  // The byte count is the zlib-compressed file size, not the decompressed size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Generated().size()));
}
BENCHMARK(BM_ParseGenerated)->Unit(benchmark::kMillisecond);

// Steps forward one frame and draws it, over the 100 frames after
// state.range(0). Items per second = frames per second.
void BM_StepAndDrawGenerated(benchmark::State& state) {
  auto movie = engine::Movie::Parse(Generated());
  engine::Player player;
  player.LoadMovie(0, movie);
  const int start = static_cast<int>(state.range(0));
  player.GotoFrame(start);
  benchsupport::StageCanvas canvas(kWidth, kHeight);
  for (auto _ : state) {
    // After 100 steps, the player goes back to `start` with the timer paused. That keeps every
    // timed step within frames start+1..start+100, so a costly backward seek never counts.
    if (player.CurrentFrame() >= start + 100) {
      state.PauseTiming();
      player.GotoFrame(start);
      state.ResumeTiming();
    }
    player.GotoFrame(player.CurrentFrame() + 1);
    player.Draw(canvas.cr, 0, 0, kWidth, kHeight, engine::ScaleMode::kNoBorder);
  }
  state.SetItemsProcessed(state.iterations());
}
// The largest start is 1890, so start + 100 = 1990 stays inside the 2000 frames.
BENCHMARK(BM_StepAndDrawGenerated)->Arg(0)->Arg(1000)->Arg(1890)->Unit(benchmark::kMillisecond);

// Stepping alone (no drawing), to show the display list work per frame.
void BM_StepGenerated(benchmark::State& state) {
  auto movie = engine::Movie::Parse(Generated());
  engine::Player player;
  player.LoadMovie(0, movie);
  const int start = static_cast<int>(state.range(0));
  player.GotoFrame(start);
  for (auto _ : state) {
    if (player.CurrentFrame() >= start + 100) {
      state.PauseTiming();
      player.GotoFrame(start);
      state.ResumeTiming();
    }
    player.GotoFrame(player.CurrentFrame() + 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepGenerated)->Arg(0)->Arg(1000)->Arg(1890)->Unit(benchmark::kMicrosecond);

// Steps to the next page of a 20-page text document movie and draws it,
// its static texts read back from memory (0) or from the movie's scratch
// file (1): what keeping a long movie's texts on disk costs a frame.
void BM_StepAndDrawDocument(benchmark::State& state) {
  constexpr int kPages = 20;
  document::DocumentOptions options;
  options.pages = kPages;
  engine::ParseOptions parse;
  // Arg 0 disables the scratch file, so all texts stay in memory. Arg 1 sets the in-memory text
  // allowance to zero, so the texts go to the scratch file.
  if (state.range(0) == 0) parse.makeScratchFile = nullptr;
  else parse.textBytesInMemory = 0;
  auto movie = std::make_shared<const engine::Movie>(engine::ParseMovie(document::DocumentMovie(options), parse),
                                                     std::make_unique<engine::CharacterCache>());
  engine::Player player;
  player.LoadMovie(0, movie);
  benchsupport::StageCanvas canvas(800, 600);
  int page = 0;
  for (auto _ : state) {
    // Pages cycle 1, 2, …, 19, 0. Each draw is therefore of a different frame than the last, and
    // the jump from 19 back to 0 is timed too.
    page = (page + 1) % kPages;
    player.GotoFrame(page);
    player.Draw(canvas.cr, 0, 0, 800, 600, engine::ScaleMode::kNoBorder);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepAndDrawDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // If the file cannot be opened, the result is an empty vector.
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void RegisterCorpus() {
  std::ifstream manifest(kCorpus + "/manifest.tsv");
  std::string line;
  // The first manifest line is a header.
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name;
    int framesPlayed = 1;
    // Fields are whitespace-separated. framesPlayed stays 1 when a line has no second field.
    fields >> name >> framesPlayed;
    if (name.empty()) continue;
    // Both lambdas capture this shared_ptr, so one copy of the movie bytes serves the parse and
    // draw benchmarks.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(ReadAll(kCorpus + "/" + name + "/movie.swf"));
    benchmark::RegisterBenchmark(("BM_ParseCorpus/" + name).c_str(), [bytes](benchmark::State& state) {
      for (auto _ : state) {
        // A parse error is swallowed, so a movie that fails to parse is still timed up to the
        // point of failure.
        try {
          benchmark::DoNotOptimize(engine::Movie::Parse(*bytes));
        } catch (const engine::MovieError&) {
        }
      }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_DrawCorpus/" + name).c_str(), [bytes, framesPlayed](benchmark::State& state) {
      std::shared_ptr<const engine::Movie> movie;
      try {
        movie = engine::Movie::Parse(*bytes);
      } catch (const engine::MovieError& e) {
        // The error text becomes the skip message, so an unparseable movie shows up in the results
        // instead of ending the run.
        state.SkipWithError(e.what());
        return;
      }
      engine::Player player;
      player.LoadMovie(0, movie);
      // Frames are zero-based: this draws the last frame the manifest says is played, which is
      // frame 0 when the count is 1.
      player.GotoFrame(framesPlayed - 1);
      benchsupport::StageCanvas canvas(kWidth, kHeight);
      for (auto _ : state) player.Draw(canvas.cr, 0, 0, kWidth, kHeight, engine::ScaleMode::kNoBorder);
      state.SetItemsProcessed(state.iterations());
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Corpus benchmarks are registered before flags are parsed and the run starts, so the usual
  // benchmark filter applies to them as well.
  if (std::filesystem::exists(kCorpus + "/manifest.tsv")) RegisterCorpus();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
