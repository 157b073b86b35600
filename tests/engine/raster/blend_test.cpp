/*
 * Checks the per-pixel blend rule against hand-worked premultiplied values, and checks that every
 * result keeps each colour channel at or below alpha. It then checks that CompositeBlended matches
 * BlendPixel for each mode, leaves pixels outside the image untouched and respects clips and
 * pushed groups. It also checks which modes need a group or a layer parent. Through the
 * DrawWithEffects fixture it covers whole objects with blend modes, filters, opaque backgrounds,
 * colour transforms and nested groups. Pixel comparisons allow a small per-channel tolerance where
 * rounding differs between paths.
 */
#include "engine/raster/blend.h"
#include "engine/raster/blend_group.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using engine::BlendMode;
using engine::DeviceImage;
using engine::PixelRect;

namespace {

// Formats a pixel as eight upper-case hex digits for failure messages.
std::string Hex(std::uint32_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", p);
  return text;
}

// Largest per-channel difference of two ARGB32 pixels.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
  // Alpha is compared too, since the loop walks all four bytes; for example, 0xFF80007F against
  // 0xFF80007E gives 1.
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

// Fills the image in row-major order, so pixels must hold width × height entries.
DeviceImage ImageOf(const PixelRect& rect, const std::vector<std::uint32_t>& pixels) {
  DeviceImage image = engine::CreateDeviceImage(rect);
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) engine::PixelRow(image.surface.get(), y)[x] = pixels[y * rect.width + x];
  // The pixels were written straight into the surface's memory, so Cairo must be told before it
  // reads them.
  cairo_surface_mark_dirty(image.surface.get());
  return image;
}

std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  // Pending drawing must reach memory before the raw row is read.
  cairo_surface_flush(surface);
  return engine::PixelRow(surface, y)[x];
}

// The loop-based tests run over these fourteen modes, so a mode left off this list goes untested
// there.
constexpr BlendMode kAllModes[] = {BlendMode::kNormal,  BlendMode::kLayer,      BlendMode::kMultiply,
                                   BlendMode::kScreen,  BlendMode::kLighten,    BlendMode::kDarken,
                                   BlendMode::kDifference, BlendMode::kAdd,     BlendMode::kSubtract,
                                   BlendMode::kInvert,  BlendMode::kAlpha,      BlendMode::kErase,
                                   BlendMode::kOverlay, BlendMode::kHardLight};

}  // namespace

// Expected values worked out by hand from the formulas in blend.h
// (premultiplied 0xAARRGGBB, channel/255).
TEST(BlendPixel, MatchesHandComputedValues) {
  struct Case {
    const char* what;
    BlendMode mode;
    std::uint32_t source, destination, expected;
  } cases[] = {
      {"normal: half red over blue", BlendMode::kNormal, 0x80800000, 0xFF0000FF, 0xFF80007F},
      {"layer composites like normal", BlendMode::kLayer, 0x80800000, 0xFF0000FF, 0xFF80007F},
      {"normal over nothing keeps the source", BlendMode::kNormal, 0x80800000, 0x00000000, 0x80800000},
      {"multiply", BlendMode::kMultiply, 0xFF808080, 0xFFFF4000, 0xFF802000},
      {"multiply, half-transparent source", BlendMode::kMultiply, 0x80800000, 0xFF00FF00, 0xFF007F00},
      {"multiply onto nothing shows the source", BlendMode::kMultiply, 0x80800000, 0x00000000, 0x80800000},
      {"screen", BlendMode::kScreen, 0xFF808080, 0xFF404040, 0xFFA0A0A0},
      {"lighten", BlendMode::kLighten, 0xFF204080, 0xFF802040, 0xFF804080},
      {"darken", BlendMode::kDarken, 0xFF204080, 0xFF802040, 0xFF202040},
      {"difference", BlendMode::kDifference, 0xFF204080, 0xFF802040, 0xFF602040},
      {"add saturates", BlendMode::kAdd, 0xFF808080, 0xFFA01020, 0xFFFF90A0},
      {"add adds alpha too", BlendMode::kAdd, 0x80400000, 0x80004000, 0xFF404000},
      {"subtract clamps at zero", BlendMode::kSubtract, 0xFF404040, 0xFF806020, 0xFF402000},
      {"subtract takes a half-transparent source's premultiplied colour", BlendMode::kSubtract, 0x80808080,
       0xFFC08040, 0xFF400000},
      {"subtract from a half-transparent destination", BlendMode::kSubtract, 0x80200000, 0x80604000, 0xBF404000},
      {"subtract of nothing keeps the destination", BlendMode::kSubtract, 0x00000000, 0x80604000, 0x80604000},
      {"invert ignores the source colour", BlendMode::kInvert, 0xFF123456, 0xFF204080, 0xFFDFBF7F},
      {"invert by half a source", BlendMode::kInvert, 0x80000000, 0xFF000000, 0xFF808080},
      {"invert never adds coverage", BlendMode::kInvert, 0xFFFFFFFF, 0x00000000, 0x00000000},
      {"alpha keeps the destination times source alpha", BlendMode::kAlpha, 0x80000000, 0xFFFF0000, 0x80800000},
      {"alpha with an almost transparent source nearly clears", BlendMode::kAlpha, 0x01000000, 0xFFFF0000, 0x01010000},
      {"alpha leaves pixels the object does not reach", BlendMode::kAlpha, 0x00000000, 0xFFFF0000, 0xFFFF0000},
      {"erase removes by source alpha", BlendMode::kErase, 0x40000000, 0xFF00FF00, 0xBF00BF00},
      {"erase with a transparent source keeps", BlendMode::kErase, 0x00000000, 0xFF00FF00, 0xFF00FF00},
      {"overlay picks by the destination", BlendMode::kOverlay, 0xFF404040, 0xFFC0C0C0, 0xFFA1A1A1},
      {"hardlight picks by the source", BlendMode::kHardLight, 0xFF404040, 0xFFC0C0C0, 0xFF606060},
  };
  // Each case allows one unit per channel for rounding; for example, in half red over blue the
  // blue becomes 255 × (255 − 128) / 255 = 127, giving 0xFF80007F.
  for (const auto& c : cases) {
    std::uint32_t got = engine::BlendPixel(c.source, c.destination, c.mode);
    EXPECT_LE(ChannelDistance(got, c.expected), 1) << c.what << ": got " << Hex(got) << ", want " << Hex(c.expected);
  }
}

TEST(BlendPixel, ResultIsAlwaysValidPremultiplied) {
  const std::uint32_t samples[] = {0x00000000, 0xFFFFFFFF, 0x80808080, 0x80800000, 0xFF123456, 0x40302010, 0x01010101};
  for (BlendMode mode : kAllModes)
    for (std::uint32_t s : samples)
      for (std::uint32_t d : samples) {
        // Seven samples against seven samples in fourteen modes give 686 checks.
        std::uint32_t p = engine::BlendPixel(s, d, mode);
        std::uint32_t a = p >> 24;
        // A premultiplied pixel is valid only when no colour channel exceeds its alpha.
        EXPECT_TRUE(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a)
            << "mode " << int(mode) << " " << Hex(s) << " on " << Hex(d) << " gave " << Hex(p);
      }
}

// The compositing path (Cairo operators for some modes, our pixel code for
// the rest) must agree with the per-pixel rule for every mode, leave
// pixels outside the image alone, and respect the clip.
TEST(CompositeBlended, AgreesWithThePixelRuleForEveryMode) {
  // Eight destination pixels; only x 1 to 6 lie under the image.
  const std::vector<std::uint32_t> background = {0xFF204080, 0xFFC0C0C0, 0x80400000, 0x00000000,
                                                 0xFFFFFFFF, 0xFF000000, 0x40102030, 0xFF806020};
  // Source pixel i lands on destination pixel i + 1.
  const std::vector<std::uint32_t> source = {0xFF808080, 0x80800000, 0xFF404040, 0x40000040, 0x00000000, 0xFF123456};
  for (BlendMode mode : kAllModes) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 1);
    for (int x = 0; x < 8; ++x) engine::PixelRow(target, 0)[x] = background[x];
    cairo_surface_mark_dirty(target);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, 3, 3);  // the context's matrix must not matter
    // The rect is in device pixels, placed one pixel in from the left edge.
    DeviceImage image = ImageOf({1, 0, 6, 1}, source);
    engine::CompositeBlended(cr, image, mode);
    cairo_destroy(cr);
    // The two edge pixels must match exactly, not within a tolerance.
    EXPECT_EQ(PixelAt(target, 0, 0), background[0]) << "mode " << int(mode) << " touched a pixel left of the image";
    EXPECT_EQ(PixelAt(target, 7, 0), background[7]) << "mode " << int(mode) << " touched a pixel right of the image";
    for (int x = 1; x < 7; ++x) {
      std::uint32_t want = engine::BlendPixel(source[x - 1], background[x], mode);
      std::uint32_t got = PixelAt(target, x, 0);
      // Two units are allowed because the Cairo-operator path can round differently from
      // BlendPixel.
      EXPECT_LE(ChannelDistance(got, want), 2)
          << "mode " << int(mode) << " pixel " << x << ": got " << Hex(got) << ", want " << Hex(want);
    }
    cairo_surface_destroy(target);
  }
}

TEST(CompositeBlended, RespectsTheClipAndWorksInsideAGroup) {
  for (BlendMode mode : {BlendMode::kMultiply, BlendMode::kSubtract, BlendMode::kErase, BlendMode::kAlpha}) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(target);
    // Half, three-quarters and full become 0xFF80BFFF, the value checked at (3, 1).
    cairo_set_source_rgb(cr, 0.5, 0.75, 1.0);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, 2, 4);  // left half only
    cairo_clip(cr);
    // A pushed group starts transparent, so the same colour is painted again to give
    // CompositeBlended the same backdrop as the target.
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0.5, 0.75, 1.0);
    cairo_paint(cr);
    DeviceImage image = ImageOf({0, 0, 4, 4}, std::vector<std::uint32_t>(16, 0x80404040));
    engine::CompositeBlended(cr, image, mode);
    cairo_pop_group_to_source(cr);
    // SOURCE replaces the target's pixels with the group, but only inside the clip.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);

    // Pixel (3, 1) lies in the clipped-out right half.
    std::uint32_t original = PixelAt(target, 3, 1);
    EXPECT_EQ(original, 0xFF80BFFFu) << "mode " << int(mode) << " changed a clipped pixel";
    std::uint32_t want = engine::BlendPixel(0x80404040, 0xFF80BFFF, mode);
    // Pixel (1, 2) lies inside the clip, where the blended group was copied in.
    EXPECT_LE(ChannelDistance(PixelAt(target, 1, 2), want), 2) << "mode " << int(mode);
    cairo_surface_destroy(target);
  }
}

TEST(BlendModeRules, GroupsAndLayerParents) {
  for (BlendMode mode : kAllModes) {
    // Every mode except normal needs a group, and only alpha and erase cannot show without a layer
    // parent.
    EXPECT_EQ(engine::NeedsGroup(mode), mode != BlendMode::kNormal) << int(mode);
    EXPECT_EQ(engine::ShowsWithoutLayerParent(mode), mode != BlendMode::kAlpha && mode != BlendMode::kErase)
        << int(mode);
  }
}

// Whole objects through DrawWithEffects: the callback draws a 4 × 4 square
// at (2, 2) in red onto the context it is given.
class DrawWithEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 12);
    cr_ = cairo_create(target_);
    // Grey 0.5 reads back as 0xFF808080.
    cairo_set_source_rgb(cr_, 0.5, 0.5, 0.5);  // grey background
    cairo_paint(cr_);
  }
  void TearDown() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(target_);
  }
  // Returns how many times the callback ran; 0 means DrawWithEffects skipped the object.
  int Draw(const engine::ObjectEffects& fx, bool insideGroup = false) {
    int calls = 0;
    engine::DrawWithEffects(cr_, fx, {2, 2, 4, 4}, {1, 1}, insideGroup, [&](cairo_t* cr, const engine::ColorTransform&) {
      ++calls;
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_rectangle(cr, 2, 2, 4, 4);
      cairo_fill(cr);
    });
    return calls;
  }
  std::uint32_t At(int x, int y) { return PixelAt(target_, x, y); }

  cairo_surface_t* target_ = nullptr;
  cairo_t* cr_ = nullptr;
};

TEST_F(DrawWithEffectsTest, PlainObjectDrawsDirectly) {
  EXPECT_EQ(Draw({}), 1);
  // (3, 3) lies inside the square and (7, 7) outside it.
  EXPECT_EQ(At(3, 3), 0xFFFF0000u);
  EXPECT_EQ(At(7, 7), 0xFF808080u);
}

TEST_F(DrawWithEffectsTest, BlendModeCompositesTheGroup) {
  engine::ObjectEffects fx;
  fx.blendMode = BlendMode::kMultiply;
  EXPECT_EQ(Draw(fx), 1);
  // Red multiplied by grey keeps 0x80 on red and zeroes green and blue.
  EXPECT_LE(ChannelDistance(At(3, 3), 0xFF800000u), 1) << Hex(At(3, 3));
  EXPECT_EQ(At(7, 7), 0xFF808080u);
}

TEST_F(DrawWithEffectsTest, AlphaAndEraseNeedAGroupBeneath) {
  engine::ObjectEffects fx;
  fx.blendMode = BlendMode::kErase;
  // Without a group the callback never runs.
  EXPECT_EQ(Draw(fx, false), 0) << "no group: nothing is drawn";
  EXPECT_EQ(At(3, 3), 0xFF808080u);
  EXPECT_EQ(Draw(fx, true), 1);
  // Erasing fully opaque red clears the pixel to fully transparent.
  EXPECT_EQ(At(3, 3), 0u) << "inside a group: the square erases what is beneath";
  EXPECT_EQ(At(7, 7), 0xFF808080u);
}

TEST_F(DrawWithEffectsTest, FiltersAndOpaqueBackground) {
  engine::DropShadowFilter shadow;
  shadow.blurX = shadow.blurY = 0;
  shadow.angle = 0;
  // With no blur and angle 0, the shadow shifts x by 3, so the square's columns 2 to 5 cast shadow
  // on columns 5 to 8.
  shadow.distance = 3;
  engine::ObjectEffects fx;
  fx.filters = {shadow};
  EXPECT_EQ(Draw(fx), 1);
  EXPECT_EQ(At(3, 3), 0xFFFF0000u);
  EXPECT_EQ(At(8, 3), 0xFF000000u) << "the shadow lands 3 pixels to the right";
  EXPECT_EQ(At(10, 3), 0xFF808080u);

  engine::ObjectEffects background;
  background.opaqueBackground = engine::Rgba{0, 0, 255, 0};
  cairo_reset_clip(cr_);
  // The callback draws nothing, so only the background shows.
  engine::DrawWithEffects(cr_, background, {1, 1, 6, 6}, {1, 1}, false, [](cairo_t*, const engine::ColorTransform&) {});
  EXPECT_EQ(At(1, 1), 0xFF0000FFu) << "opaque background fills the bounds, opaque whatever its alpha";

  background.opaqueBackground = engine::Rgba{0, 255, 0, 255};
  // These bounds cover pixels 2 to 3, so (4, 4) keeps the blue from the call before.
  background.backgroundBounds = PixelRect{2, 2, 2, 2};
  engine::DrawWithEffects(cr_, background, {1, 1, 6, 6}, {1, 1}, false, [](cairo_t*, const engine::ColorTransform&) {});
  EXPECT_EQ(At(2, 2), 0xFF00FF00u) << "its own bounds when given";
  EXPECT_EQ(At(4, 4), 0xFF0000FFu) << "not the slack around them";
}

TEST_F(DrawWithEffectsTest, GroupsStayInsideTheClip) {
  // The square spans columns 2 to 5, so columns 4 and 5 are clipped.
  cairo_rectangle(cr_, 0, 0, 4, 12);
  cairo_clip(cr_);
  engine::ObjectEffects fx;
  fx.blendMode = BlendMode::kSubtract;
  Draw(fx);
  EXPECT_EQ(At(5, 3), 0xFF808080u) << "clipped part untouched";
  // Subtracting red from grey clamps red at zero and leaves 0x80 on green and blue.
  EXPECT_LE(ChannelDistance(At(3, 3), 0xFF008080u), 1) << Hex(At(3, 3));
}

TEST_F(DrawWithEffectsTest, ColourTransformAppliesAfterFilters) {
  // A black shadow under a red tint comes out red, as Flash draws it.
  engine::DropShadowFilter shadow;
  shadow.blurX = shadow.blurY = 0;
  shadow.angle = 0;
  shadow.distance = 3;
  engine::ObjectEffects fx;
  fx.filters = {shadow};
  fx.colorTransform.rMult = 0;
  // With multiplier 0 and offset 255, red is forced full wherever the group has coverage.
  fx.colorTransform.rAdd = 255;
  EXPECT_TRUE(engine::NeedsEffectsGroup(fx));
  Draw(fx);
  EXPECT_EQ(At(8, 3), 0xFFFF0000u) << "the shadow is tinted";

  // A layer's alpha fades the flattened group: overlapping children do not
  // show through each other.
  engine::ObjectEffects layer;
  layer.blendMode = BlendMode::kLayer;
  // An aMult of 128 roughly halves the flattened group's alpha.
  layer.colorTransform.aMult = 128;
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  // The two squares overlap on columns 3 to 5, where red covers blue inside the group.
  engine::DrawWithEffects(cr_, layer, {0, 0, 12, 12}, {1, 1}, false, [](cairo_t* cr, const engine::ColorTransform&) {
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, 6, 6);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 3, 0, 6, 6);
    cairo_fill(cr);
  });
  // If each child faded separately, blue would show through at (4, 2).
  EXPECT_LE(ChannelDistance(At(4, 2), 0xFFFF7F7Fu), 2) << "half red over white, no blue beneath: " << Hex(At(4, 2));
}

TEST_F(DrawWithEffectsTest, NestedGroupsDrawInFrameCoordinates) {
  // A layer at (4, 4) holding a red square and, inside it, an erasing
  // square at (6, 6): the inner group must land at frame (6, 6), not at
  // (6, 6) of the layer's own picture.
  engine::ObjectEffects layer;
  layer.blendMode = BlendMode::kLayer;
  engine::DrawWithEffects(cr_, layer, {4, 4, 6, 6}, {1, 1}, false, [](cairo_t* cr, const engine::ColorTransform&) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 4, 4, 6, 6);
    cairo_fill(cr);
    // Inside the layer, the clip is reported in frame pixels equal to the layer's bounds.
    EXPECT_EQ(engine::DeviceClipRect(cr), (PixelRect{4, 4, 6, 6})) << "clip in frame pixels";
    engine::ObjectEffects erase;
    erase.blendMode = BlendMode::kErase;
    // insideGroup is true because the layer gives erase the group beneath it.
    engine::DrawWithEffects(cr, erase, {6, 6, 2, 2}, {1, 1}, true, [](cairo_t* inner, const engine::ColorTransform&) {
      cairo_set_source_rgb(inner, 0, 0, 0);
      cairo_rectangle(inner, 6, 6, 2, 2);
      cairo_fill(inner);
    });
  });
  EXPECT_EQ(At(5, 5), 0xFFFF0000u);
  // (5, 5) and (9, 9) are layer-only red, and (11, 11) lies outside the layer.
  EXPECT_EQ(At(7, 7), 0xFF808080u) << "erased through the layer to the grey beneath";
  EXPECT_EQ(At(9, 9), 0xFFFF0000u);
  EXPECT_EQ(At(11, 11), 0xFF808080u);
}
