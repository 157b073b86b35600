// Text speed: a document movie of 400 pages, each frame a page of a title
// and some 15 lines of embedded-font static text (DefineFont3 outlines,
// DefineText, about 1 000 glyphs)
// plus a device-font text field whose text changes every frame, stepped
// forward and drawn at the player's 800 × 600 near the start, the middle
// and the end of the timeline. The cost of a frame must not grow with its
// index.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>

#include "bench/stage_canvas.h"
#include "engine/player.h"
#include "examples/document_movie.h"

namespace {

constexpr int kPages = 400;
constexpr int kWindow = 20;  // frames stepped from each starting point
constexpr int kWidth = 800, kHeight = 600;

const std::shared_ptr<const engine::Movie>& Document() {
  static const std::shared_ptr<const engine::Movie> movie = [] {
    document::DocumentOptions options;
    options.pages = kPages;
    options.pageNumbers = true;
    return engine::Movie::Parse(document::DocumentMovie(options));
  }();
  return movie;
}


// Steps one frame forward and draws it, over the kWindow frames after
// state.range(0). Items per second = frames per second.
void BM_StepAndDrawText(benchmark::State& state) {
  if (document::FindTextFontFile().empty()) {
    state.SkipWithError("no installed font to take glyph outlines from");
    return;
  }
  engine::Player player;
  player.LoadMovie(0, Document());
  const int start = static_cast<int>(state.range(0));
  player.GotoFrame(start);
  benchsupport::StageCanvas canvas(kWidth, kHeight);
  for (auto _ : state) {
    if (player.CurrentFrame() >= start + kWindow) {
      state.PauseTiming();
      player.GotoFrame(start);
      state.ResumeTiming();
    }
    player.GotoFrame(player.CurrentFrame() + 1);
    player.Draw(canvas.cr, 0, 0, kWidth, kHeight, engine::ScaleMode::kNoBorder);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepAndDrawText)->Arg(0)->Arg(kPages / 2 - kWindow / 2)->Arg(kPages - 1 - kWindow)->Unit(benchmark::kMillisecond);

// Drawing one page again and again: the drawing share of the above;
// with a second argument of 1, the frame's text is gathered as well.
void BM_DrawTextPage(benchmark::State& state) {
  if (document::FindTextFontFile().empty()) {
    state.SkipWithError("no installed font to take glyph outlines from");
    return;
  }
  engine::Player player;
  player.LoadMovie(0, Document());
  player.GotoFrame(static_cast<int>(state.range(0)));
  benchsupport::StageCanvas canvas(kWidth, kHeight);
  engine::FrameText text;
  engine::FrameText* gathered = state.range(1) != 0 ? &text : nullptr;
  for (auto _ : state) player.Draw(canvas.cr, 0, 0, kWidth, kHeight, engine::ScaleMode::kNoBorder, gathered);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawTextPage)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({kPages / 2, 0})
    ->Args({kPages / 2, 1})
    ->Args({kPages - 1, 0})
    ->Args({kPages - 1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
