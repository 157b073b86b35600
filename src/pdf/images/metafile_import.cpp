// The metafile routes of image import: a placeable WMF or an EMF, read by
// our metafile reader, becomes either a form XObject whose content our
// converter writes (any option but -1) or a bitmap Cairo draws (option -1).

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pdf/base/unique_tag.h"
#include "pdf/images/codecs/bitmap_dib.h"
#include "pdf/images/metafile/cairo_route.h"
#include "pdf/images/metafile/model.h"
#include "pdf/images/metafile/form_writer.h"
#include "pdf/images/metafile/reader.h"
#include "pdf/images/pdf_image.h"

namespace pdf {
namespace {

// The option that draws the picture into a bitmap.
constexpr std::int32_t kDrawIntoBitmap = -1;
// The screen resolution the drawn bitmap takes, as the platform's metafile
// class gives a picture's size in pixels.
constexpr double kBitmapPixelsPerInch = 96;
constexpr double kHmmPerInch = 2540;
constexpr double kPointsPerInch = 72;

std::int32_t Scaled(std::int32_t hmm, double perInch) {
  return static_cast<std::int32_t>(std::lround(hmm * perInch / kHmmPerInch));
}

}  // namespace

bool TPDFImage::LoadMetafile(TStream& stream, std::int32_t option) {
  // Any error on these routes fails the import instead of passing on.
  try {
    stream.SetPosition(0);
    const std::string file = stream.ReadToEnd();
    TMetafilePicture picture;
    if (!ReadMetafile(file, picture)) {
      // A picture over one of the reader's limits is not damaged: say which.
      if (!picture.LimitPassed.empty()) return Refuse("the metafile holds " + picture.LimitPassed);
      return false;
    }
    if (option != kDrawIntoBitmap) {
      if (!SizeWithinLimits(Scaled(picture.FrameWidthHmm, kPointsPerInch), Scaled(picture.FrameHeightHmm, kPointsPerInch),
                            "points")) {
        return false;
      }
      return AddMetafileForm(picture, option, FJpegRecompress);
    }

    TDIBitmap bitmap;
    const std::int32_t width = std::max(Scaled(picture.FrameWidthHmm, kBitmapPixelsPerInch), 1);
    const std::int32_t height = std::max(Scaled(picture.FrameHeightHmm, kBitmapPixelsPerInch), 1);
    if (!DecodedSizeWithinLimits(width, height)) return false;
    if (!DrawMetafile(picture, width, height, bitmap)) return false;
    const std::int32_t saved = FCompressSamples;
    FCompressSamples = 1;
    const bool added = AddBitmapXObject(bitmap, nullptr, false, false);
    FCompressSamples = saved;
    FKind = ikBitmap;
    return added;
  } catch (const std::exception&) {
    return false;
  }
}

// `option` (1 and 2 steer some converters) changes nothing in ours; the
// recompress flag lets the bitmaps of the picture become JPEG images.
bool TPDFImage::AddMetafileForm(const TMetafilePicture& metafile, std::int32_t /*option*/, bool recompress) {
  FKind = ikForm;
  FPixelWidth = Scaled(metafile.FrameWidthHmm, kPointsPerInch);
  FPixelHeight = Scaled(metafile.FrameHeightHmm, kPointsPerInch);
  // The shorter side is 1, the longer its ratio to the shorter, so that
  // the painter's one scale factor keeps the proportions.
  const double wide = metafile.FrameWidthHmm, high = metafile.FrameHeightHmm;
  const double boxWidth = wide >= high ? wide / high : 1;
  const double boxHeight = wide >= high ? 1 : high / wide;

  TPDFStructure& factory = *FFactory;
  TPDFStream* form = factory.MakeStream({}, false);
  TPDFDictionary* dict = form->Dictionary();
  dict->SetValue("Type", factory.MakeName("XObject"));
  dict->SetValue("Subtype", factory.MakeName("Form"));
  dict->SetValue("FormType", factory.MakeNumber(1));
  dict->SetValue("BBox", factory.MakeRealArray({0, 0, boxWidth, boxHeight}));
  dict->SetValue("Matrix", factory.MakeIntegerArray({1, 0, 0, 1, 0, 0}));
  // The bitmaps become image XObjects of their own, published before the
  // form and kept in its image list, whose names the content uses.
  std::vector<std::string> imageNames;
  TPDFDictionary* xobjects = factory.MakeDictionary();
  for (const TMetaImage& picture : metafile.Images) {
    auto image = std::make_unique<TPDFImage>(factory, std::string(kImageResourcePrefix) + MakeUniqueTag(), FFormFonts);
    image->FCompressSamples = 1;
    image->FJpegRecompress = recompress;
    TDIBitmap bitmap = picture.Bitmap;
    if (!image->AddBitmapXObject(bitmap, nullptr, false, false)) {
      imageNames.emplace_back();
      continue;
    }
    imageNames.push_back(image->ResourceName());
    xobjects->SetValue(image->ResourceName(), image->Reference());
    FFormImages.push_back(std::move(image));
  }
  std::vector<std::string> fonts;
  const std::string content = TPDFMetafile(metafile, boxWidth, boxHeight).Content(imageNames, fonts);
  TPDFDictionary* resources = factory.MakeDictionary();
  if (!FFormImages.empty()) resources->SetValue("XObject", xobjects);
  if (!fonts.empty()) {
    TPDFDictionary* fontResources = factory.MakeDictionary();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      // Appended rather than concatenated: GCC 12 warns falsely about
      // "F" + std::to_string.
      std::string name = "F";
      name += std::to_string(i);
      fontResources->SetValue(name, factory.ParseObject("<< /Type /Font /Subtype /Type1 /BaseFont /" + fonts[i] +
                                                  " /Encoding /WinAnsiEncoding >>"));
    }
    resources->SetValue("Font", fontResources);
  }
  dict->SetValue("Resources", resources);
  form->SetData(content, true);
  Publish(*form);
  return true;
}

}  // namespace pdf
