#include "pdf/images/pdf_image.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/codecs/image_format.h"
#include "pdf/images/codecs/jpeg_header.h"
#include "pdf/base/unique_tag.h"

namespace pdf {
namespace {

// The whole picture from its first byte; a memory stream hands out its
// buffer so that the bytes are copied only once, into the stream object.
std::string_view WholeStream(TStream& stream, std::string& holder) {
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) return memory->Data();
  stream.SetPosition(0);
  holder = stream.ReadToEnd();
  return holder;
}

// The whole picture as a buffer of its own: taken over from a memory
// stream whose owner gave it up, copied otherwise.
std::string WholeStreamBytes(TStream& stream) {
  auto* memory = dynamic_cast<TMemoryStream*>(&stream);
  if (memory != nullptr && memory->DataGivenUp()) return memory->TakeData();
  std::string holder;
  const std::string_view bytes = WholeStream(stream, holder);
  return holder.empty() ? std::string(bytes) : std::move(holder);
}

}  // namespace

TPDFImage::TPDFImage(TPDFStructure& factory, std::string resourceName, std::vector<TPDFFont*>* formFonts)
    : TPDFImageBase(factory, std::move(resourceName)), FFormFonts(formFonts) {}

bool TPDFImage::LoadImage(TStream& stream, std::int32_t option) {
  if (!FFactory->OnMakeIndirect) return false;
  switch (DetectImageFormat(stream)) {
    case ifJPEG: {
      TJpegHeaderInfo info;
      ScanJpegHeader(stream, info);
      if (info.Width == 0 || info.Height == 0) return false;
      if (!SizeWithinLimits(info.Width, info.Height)) return false;
      // The frame header was found; the scan data follows it and ends with
      // the end-of-image marker (FF D9), which no scan data holds. A file
      // cut before it is embedded as it is, as far as it goes.
      std::string holder;
      const std::string_view bytes = WholeStream(stream, holder);
      const std::size_t frame = static_cast<std::size_t>(std::max<std::int64_t>(stream.Position(), 0));
      if (frame >= bytes.size() || bytes.find("\xFF\xD9", frame) == std::string_view::npos) {
        WarnIncomplete("the JPEG data ends before its end-of-image marker");
      }
      AddJpegXObject(stream, info);
      return true;
    }
    case ifPNG:
      return LoadPng(stream, option);
    case ifBMP:
      return LoadBmp(stream, option);
    case ifGIF:
      return LoadGifPicture(stream);
    case ifTIFF:
      return LoadTiff(stream, option);
    case ifWMF:
    case ifEMF:
      return LoadMetafile(stream, option);
    default:
      return false;
  }
}

void TPDFImage::AddJpegXObject(TStream& stream) {
  TJpegHeaderInfo header;
  ScanJpegHeader(stream, header);
  AddJpegXObject(stream, header);
}

void TPDFImage::AddJpegXObject(TStream& stream, const TJpegHeaderInfo& info) {
  std::string bytes = WholeStreamBytes(stream);
  FKind = ikJPEG;

  std::string_view colourSpace = "DeviceRGB";
  std::string_view decode;
  if (info.Components == 1) {
    colourSpace = "DeviceGray";
  } else if (info.Components == 4) {
    // Written for every four-component JPEG: Adobe's encoders store CMYK
    // inverted, and the Adobe segment is not examined.
    colourSpace = "DeviceCMYK";
    decode = "[ 1 0 1 0 1 0 1 0 ]";
  }
  FPixelWidth = info.Width;
  FPixelHeight = info.Height;

  TPDFStructure& factory = *FFactory;
  TPDFStream* xobject = factory.MakeStreamTakingBytes(std::move(bytes));
  TPDFDictionary* dict = xobject->Dictionary();
  dict->SetValue("Type", factory.MakeName("XObject"));
  dict->SetValue("Subtype", factory.MakeName("Image"));
  dict->SetValue("Width", factory.MakeNumber(info.Width));
  dict->SetValue("Height", factory.MakeNumber(info.Height));
  dict->SetValue("ColorSpace", factory.MakeName(colourSpace));
  if (!decode.empty()) dict->SetValue("Decode", factory.ParseObject(decode));
  dict->SetValue("BitsPerComponent", factory.MakeNumber(8));
  dict->SetValue("Filter", factory.MakeName("DCTDecode"));
  Publish(*xobject);
}

bool TPDFImage::Refuse(std::string reason) {
  FReport.Refusal = std::move(reason);
  return false;
}

bool TPDFImage::SizeWithinLimits(std::int64_t width, std::int64_t height, const char* unit) {
  return WithinSize(width, height, kMaxImageSide, kMaxImagePixels, "the import limit", unit);
}

bool TPDFImage::DecodedSizeWithinLimits(std::int64_t width, std::int64_t height) {
  return WithinSize(width, height, kMaxBitmapSide, kMaxBitmapPixels, "the limit of decoded pictures", "pixels");
}

bool TPDFImage::WithinSize(std::int64_t width, std::int64_t height, std::int64_t maxSide, std::int64_t maxPixels,
                           const char* limit, const char* unit) {
  if (width <= maxSide && height <= maxSide && width * height <= maxPixels) return true;
  return Refuse("the picture claims " + std::to_string(width) + " x " + std::to_string(height) + " " + unit +
                ", beyond " + limit + " of " + std::to_string(maxSide) + " " + unit + " a side and " +
                std::to_string(maxPixels) + " in all");
}

void TPDFImage::WarnIncomplete(const std::string& what) {
  FReport.Warnings.push_back(what + "; the picture is kept as far as the data goes");
}

void TPDFImage::Publish(TPDFStream& xobject) {
  FXObjectDict = xobject.Dictionary();
  const TPDFIndirectNumber number = FFactory->OnMakeIndirect(xobject);
  FReference = FFactory->MakeReference(number.Number, number.Generation);
}

TPDFImage* AddImageFromStream(TPDFDocument& document, TStream& stream, std::int32_t option,
                              std::int32_t importMode, TImageImportReport* report) {
  auto image = std::make_unique<TPDFImage>(document.Structure(), std::string(kImageResourcePrefix) + MakeUniqueTag(),
                                           &document.WorkingFonts());
  image->FCompressSamples = importMode;
  if (option == 2) image->FJpegRecompress = true;
  const bool loaded = image->LoadImage(stream, option);
  if (report != nullptr) *report = image->FReport;
  if (!loaded) return nullptr;
  auto* added = static_cast<TPDFImage*>(document.AppendImage(std::move(image)));

  // Fonts a metafile conversion left in the working list join the
  // document's fonts (which take ownership of those not yet held) and are
  // remembered as this import's fonts. Raster routes add none.
  document.LastImportFonts().clear();
  for (TPDFFont* font : document.WorkingFonts()) {
    if (!document.HoldsFont(font)) document.AppendFont(std::unique_ptr<TPDFFont>(font));
    document.LastImportFonts().push_back(font);
  }
  return added;
}

}  // namespace pdf
