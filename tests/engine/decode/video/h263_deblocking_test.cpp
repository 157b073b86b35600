// The H.263 block-edge filter on small planes with known steps.

#include <gtest/gtest.h>

#include <vector>

#include "engine/decode/video/h263_deblocking.h"

namespace engine {
namespace {

struct Plane {
  int width, height;
  std::vector<std::uint8_t> pixels;
  Plane(int w, int h, std::uint8_t value) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, value) {}
  std::uint8_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  PlaneView View() { return {pixels.data(), width, width, height}; }
  std::vector<std::uint8_t> Quantizers(int q) const {
    return std::vector<std::uint8_t>(static_cast<std::size_t>((width + 7) / 8) * ((height + 7) / 8), q);
  }
};

// A plane of 16 × 16 with rows 8 and below at `lower`, the rest at `upper`.
Plane HorizontalStep(int upper, int lower) {
  Plane plane(16, 16, static_cast<std::uint8_t>(upper));
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 16; ++x) plane.At(x, y) = static_cast<std::uint8_t>(lower);
  return plane;
}

TEST(H263Deblocking, SmallStepsAcrossABlockEdgeBecomeARamp) {
  struct Case {
    int upper, lower, quantizer;
    int expected[4];  // rows 6, 7 | 8, 9 after filtering
  };
  const Case cases[] = {
      {16, 31, 31, {18, 21, 26, 29}},   // step 15 at the strongest filter
      {16, 24, 11, {17, 19, 21, 23}},   // strength 5
      {16, 31, 2, {16, 16, 31, 31}},    // too big a step for strength 1: an edge of the picture
      {31, 16, 31, {29, 26, 21, 18}},   // the same step downwards
      {0, 200, 31, {0, 0, 200, 200}},   // a real edge in the picture stays sharp
      {100, 100, 31, {100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    Plane plane = HorizontalStep(c.upper, c.lower);
    DeblockH263Plane(plane.View(), plane.Quantizers(c.quantizer));
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(plane.At(x, 6), c.expected[0]) << c.upper << "->" << c.lower << " q" << c.quantizer;
      EXPECT_EQ(plane.At(x, 7), c.expected[1]);
      EXPECT_EQ(plane.At(x, 8), c.expected[2]);
      EXPECT_EQ(plane.At(x, 9), c.expected[3]);
      // Pixels two or more away from an edge are left alone.
      EXPECT_EQ(plane.At(x, 3), c.upper);
      EXPECT_EQ(plane.At(x, 12), c.lower);
    }
  }
}

TEST(H263Deblocking, HorizontalEdgesFirstThenVertical) {
  // A corner: only the bottom-right block is bright. Filtering the
  // horizontal edge first spreads the step down the columns, and the
  // vertical pass then works on those filtered rows.
  Plane plane(16, 16, 16);
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x) plane.At(x, y) = 31;
  DeblockH263Plane(plane.View(), plane.Quantizers(31));
  // Row 7 after the horizontal pass: 16 left of the edge, 21 right of it;
  // the vertical pass then filters 16 16 | 21 21 (the other order gives
  // 19 at (8, 7)).
  EXPECT_EQ(plane.At(6, 7), 16);
  EXPECT_EQ(plane.At(7, 7), 17);
  EXPECT_EQ(plane.At(8, 7), 20);
  EXPECT_EQ(plane.At(9, 7), 21);
  // The picture's outer border is not an edge.
  EXPECT_EQ(plane.At(0, 0), 16);
  EXPECT_EQ(plane.At(15, 15), 31);
}

TEST(H263Deblocking, EachEdgeTakesTheQuantizerOfTheBlockAfterIt) {
  Plane plane = HorizontalStep(16, 31);
  // Left column of blocks quantizer 31, right column quantizer 2.
  const std::vector<std::uint8_t> quantizers = {31, 2, 31, 2};
  DeblockH263Plane(plane.View(), quantizers);
  EXPECT_EQ(plane.At(0, 7), 21);
  EXPECT_EQ(plane.At(12, 7), 16);  // strength 1 takes a step of 15 for a real edge
}

TEST(H263Deblocking, PlanesNotAMultipleOfEightAndTiny) {
  // 13 × 9: one inner edge each way, the last one with a single row after it.
  Plane plane(13, 9, 16);
  for (int x = 0; x < 13; ++x) plane.At(x, 8) = 31;
  DeblockH263Plane(plane.View(), plane.Quantizers(31));
  EXPECT_EQ(plane.At(0, 7), 16) << "no row after the edge to filter with: left alone";
  Plane tiny(3, 2, 50);
  DeblockH263Plane(tiny.View(), tiny.Quantizers(31));
  EXPECT_EQ(tiny.pixels, std::vector<std::uint8_t>(6, 50));
}

}  // namespace
}  // namespace engine
