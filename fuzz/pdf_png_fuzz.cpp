// Feeds arbitrary bytes to the PNG reader two ways:
// - as a file, through image loading in the PNG mode the input's size picks
//   (ReadPng, DecodePng and the XObjects of that mode);
// - as raw IDAT data under a header taken from the first bytes, straight to
//   DecodePng, so that the row decoder sees every filter, depth, colour type
//   and interlacing without needing a well-formed chunk sequence.
// Neither may crash, hang or allocate beyond the reader's named limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/png_reader.h"
#include "pdf/objects/pdf_structure.h"

namespace {

void LoadAsFile(const std::string& bytes) {
  pdf::TPDFStructure factory;
  std::int32_t next = 1;
  factory.OnMakeIndirect = [&next](pdf::TPDFObject&) { return pdf::TPDFIndirectNumber{next++, 0}; };
  pdf::TPDFImage image(factory, "VexloIm00000000", nullptr);
  pdf::TMemoryStream stream(bytes);
  const std::int32_t mode = static_cast<std::int32_t>(bytes.size() % 10) - 1;  // -1 .. 8
  const bool loaded = image.LoadImage(stream, mode);
  if (loaded && (image.Reference() == nullptr || image.XObjectDict() == nullptr)) std::abort();
}

void DecodeRaw(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return;
  pdf::TPNGReader reader;
  static constexpr std::uint8_t kDepths[] = {1, 2, 4, 8, 16, 3};
  static constexpr std::uint8_t kTypes[] = {0, 2, 3, 4, 6, 5};
  reader.PngWidth = 1 + (data[0] | (data[1] & 0x03) << 8);   // up to 1024
  reader.PngHeight = 1 + (data[2] | (data[1] & 0x0C) << 6);  // up to 1024
  reader.PngBitDepth = kDepths[data[3] % 6];
  reader.PngColourType = kTypes[(data[3] / 6) % 6];
  reader.PngInterlace = data[4] & 1;
  reader.ReduceColourTo8 = data[4] & 2;
  reader.ReduceAlphaTo8 = data[4] & 4;
  if (data[4] & 8) reader.AlphaTable.assign(256, '\x80');
  reader.CompressedData.assign(reinterpret_cast<const char*>(data + 5), size - 5);
  reader.DecodePng();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  LoadAsFile(bytes);
  DecodeRaw(data, size);
  return 0;
}
