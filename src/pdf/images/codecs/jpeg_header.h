#pragma once

// The walk over a JPEG's leading markers that finds its frame size and
// component count without decoding anything.

#include <cstdint>

#include "pdf/base/byte_stream.h"

namespace pdf {

struct TJpegHeaderInfo {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Components = 3;
};

// Fills `info` from the first start-of-frame segment SOF0..SOF3 of the JPEG
// that starts at position 0. Width and Height stay 0 when the stream does
// not start with FF D8 FF, ends early, or the walk meets something that is
// not a marker. Every other segment (SOF5..SOF15 included) is skipped by
// its length. The stream is left wherever the walk stopped.
void ScanJpegHeader(TStream& stream, TJpegHeaderInfo& info);

}  // namespace pdf
