#pragma once

// JPEG pictures for test movies, encoded with libjpeg.

#include <cstdint>

#include "tests/support/swf_writer.h"

namespace testsupport {

// A width × height JPEG whose left half is `left` and right half `right`
// (RGB): as one full stream, and split into the tables-only and image-only
// streams that JPEGTables and DefineBits hold.
struct Jpeg {
  Bytes full, tables, image;
};
Jpeg EncodeJpeg(int width, int height, const std::uint8_t left[3], const std::uint8_t right[3]);

}  // namespace testsupport
