// The PNG route of image import: the reader's planes become a colour image
// XObject, a greyscale soft mask, or both, depending on the PNG mode.
//
// Modes (the import option):
//   0  colour image only                     4  alpha plane alone, reduced to 8 bits
//   1  alpha plane alone as the image        5  colour and alpha reduced to 8 bits, alpha as /SMask
//   2  colour, alpha reduced to 8 as /SMask  6  colour with alpha as /SMask, both as deep as the PNG
//   3  colour only, reduced to 8 bits        7  colour only, with the iCCP profile as colour space

#include <algorithm>
#include <string>

#include "pdf/images/pdf_image.h"
#include "pdf/images/codecs/png_reader.h"

namespace pdf {
namespace {

bool BuildsAlpha(std::int32_t mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 6; }
bool AlphaIsTheImage(std::int32_t mode) { return mode == 1 || mode == 4; }

// Whether the XObjects of this mode carry 16-bit samples, which needs PDF 1.5.
bool Needs16BitSamples(const TPNGReader& reader, std::int32_t mode) {
  switch (mode) {
    case 0:
    case 2:
    case 7: return reader.ColourDepth == 16;
    case 1: return reader.AlphaDepth == 16;
    case 6: return reader.ColourDepth == 16 || reader.AlphaDepth == 16;
    default: return false;  // 3, 4, 5 reduce to 8 bits
  }
}

std::string ColourSpaceText(const TPNGReader& reader) {
  switch (reader.PngColourType) {
    case 0:
    case 4: return "/DeviceGray";
    case 3: return "[ /Indexed " + reader.PaletteText() + " ]";
    default: return "/DeviceRGB";
  }
}

std::string ReferenceText(const TPDFIndRef& reference) {
  return std::to_string(reference.RefNumber()) + " " + std::to_string(reference.RefGeneration()) + " R";
}

}  // namespace

bool TPDFImage::LoadPng(TStream& stream, std::int32_t option) {
  const std::int32_t mode = std::max(option, kMinPngMode);
  if (mode > kMaxPngMode) return false;
  TPNGReader reader;
  reader.ReduceColourTo8 = mode == 3 || mode == 5;
  reader.ReduceAlphaTo8 = mode == 2 || mode == 4 || mode == 5;
  stream.SetPosition(0);
  reader.ReadPng(stream);
  if (!SizeWithinLimits(reader.PngWidth, reader.PngHeight)) return false;
  if (!WithinSize(reader.PngWidth, reader.PngHeight, kMaxPngDimension, kMaxImagePixels, "the PNG limit", "pixels")) {
    return false;
  }
  if (reader.PngWidth == 0 || reader.PngHeight == 0 || reader.ColourSamples.empty()) return false;
  if (AlphaIsTheImage(mode) && reader.AlphaSamples.empty()) return Refuse("the picture has no alpha for this mode");
  if (!reader.EndChunkSeen) WarnIncomplete("the PNG data ends before its end chunk (IEND)");
  AddPngXObject(reader, mode);
  return true;
}

void TPDFImage::AddPngXObject(TPNGReader& reader, std::int32_t mode) {
  TPDFStructure& factory = *FFactory;
  FKind = ikPNG;
  FPixelWidth = static_cast<std::int32_t>(reader.PngWidth);
  FPixelHeight = static_cast<std::int32_t>(reader.PngHeight);
  FHas16BitSamples = Needs16BitSamples(reader, mode);

  auto addImageEntries = [&](TPDFDictionary& dict, TPDFObject* colourSpace, std::uint32_t depth) {
    dict.SetValue("Type", factory.MakeName("XObject"));
    dict.SetValue("Subtype", factory.MakeName("Image"));
    dict.SetValue("Width", factory.MakeNumber(reader.PngWidth));
    dict.SetValue("Height", factory.MakeNumber(reader.PngHeight));
    dict.SetValue("ColorSpace", colourSpace);
    dict.SetValue("BitsPerComponent", factory.MakeNumber(depth));
    dict.SetValue("Filter", factory.MakeName("FlateDecode"));
  };

  const TPDFIndRef* mask = nullptr;
  if (BuildsAlpha(mode) && !reader.AlphaSamples.empty()) {
    TPDFStream* alpha = factory.MakeStream(reader.AlphaSamples, false);
    addImageEntries(*alpha->Dictionary(), factory.MakeName("DeviceGray"), reader.AlphaDepth);
    Publish(*alpha);
    if (AlphaIsTheImage(mode)) return;
    mask = FReference;
  }
  if (AlphaIsTheImage(mode)) return;

  std::string colourSpace = ColourSpaceText(reader);
  if (mode == 7 && !reader.IccProfileData.empty()) {
    TPDFStream* profile = factory.MakeStream(reader.IccProfileData, false);
    Publish(*profile);
    const std::string iccBased = "[ /ICCBased " + ReferenceText(*FReference) + "]";
    int components = 3;
    if (colourSpace.rfind("[ /Indexed /DeviceRGB", 0) == 0) {
      colourSpace.replace(colourSpace.find("/DeviceRGB"), std::string("/DeviceRGB").size(), iccBased);
    } else {
      if (colourSpace == "/DeviceGray") components = 1;
      colourSpace = iccBased;
    }
    profile->Dictionary()->SetValue("N", factory.MakeNumber(components));
    profile->Dictionary()->SetValue("Filter", factory.MakeName("FlateDecode"));
  }

  TPDFStream* colour = factory.MakeStream(reader.ColourSamples, false);
  TPDFDictionary& dict = *colour->Dictionary();
  addImageEntries(dict, factory.ParseObject(colourSpace), reader.ColourDepth);
  if (reader.PassThrough) {
    // The PNG's own rows, each with its filter byte: PNG predictors undo them.
    std::string colours;
    if (reader.PngColourType == 0) colours = "/Colors 1 ";
    if (reader.PngColourType == 2) colours = "/Colors 3 ";
    dict.SetValue("DecodeParms", factory.ParseObject("<< /Predictor 15 " + colours + "/BitsPerComponent " +
                                                     std::to_string(reader.ColourDepth) + " /Columns " +
                                                     std::to_string(reader.PngWidth) + " >>"));
  }
  if (mask != nullptr) {
    dict.SetValue("SMask", factory.MakeReference(mask->RefNumber(), mask->RefGeneration()));
  }
  Publish(*colour);
}

}  // namespace pdf
