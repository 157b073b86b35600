// Cost of the display effects. The box blur works from running sums, so its
// cost should not grow with the blur width; filters and blend groups cost
// in proportion to the pixels they cover.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <vector>

#include "engine/parse/font.h"
#include "engine/parse/shape.h"
#include "engine/parse/text.h"
#include "engine/raster/blend.h"
#include "engine/raster/filters.h"
#include "engine/raster/text_renderer.h"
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
  for (auto _ : state) engine::DrawStaticText(cr, text, toPixels, {}, lookup);
  cairo_destroy(cr);
  cairo_surface_destroy(frame);
  state.SetItemsProcessed(state.iterations() * 40 * 60);
}
BENCHMARK(BM_StaticTextPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
