// Feeds arbitrary bytes to every stream decoder. The first bytes choose the
// decoder and its parameters; the rest is the encoded data. Decoders must
// return (possibly empty) output within the limit: no crash, no hang, no
// allocation beyond the limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf/base/filters.h"

namespace {

constexpr std::size_t kFuzzDecodeLimit = std::size_t{16} << 20;

void Check(const std::string& out) {
  if (out.size() > kFuzzDecodeLimit) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t selector = data[0];
  pdf::DecodeParams params;
  // Small parameter values, with the occasional extreme one.
  params.Predictor = data[1] % 16;
  params.Colors = data[2] & 0x80 ? static_cast<int8_t>(data[2]) * 1000003 : data[2] % 8;
  params.BitsPerComponent = (data[3] & 0x1F);
  params.Columns = data[4] & 0x80 ? static_cast<int8_t>(data[4]) * 16777213 : data[4];
  params.EarlyChange = selector & 0x80 ? 0 : 1;
  const std::string_view body(reinterpret_cast<const char*>(data + 5), size - 5);

  switch (selector % 8) {
    case 0: Check(pdf::FlateDecodeData(body, kFuzzDecodeLimit)); break;
    case 1: Check(pdf::LZWDecodeData(body, params.EarlyChange, kFuzzDecodeLimit)); break;
    case 2: Check(pdf::UndoPredictor(body, params, kFuzzDecodeLimit)); break;
    case 3: Check(pdf::RunLengthDecodeData(body, kFuzzDecodeLimit)); break;
    case 4: Check(pdf::ASCII85DecodeData(body, kFuzzDecodeLimit)); break;
    case 5: Check(pdf::ASCIIHexDecodeData(body, kFuzzDecodeLimit)); break;
    case 6: Check(pdf::UndoPredictor(pdf::FlateDecodeData(body, kFuzzDecodeLimit), params, kFuzzDecodeLimit)); break;
    default: {
      // Round trip: what the encoders make must decode to the input.
      const std::string encoded = pdf::FlateEncode(body);
      if (!body.empty() && pdf::FlateDecodeData(encoded) != body) std::abort();
      const std::string stored = pdf::FlateStore(body);
      if (!body.empty() && pdf::FlateDecodeData(stored) != body) std::abort();
      break;
    }
  }
  return 0;
}
