#pragma once

// What the document, the page tree and the painter know of an imported
// image.
//
// Image import (pdf/images, TPDFImage) sits above the document and the
// pages, yet the document owns the imported images (FImageList) and the
// pages list and draw them. So the document and the pages hold images
// through this base class, and pdf/images' TPDFImage derives from it:
//
//   class TPDFImage : public pdf::TPDFImageBase { ... };
//
// The derived class fills the protected fields when it publishes its XObject
// (FReference, FXObjectDict, FKind, FPixelWidth/FPixelHeight,
// FHas16BitSamples, and the form lists for form XObjects). MaskKind() is
// implemented here because it only reads the XObject dictionary and the
// painter needs it. The destructor is the only virtual operation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/objects/pdf_object.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

// Image kinds (FKind). Value 5 is not used; only ikForm changes drawing.
inline constexpr std::uint8_t ikNone = 0;
inline constexpr std::uint8_t ikJPEG = 1;
inline constexpr std::uint8_t ikBitmap = 2;
inline constexpr std::uint8_t ikTIFF = 3;
inline constexpr std::uint8_t ikPNG = 4;
inline constexpr std::uint8_t ikForm = 6;

// A graphics-state resource a form XObject uses: listed under /ExtGState.
struct TPDFFormExtGState {
  std::string Name;
  TPDFObject* Value = nullptr;
};

// A pattern resource a form XObject uses. Each of its colours becomes one
// tiling pattern, listed under /Pattern as Name() + "_" + colour index.
class TPDFFormPatternBase {
 public:
  virtual ~TPDFFormPatternBase() = default;
  virtual const std::string& Name() const = 0;
  virtual std::int32_t ColourCount() const = 0;
  // Builds the tiling pattern for one colour (when not built yet) and gives
  // the reference under which pages list it.
  virtual TPDFIndRef* BuildPattern(std::int32_t colourIndex) = 0;
};

class TPDFImageBase {
 public:
  TPDFImageBase(TPDFStructure& factory, std::string resourceName)
      : FFactory(&factory), FResourceName(std::move(resourceName)) {}
  virtual ~TPDFImageBase() = default;
  TPDFImageBase(const TPDFImageBase&) = delete;
  TPDFImageBase& operator=(const TPDFImageBase&) = delete;

  TPDFStructure& Factory() const { return *FFactory; }
  // "VexloIm" + eight lowercase hexadecimal digits: the /XObject key and the
  // name the Do operator uses.
  const std::string& ResourceName() const { return FResourceName; }
  // Reference to the indirect XObject stream; nullptr until published.
  TPDFIndRef* Reference() const { return FReference; }
  // The XObject's dictionary. Once published in a document (a resolver is
  // installed), it is found through Reference, so an XObject that left
  // memory is read back (nullptr when that fails); otherwise the
  // dictionary the XObject was published with, nullptr before.
  TPDFDictionary* XObjectDict() const;
  // True for a picture (not a form XObject bringing resources along):
  // nothing but its Reference points into the XObject once it is published.
  bool IsPlainPicture() const {
    return FKind != ikForm && FFormImages.empty() && FFormExtGStates.empty() && FFormPatterns.empty();
  }
  std::uint8_t Kind() const { return FKind; }
  std::int32_t PixelWidth() const { return FPixelWidth; }
  std::int32_t PixelHeight() const { return FPixelHeight; }
  bool Has16BitSamples() const { return FHas16BitSamples; }

  // Resources a form XObject brings along; empty for raster images.
  const std::vector<std::unique_ptr<TPDFImageBase>>& FormImages() const { return FFormImages; }
  const std::vector<TPDFFormExtGState>& FormExtGStates() const { return FFormExtGStates; }
  const std::vector<std::unique_ptr<TPDFFormPatternBase>>& FormPatterns() const { return FFormPatterns; }

  // The image's mask class from its XObject dictionary: 1 a stencil mask
  // (drawn in the current fill colour), 2 a grey image without mask, 0
  // anything else (and 0 before the XObject exists).
  std::int32_t MaskKind() const;

 protected:
  TPDFStructure* FFactory;
  std::string FResourceName;
  TPDFIndRef* FReference = nullptr;
  std::int32_t FPixelWidth = 0;
  std::int32_t FPixelHeight = 0;
  TPDFDictionary* FXObjectDict = nullptr;
  std::uint8_t FKind = ikNone;
  bool FHas16BitSamples = false;
  std::vector<std::unique_ptr<TPDFImageBase>> FFormImages;
  std::vector<TPDFFormExtGState> FFormExtGStates;
  std::vector<std::unique_ptr<TPDFFormPatternBase>> FFormPatterns;
};

}  // namespace pdf
