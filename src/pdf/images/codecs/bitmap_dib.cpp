/*
 * Holds the bitmap's size checks, allocation, palette lookup and widening to 24 bits. Reset must
 * succeed before rows are written, and both PaletteColour and ConvertTo24 read through the same
 * Row layout.
 */
#include "pdf/images/codecs/bitmap_dib.h"

namespace pdf {

bool TDIBitmap::SizeAllowed(std::int64_t width, std::int64_t height) {
  // Sides and product are computed in 64 bits. So 32768 × 32768 = 2^30 is exact and is refused by
  // the 2^25 pixel limit.
  return width >= 1 && height >= 1 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         width * height <= kMaxBitmapPixels;
}

bool TDIBitmap::Reset(std::int32_t width, std::int32_t height, int bitsPerPixel) {
  // Clearing first means a failing call leaves an empty bitmap with zero sizes.
  FPixels.clear();
  FWidth = FHeight = FBits = 0;
  if (!SizeAllowed(width, height)) return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  FWidth = width;
  FHeight = height;
  FBits = bitsPerPixel;
  FPixels.assign(RowBytes() * static_cast<std::size_t>(height), 0);
  return true;
}

TPaletteEntry TDIBitmap::PaletteColour(std::int32_t x, std::int32_t y) const {
  std::size_t index = 0;
  const std::uint8_t* row = Row(y);
  if (FBits == 1) {
    // 1-bit pixels take the most significant bit first: x = 10 reads bit 5 of byte 1.
    index = (row[x / 8] >> (7 - x % 8)) & 1;
  } else {
    index = row[x];
  }
  return index < FPalette.size() ? FPalette[index] : TPaletteEntry{};
}

void TDIBitmap::ConvertTo24() {
  if (FBits == 24 || Empty()) return;
  // The result goes into a new buffer because the old rows are still read while it is filled. The
  // palette stays as it was.
  std::vector<std::uint8_t> converted(RowBytesFor(FWidth, 24) * static_cast<std::size_t>(FHeight));
  std::uint8_t* out = converted.data();
  for (std::int32_t y = 0; y < FHeight; ++y) {
    const std::uint8_t* row = Row(y);
    for (std::int32_t x = 0; x < FWidth; ++x) {
      if (FBits == 32) {
        out[0] = row[x * 4];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4 + 2];
      } else {
        const TPaletteEntry colour = PaletteColour(x, y);
        out[0] = colour.Blue;
        out[1] = colour.Green;
        out[2] = colour.Red;
      }
      out += 3;
    }
  }
  FPixels = std::move(converted);
  FBits = 24;
}

}  // namespace pdf
