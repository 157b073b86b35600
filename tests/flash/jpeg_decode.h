/*
 * DecodeJpeg runs the bytes through libjpeg's in-memory source and converts every image to packed
 * RGB. It also records the file's own component count, colour space and progressive flag. A
 * libjpeg error unwinds through setjmp and becomes a std::runtime_error.
 */
#pragma once

// Decodes JPEG files with libjpeg, the outside check for what the frame
// capture and the JPEG picture write.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace flashtest {

struct DecodedJpeg {
  int width = 0;
  int height = 0;
  int components = 0;
  bool progressive = false;
  J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
  std::vector<std::uint8_t> rgb;  // row after row, 3 bytes a pixel

  // Returns a pointer to pixel (x, y); for width 40, pixel (2, 1) starts at byte (1*40+2)*3 = 126.
  // The size_t cast keeps the product from overflowing int.
  const std::uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

namespace detail {
// base must stay the first member, because libjpeg hands back a pointer to it and OnDecodeError
// casts that pointer to the whole struct to reach jump.
struct DecodeError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
// Replaces libjpeg's default error exit, which ends the process, with a jump back into DecodeInto.
inline void OnDecodeError(j_common_ptr info) { std::longjmp(reinterpret_cast<DecodeError*>(info->err)->jump, 1); }

inline bool DecodeInto(const std::vector<std::uint8_t>& bytes, DecodedJpeg& out) {
  jpeg_decompress_struct info{};
  DecodeError error{};
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnDecodeError;
  // setjmp comes before any libjpeg call, so every error after it lands here and releases the
  // decompressor.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  out.components = info.num_components;
  out.progressive = info.progressive_mode != 0;
  out.colorSpace = info.jpeg_color_space;
  // Asking for RGB output before starting makes every row 3 bytes a pixel, even for grayscale
  // files.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  // Reads one scanline per call, written straight into its row of out.rgb.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
}  // namespace detail

// Throws std::runtime_error when libjpeg rejects the data.
inline DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& bytes) {
  DecodedJpeg out;
  if (!detail::DecodeInto(bytes, out)) throw std::runtime_error("libjpeg cannot decode the data");
  return out;
}

}  // namespace flashtest
