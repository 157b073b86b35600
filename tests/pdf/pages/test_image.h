#pragma once

// Test fixtures for the page code: pictures made by libjpeg and a small
// image class that publishes them as JPEG XObjects the way image import
// does (the real import lives above the pages).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document/pdf_document.h"
#include "pdf/document/pdf_image_base.h"

namespace pagetest {

// An RGB picture, 3 bytes per pixel, rows top to bottom.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  const std::uint8_t* At(int x, int y) const { return &pixels[static_cast<std::size_t>((y * width + x) * 3)]; }
};

// Four flat quadrants (red, green, blue, yellow): survives JPEG well and
// shows a flipped or shifted placement at once.
RgbPicture QuadrantPicture(int width, int height);
// Baseline JPEG at the given quality.
std::string EncodeJpeg(const RgbPicture& picture, int quality = 95);
RgbPicture DecodeJpeg(const std::string& jpeg);
// A binary PPM (P6) as pdftoppm and mutool write it; empty on bad input.
RgbPicture ReadPpm(const std::string& bytes);

// A JPEG XObject published through the factory's OnMakeIndirect.
class TestImage : public pdf::TPDFImageBase {
 public:
  TestImage(pdf::TPDFStructure& factory, std::string name) : TPDFImageBase(factory, std::move(name)) {}
  void PublishJpeg(const std::string& jpeg, int width, int height);
  // An XObject dictionary from PDF text (no data), for mask and kind cases.
  void PublishDictionary(const std::string& dictionaryText, std::uint8_t kind);
  void SetKind(std::uint8_t kind) { FKind = kind; }
  // The resources a form XObject brings along.
  void AddFormImage(std::unique_ptr<pdf::TPDFImageBase> image) { FFormImages.push_back(std::move(image)); }
  void AddFormExtGState(std::string name, pdf::TPDFObject* value) { FFormExtGStates.push_back({std::move(name), value}); }
  void AddFormPattern(std::unique_ptr<pdf::TPDFFormPatternBase> pattern) { FFormPatterns.push_back(std::move(pattern)); }
};

// Adds a JPEG image to the document the way import does and returns it.
TestImage& AddJpegImage(pdf::TPDFDocument& document, const std::string& jpeg, int width, int height,
                        const std::string& name);

}  // namespace pagetest

namespace pagetest {

// A document built the way the conversion builds it: page 1 sized to
// width x height, the other pages appended, and on page i the i-th picture
// placed over the whole page (origin at the top left), then the four
// information entries the facade sets.
std::unique_ptr<pdf::TPDFDocument> BuildPictureDocument(const std::vector<std::string>& jpegs, int width,
                                                        int height);

}  // namespace pagetest
