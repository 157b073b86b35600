// A mask blended straight into the rows must leave exactly the bytes
// cairo_mask_surface leaves, for every colour, alpha, coverage level,
// position against the edges, and whole-pixel clip; where it cannot be
// exact it must touch nothing and say so.
#include "engine/raster/mask_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// The mask is smaller than the target, so a placement can put it wholly inside, across an edge or
// wholly off the target.
constexpr int kWidth = 48, kHeight = 40;
constexpr int kMaskWidth = 23, kMaskHeight = 19;

// Every coverage level somewhere, with rows of none and of full coverage.
std::vector<std::uint8_t> MaskPixels(int stride) {
  // The buffer is zero-filled, so the row padding past kMaskWidth stays 0. For A8 at width 23,
  // Cairo's stride is 24, which leaves one padding byte per row.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * kMaskHeight, 0);
  // Row 0 has no coverage and row 1 has full coverage. Every other byte is (37x + 11y + xy) mod
  // 256; for example x = 3, y = 2 gives 111 + 22 + 6 = 139.
  for (int y = 0; y < kMaskHeight; ++y)
    for (int x = 0; x < kMaskWidth; ++x)
      pixels[static_cast<std::size_t>(y) * stride + x] =
          y == 0 ? 0 : y == 1 ? 255 : static_cast<std::uint8_t>((x * 37 + y * 11 + x * y) % 256);
  return pixels;
}

enum class Background { kWhite, kClear, kTranslucentNoise };

// Each call restarts the seed at 7, so the BlendMaskOver pass and the cairo_mask_surface pass
// start from byte-identical backgrounds.
cairo_surface_t* MakeTarget(Background background) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  // The flush before writing the pixel data directly and the mark_dirty after it keep Cairo's view
  // of the surface in step with the raw writes.
  cairo_surface_flush(surface);
  auto* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t seed = 7;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint32_t pixel = 0;
      if (background == Background::kWhite) pixel = 0xffffffffu;
      if (background == Background::kTranslucentNoise) {
        // This is a linear congruential step; unsigned arithmetic wraps it modulo 2^32.
        seed = seed * 1103515245u + 12345u;
        // Each colour channel is scaled by a/255, so no channel exceeds alpha, as premultiplied
        // ARGB32 requires.
        const std::uint32_t a = (seed >> 8) & 0xff, r = ((seed >> 16) & 0xff) * a / 255,
                            g = ((seed >> 4) & 0xff) * a / 255, b = (seed & 0xff) * a / 255;
        pixel = a << 24 | r << 16 | g << 8 | b;
      }
      // The pixel is stored as a native-endian 32-bit word, which is how Cairo lays out ARGB32.
      reinterpret_cast<std::uint32_t*>(rows + y * stride)[x] = pixel;
    }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// The flush lands pending drawing in memory before the copy. The copy takes stride × kHeight
// bytes, so this is only for surfaces kHeight rows tall.
std::vector<std::uint8_t> Bytes(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * kHeight};
}

// Components run from 0 to 1, as cairo_set_source_rgba takes them.
struct Colour {
  double r, g, b, a;
};

// Draws the mask at (x, y) on each background, once through BlendMaskOver
// and once through cairo_mask_surface, with `state` setting up the context
// (clip, group) and `finish` closing it; the two pictures must be equal.
void ExpectSameAsCairo(const std::string& what, const Colour& colour, int x, int y,
                       const std::function<void(cairo_t*)>& state = nullptr,
                       const std::function<void(cairo_t*)>& finish = nullptr) {
  // The mask uses Cairo's own A8 stride so the same buffer can back the reference mask surface.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kMaskWidth);
  std::vector<std::uint8_t> pixels = MaskPixels(stride);
  // The mask is given as data, width, height and stride, in that order.
  const engine::CoverageMask mask{pixels.data(), kMaskWidth, kMaskHeight, stride};
  for (Background background : {Background::kWhite, Background::kClear, Background::kTranslucentNoise}) {
    SCOPED_TRACE(what + ", background " + std::to_string(static_cast<int>(background)));
    // Each call draws on a fresh target. With direct set, BlendMaskOver must accept the blend;
    // otherwise Cairo masks through a surface wrapping the same pixel buffer.
    auto draw = [&](bool direct) {
      cairo_surface_t* surface = MakeTarget(background);
      cairo_t* cr = cairo_create(surface);
      // state runs before the source is set, so a group it pushes is the place both paths draw
      // into.
      if (state) state(cr);
      cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
      if (direct) {
        EXPECT_TRUE(engine::BlendMaskOver(cr, mask, x, y));
      } else {
        cairo_surface_t* maskSurface =
            cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, kMaskWidth, kMaskHeight, stride);
        cairo_mask_surface(cr, maskSurface, x, y);
        cairo_surface_destroy(maskSurface);
      }
      // finish, such as popping a group and painting it, must run before the context is destroyed.
      if (finish) finish(cr);
      cairo_destroy(cr);
      std::vector<std::uint8_t> bytes = Bytes(surface);
      cairo_surface_destroy(surface);
      return bytes;
    };
    const std::vector<std::uint8_t> expected = draw(false), blended = draw(true);
    ASSERT_EQ(blended.size(), expected.size());
    std::size_t differing = 0, first = 0;
    // Because of the short-circuit, first is set only when the count was still zero, so it holds
    // the index of the earliest difference.
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (blended[i] != expected[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at byte " << first << ": " << int(blended[first]) << " instead of "
                             << int(expected[first]);
  }
}

}  // namespace

TEST(BlendMaskOver, EveryAlphaGivesCairosBytes) {
  const Colour colours[] = {
      {0.1, 0.3, 0.8, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0.5, 0.25, 0.75, 1}, {0.999, 0.001, 0.5, 1}};
  for (const Colour& base : colours)
    for (int alpha = 0; alpha <= 255; alpha += (alpha < 8 || alpha > 247) ? 1 : 7) {
      Colour colour = base;
      // Dividing by 255.0 gives alphas that sit exactly on byte levels.
      colour.a = alpha / 255.0;
      // At (11, 9) the 23×19 mask ends at (34, 28), wholly inside the 48×40 target.
      ExpectSameAsCairo("colour " + std::to_string(base.r) + " alpha " + std::to_string(alpha), colour, 11, 9);
    }
  // Alphas between the byte steps, as a colour transform makes them.
  for (double alpha : {0.3333, 0.0019, 0.0021, 0.99805, 0.5 + 1e-9})
    ExpectSameAsCairo("alpha " + std::to_string(alpha), {0.2, 0.6, 0.9, alpha}, 11, 9);
}

TEST(BlendMaskOver, PositionsAndClipsGiveCairosBytes) {
  const Colour colour{0.8, 0.4, 0.1, 0.6};
  struct Case {
    const char* what;
    int x, y;
    std::function<void(cairo_t*)> state, finish;
  } cases[] = {
      {"inside", 5, 6, nullptr, nullptr},
      {"over the left and top edges", -7, -4, nullptr, nullptr},
      {"over the right and bottom edges", kWidth - 9, kHeight - 5, nullptr, nullptr},
      {"wholly outside", kWidth + 3, 2, nullptr, nullptr},
      {"a whole-pixel clip", 5, 6, [](cairo_t* cr) { cairo_rectangle(cr, 8, 3, 12, 30); cairo_clip(cr); }, nullptr},
      {"a clip of two rectangles", 5, 6,
       [](cairo_t* cr) {
         // The two rectangles are disjoint and on whole pixels. Under the winding rule their union
         // is the clip.
         cairo_rectangle(cr, 0, 0, 12, 12);
         cairo_rectangle(cr, 14, 10, 20, 6);
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
         cairo_clip(cr);
       },
       nullptr},
      {"a group under a clip, offset from the surface", 9, 4,
       [](cairo_t* cr) {
         // The clip is set before the group is pushed, so the group's surface sits under that
         // clip.
         cairo_rectangle(cr, 13, 7, 20, 25);
         cairo_clip(cr);
         cairo_push_group(cr);
       },
       [](cairo_t* cr) {
         // Popping the group and painting it brings the group's pixels onto the surface, where
         // both pictures are compared.
         cairo_pop_group_to_source(cr);
         cairo_paint(cr);
       }},
  };
  // Each case is checked on all three backgrounds by ExpectSameAsCairo.
  for (const Case& c : cases) ExpectSameAsCairo(c.what, colour, c.x, c.y, c.state, c.finish);
}

TEST(BlendMaskOver, LeavesToCairoWhatItCannotDoExactly) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kMaskWidth);
  std::vector<std::uint8_t> pixels = MaskPixels(stride);
  const engine::CoverageMask mask{pixels.data(), kMaskWidth, kMaskHeight, stride};
  struct Case {
    const char* what;
    std::function<cairo_t*(cairo_t* cr)> prepare;  // the context blended into
  } cases[] = {
      {"a clip at a fraction of a pixel",
       [](cairo_t* cr) {
         // The left edge at x = 3.5 falls inside a pixel, so the clip is not whole-pixel.
         cairo_rectangle(cr, 3.5, 3, 20, 20);
         cairo_clip(cr);
         return cr;
       }},
      {"a round clip", [](cairo_t* cr) { cairo_arc(cr, 20, 20, 12, 0, 7); cairo_clip(cr); return cr; }},
      {"another operator", [](cairo_t* cr) { cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE); return cr; }},
      {"a gradient source",
       [](cairo_t* cr) {
         cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 10, 0);
         cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
         cairo_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
         cairo_set_source(cr, gradient);
         cairo_pattern_destroy(gradient);
         return cr;
       }},
      {"a scaled user space", [](cairo_t* cr) { cairo_scale(cr, 2, 2); return cr; }},
      {"a translated user space", [](cairo_t* cr) { cairo_translate(cr, 1, 0); return cr; }},
      {"an alpha-only group", [](cairo_t* cr) { cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA); return cr; }},
      {"a context in error", [](cairo_t* cr) { cairo_restore(cr); return cr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cairo_surface_t* surface = MakeTarget(Background::kWhite);
    cairo_t* cr = cairo_create(surface);
    // The solid source is set first, so the gradient case replaces it while the others keep it.
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 0.8);
    c.prepare(cr);
    // The snapshot is taken after prepare, so only what BlendMaskOver itself might write is
    // compared.
    const std::vector<std::uint8_t> before = Bytes(surface);
    EXPECT_FALSE(engine::BlendMaskOver(cr, mask, 5, 5));
    cairo_destroy(cr);
    // The bytes are read after the context is destroyed. Any drawing BlendMaskOver had made on the
    // surface would show as a difference here.
    EXPECT_TRUE(Bytes(surface) == before) << "nothing painted";
    cairo_surface_destroy(surface);
  }
}

// A text's glyphs go through one MaskBlendTarget: colours change between
// masks, a gradient source and a Cairo fill come between them (the caller
// releasing the target first), under a clip of two rectangles. The picture
// must be the one cairo_mask_surface makes mask by mask.
TEST(MaskBlendTarget, ManyMasksWithChangingSourcesGiveCairosBytes) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kMaskWidth);
  std::vector<std::uint8_t> pixels = MaskPixels(stride);
  const engine::CoverageMask mask{pixels.data(), kMaskWidth, kMaskHeight, stride};
  struct Step {
    Colour colour;
    bool gradient = false;  // a source the rows cannot take
    bool fill = false;      // Cairo fills a rectangle before the mask
    int x = 0, y = 0;
  };
  // The first two steps repeat one colour and the fourth uses a gradient. The fifth fills first,
  // and the last two cross the left and top edges.
  const std::vector<Step> steps = {
      {{0.1, 0.3, 0.8, 1}, false, false, 2, 3},    {{0.1, 0.3, 0.8, 1}, false, false, 20, 5},
      {{0.9, 0.2, 0.1, 0.5}, false, false, 10, 12}, {{0, 0, 0, 1}, true, false, 15, 8},
      {{0.4, 0.7, 0.2, 0.8}, false, true, 30, 20},  {{0.4, 0.7, 0.2, 0.8}, false, false, -5, 25},
      {{1, 1, 1, 0.3}, false, false, 33, -4},
  };
  // The clear background is not used in this test.
  for (Background background : {Background::kWhite, Background::kTranslucentNoise}) {
    SCOPED_TRACE(static_cast<int>(background));
    auto draw = [&](bool direct) {
      cairo_surface_t* surface = MakeTarget(background);
      cairo_t* cr = cairo_create(surface);
      // The rectangles meet at x = 31 and lie on whole pixels.
      cairo_rectangle(cr, 1, 2, 30, 25);
      cairo_rectangle(cr, 31, 10, 12, 28);
      cairo_clip(cr);
      // The reference pass gives the target a null context, and it must then refuse every blend
      // (checked below).
      engine::MaskBlendTarget target(direct ? cr : nullptr);
      for (const Step& step : steps) {
        if (step.fill) {
          // The target is released before Cairo draws on cr itself.
          target.Release();
          cairo_rectangle(cr, 5, 5, 20, 20);
          cairo_fill(cr);
        }
        if (step.gradient) {
          cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, kWidth, 0);
          cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
          cairo_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 0.5);
          cairo_set_source(cr, gradient);
          cairo_pattern_destroy(gradient);
        } else {
          cairo_set_source_rgba(cr, step.colour.r, step.colour.g, step.colour.b, step.colour.a);
        }
        // SourceChanged follows every source change, including a repeat of the same colour.
        target.SourceChanged();
        // An accepted blend skips the Cairo fallback. Only the direct pass with a solid source may
        // accept.
        if (target.Blend(mask, step.x, step.y)) {
          EXPECT_TRUE(direct && !step.gradient);
          continue;
        }
        EXPECT_TRUE(!direct || step.gradient);
        // A refused blend releases the target before cairo_mask_surface draws the same mask.
        target.Release();
        cairo_surface_t* maskSurface =
            cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, kMaskWidth, kMaskHeight, stride);
        cairo_mask_surface(cr, maskSurface, step.x, step.y);
        cairo_surface_destroy(maskSurface);
      }
      // The final Release comes before the context is destroyed and the bytes are read.
      target.Release();
      cairo_destroy(cr);
      std::vector<std::uint8_t> bytes = Bytes(surface);
      cairo_surface_destroy(surface);
      return bytes;
    };
    // Each pass builds its own surface, so the order in which the two operands are evaluated does
    // not matter.
    EXPECT_TRUE(draw(true) == draw(false)) << "the pictures differ";
  }
}
