#pragma once

// TPDFPainter: builds the content-stream text of the selected page. Every
// drawing call appends operator lines and then reports the change
// (OnChange), upon which the page tree stores the whole text into the
// page's content stream, so the document is always up to date.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pdf/document/pdf_font.h"
#include "pdf/document/pdf_image_base.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

// Fill colour of a reset painter.
inline constexpr std::string_view kDefaultFillColor = "1 1 1 rg";

class TPDFPainter {
 public:
  TPDFPainter() { Reset(); }
  TPDFPainter(const TPDFPainter&) = delete;
  TPDFPainter& operator=(const TPDFPainter&) = delete;

  // Called after each drawing operation (and by Reset).
  std::function<void(TPDFPainter&)> OnChange;

  // Appends the text and then the byte `end` unless it is 0; an empty text
  // appends nothing at all.
  void WriteText(std::string_view text, char end);
  // Appends the number with FPrecision decimals and one space.
  void WriteNumber(double value);
  // Places the image with its top left corner at (x, y) in page points,
  // w wide and h high: "q", the matrix, the Do operator, "Q". A form
  // XObject keeps its proportions (scaled by the smaller of w and h).
  void DrawImage(const TPDFImageBase& image, double x, double y, double w, double h);
  // Text state: the font at `size` points (a size of 0 or below becomes 1).
  // A nil font changes nothing. Writes nothing.
  void SetFont(TPDFFont* font, double size);
  // Default state and an empty buffer; reports the change.
  void Reset();
  // Replaces the buffer by a page's stored text (plus a separating space);
  // does not report a change.
  void LoadContent(std::string_view text);
  // The buffer, ending with a line feed.
  std::string GetContent() const;
  void Changed();

  std::int32_t Precision() const { return FPrecision; }
  void SetPrecision(std::int32_t precision) { FPrecision = precision; }
  TPDFFont* Font() const { return FFont; }
  double TextSize() const { return FTextSize; }
  const std::string& FontOperator() const { return FFontOperator; }
  bool FontPending() const { return FFontPending; }
  const std::string& FillColor() const { return FFillColor; }
  bool FillPending() const { return FFillPending; }
  const std::string& Buffer() const { return FBuffer; }

 private:
  std::string FBuffer;
  TPDFFont* FFont = nullptr;
  double FTextSize = 0.0;
  std::string FFontOperator;
  bool FFontPending = true;
  std::string FFillColor;
  bool FFillPending = true;
  std::int32_t FPrecision = kDefaultPrecision;
};

}  // namespace pdf
