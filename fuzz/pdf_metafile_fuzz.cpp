// Feeds arbitrary bytes to the metafile reader, its two back ends and the
// metafile routes of image import. The first byte picks the target, so
// that the records see the player without the headers' checks in the way:
//   0: WMF records after a fixed placeable header (box 0,0 to 200,100, 96
//      units per inch) and WMF header with an object table of the second
//      byte's size
//   1: EMF records after a fixed header record (a 2 by 1 inch frame on a
//      96 dpi device) with an object table of the second byte's size
//   2: image loading of the rest as a whole file, option 0 or -1 by size,
//      when its leading bytes make it a metafile (the other formats have
//      targets of their own)
// A picture read is written as PDF operators and drawn into a small bitmap.
// None may crash, hang or allocate beyond the limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/codecs/image_format.h"
#include "pdf/images/metafile/cairo_route.h"
#include "pdf/images/metafile/form_writer.h"
#include "pdf/images/metafile/reader.h"
#include "pdf/images/pdf_image.h"
#include "pdf/objects/pdf_structure.h"

namespace {

void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::string WmfHeaders(std::uint8_t objects) {
  std::string head;
  Put32(head, 0x9AC6CDD7);
  for (int word : {0, 0, 0, 200, 100, 96, 0, 0}) Put16(head, static_cast<std::uint16_t>(word));
  std::uint16_t sum = 0;
  for (std::size_t at = 0; at < 20; at += 2) {
    sum ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(head[at]) | (static_cast<std::uint8_t>(head[at + 1]) << 8));
  }
  Put16(head, sum);
  for (int word : {1, 9, 0x300, 0, 0, int{objects}, 0, 0, 0}) Put16(head, static_cast<std::uint16_t>(word));
  return head;
}

std::string EmfHeader(std::uint8_t objects) {
  std::string head;
  for (std::uint32_t value : {1u, 88u, 0u, 0u, 191u, 95u, 0u, 0u, 5080u, 2540u, 0x464D4520u, 0x10000u, 0u, 0u}) {
    Put32(head, value);
  }
  Put16(head, objects);
  Put16(head, 0);
  for (std::uint32_t value : {0u, 0u, 0u, 960u, 960u, 254u, 254u}) Put32(head, value);
  return head;
}

void UsePicture(const pdf::TMetafilePicture& picture) {
  std::vector<std::string> images, fonts;
  for (std::size_t i = 0; i < picture.Images.size(); ++i) images.push_back("Im" + std::to_string(i));
  const std::string content = pdf::TPDFMetafile(picture, 2, 1).Content(images, fonts);
  if (content.empty()) std::abort();
  pdf::TDIBitmap bitmap;
  if (!pdf::DrawMetafile(picture, 48, 24, bitmap)) std::abort();
}

void LoadAsFile(const std::string& bytes) {
  pdf::TMemoryStream probe(bytes);
  const pdf::TImageFormat format = pdf::DetectImageFormat(probe);
  if (format != pdf::ifWMF && format != pdf::ifEMF) return;
  pdf::TPDFStructure factory;
  std::int32_t next = 1;
  factory.OnMakeIndirect = [&next](pdf::TPDFObject&) { return pdf::TPDFIndirectNumber{next++, 0}; };
  pdf::TPDFImage image(factory, "VexloIm00000000", nullptr);
  pdf::TMemoryStream stream(bytes);
  const std::int32_t option = bytes.size() % 2 == 0 ? 0 : -1;
  const bool loaded = image.LoadImage(stream, option);
  if (loaded && (image.Reference() == nullptr || image.XObjectDict() == nullptr)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  pdf::TMetafilePicture picture;
  switch (data[0] % 3) {
    case 0:
      if (pdf::ReadWmf(WmfHeaders(data[1]) + rest, picture)) UsePicture(picture);
      break;
    case 1:
      if (pdf::ReadEmf(EmfHeader(data[1]) + rest, picture)) UsePicture(picture);
      break;
    default:
      LoadAsFile(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      break;
  }
  return 0;
}
