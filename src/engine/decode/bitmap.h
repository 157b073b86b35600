#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// Bounds of one decoded bitmap against hostile input.
constexpr std::size_t kMaxBitmapPixels = 8192u * 8192u;  // width × height
constexpr int kMaxBitmapSide = 16384;                    // width or height

// A decoded bitmap character: width × height pixels, row after row without
// padding, each a native-endian 32-bit word 0xAARRGGBB with premultiplied
// alpha (the layout Cairo's ARGB32 images use, so drawing can show the
// pixels where they are).
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
  const std::uint32_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  std::size_t Bytes() const { return pixels.size() * sizeof(std::uint32_t); }
};

// True for a size a bitmap may have: positive, within the side and pixel
// limits.
bool BitmapSizeAllowed(long long width, long long height);

// A transparent bitmap of the given size, or null when the size is not
// allowed or the memory cannot be had.
std::shared_ptr<Bitmap> NewBitmap(int width, int height);

}  // namespace engine
