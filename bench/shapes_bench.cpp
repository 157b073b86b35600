// Shape drawing cost. A frame should cost path replay, not edge chaining:
// BM_PrepareShape measures the one-time chaining, BM_DrawCachedShape the
// per-frame draw of the same shape, the others one fill kind each.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/parse/shape.h"
#include "engine/raster/shape_paths.h"
#include "engine/raster/shape_path_cache.h"
#include "engine/raster/shape_renderer.h"
#include "tests/support/swf_shapes.h"

using namespace testsupport;

namespace {

constexpr int kSize = 800;
const engine::Matrix kToPixels{1.0 / 20, 0, 0, 1.0 / 20, 0, 0};

engine::Shape Parse(const ShapeBuilder& b) {
  const Bytes body = b.TagBody(1);
  engine::BitReader in(body.data(), body.size());
  in.U16();
  return engine::ParseDefineShape(b.TagCode(), in);
}

// A grid of cells, each a square of its own colour with a curved edge and
// an outline: `cells`² fills that share edges with their neighbours, as
// drawn by an authoring tool (each edge once, with fills on both sides).
engine::Shape Grid(int cells) {
  ShapeBuilder b(3);
  const int step = kSize * 20 / cells;
  for (int i = 0; i < cells * cells; ++i) {
    b.AddFill(SolidFill(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11), 200));
  }
  LineSpec line;
  line.width = 20;
  const int l = b.AddLine(line);
  auto cell = [cells](int x, int y) { return (x < 0 || y < 0 || x >= cells || y >= cells) ? 0 : y * cells + x + 1; };
  for (int y = 0; y <= cells; ++y) {  // horizontal edges, walked east: fill above is fill0
    for (int x = 0; x < cells; ++x) {
      b.SetStyles(cell(x, y - 1), cell(x, y), l).MoveTo(x * step, y * step);
      b.CurveTo(x * step + step / 2, y * step + step / 8, (x + 1) * step, y * step);
    }
  }
  for (int x = 0; x <= cells; ++x) {  // vertical edges, walked south: fill west is fill1
    for (int y = 0; y < cells; ++y) {
      b.SetStyles(cell(x, y), cell(x - 1, y), l).MoveTo(x * step, y * step).LineTo(x * step, (y + 1) * step);
    }
  }
  return Parse(b);
}

struct Target {
  Target()
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize)), cr(cairo_create(surface)) {}
  ~Target() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
  engine::ShapePathCache paths;  // as a movie keeps them: prepared on the first draw
};

void BM_PrepareShape(benchmark::State& state) {
  const engine::Shape shape = Grid(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::PrepareShape(shape));
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_PrepareShape)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_DrawCachedShape(benchmark::State& state) {
  const engine::Shape shape = Grid(static_cast<int>(state.range(0)));
  Target target;
  for (auto _ : state) engine::DrawShape(target.cr, shape, kToPixels, {}, {}, &target.paths);
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_DrawCachedShape)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

engine::Shape OneFill(const FillSpec& fill) {
  ShapeBuilder b(3);
  const int f = b.AddFill(fill);
  b.SetStyles(std::nullopt, f, std::nullopt).Rectangle(0, 0, kSize * 20, kSize * 20);
  return Parse(b);
}

void BM_DrawGradient(benchmark::State& state) {
  const std::uint8_t type = static_cast<std::uint8_t>(state.range(0));
  const engine::Shape shape = OneFill(GradientFill(type, GradientBox(0, 0, kSize * 10, kSize * 10),
                                                   {{0, {255, 0, 0, 255}}, {90, {0, 255, 0, 255}}, {255, {0, 0, 255, 255}}},
                                                   1, static_cast<std::uint8_t>(state.range(1))));
  Target target;
  for (auto _ : state) engine::DrawShape(target.cr, shape, kToPixels, {}, {}, &target.paths);
}
BENCHMARK(BM_DrawGradient)->Args({0x10, 0})->Args({0x10, 1})->Args({0x12, 0})->Unit(benchmark::kMicrosecond);

void BM_DrawBitmapFill(benchmark::State& state) {
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
  {
    // Content of its own: Cairo skips painting a surface never drawn on.
    cairo_t* cr = cairo_create(pixels);
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 256, 256);
    cairo_pattern_add_color_stop_rgba(ramp, 0, 1, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(ramp, 1, 0, 0, 1, 0.5);
    cairo_set_source(cr, ramp);
    cairo_paint(cr);
    cairo_pattern_destroy(ramp);
    cairo_destroy(cr);
  }
  const std::shared_ptr<cairo_surface_t> bitmap(pixels, cairo_surface_destroy);
  Matrix2D m;
  m.a = m.d = 20 * 1.7;  // scaled up, the common case for backgrounds
  m.b = 3;
  const engine::Shape shape = OneFill(BitmapFill(static_cast<std::uint8_t>(state.range(0)), 1, m));
  const engine::BitmapLookup lookup = [&](std::uint16_t) { return bitmap.get(); };
  engine::ColorTransform cx;
  if (state.range(1)) cx.rMult = 128;  // a colour transform copies the pixels
  Target target;
  for (auto _ : state) engine::DrawShape(target.cr, shape, kToPixels, cx, lookup, &target.paths);
}
BENCHMARK(BM_DrawBitmapFill)->Args({0x40, 0})->Args({0x42, 0})->Args({0x40, 1})->Unit(benchmark::kMicrosecond);

void BM_DrawMorph(benchmark::State& state) {
  MorphShapeBuilder b(1);
  const int f = b.AddFill({SolidFill(255, 0, 0), SolidFill(0, 0, 255)});
  // A 500-point circle morphing into a flattened ellipse of curves.
  b.start.SetStyles(std::nullopt, f, std::nullopt).MoveTo(15000, 8000);
  b.end.MoveTo(15000, 8000);
  const int points = 500;
  auto at = [](double radiusX, double radiusY, double a) {
    return std::pair<int, int>{static_cast<int>(std::lround(8000 + radiusX * std::cos(a))),
                               static_cast<int>(std::lround(8000 + radiusY * std::sin(a)))};
  };
  for (int i = 1; i <= points; ++i) {
    const double a = 2 * M_PI * i / points;
    const auto p = at(7000, 7000, a);
    const auto c = at(7000, 3000, a - M_PI / points);
    const auto q = at(7000, 3000, a);
    b.start.LineTo(p.first, p.second);
    b.end.CurveTo(c.first, c.second, q.first, q.second);
  }
  const Bytes body = b.TagBody(1);
  engine::BitReader in(body.data(), body.size());
  in.U16();
  const engine::MorphShape morph = engine::ParseDefineMorphShape(b.TagCode(), in);
  Target target;
  double ratio = 0;
  for (auto _ : state) {
    engine::DrawMorphShape(target.cr, morph, ratio, kToPixels, {}, {}, &target.paths);
    ratio = ratio >= 1 ? 0 : ratio + 0.01;
  }
}
BENCHMARK(BM_DrawMorph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
