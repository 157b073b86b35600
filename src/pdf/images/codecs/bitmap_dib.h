#pragma once

// The device-independent bitmap that the raster decoders (BMP, GIF, TIFF)
// draw into and the bitmap encoder reads: rows from the top, each row
// ceil(width × bits / 8) bytes with no padding. 24-bit pixels are blue,
// green, red; 32-bit pixels are four bytes in the decoder's order; 8 bits
// and fewer index the palette. 1-bit rows hold the leftmost pixel in the
// most significant bit.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdf {

// Largest side and largest pixel count a decoder may ask for: a picture
// above either fails before any pixel memory is taken.
inline constexpr std::int32_t kMaxBitmapSide = 32768;
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 25;

struct TPaletteEntry {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  bool operator==(const TPaletteEntry&) const = default;
};

class TDIBitmap {
 public:
  // Whether a bitmap of this size is within the limits (both sides at least 1).
  static bool SizeAllowed(std::int64_t width, std::int64_t height);

  // Sets the format and size and zeroes the pixels. False (and an empty
  // bitmap) for a size beyond the limits or bits other than 1, 8, 24, 32.
  bool Reset(std::int32_t width, std::int32_t height, int bitsPerPixel);

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  int BitsPerPixel() const { return FBits; }
  bool Empty() const { return FPixels.empty(); }
  std::size_t RowBytes() const { return RowBytesFor(FWidth, FBits); }
  static std::size_t RowBytesFor(std::int64_t width, int bits) {
    return static_cast<std::size_t>((width * bits + 7) / 8);
  }

  std::uint8_t* Row(std::int32_t row) { return FPixels.data() + static_cast<std::size_t>(row) * RowBytes(); }
  const std::uint8_t* Row(std::int32_t row) const {
    return FPixels.data() + static_cast<std::size_t>(row) * RowBytes();
  }

  std::vector<TPaletteEntry>& Palette() { return FPalette; }
  const std::vector<TPaletteEntry>& Palette() const { return FPalette; }

  // Colour of a pixel of a 1- or 8-bit bitmap through the palette; indices
  // beyond the palette give black.
  TPaletteEntry PaletteColour(std::int32_t x, std::int32_t y) const;

  // Turns a 1-, 8- or 32-bit bitmap into 24 bits (blue, green, red): palette
  // formats through the palette, 32 bits by dropping the fourth byte.
  void ConvertTo24();

 private:
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  int FBits = 0;
  std::vector<std::uint8_t> FPixels;
  std::vector<TPaletteEntry> FPalette;
};

}  // namespace pdf
