#pragma once

// Our reader of Windows bitmap files (the role of the platform's bitmap
// reader): 1, 4, 8, 16, 24 and 32 bits per pixel, bit fields for 16 and 32
// bits, RLE8 and RLE4, rows stored bottom-up or top-down. The result is
// always upright: 1- and 8-bit pictures keep their palette (4-bit ones
// become 8-bit), 16-bit pictures become 24-bit, 32-bit pictures keep blue,
// green, red and a fourth byte.

#include <cstdint>
#include <string_view>

#include "pdf/images/codecs/bitmap_dib.h"

namespace pdf {

// What the information header at offset 14 says.
struct TBmpInfoHeader {
  std::uint32_t HeaderSize = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;  // negative: rows stored from the top down
  std::uint16_t BitCount = 0;
  std::uint32_t Compression = 0;
  std::uint32_t ColoursUsed = 0;
};

// Reads the information header; false when the file is too short for it.
bool ReadBmpInfoHeader(std::string_view file, TBmpInfoHeader& header);

// What kept a bitmap file from being read whole.
enum class TBmpProblem : std::uint8_t {
  None,
  TooLarge,      // the size passes the bitmap limits (refused)
  RowsMissing,   // the file ends before the last row (refused)
  RunsEndEarly,  // run-length data ends before the picture does (read as far as it goes)
};

// Decodes a whole bitmap file. False for anything it cannot read wholly:
// unknown header sizes, bit counts or compressions, sizes beyond the
// bitmap limits, rows or palettes the file does not hold. Run-length data
// that ends early still shows what it drew. `problem`, when given, says
// which of the size, the rows or the runs fell short.
bool ReadBmp(std::string_view file, TDIBitmap& bitmap, TBmpProblem* problem = nullptr);

}  // namespace pdf
