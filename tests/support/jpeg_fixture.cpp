/*
 * Encodes one two-colour RGB picture three times with libjpeg's memory destination, at quality 95
 * with baseline forced, so a test gets a complete stream and the two split streams from the same
 * pixels and settings.
 */
#include "tests/support/jpeg_fixture.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {

Jpeg EncodeJpeg(int width, int height, const std::uint8_t left[3], const std::uint8_t right[3]) {
  Jpeg result;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  // Columns below width / 2 take `left` and the rest take `right`: for width 5, columns 0 and 1
  // are left and 2 to 4 are right.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::memcpy(&rgb[(y * width + x) * 3], x < width / 2 ? left : right, 3);
  // Mode 0 writes a full stream with all tables, mode 1 only the tables, and mode 2 the image with
  // write_all_tables off.
  auto encode = [&](int mode) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (mode == 1) {
      jpeg_write_tables(&info);
    } else {
      jpeg_start_compress(&info, mode == 0 ? TRUE : FALSE);
      for (int y = 0; y < height; ++y) {
        JSAMPROW row = &rgb[static_cast<std::size_t>(y) * width * 3];
        jpeg_write_scanlines(&info, &row, 1);
      }
      jpeg_finish_compress(&info);
    }
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocated the buffer, so its bytes are copied out before std::free releases
    // it.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
  };
  result.full = encode(0);
  result.tables = encode(1);
  result.image = encode(2);
  return result;
}

}  // namespace testsupport
