// Feeds arbitrary bytes to the header reader as a whole file. Any input must
// give a status or a decompression error, never a crash, a hang or a large
// allocation; a decoded header must be internally consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "swf/swf_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  swf::TSWFHeader header;
  try {
    const auto status = swf::ReadSwfHeaderFromBytes(std::span<const std::uint8_t>(data, size), header);
    if (status == swf::SwfHeaderStatus::kOk) {
      if (size <= swf::kMaxRefusedFileSize) std::abort();
      if (header.FrameCount < 0 || header.FrameCount > 0xFFFF) std::abort();
    }
  } catch (const swf::SwfInflateError&) {
    // A damaged compressed body is an expected outcome.
  }
  return 0;
}
