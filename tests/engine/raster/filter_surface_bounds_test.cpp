// Filtered and blended clips allocate offscreen pictures only for the part
// of them the frame shows (plus the filters' reach), however large the clip
// is or however far off the stage it lies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/frame_image.h"
#include "engine/player.h"
#include "engine/raster/filter_surface.h"
#include "tests/support/swf_movie.h"

using namespace testsupport;

namespace {

void WriteFixed(BitWriter& out, double v) { out.WriteU32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536))); }

// FILTERLIST: a drop shadow (blur 6, distance 5), a glow (blur 8) and a
// blur (4), each of quality 2.
Bytes ShadowGlowBlur() {
  BitWriter out;
  out.WriteU8(3);
  out.WriteU8(0);  // drop shadow
  for (std::uint8_t c : {0, 0, 0, 200}) out.WriteU8(c);
  WriteFixed(out, 6);
  WriteFixed(out, 6);
  WriteFixed(out, 0.785398);
  WriteFixed(out, 5);
  out.WriteU16(256);
  out.WriteU8(0x20 | 2);  // composite source, 2 passes
  out.WriteU8(2);  // glow
  for (std::uint8_t c : {255, 255, 0, 255}) out.WriteU8(c);
  WriteFixed(out, 8);
  WriteFixed(out, 8);
  out.WriteU16(512);
  out.WriteU8(0x20 | 2);
  out.WriteU8(1);  // blur
  WriteFixed(out, 4);
  WriteFixed(out, 4);
  out.WriteU8(2 << 3);
  return out.Data();
}

// Stage 200 × 100 pixels; a 1000 × 1000 pixel square with the filters (or
// drawn with the multiply blend mode), its top-left corner at (x, y) pixels.
std::shared_ptr<const engine::Movie> BigFilteredSquare(int x, int y, bool blend) {
  SwfWriter swf;
  swf.stage = {0, 4000, 0, 2000};
  swf.SetBackgroundColor(255, 255, 255);
  swf.AddTag(kTagDefineShape3, SolidRectangleShape(1, {0, 20000, 0, 20000}, {0, 0, 255, 255}));
  Placement p;
  p.version = 3;
  p.characterId = 1;
  p.matrix = TestMatrix{1, 0, 0, 1, x * 20, y * 20};
  if (blend) p.blendMode = 3;
  else p.filterList = ShadowGlowBlur();
  swf.AddTag(PlaceObjectCode(p), PlaceObjectBody(p));
  swf.ShowFrame();
  swf.End();
  return engine::Movie::Parse(swf.Build());
}

TEST(FilterSurfaces, StayWithinTheVisibleAreaAndTheFiltersReach) {
  // The filters reach at most (6 + 8 + 4) × 2 passes + 5 pixels each way;
  // a generous bound that is still far below the square's million pixels.
  constexpr int kReach = 64;
  const engine::PixelRect grown{-kReach, -kReach, 200 + 2 * kReach, 100 + 2 * kReach};
  struct Case {
    const char* what;
    int x, y;
    bool drawn;
    bool blend = false;
  };
  const Case cases[] = {
      {"mostly off the stage, bottom right", 150, 50, true},
      {"mostly off the stage, top left", -960, -980, true},
      {"covering the stage", -400, -400, true},
      {"wholly off the stage", 400, 300, false},
      {"blend group, mostly off the stage", 150, 50, true, true},
      {"blend group, covering the stage", -400, -400, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::ResetOffscreenImageStats();
    auto image = engine::RenderFrameImage(BigFilteredSquare(c.x, c.y, c.blend), 0, 200, 100);
    const engine::OffscreenStats stats = engine::OffscreenImageStats();
    if (!c.drawn) {
      EXPECT_EQ(stats.pixels, 0);
      continue;
    }
    ASSERT_GT(stats.images, 0) << "the effects ran";
    EXPECT_EQ(stats.largestRect.Intersect(grown), stats.largestRect)
        << stats.largestRect.x << "," << stats.largestRect.y << " " << stats.largestRect.width << "x"
        << stats.largestRect.height;
    EXPECT_LE(stats.largest, std::int64_t{grown.width} * grown.height);
  }
}

}  // namespace
