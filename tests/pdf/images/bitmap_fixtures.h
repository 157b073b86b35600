#pragma once

// Raster fixtures (BMP, GIF, TIFF made by outside tools) and the pictures
// ImageMagick decoded from them (".rgb": 8-bit RGB, rows from the top).

#include <string>

#include "pdf/images/codecs/bitmap_dib.h"
#include "tests/support/pdf_inspect.h"

namespace rastertests {

inline std::string RasterFixture(const std::string& relative) {
  return testsupport::ReadFileBytes(std::string(SWF2PDF_SOURCE_DIR) + "/tests/pdf/images/fixtures/" + relative);
}

// The bitmap as 8-bit RGB rows from the top (converted to 24 bits first).
inline std::string BitmapRgb(pdf::TDIBitmap bitmap) {
  bitmap.ConvertTo24();
  std::string rgb;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.Row(y);
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      rgb.push_back(static_cast<char>(row[x * 3 + 2]));
      rgb.push_back(static_cast<char>(row[x * 3 + 1]));
      rgb.push_back(static_cast<char>(row[x * 3]));
    }
  }
  return rgb;
}

// Largest difference of one channel between two equally long pictures; 256
// when the sizes differ.
inline int LargestChannelDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int d = static_cast<std::uint8_t>(a[i]) - static_cast<std::uint8_t>(b[i]);
    largest = std::max(largest, d < 0 ? -d : d);
  }
  return largest;
}

}  // namespace rastertests
