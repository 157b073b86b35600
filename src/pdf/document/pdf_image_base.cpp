#include "pdf/document/pdf_image_base.h"

namespace pdf {

std::int32_t TPDFImageBase::MaskKind() const {
  if (FXObjectDict == nullptr) return 0;
  const auto* imageMask = PdfAs<TPDFBoolean>(FXObjectDict->GetValue("ImageMask"));
  const bool isMask = imageMask != nullptr && imageMask->BoolValue();
  const bool hasMask = FXObjectDict->IndexOfKey("Mask") >= 0 || FXObjectDict->IndexOfKey("SMask") >= 0;
  TPDFObject* bits = FXObjectDict->GetValue("BitsPerComponent");
  const auto* bitsNumber = PdfAs<TPDFNumeric>(bits);
  const auto* colourSpace = PdfAs<TPDFName>(FXObjectDict->GetValue("ColorSpace"));
  const auto* decode = PdfAs<TPDFArray>(FXObjectDict->GetValue("Decode"));

  // "Absent or 1": a value of another kind counts as neither.
  const bool oneBit = bits == nullptr || (bitsNumber != nullptr && bitsNumber->AsDouble() == 1.0);
  bool plainDecode = true;
  if (decode != nullptr) {
    std::string text;
    decode->ToPdfText(text);
    plainDecode = text == "[ 0 1 ]" || text == "[ 1 0 ]";
  }
  if (isMask && !hasMask && oneBit && plainDecode && colourSpace == nullptr) return 1;
  if (!isMask && !hasMask && colourSpace != nullptr && colourSpace->Text() == "DeviceGray") return 2;
  return 0;
}

}  // namespace pdf
