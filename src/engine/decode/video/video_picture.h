#pragma once

// A decoded video frame as plain 8-bit pixels, four bytes a pixel, in the
// byte order and alpha form its user asked for. No drawing library types:
// the drawing layer wraps the pixels (kBgra + kPremultiplied is Cairo's
// ARGB32 on little-endian machines, with the same stride).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Order of the four bytes of a pixel in memory.
enum class VideoPixelOrder : std::uint8_t { kRgba, kBgra };
// Whether colour is multiplied by alpha. Streams without alpha are opaque,
// where both forms are the same bytes.
enum class VideoAlpha : std::uint8_t { kPremultiplied, kStraight };

struct VideoPixelFormat {
  VideoPixelOrder order = VideoPixelOrder::kBgra;
  VideoAlpha alpha = VideoAlpha::kPremultiplied;
};

struct VideoPicture {
  int width = 0;
  int height = 0;
  VideoPixelFormat format;
  bool hasAlpha = false;             // from a stream with an alpha plane
  std::vector<std::uint8_t> pixels;  // rows top to bottom, Stride() bytes each

  std::size_t Stride() const { return static_cast<std::size_t>(width) * 4; }
  const std::uint8_t* Pixel(int x, int y) const { return pixels.data() + y * Stride() + static_cast<std::size_t>(x) * 4; }
};

}  // namespace engine
