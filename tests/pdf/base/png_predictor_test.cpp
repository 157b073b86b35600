// Cross-checks FlateDecodeData and the PNG predictors against PNG files
// written by libpng with every filter type in use: a PNG's IDAT data is a
// zlib stream of rows predicted exactly as PDF's predictors 10-15 describe.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "pdf/base/filters.h"

namespace pdf {
namespace {

struct Layout {
  const char* name;
  int width;
  int height;
  int colorType;  // PNG_COLOR_TYPE_*
  int channels;
  int bits;
};

void AppendToString(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// A PNG file of the rows, written with all five filters allowed so that
// libpng picks a mix of them.
std::string WritePng(const Layout& layout, const std::string& rows) {
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, AppendToString, nullptr);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bits, layout.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  const std::size_t rowBytes = rows.size() / layout.height;
  for (int y = 0; y < layout.height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(rows.data() + y * rowBytes));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The concatenated IDAT chunk data of a PNG file.
std::string IdatData(const std::string& file) {
  std::string data;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian32(file, at);
    const std::string type = file.substr(at + 4, 4);
    if (type == "IDAT") data += file.substr(at + 8, length);
    at += 12 + length;
  }
  return data;
}

// Rows with gradients, flat runs and noise, so that every filter wins on
// some row.
std::string Rows(const Layout& layout) {
  const std::size_t rowBytes = (static_cast<std::size_t>(layout.width) * layout.channels * layout.bits + 7) / 8;
  std::string rows(rowBytes * layout.height, '\0');
  std::mt19937 random(17);
  for (int y = 0; y < layout.height; ++y) {
    for (std::size_t x = 0; x < rowBytes; ++x) {
      int value = 0;
      switch (y % 4) {
        case 0: value = static_cast<int>(x * 3 + y); break;
        case 1: value = static_cast<int>(random() & 0xFF); break;
        case 2: value = 200; break;
        default: value = static_cast<int>((x / 7) * 13 + (random() % 3)); break;
      }
      rows[y * rowBytes + x] = static_cast<char>(value & 0xFF);
    }
  }
  return rows;
}

TEST(LibpngCrossCheck, IdatDataUndoesToTheRows) {
  const Layout layouts[] = {
      {"RGB 8-bit", 97, 40, PNG_COLOR_TYPE_RGB, 3, 8},
      {"RGBA 8-bit", 64, 32, PNG_COLOR_TYPE_RGB_ALPHA, 4, 8},
      {"grey 8-bit", 131, 24, PNG_COLOR_TYPE_GRAY, 1, 8},
      {"grey and alpha 16-bit", 45, 20, PNG_COLOR_TYPE_GRAY_ALPHA, 2, 16},
      {"RGB 16-bit", 33, 16, PNG_COLOR_TYPE_RGB, 3, 16},
      {"grey 4-bit", 77, 20, PNG_COLOR_TYPE_GRAY, 1, 4},
      {"grey 1-bit", 150, 12, PNG_COLOR_TYPE_GRAY, 1, 1},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string rows = Rows(layout);
    const std::string file = WritePng(layout, rows);
    ASSERT_FALSE(file.empty());
    const std::string predicted = FlateDecodeData(IdatData(file));
    const std::size_t rowBytes = rows.size() / layout.height;
    ASSERT_EQ((rowBytes + 1) * layout.height, predicted.size());
    // The file really uses more than one filter type.
    std::string types;
    for (int y = 0; y < layout.height; ++y) {
      const char type = predicted[y * (rowBytes + 1)];
      if (types.find(type) == std::string::npos) types.push_back(type);
    }
    EXPECT_GE(types.size(), 2u);

    DecodeParams params;
    params.Predictor = 15;
    params.Colors = layout.channels;
    params.BitsPerComponent = layout.bits;
    params.Columns = layout.width;
    const std::string decoded = UndoPredictor(predicted, params);
    ASSERT_EQ(rows.size(), decoded.size());
    const auto mismatch = std::mismatch(rows.begin(), rows.end(), decoded.begin());
    EXPECT_TRUE(mismatch.first == rows.end()) << "first difference at byte " << (mismatch.first - rows.begin());
  }
}

}  // namespace
}  // namespace pdf
