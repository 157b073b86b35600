#pragma once

// What a draw's cairo target can take: pixels (an image surface, whose
// picture is all that counts) or vectors (a surface that keeps paths,
// gradients, images and text as such, in the units of the target's user
// space). On a vector target, what only pixels can show (filters, the
// blend modes vector formats lack, anything that reads back pixels) is
// drawn as a raster island: that subtree alone, drawn as pixels at
// `islandScale` pixels per target unit and placed as one image over its
// bounds.

namespace engine {

// Island pixels per target unit: two pixels per PDF point is 144 dpi.
inline constexpr double kDefaultIslandScale = 2.0;

struct DrawTarget {
  enum class Kind { kPixels, kVectors };
  Kind kind = Kind::kPixels;
  double islandScale = kDefaultIslandScale;  // island pixels per target unit
};

}  // namespace engine
