/*
 * Builds page content text in one buffer: WriteText and WriteNumber append, DrawImage wraps an
 * image placement in q/Q and reports it, SetFont only records text state, and Reset and
 * LoadContent replace the buffer, with only Reset reporting through OnChange.
 */
#include "pdf/pages/painter.h"

#include <algorithm>

#include "pdf/objects/pdf_text.h"

namespace pdf {

void TPDFPainter::WriteText(std::string_view text, char end) {
  // An empty text returns before `end` too, so no stray separator is written.
  if (text.empty()) return;
  FBuffer.append(text);
  if (end != 0) FBuffer.push_back(end);
}

void TPDFPainter::WriteNumber(double value) {
  FBuffer.append(FormatPdfNumber(value, FPrecision));
  FBuffer.push_back(' ');
}

void TPDFPainter::DrawImage(const TPDFImageBase& image, double x, double y, double w, double h) {
  WriteText("q", '\n');
  // A stencil mask paints in the fill colour; the Q below restores it, so
  // the colour stays pending for later painting.
  if (image.MaskKind() == 1 && FFillPending) WriteText(FFillColor, '\n');
  if (image.Kind() == ikForm) {
    // Example: w=200, h=100 gives "100 0 0 100 x y-100", a square scale so the form keeps its
    // proportions.
    const double scale = std::min(w, h);
    for (double operand : {scale, 0.0, 0.0, scale, x, y - h}) WriteNumber(operand);
  } else {
    // The translation uses y - h because (x, y) is the top left corner and the matrix places the
    // bottom left.
    for (double operand : {w, 0.0, 0.0, h, x, y - h}) WriteNumber(operand);
  }
  WriteText("cm", '\n');
  WriteText("/" + image.ResourceName() + " Do", '\n');
  WriteText("Q", '\n');
  Changed();
}

void TPDFPainter::SetFont(TPDFFont* font, double size) {
  // Written as !(size > 0.0) so that NaN also becomes 1.
  if (!(size > 0.0)) size = 1.0;
  if (font == nullptr) return;
  FFont = font;
  FTextSize = size;
  FFontOperator = "/" + font->ResourceName() + " " + FormatPdfNumber(size, FPrecision) + " Tf";
  FFontPending = true;
  FFillPending = true;
}

void TPDFPainter::Reset() {
  FFillColor.assign(kDefaultFillColor);
  FFont = nullptr;
  FTextSize = 0.0;
  FFontOperator.clear();
  FBuffer.clear();
  FFontPending = true;
  FFillPending = true;
  Changed();
}

void TPDFPainter::LoadContent(std::string_view text) {
  FBuffer.clear();
  if (text.empty()) return;
  FBuffer.append(text);
  // The space keeps the next appended operator from joining the stored text's last token.
  if (FBuffer.back() != ' ') FBuffer.push_back(' ');
}

std::string TPDFPainter::GetContent() const {
  std::string content = FBuffer;
  if (content.empty() || content.back() != '\n') content.push_back('\n');
  return content;
}

void TPDFPainter::Changed() {
  if (OnChange) OnChange(*this);
}

}  // namespace pdf
