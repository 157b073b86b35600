#pragma once

// TPDFImage: one imported picture, naming the image XObject that holds it.

#include <cstdint>
#include <string>

#include "pdf/base/byte_stream.h"
#include "pdf/document/pdf_image_base.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

// Resource names of images: this prefix and an eight-digit unique tag.
inline constexpr std::string_view kImageResourcePrefix = "VexloIm";

class TPDFImage : public TPDFImageBase {
 public:
  TPDFImage(TPDFStructure& factory, std::string resourceName);

  // Detects the picture's format and runs its route; true when the route
  // published the XObject. A format whose route this library does not have
  // fails. Every check comes before the first PDF object is made, so a
  // failed load leaves the factory's objects as they were.
  bool LoadImage(TStream& stream, std::int32_t option);

  // Embeds a JPEG byte for byte as a DCTDecode image XObject. Only for a
  // stream whose header walk found a non-zero width and height.
  void AddJpegXObject(TStream& stream);

  // 1: the bitmap encoder compresses the samples it makes; 0: stored as is.
  std::int32_t FCompressSamples = 0;
  // The bitmap encoder may re-encode true-colour pictures as JPEG.
  bool FJpegRecompress = false;

 private:
  // Makes the stream an indirect object through the factory's callback and
  // keeps its dictionary and reference.
  void Publish(TPDFStream& xobject);
};

}  // namespace pdf
