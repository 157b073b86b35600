// Cost of the display effects. The box blur works from running sums, so its
// cost should not grow with the blur width; filters and blend groups cost
// in proportion to the pixels they cover.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/parse/font.h"
#include "engine/parse/shape.h"
#include "engine/parse/text.h"
#include "engine/player.h"
#include "engine/raster/blend.h"
#include "engine/raster/edit_text_layout_cache.h"
#include "engine/raster/edit_text_renderer.h"
#include "engine/raster/filter_surface.h"
#include "engine/raster/filters.h"
#include "engine/raster/shape_path_cache.h"
#include "engine/raster/text_renderer.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/swf_movie.h"
#include "tests/support/swf_shapes.h"

namespace {

// A picture of `size`² pixels with an opaque disc in the middle, the kind
// of content filters usually get.
engine::DeviceImage Disc(int size) {
  engine::DeviceImage image = engine::CreateDeviceImage({0, 0, size, size});
  cairo_t* cr = engine::CreateDeviceContext(image);
  cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
  cairo_arc(cr, size / 2.0, size / 2.0, size / 3.0, 0, 6.2832);
  cairo_fill(cr);
  cairo_destroy(cr);
  return image;
}

void BM_BoxBlurWidth(benchmark::State& state) {
  const double width = static_cast<double>(state.range(0));
  engine::DeviceImage image = Disc(400);
  for (auto _ : state) {
    engine::BoxBlur(image.surface.get(), width, width, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_BoxBlurWidth)->Arg(2)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

template <typename FilterT>
void RunFilter(benchmark::State& state, const FilterT& filter) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    engine::DeviceImage image = Disc(size);
    state.ResumeTiming();
    engine::DeviceImage out = engine::ApplyFilters({filter}, std::move(image), {1, 1}, {-4096, -4096, 8192, 8192});
    benchmark::DoNotOptimize(out.surface.get());
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}

void BM_DropShadowQuality3(benchmark::State& state) {
  engine::DropShadowFilter f;
  f.blurX = f.blurY = 8;
  f.passes = 3;
  RunFilter(state, f);
}
BENCHMARK(BM_DropShadowQuality3)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_BevelQuality1(benchmark::State& state) {
  engine::BevelFilter f;
  f.blurX = f.blurY = 6;
  RunFilter(state, f);
}
BENCHMARK(BM_BevelQuality1)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_BlurAllChannels(benchmark::State& state) {
  engine::BlurFilter f;
  f.blurX = f.blurY = 16;
  f.passes = 2;
  RunFilter(state, f);
}
BENCHMARK(BM_BlurAllChannels)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// Compositing a 400² group onto a frame: Cairo's operators (multiply) and
// our own pixel code (subtract).
void BM_CompositeBlended(benchmark::State& state) {
  const auto mode = static_cast<engine::BlendMode>(state.range(0));
  engine::DeviceImage image = Disc(400);
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 400);
  cairo_t* cr = cairo_create(frame);
  cairo_set_source_rgb(cr, 0.5, 0.6, 0.7);
  cairo_paint(cr);
  for (auto _ : state) engine::CompositeBlended(cr, image, mode);
  cairo_destroy(cr);
  cairo_surface_destroy(frame);
  state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_CompositeBlended)
    ->Arg(static_cast<int>(engine::BlendMode::kMultiply))
    ->Arg(static_cast<int>(engine::BlendMode::kSubtract))
    ->Unit(benchmark::kMillisecond);

// A page of static text: 40 lines of 60 glyphs from a font of rectangles
// with a curved corner, drawn at 12 px.
void BM_StaticTextPage(benchmark::State& state) {
  engine::Font font;
  for (int g = 0; g < 26; ++g) {
    testsupport::ShapeBuilder b(1);
    int fill = b.AddFill(testsupport::SolidFill(0, 0, 0));
    b.SetStyles(std::nullopt, fill, std::nullopt)
        .MoveTo(0, -700)
        .LineTo(300 + g * 10, -700)
        .CurveTo(500, -700, 500, -300)
        .LineTo(500, 0)
        .LineTo(0, 0)
        .LineTo(0, -700);
    testsupport::Bytes bytes = b.GlyphShape();
    engine::BitReader in(bytes.data(), bytes.size());
    font.glyphs.push_back(std::make_shared<engine::Shape>(engine::ParseGlyphShape(in)));
  }
  engine::StaticText text;
  for (int line = 0; line < 40; ++line) {
    engine::TextRecord record;
    record.fontId = 1;
    record.height = 240;
    record.color = engine::Rgba{0, 0, 0, 255};
    record.x = 200;
    record.y = static_cast<std::int16_t>(400 + line * 300);
    for (int i = 0; i < 60; ++i) record.glyphs.push_back({static_cast<std::uint32_t>((i * 7 + line) % 26), 150});
    text.records.push_back(record);
  }
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 700);
  cairo_t* cr = cairo_create(frame);
  const engine::Matrix toPixels{1.0 / 20, 0, 0, 1.0 / 20, 0, 0};
  auto lookup = [&](std::uint16_t) -> const engine::Font* { return &font; };
  engine::ShapePathCache paths;  // glyph outlines prepared once, as a movie keeps them
  for (auto _ : state) engine::DrawStaticText(cr, text, toPixels, {}, lookup, &paths);
  cairo_destroy(cr);
  cairo_surface_destroy(frame);
  state.SetItemsProcessed(state.iterations() * 40 * 60);
}
BENCHMARK(BM_StaticTextPage)->Unit(benchmark::kMillisecond);

// Twelve text fields of a wrapped paragraph each (device fonts), drawn as
// one frame: laid out on every draw (0) or through the layout cache the
// display list uses (1). The ratio is what a field shown on many frames
// saves per frame.
void BM_TextFieldsFrame(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  std::vector<std::shared_ptr<const engine::EditText>> fields;
  for (int i = 0; i < 12; ++i) {
    auto f = std::make_shared<engine::EditText>();
    f->bounds = {0, 5000, 0, 3000};
    f->wordWrap = f->multiline = true;
    f->align = static_cast<engine::TextAlign>(i % 4);
    f->initialText = "Field " + std::to_string(i) +
                     ": the quick brown fox jumps over the lazy dog, then naps in the afternoon sun while the "
                     "farmer counts his sheep twice and the clouds drift slowly over the hills to the sea.";
    fields.push_back(std::move(f));
  }
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  cairo_t* cr = cairo_create(frame);
  engine::EditTextLayoutCache cache;
  for (auto _ : state) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const engine::Matrix m{0.05, 0, 0, 0.05, 260.0 * (i % 3), 150.0 * (i / 3)};
      if (cached)
        engine::DrawEditText(cr, *fields[i], *cache.Get(fields[i], nullptr), m, engine::ColorTransform());
      else
        engine::DrawEditText(cr, *fields[i], m, engine::ColorTransform(), nullptr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(frame);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextFieldsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void WriteFixed(testsupport::BitWriter& out, double v) {
  out.WriteU32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536)));
}

// FILTERLIST: drop shadow, glow and blur, quality 2 each.
testsupport::Bytes ShadowGlowBlur() {
  testsupport::BitWriter out;
  out.WriteU8(3);
  out.WriteU8(0);  // drop shadow
  for (std::uint8_t c : {0, 0, 0, 180}) out.WriteU8(c);
  WriteFixed(out, 5);
  WriteFixed(out, 5);
  WriteFixed(out, 0.785398);
  WriteFixed(out, 4);
  out.WriteU16(256);
  out.WriteU8(0x20 | 2);
  out.WriteU8(2);  // glow
  for (std::uint8_t c : {255, 200, 0, 255}) out.WriteU8(c);
  WriteFixed(out, 6);
  WriteFixed(out, 6);
  out.WriteU16(384);
  out.WriteU8(0x20 | 2);
  out.WriteU8(1);  // blur
  WriteFixed(out, 2);
  WriteFixed(out, 2);
  out.WriteU8(2 << 3);
  return out.Data();
}

constexpr int kFilteredFrames = 600;

// A 550 × 400 movie of kFilteredFrames frames: 16 shapes with the three
// filters, each moved every frame along its own path (some partly off the
// stage), and a new one swapped in every 40 frames.
const testsupport::Bytes& FilteredMovie() {
  static const testsupport::Bytes movie = [] {
    using namespace testsupport;
    SwfWriter swf;
    swf.stage = {0, 11000, 0, 8000};
    swf.SetBackgroundColor(240, 240, 250);
    for (int i = 1; i <= 20; ++i)
      swf.AddTag(kTagDefineShape3,
                 SolidRectangleShape(static_cast<std::uint16_t>(i), {0, 1200 + i * 60, 0, 900 + i * 40},
                                     {static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(i * 90),
                                      static_cast<std::uint8_t>(i * 20), 255}));
    const Bytes filters = ShadowGlowBlur();
    for (int f = 0; f < kFilteredFrames; ++f) {
      for (int k = 0; k < 16; ++k) {
        Placement p;
        p.version = 3;
        p.depth = static_cast<std::uint16_t>(k + 1);
        if (f == 0 || (f % 40 == 39 && k == (f / 40) % 16)) {
          p.characterId = static_cast<std::uint16_t>(1 + (k + f / 40) % 20);
          p.filterList = filters;
        }
        p.move = f > 0;
        p.matrix = TestMatrix{1, 0, 0, 1, -1500 + (k * 1700 + f * 37) % 13000, -1000 + (k * 900 + f * 23) % 10000};
        swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
      }
      swf.ShowFrame();
    }
    swf.End();
    return swf.Build();
  }();
  return movie;
}

// Steps forward one frame and draws it at twice the stage size, over the
// 20 frames after state.range(0): the per-frame cost stays flat along the
// movie. The counter is the offscreen pixels the filters asked for per
// frame (they cover only what the frame shows of each clip).
void BM_FilteredMovieStepAndDraw(benchmark::State& state) {
  auto movie = engine::Movie::Parse(FilteredMovie());
  engine::Player player;
  player.LoadMovie(0, movie);
  const int start = static_cast<int>(state.range(0));
  player.GotoFrame(start);
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1100, 800);
  cairo_t* cr = cairo_create(frame);
  engine::ResetOffscreenImageStats();
  for (auto _ : state) {
    if (player.CurrentFrame() >= start + 20) {
      state.PauseTiming();
      player.GotoFrame(start);
      state.ResumeTiming();
    }
    player.GotoFrame(player.CurrentFrame() + 1);
    player.Draw(cr, 0, 0, 1100, 800, engine::ScaleMode::kNoBorder);
  }
  const engine::OffscreenStats stats = engine::OffscreenImageStats();
  state.counters["offscreen_px_per_frame"] =
      static_cast<double>(stats.pixels) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["largest_offscreen_px"] = static_cast<double>(stats.largest);
  cairo_destroy(cr);
  cairo_surface_destroy(frame);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilteredMovieStepAndDraw)
    ->Arg(0)
    ->Arg(kFilteredFrames / 2)
    ->Arg(kFilteredFrames - 21)
    ->Unit(benchmark::kMillisecond);

// One frame of each hostile movie (tests/support/hostile_movies.h) drawn at
// the conversion's size with the frame's drawing budget: the time is what
// the budget lets such a frame cost. The counters are the work and
// offscreen pixels spent, and how many effects were left out.
void BM_HostileMovieFrame(benchmark::State& state) {
  const auto kind = static_cast<testsupport::HostileKind>(state.range(0));
  const testsupport::HostileMovie hostile = testsupport::MakeHostileMovie(kind);
  auto movie = engine::Movie::Parse(hostile.bytes);
  engine::Player player;
  player.LoadMovie(0, movie);
  player.GotoFrame(0);
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1100, 800);
  cairo_t* cr = cairo_create(frame);
  engine::DrawReport report;
  for (auto _ : state) report = player.Draw(cr, 0, 0, 1100, 800, engine::ScaleMode::kNoBorder);
  state.SetLabel(hostile.name);
  state.counters["filter_work"] = static_cast<double>(report.filterWork);
  state.counters["offscreen_px"] = static_cast<double>(report.offscreenPixels);
  state.counters["left_out"] = report.filtersSkipped + report.effectsSkipped + report.masksSkipped;
  cairo_destroy(cr);
  cairo_surface_destroy(frame);
}
BENCHMARK(BM_HostileMovieFrame)
    ->DenseRange(0, static_cast<int>(testsupport::HostileKind::kBlendFan))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
