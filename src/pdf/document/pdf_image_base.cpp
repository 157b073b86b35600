/*
 * Reads an image's XObject dictionary and sorts the image into a mask class from its entries. Once
 * a resolver is installed, the dictionary is found through the reference, so an XObject that left
 * memory is read back.
 */
#include "pdf/document/pdf_image_base.h"

namespace pdf {

TPDFDictionary* TPDFImageBase::XObjectDict() const {
  // Without a reference or a resolver, the stored dictionary is returned, which is nullptr before
  // publishing.
  if (FReference == nullptr || !FFactory->OnResolveReference) return FXObjectDict;
  auto* stream = PdfAs<TPDFStream>(FReference->Resolve());
  return stream != nullptr ? stream->Dictionary() : nullptr;
}

std::int32_t TPDFImageBase::MaskKind() const {
  const TPDFDictionary* dict = XObjectDict();  // read back when it left memory
  if (dict == nullptr) return 0;
  const auto* imageMask = PdfAs<TPDFBoolean>(dict->GetValue("ImageMask"));
  const bool isMask = imageMask != nullptr && imageMask->BoolValue();
  const bool hasMask = dict->IndexOfKey("Mask") >= 0 || dict->IndexOfKey("SMask") >= 0;
  TPDFObject* bits = dict->GetValue("BitsPerComponent");
  const auto* bitsNumber = PdfAs<TPDFNumeric>(bits);
  const auto* colourSpace = PdfAs<TPDFName>(dict->GetValue("ColorSpace"));
  const auto* decode = PdfAs<TPDFArray>(dict->GetValue("Decode"));

  // "Absent or 1": a value of another kind counts as neither.
  const bool oneBit = bits == nullptr || (bitsNumber != nullptr && bitsNumber->AsDouble() == 1.0);
  bool plainDecode = true;
  if (decode != nullptr) {
    std::string text;
    decode->ToPdfText(text);
    // Decode is compared by its written text. Only an array that writes exactly as "[ 0 1 ]" or "[
    // 1 0 ]" counts as plain.
    plainDecode = text == "[ 0 1 ]" || text == "[ 1 0 ]";
  }
  // A stencil mask needs ImageMask true, no Mask or SMask, one bit, a plain Decode and no
  // ColorSpace. For example, ImageMask true with ColorSpace DeviceGray gives 0.
  if (isMask && !hasMask && oneBit && plainDecode && colourSpace == nullptr) return 1;
  if (!isMask && !hasMask && colourSpace != nullptr && colourSpace->Text() == "DeviceGray") return 2;
  return 0;
}

}  // namespace pdf
