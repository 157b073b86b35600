#pragma once

// The block-edge smoothing that Flash applies to Sorenson H.263 pictures
// whose deblocking is on: the filter of H.263's deblocking annex (four
// pixels across each 8 × 8 block edge, horizontal edges first), used here
// after decoding on the picture that is shown, not on the decoder's
// reference frames.

#include <cstdint>
#include <vector>

namespace engine {

struct PlaneView {
  std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

// Smooths every inner 8 × 8 block edge of `plane`. `blockQuantizers` holds
// the quantizer (1..31) of each 8 × 8 block, row by row, (width + 7) / 8
// blocks a row; an edge takes the quantizer of the block below or right of it.
void DeblockH263Plane(const PlaneView& plane, const std::vector<std::uint8_t>& blockQuantizers);

}  // namespace engine
