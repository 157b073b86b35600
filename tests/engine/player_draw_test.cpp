// Drawing through the player: stage colour, scale modes, matrices and
// colour transforms composed down the tree, clip-depth masks, layers,
// visibility and frame jumps. Bitmaps placed as characters keep the
// pictures exact (one colour per bitmap, unsmoothed), so every expected
// pixel is known.

#include "engine/player.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/frame_image.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

struct Tag {
  int code;
  Bytes body;
};

constexpr Color kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kHalfWhite{255, 255, 255, 128};

// Stage 100 × 50 pixels. Characters 1..4 are 1 × 1 bitmaps: red, green,
// blue, half-transparent white.
std::shared_ptr<const engine::Movie> BuildMovie(const std::vector<std::vector<Tag>>& frames,
                                                const std::vector<Tag>& definitions = {},
                                                std::optional<Color> background = Color{40, 40, 40, 255},
                                                Rect stage = {0, 2000, 0, 1000}) {
  SwfWriter swf;
  swf.stage = stage;
  if (background) swf.SetBackgroundColor(background->r, background->g, background->b);
  const Color colors[] = {kRed, kGreen, kBlue, kHalfWhite};
  for (std::uint16_t id = 1; id <= 4; ++id) {
    const Color c = colors[id - 1];
    // Premultiplied ARGB.
    swf.AddTag(kTagDefineBitsLossless2,
               LosslessBody(id, 5, 1, 1, 0,
                            {c.a, static_cast<std::uint8_t>(c.r * c.a / 255), static_cast<std::uint8_t>(c.g * c.a / 255),
                             static_cast<std::uint8_t>(c.b * c.a / 255)}));
  }
  for (const Tag& tag : definitions) swf.AddTag(tag.code, tag.body);
  for (const auto& frame : frames) {
    for (const Tag& tag : frame) swf.AddTag(tag.code, tag.body);
    swf.ShowFrame();
  }
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

// Places bitmap `id` as a rectangle of pixels (x, y, w, h) in stage pixels.
Placement Box(std::uint16_t depth, std::uint16_t id, int x, int y, int w, int h) {
  Placement p;
  p.depth = depth;
  p.characterId = id;
  p.matrix = TestMatrix{static_cast<double>(w), 0, 0, static_cast<double>(h), x * 20, y * 20};
  return p;
}
Tag Place(const Placement& p) { return {PlaceObjectCode(p), PlaceObjectBody(p)}; }

Bytes Encoded(const std::vector<Tag>& tags) {
  Bytes out;
  for (const Tag& tag : tags) {
    const Bytes t = EncodeTag(tag.code, tag.body);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb At(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                            y * cairo_image_surface_get_stride(surface));
  const std::uint32_t p = row[x];
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

void ExpectColor(cairo_surface_t* surface, int x, int y, Rgb expected, const std::string& what, int tolerance = 1) {
  const Rgb got = At(surface, x, y);
  EXPECT_TRUE(std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
              std::abs(got.b - expected.b) <= tolerance)
      << what << " at (" << x << "," << y << "): got " << got << ", expected " << expected;
}

const Rgb kStage{40, 40, 40}, kR{255, 0, 0}, kG{0, 255, 0}, kB{0, 0, 255};

TEST(PlayerDraw, StageColourAndScaleModes) {
  // The stage is 100 × 50 and fully covered by red with a blue square in
  // its top-left 10 × 10 pixels; drawn into 200 × 200.
  auto movie = BuildMovie({{Place(Box(1, 1, 0, 0, 100, 50)), Place(Box(2, 3, 0, 0, 10, 10))}});
  struct Probe {
    int x, y;
    Rgb expected;
  };
  struct Case {
    engine::ScaleMode mode;
    const char* what;
    std::vector<Probe> probes;
  } cases[] = {
      // Scale 2, centred vertically: stage at y 50..150.
      {engine::ScaleMode::kShowAll, "show all", {{5, 25, kStage}, {5, 55, kB}, {25, 55, kR}, {195, 145, kR}, {100, 175, kStage}}},
      // Scale 4, centred horizontally: x from -100; the blue square is cropped off.
      {engine::ScaleMode::kNoBorder, "no border", {{2, 2, kR}, {199, 199, kR}, {100, 100, kR}}},
      // 2 × 4: blue covers 20 × 40.
      {engine::ScaleMode::kExactFit, "exact fit", {{15, 35, kB}, {25, 35, kR}, {15, 45, kR}, {199, 199, kR}}},
      // 1:1, centred: stage at (50, 75)..(150, 125).
      {engine::ScaleMode::kNoScale, "no scale", {{55, 80, kB}, {65, 80, kR}, {45, 80, kStage}, {100, 130, kStage}}},
  };
  for (const Case& c : cases) {
    auto image = engine::RenderFrameImage(movie, 0, 200, 200, c.mode);
    for (const Probe& p : c.probes) ExpectColor(image.get(), p.x, p.y, p.expected, c.what);
  }
  // No SetBackgroundColor: white.
  auto plain = BuildMovie({{Place(Box(1, 1, 0, 0, 10, 10))}}, {}, std::nullopt);
  auto image = engine::RenderFrameImage(plain, 0, 100, 50);
  ExpectColor(image.get(), 50, 25, {255, 255, 255}, "default stage colour");
  ExpectColor(image.get(), 5, 5, kR, "content");
}

TEST(PlayerDraw, TransformsComposeDownTheTree) {
  // Sprite 10 holds green at (0,0) 10 × 10 and red at (10,0). The root
  // places it twice: scaled 2 × at (20, 20) and with a colour transform.
  std::vector<Tag> inner = {Place(Box(1, 2, 0, 0, 10, 10)), Place(Box(2, 1, 10, 0, 10, 10)), {kTagShowFrame, {}}};
  Placement scaled;
  scaled.depth = 1;
  scaled.characterId = 10;
  scaled.matrix = TestMatrix{2, 0, 0, 2, 400, 400};
  Placement tinted;
  tinted.depth = 2;
  tinted.characterId = 10;
  tinted.matrix = TestMatrix{1, 0, 0, 1, 1200, 0};
  // Half the red, all the green plus 100 blue; alpha halved.
  tinted.colorTransform = TestColorTransform{128, 256, 256, 128, 0, 0, 100, 0};
  Placement overflow = Box(3, 3, 0, 40, 10, 10);
  overflow.colorTransform = TestColorTransform{512, 256, -256, 256, 0, 300, 0, 0};  // clamps to (0,255,0)
  auto movie = BuildMovie({{Place(scaled), Place(tinted), Place(overflow)}},
                          {{kTagDefineSprite, SpriteBody(10, 1, Encoded(inner))}});
  auto image = engine::RenderFrameImage(movie, 0, 100, 50);
  ExpectColor(image.get(), 25, 25, kG, "scaled sprite, first child");
  ExpectColor(image.get(), 45, 35, kR, "scaled sprite, second child");
  ExpectColor(image.get(), 19, 25, kStage, "left of the scaled sprite");
  // Green at alpha 0.5 with blue +100 over the stage: (0,255,100)·0.5 + 40·0.5.
  ExpectColor(image.get(), 65, 5, {20, 148, 70}, "tinted green", 2);
  // Red halved to 128 at alpha 0.5, blue +100.
  ExpectColor(image.get(), 75, 5, {84, 20, 70}, "tinted red", 2);
  ExpectColor(image.get(), 5, 45, kG, "clamped channels");
}

// FILTERLIST with one unblurred green drop shadow `distance` stage
// pixels to the right.
Bytes GreenShadow(int distance) {
  BitWriter out;
  out.WriteU8(1);
  out.WriteU8(0);  // drop shadow
  for (std::uint8_t c : {0, 255, 0, 255}) out.WriteU8(c);
  out.WriteU32(0);  // blur x
  out.WriteU32(0);  // blur y
  out.WriteU32(0);  // angle
  out.WriteU32(static_cast<std::uint32_t>(distance << 16));
  out.WriteU16(256);        // strength 1
  out.WriteU8(0x20 | 1);    // composite source, one pass
  return out.Data();
}

TEST(PlayerDraw, FilterDistancesFollowTheViewNotTheObjectsScale) {
  // A red 10 × 10 box (a bitmap scaled 10 ×) at (10, 10) with a shadow 5
  // pixels to the right, and a sprite scaled 3 × around a 5 × 5 box whose
  // own placement carries the same shadow.
  Placement box = Box(1, 1, 10, 10, 10, 10);
  box.version = 3;
  box.filterList = GreenShadow(5);
  Placement small = Box(1, 1, 0, 0, 5, 5);
  small.version = 3;
  small.filterList = GreenShadow(5);
  std::vector<Tag> inner = {Place(small), {kTagShowFrame, {}}};
  Placement scaled;
  scaled.depth = 2;
  scaled.characterId = 10;
  scaled.matrix = TestMatrix{3, 0, 0, 3, 800, 200};
  auto movie = BuildMovie({{Place(box), Place(scaled)}}, {{kTagDefineSprite, SpriteBody(10, 1, Encoded(inner))}});
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    auto image = engine::RenderFrameImage(movie, 0, 100 * scale, 50 * scale);
    const auto at = [&](double x, double y) { return std::pair{static_cast<int>(x * scale), static_cast<int>(y * scale)}; };
    // The view's scale moves the shadow with the stage; the box's own
    // 10 × and the sprite's 3 × do not.
    for (auto [x, y, expected, what] : std::vector<std::tuple<double, double, Rgb, const char*>>{
             {15, 15, kR, "box"},
             {22.5, 15, kG, "box's shadow"},
             {26, 15, kStage, "beyond the box's shadow"},
             {50, 12, kR, "box in the scaled sprite"},
             {57.5, 12, kG, "its shadow"},
             {61, 12, kStage, "beyond its shadow"}}) {
      const auto [px, py] = at(x, y);
      ExpectColor(image.get(), px, py, expected, what);
    }
  }
}

TEST(PlayerDraw, PlaceObject3CreatesItsCharacterFromTheIdOrTheClassName) {
  // The image flag says the object is a bitmap; the class name is read
  // only when its own flag is set, and the character comes from the id
  // when there is one, else from the class the movie's SymbolClass names.
  struct Case {
    const char* what;
    bool hasImage;
    std::optional<std::string> className;
    std::optional<std::uint16_t> characterId;
    Rgb expected;
  };
  const Case cases[] = {
      {"image flag with an id, no class name", true, std::nullopt, 1, kR},
      {"image flag with a class name, no id", true, "RedPixels", std::nullopt, kR},
      {"image flag, class name and id: the id", true, "flash.display.Bitmap", 2, kG},
      {"class name and id without the image flag", false, "BluePixels", 2, kG},
      {"a class name alone", false, "BluePixels", std::nullopt, kB},
      {"a class the movie does not name", true, "Unknown", std::nullopt, kStage},
      {"the image flag alone", true, std::nullopt, std::nullopt, kStage},
  };
  for (const Case& c : cases) {
    Placement p = Box(1, 1, 10, 10, 20, 20);
    p.version = 3;
    p.hasImage = c.hasImage;
    p.className = c.className;
    p.characterId = c.characterId;
    auto movie = BuildMovie({{Place(p)}}, {{kTagSymbolClass, SymbolClassBody({{1, "RedPixels"}, {3, "BluePixels"}})}});
    auto image = engine::RenderFrameImage(movie, 0, 100, 50);
    ExpectColor(image.get(), 20, 20, c.expected, c.what);
    ExpectColor(image.get(), 35, 20, kStage, std::string(c.what) + ": the placement's matrix was read");
  }
}

TEST(PlayerDraw, ClipDepthMasksTheDepthsItCovers) {
  // Mask at depth 2 over depths 3..4 covering the left half (x < 50).
  Placement mask = Box(2, 4, 0, 0, 50, 50);  // half-transparent: its alpha must not matter
  mask.clipDepth = 4;
  // Nested mask at depth 3 over depth 4 covering y < 20: depth 4 shows only
  // where both masks cover.
  Placement inner = Box(3, 4, 0, 0, 100, 20);
  inner.clipDepth = 4;
  auto movie = BuildMovie({{Place(Box(1, 3, 0, 40, 100, 10)), Place(mask), Place(inner),
                            Place(Box(4, 1, 0, 0, 100, 50)), Place(Box(5, 2, 80, 0, 20, 10))}});
  auto image = engine::RenderFrameImage(movie, 0, 100, 50);
  ExpectColor(image.get(), 10, 10, kR, "inside both masks");
  ExpectColor(image.get(), 10, 30, kStage, "inside the outer mask only");
  ExpectColor(image.get(), 60, 10, kStage, "inside the inner mask only");
  ExpectColor(image.get(), 10, 45, kB, "below the mask, unclipped");
  ExpectColor(image.get(), 60, 45, kB, "below the mask, outside it");
  ExpectColor(image.get(), 90, 5, kG, "above the masked depths");
  ExpectColor(image.get(), 48, 5, kR, "the mask's edge is exact");
  ExpectColor(image.get(), 51, 5, kStage, "the mask's edge is exact");
}

TEST(PlayerDraw, HundredsOfNestedMasksStayDrawable) {
  // 300 masks, each over all later depths: the first ones (within the
  // nesting limit) clip to the left half; the content beyond stays exact
  // there and the engine does not hold 300 offscreen surfaces.
  std::vector<Tag> frame;
  for (int i = 1; i <= 300; ++i) {
    Placement mask = Box(static_cast<std::uint16_t>(i), 1, 0, 0, 50, 50);
    mask.clipDepth = 1000;
    frame.push_back(Place(mask));
  }
  frame.push_back(Place(Box(500, 2, 0, 0, 100, 50)));
  auto movie = BuildMovie({frame});
  auto image = engine::RenderFrameImage(movie, 0, 100, 50);
  ExpectColor(image.get(), 25, 25, kG, "inside the masks");
  ExpectColor(image.get(), 75, 25, kStage, "outside the masks");
}

TEST(PlayerDraw, MaskInsideASpriteAndSpriteAsMask) {
  // Sprite 10 is a mask shape made of two boxes; the root uses it as mask.
  std::vector<Tag> maskParts = {Place(Box(1, 1, 0, 0, 10, 50)), Place(Box(2, 1, 90, 0, 10, 50)), {kTagShowFrame, {}}};
  Placement spriteMask;
  spriteMask.depth = 1;
  spriteMask.characterId = 10;
  spriteMask.clipDepth = 2;
  auto movie = BuildMovie({{Place(spriteMask), Place(Box(2, 2, 0, 0, 100, 50))}},
                          {{kTagDefineSprite, SpriteBody(10, 1, Encoded(maskParts))}});
  auto image = engine::RenderFrameImage(movie, 0, 100, 50);
  ExpectColor(image.get(), 5, 25, kG, "under the sprite mask's first part");
  ExpectColor(image.get(), 95, 25, kG, "under the sprite mask's second part");
  ExpectColor(image.get(), 50, 25, kStage, "between the parts");

  // A mask sprite whose parts are a mask and the content it would clip:
  // as a mask, the union of both parts counts.
  Placement innerMask = Box(1, 1, 0, 0, 10, 50);
  innerMask.clipDepth = 2;
  std::vector<Tag> maskedParts = {Place(innerMask), Place(Box(2, 1, 90, 0, 10, 50)), {kTagShowFrame, {}}};
  Placement maskedSprite;
  maskedSprite.depth = 1;
  maskedSprite.characterId = 11;
  maskedSprite.clipDepth = 2;
  auto nested = BuildMovie({{Place(maskedSprite), Place(Box(2, 2, 0, 0, 100, 50))}},
                           {{kTagDefineSprite, SpriteBody(11, 1, Encoded(maskedParts))}});
  auto union_ = engine::RenderFrameImage(nested, 0, 100, 50);
  ExpectColor(union_.get(), 5, 25, kG, "under the inner mask's shape");
  ExpectColor(union_.get(), 95, 25, kG, "under the shape the inner mask would clip away");
  ExpectColor(union_.get(), 50, 25, kStage, "outside both parts");
}

TEST(PlayerDraw, InvisibleObjectsAreNotDrawn) {
  Placement hidden = Box(2, 3, 0, 0, 100, 50);
  hidden.version = 3;
  hidden.visible = false;
  auto movie = BuildMovie({{Place(Box(1, 1, 0, 0, 50, 50)), Place(hidden)}});
  auto image = engine::RenderFrameImage(movie, 0, 100, 50);
  ExpectColor(image.get(), 25, 25, kR, "object below the hidden one");
  ExpectColor(image.get(), 75, 25, kStage, "hidden object");
}

// DefineButton2 body: records (state flags, character, depth, x in
// pixels, 10 × 10 box) then the end byte.
Bytes Button2(std::uint16_t id, const std::vector<std::array<int, 4>>& records) {
  BitWriter out;
  out.WriteU16(id);
  out.WriteU8(0);   // not a menu
  out.WriteU16(0);  // no actions
  for (const auto& [states, character, depth, x] : records) {
    out.WriteU8(static_cast<std::uint8_t>(states));
    out.WriteU16(static_cast<std::uint16_t>(character));
    out.WriteU16(static_cast<std::uint16_t>(depth));
    WriteMatrix(out, TestMatrix{10, 0, 0, 10, x * 20, 0});
    WriteColorTransformWithAlpha(out, TestColorTransform{});
  }
  out.WriteU8(0);
  return out.Data();
}

TEST(PlayerDraw, ButtonsShowTheirUpState) {
  // Up: red at x 0 and blue at x 20 (up and over); over only: green at 40;
  // hit area only: green at 60.
  Placement button;
  button.characterId = 20;
  auto movie = BuildMovie({{Place(button)}},
                          {{34, Button2(20, {{0x01, 1, 1, 0}, {0x03, 3, 2, 20}, {0x02, 2, 3, 40}, {0x08, 2, 4, 60}})}});
  auto image = engine::RenderFrameImage(movie, 0, 100, 50);
  ExpectColor(image.get(), 5, 5, kR, "up state");
  ExpectColor(image.get(), 25, 5, kB, "up and over states");
  ExpectColor(image.get(), 45, 5, kStage, "over state only");
  ExpectColor(image.get(), 65, 5, kStage, "hit area only");
}

TEST(PlayerDraw, LayersStackAboveTheMainMovie) {
  auto main = BuildMovie({{Place(Box(1, 1, 0, 0, 100, 50))}});
  // A layer movie with another stage size and colour: neither applies.
  auto overlay = BuildMovie({{Place(Box(1, 3, 0, 0, 20, 20))}}, {}, Color{0, 0, 0, 255}, {0, 400, 0, 400});
  engine::Player player;
  player.LoadMovie(0, main);
  player.LoadMovie(2, overlay);
  player.GotoFrame(0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 50);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, 3, 2);  // the caller's transform is honoured and kept
  player.Draw(cr, 0, 0, 100, 50, engine::ScaleMode::kExactFit);
  cairo_matrix_t after;
  cairo_get_matrix(cr, &after);
  EXPECT_EQ(after.x0, 3);
  EXPECT_EQ(after.y0, 2);
  ExpectColor(surface, 10, 10, kB, "layer 2 above layer 0");
  ExpectColor(surface, 50, 25, kR, "layer 0 around it");
  ExpectColor(surface, 1, 1, {0, 0, 0}, "outside the drawn rectangle");
  player.UnloadMovie(2);
  player.Draw(cr, 0, 0, 100, 50, engine::ScaleMode::kExactFit);
  ExpectColor(surface, 10, 10, kR, "layer 2 unloaded");
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(PlayerDraw, JumpsShowWhatPlayingFromTheStartShows) {
  // A three-frame sprite moving a box, and root frames adding and removing.
  std::vector<Tag> inner;
  for (int i = 0; i < 3; ++i) {
    Placement p = Box(1, 2, 30 * i, 0, 10, 10);
    if (i > 0) {
      p.characterId.reset();
      p.move = true;
    }
    inner.push_back(Place(p));
    inner.push_back({kTagShowFrame, {}});
  }
  Placement sprite;
  sprite.depth = 1;
  sprite.characterId = 10;
  auto movie = BuildMovie({{Place(sprite)},
                           {Place(Box(2, 1, 0, 30, 20, 20))},
                           {{kTagRemoveObject2, RemoveObject2Body(2)}},
                           {Place(Box(3, 3, 50, 30, 20, 20))}},
                          {{kTagDefineSprite, SpriteBody(10, 3, Encoded(inner))}});
  engine::Player player;
  player.LoadMovie(0, movie);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 50);
  for (int frame : {5, 2, 9, 0, 3, 1, 7, 6}) {
    player.GotoFrame(frame);
    cairo_t* cr = cairo_create(surface);
    player.Draw(cr, 0, 0, 100, 50, engine::ScaleMode::kShowAll);
    cairo_destroy(cr);
    auto fresh = engine::RenderFrameImage(movie, frame, 100, 50, engine::ScaleMode::kShowAll);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    EXPECT_EQ(0, std::memcmp(cairo_image_surface_get_data(surface), cairo_image_surface_get_data(fresh.get()),
                             static_cast<std::size_t>(stride) * 50))
        << "frame " << frame << " after a jump differs from playing it from the start";
    // The sprite shows its frame (frame mod 3) at x = 30·(frame mod 3).
    ExpectColor(surface, 30 * (frame % 3) + 5, 5, kG, "sprite frame " + std::to_string(frame));
  }
  cairo_surface_destroy(surface);
}

}  // namespace
