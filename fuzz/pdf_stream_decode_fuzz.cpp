// Decodes arbitrary stream data under an arbitrary stream dictionary. The
// input's first line is the dictionary text, the rest the stored bytes.
// References resolve to objects the parse made, so filter names and
// parameters may arrive through them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdf/objects/pdf_structure.h"

namespace {

constexpr std::size_t kFuzzDecodeLimit = std::size_t{16} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::string_view dictionaryText = input.substr(0, lineEnd);
  const std::string_view stored = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

  pdf::TPDFStructure structure;
  structure.OnResolveReference = [&structure](pdf::TPDFIndRef&, std::int32_t number,
                                              std::int32_t) -> pdf::TPDFObject* {
    const std::int32_t used = structure.UsedSlots();
    return used > 0 ? structure.ObjectAt(static_cast<std::int32_t>(static_cast<std::uint32_t>(number) %
                                                                   static_cast<std::uint32_t>(used)))
                    : nullptr;
  };
  pdf::TPDFStream* stream = structure.MakeStream("", false);
  stream->Dictionary()->CopyEntriesFrom(pdf::PdfAs<pdf::TPDFDictionary>(structure.ParseObject(dictionaryText)));
  stream->SetRawData(stored);
  const std::string decoded = stream->GetDecodedData({}, kFuzzDecodeLimit);
  // Undecoded data passes through whole; anything decoded stays in the limit.
  if (decoded.size() > kFuzzDecodeLimit && decoded.size() > stored.size()) std::abort();
  return 0;
}
