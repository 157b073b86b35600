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
#include <vector>

#include "bench/stage_canvas.h"
#include "engine/parse/movie_data.h"
#include "engine/player.h"
#include "engine/raster/character_cache.h"
#include "engine/raster/glyph_coverage_cache.h"
#include "engine/raster/text_renderer.h"
#include "examples/document_movie.h"
#include "pdf/pages/page_tree.h"
#include "pdf/pages/text_layer.h"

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

// False, with the benchmark skipped, when no installed font gives the
// document movie its glyph outlines.
bool DocumentCanBeMade(benchmark::State& state) {
  if (!document::FindTextFontFile().empty()) return true;
  state.SkipWithError("no installed font to take glyph outlines from");
  return false;
}

// The player showing `frame` of the document movie.
void ShowDocumentFrame(engine::Player& player, int frame) {
  player.LoadMovie(0, Document());
  player.GotoFrame(frame);
}

// Steps one frame forward and draws it, over the kWindow frames after
// state.range(0). Items per second = frames per second.
void BM_StepAndDrawText(benchmark::State& state) {
  if (!DocumentCanBeMade(state)) return;
  engine::Player player;
  const int start = static_cast<int>(state.range(0));
  ShowDocumentFrame(player, start);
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
  if (!DocumentCanBeMade(state)) return;
  engine::Player player;
  ShowDocumentFrame(player, static_cast<int>(state.range(0)));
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

// The static texts of the movie's first pages drawn at 1:1, glyph by glyph:
// argument 0 fills every glyph's path; 1 paints them through kept coverage
// masks; 2 through a cache emptied before each text, so that each text
// makes the masks of its glyphs (text at a new size or position on every
// frame).
void BM_DrawGlyphs(benchmark::State& state) {
  if (!DocumentCanBeMade(state)) return;
  const engine::MovieData& data = Document()->Data();
  // Read from the movie's kept form once, outside the timing: the drawing
  // is what is measured.
  std::vector<engine::StaticText> texts;
  for (const auto& [id, character] : data.dictionary)
    if (character.kind == engine::Character::Kind::kText && texts.size() < 40) texts.push_back(character.text->Records());
  const engine::FontLookup fonts = Document()->Characters().Fonts(data);
  engine::ShapePathCache paths;
  auto glyphs = std::make_unique<engine::GlyphCoverageCache>();
  const int mode = static_cast<int>(state.range(0));
  benchsupport::StageCanvas canvas(kWidth, kHeight);
  const engine::Matrix toDevice{1 / 20.0, 0, 0, 1 / 20.0, 0, 0};
  for (auto _ : state) {
    for (const engine::StaticText& text : texts) {
      if (mode == 2) {
        state.PauseTiming();
        glyphs = std::make_unique<engine::GlyphCoverageCache>();
        state.ResumeTiming();
      }
      engine::DrawStaticText(canvas.cr, text, toDevice, {}, fonts, &paths, mode == 0 ? nullptr : glyphs.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_DrawGlyphs)->ArgName("masks")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The invisible text over a page: the text gathered from a frame of the
// movie at twice its size, as runs of the PDF's text layer, written as
// content-stream operators into one document (its CIDs given on the first
// iteration, as a document's later pages find theirs given). Items per
// second = pages per second.
void BM_TextLayerPage(benchmark::State& state) {
  if (!DocumentCanBeMade(state)) return;
  engine::Player player;
  ShowDocumentFrame(player, static_cast<int>(state.range(0)));
  benchsupport::StageCanvas canvas(2 * kWidth, 2 * kHeight);
  engine::FrameText text;
  player.Draw(canvas.cr, 0, 0, 2 * kWidth, 2 * kHeight, engine::ScaleMode::kNoBorder, &text);
  // Laid out on a page of points as a conversion places them.
  std::vector<pdf::TTextRun> runs;
  for (const engine::TextRun& run : text.runs) {
    const engine::Matrix& m = run.matrix;
    pdf::TTextRun& page = runs.emplace_back(pdf::TTextRun{m.a, m.b, -m.c, -m.d, m.tx, m.ty, {}});
    for (const engine::TextGlyph& glyph : run.glyphs) page.Glyphs.push_back({glyph.text, glyph.x, glyph.advance, glyph.size});
  }
  pdf::StretchAndShift(runs, 0.75, -0.75, 0, 900);
  std::unique_ptr<pdf::TPDFDocument> document = pdf::MakeDocument();
  document->NewDocument();
  pdf::TPDFFont* font = document->InvisibleTextFont();
  std::size_t bytes = 0;
  for (auto _ : state) bytes += pdf::InvisibleTextContent(*font, runs, 4).size();
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextLayerPage)->Arg(0)->Arg(kPages / 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
