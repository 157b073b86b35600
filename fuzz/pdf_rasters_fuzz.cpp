// Feeds arbitrary bytes to the BMP, GIF and TIFF readers and to image
// loading. The first byte picks the target, so that each reader sees its
// own headers without the detection's magic bytes getting in the way:
//   0: the BMP reader (the rest after a "BM" file header)
//   1: the GIF decoder and its drawing (the rest after "GIF89a")
//   2: GIF LZW codes alone, with a minimum code size from the second byte
//   3: image loading of the rest as a whole file, under an option from the size
//   4: the TIFF reader over all pages and its two page decoders (the rest
//      after a little-endian header)
// None may crash, hang or allocate beyond the bitmap limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/codecs/bmp_reader.h"
#include "pdf/images/codecs/gif_decoder.h"
#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/tiff_reader.h"
#include "pdf/objects/pdf_structure.h"

namespace {

void LoadAsFile(const std::string& bytes) {
  pdf::TPDFStructure factory;
  std::int32_t next = 1;
  factory.OnMakeIndirect = [&next](pdf::TPDFObject&) { return pdf::TPDFIndirectNumber{next++, 0}; };
  pdf::TPDFImage image(factory, "VexloIm00000000", nullptr);
  image.FCompressSamples = static_cast<std::int32_t>(bytes.size() % 2);
  pdf::TMemoryStream stream(bytes);
  const std::int32_t option = static_cast<std::int32_t>(bytes.size() % 6) - 2;  // -2 .. 3
  image.FJpegRecompress = option == 2;
  const bool loaded = image.LoadImage(stream, option);
  if (loaded && (image.Reference() == nullptr || image.XObjectDict() == nullptr)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0: {
      pdf::TDIBitmap bitmap;
      pdf::ReadBmp(std::string("BM") + std::string(12, '\0') + rest, bitmap);
      break;
    }
    case 1: {
      pdf::TMemoryStream stream("GIF89a" + rest);
      pdf::TPDFGIFDecoder decoder;
      decoder.LoadGif(stream);
      pdf::TDIBitmap bitmap;
      decoder.RenderGif(bitmap);
      break;
    }
    case 2:
      pdf::DecodeGifLzw(rest.substr(1), rest[0] % 13, 1 << 16);
      break;
    case 3:
      LoadAsFile(rest);
      break;
    default: {
      pdf::TMemoryStream stream(std::string("II*\0", 4) + rest);
      pdf::TPDFTIFF tiff;
      tiff.LoadTiff(stream, -1);
      for (std::size_t i = 0; i < tiff.PageCount() && i < 4; ++i) {
        tiff.DecodeUncompressedPage(i);
        tiff.DecodeLzwPage(i);
      }
      break;
    }
  }
  return 0;
}
