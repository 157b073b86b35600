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
void FilterAcross(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, std::uint8_t& d, int strength) {
  const int d0 = (a - 4 * b + 4 * c - d) / 8;
  // Rises with the step up to the strength, then falls to 0 at twice it,
  // so that real edges in the picture stay sharp.
  const int magnitude = std::abs(d0);
  const int ramp = std::max(0, magnitude - std::max(0, 2 * (magnitude - strength)));
  const int d1 = d0 < 0 ? -ramp : ramp;
  const int limit = std::abs(d1 / 2);
  const int d2 = std::clamp((a - d) / 4, -limit, limit);
  const int newA = a - d2, newB = b + d1, newC = c - d1, newD = d + d2;
  a = Clip255(newA);
  b = Clip255(newB);
  c = Clip255(newC);
  d = Clip255(newD);
}

int StrengthAt(const std::vector<std::uint8_t>& quantizers, int blocksWide, int blockX, int blockY) {
  const std::size_t index = static_cast<std::size_t>(blockY) * blocksWide + blockX;
  const int quantizer = index < quantizers.size() ? quantizers[index] : 0;
  return kStrength[std::clamp(quantizer, 0, 31)];
}

}  // namespace

void DeblockH263Plane(const PlaneView& plane, const std::vector<std::uint8_t>& blockQuantizers) {
  const int blocksWide = (plane.width + 7) / 8;
  auto at = [&](int x, int y) -> std::uint8_t& { return plane.data[static_cast<std::ptrdiff_t>(y) * plane.stride + x]; };
  // Horizontal edges: the filter runs down each column.
  for (int y = 8; y + 1 < plane.height; y += 8)
    for (int x = 0; x < plane.width; ++x) {
      const int strength = StrengthAt(blockQuantizers, blocksWide, x / 8, y / 8);
      if (strength > 0) FilterAcross(at(x, y - 2), at(x, y - 1), at(x, y), at(x, y + 1), strength);
    }
  // Vertical edges: along each row.
  for (int y = 0; y < plane.height; ++y)
    for (int x = 8; x + 1 < plane.width; x += 8) {
      const int strength = StrengthAt(blockQuantizers, blocksWide, x / 8, y / 8);
      if (strength > 0) FilterAcross(at(x - 2, y), at(x - 1, y), at(x, y), at(x + 1, y), strength);
    }
}

}  // namespace engine
