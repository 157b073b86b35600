// Image import on arbitrary bytes: format detection, the JPEG header walk
// and AddImageFromStream into a fresh document. The first byte chooses the
// import option and mode; the rest is the picture. A failed import must
// leave the document as it was; a JPEG that imports must be embedded
// unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/images/codecs/image_format.h"
#include "pdf/images/codecs/jpeg_header.h"
#include "pdf/images/pdf_image.h"
#include "pdf/pages/page_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t option = static_cast<std::int8_t>(data[0]) % 9;
  const std::int32_t mode = data[0] >> 7;
  const std::string picture(reinterpret_cast<const char*>(data + 1), size - 1);

  pdf::TMemoryStream stream(picture);
  const pdf::TImageFormat format = pdf::DetectImageFormat(stream);
  if (stream.Position() != 0) std::abort();
  pdf::TJpegHeaderInfo info;
  pdf::ScanJpegHeader(stream, info);
  if (info.Width < 0 || info.Width > 65535 || info.Height < 0 || info.Height > 65535) std::abort();

  auto document = pdf::MakeDocument();
  document->NewDocument();
  const std::size_t objects = document->IndirectList().size();
  pdf::TPDFImage* image = pdf::AddImageFromStream(*document, stream, option, mode);
  if (image == nullptr) {
    if (document->IndirectList().size() != objects || !document->ImageList().empty()) std::abort();
    return 0;
  }
  if (format == pdf::ifJPEG) {
    const auto* xobject = pdf::PdfAs<pdf::TPDFStream>(document->IndirectList().back()->Payload());
    if (xobject == nullptr || xobject->GetRawData() != picture) std::abort();
    if (image->PixelWidth() != info.Width || image->PixelHeight() != info.Height) std::abort();
  }
  return 0;
}
