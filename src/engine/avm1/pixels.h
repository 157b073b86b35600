#pragma once

// The pixels of a flash.display.BitmapData: 32-bit ARGB words, not
// premultiplied, as getPixel32 and setPixel32 see them. The display side
// draws them (attachBitmap, beginBitmapFill) and watches `version` to know
// when to refresh what it made of them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::avm1 {

// The largest side and area of one bitmap (the player's own limit is 2880
// pixels a side), and the pixels of all bitmaps of a movie alive at once.
inline constexpr int kMaxBitmapDataSide = 2880;
inline constexpr std::size_t kMaxBitmapDataPixels = 2880u * 2880u;
inline constexpr std::size_t kMaxBitmapDataPixelsPerMovie = 64u << 20;

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  // The part inside [0, w) x [0, h).
  PixelRect ClippedTo(int w, int h) const;
};

class PixelBuffer {
 public:
  PixelBuffer(int width, int height, bool transparent, std::uint32_t fill);

  int width() const { return width_; }
  int height() const { return height_; }
  bool transparent() const { return transparent_; }
  std::uint64_t version() const { return version_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  std::uint32_t Get(int x, int y) const { return Inside(x, y) ? pixels_[Index(x, y)] : 0; }
  // Opaque bitmaps keep full alpha whatever is written.
  void Set(int x, int y, std::uint32_t argb) {
    if (!Inside(x, y)) return;
    pixels_[Index(x, y)] = transparent_ ? argb : (argb | 0xFF000000u);
    ++version_;
  }
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
  std::vector<std::uint32_t>& MutablePixels() {
    ++version_;
    return pixels_;
  }
  void Touch() { ++version_; }

  void Fill(const PixelRect& rect, std::uint32_t argb);

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x); }
  int width_, height_;
  bool transparent_;
  std::uint64_t version_ = 1;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace engine::avm1
