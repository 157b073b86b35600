#include "engine/decode/video/h263_deblocking.h"

#include <algorithm>
#include <cstdlib>

namespace engine {
namespace {

// Filter strength by quantizer (index 0 unused).
constexpr int kStrength[32] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7,
                               7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};

std::uint8_t Clip255(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Smooths the four pixels a, b | c, d across one edge.
inline void FilterAcross(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, std::uint8_t& d, int strength) {
  const int d0 = (a - 4 * b + 4 * c - d) / 8;
  if (d0 == 0) return;  // nothing to smooth (most of a flat picture)
  // Rises with the step up to the strength, then falls to 0 at twice it,
  // so that real edges in the picture stay sharp.
  const int magnitude = std::abs(d0);
  const int ramp = std::max(0, magnitude - std::max(0, 2 * (magnitude - strength)));
  if (ramp == 0) return;
  const int d1 = d0 < 0 ? -ramp : ramp;
  const int limit = ramp / 2;
  const int d2 = std::clamp((a - d) / 4, -limit, limit);
  const int newA = a - d2, newB = b + d1, newC = c - d1, newD = d + d2;
  a = Clip255(newA);
  b = Clip255(newB);
  c = Clip255(newC);
  d = Clip255(newD);
}

int Strength(const std::vector<std::uint8_t>& quantizers, std::size_t index) {
  const int quantizer = index < quantizers.size() ? quantizers[index] : 0;
  return kStrength[std::clamp(quantizer, 0, 31)];
}

}  // namespace

void DeblockH263Plane(const PlaneView& plane, const std::vector<std::uint8_t>& blockQuantizers) {
  const int blocksWide = (plane.width + 7) / 8;
  auto row = [&](int y) { return plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride; };
  // Horizontal edges: the filter runs down each column, eight columns to a block.
  for (int y = 8; y + 1 < plane.height; y += 8) {
    std::uint8_t *a = row(y - 2), *b = row(y - 1), *c = row(y), *d = row(y + 1);
    for (int block = 0; block < blocksWide; ++block) {
      const int strength = Strength(blockQuantizers, static_cast<std::size_t>(y / 8) * blocksWide + block);
      if (strength == 0) continue;
      for (int x = block * 8, end = std::min(x + 8, plane.width); x < end; ++x)
        FilterAcross(a[x], b[x], c[x], d[x], strength);
    }
  }
  // Vertical edges: along each row.
  for (int y = 0; y < plane.height; ++y) {
    std::uint8_t* p = row(y);
    const std::size_t blockRow = static_cast<std::size_t>(y / 8) * blocksWide;
    for (int x = 8; x + 1 < plane.width; x += 8) {
      const int strength = Strength(blockQuantizers, blockRow + x / 8);
      if (strength > 0) FilterAcross(p[x - 2], p[x - 1], p[x], p[x + 1], strength);
    }
  }
}

}  // namespace engine
