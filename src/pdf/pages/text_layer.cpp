#include "pdf/pages/text_layer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "pdf/objects/pdf_text.h"

namespace pdf {

namespace {

constexpr double kThousandths = 1000.0;
const char kHexDigits[] = "0123456789ABCDEF";

bool Finite(const double (&matrix)[6]) {
  return std::all_of(std::begin(matrix), std::end(matrix), [](double v) { return std::isfinite(v); });
}

bool Showable(const TTextGlyph& glyph) {
  return !glyph.Text.empty() && glyph.Size > 0 && std::isfinite(glyph.Size) && std::isfinite(glyph.X) &&
         std::isfinite(glyph.Width);
}

// Builds the operators of one text object straight into one buffer: the
// TJ array and its strings are opened when their first element comes and
// closed when something else follows.
class TextObjectWriter {
 public:
  TextObjectWriter(TPDFFont& font, std::int32_t precision) : FFont(font), FPrecision(precision) {}

  void BeginRun(const double (&matrix)[6]) {
    FRunPending = true;
    std::copy(std::begin(matrix), std::end(matrix), std::begin(FMatrix));
  }

  void Show(const TTextGlyph& glyph) {
    const auto width = static_cast<std::int32_t>(
        std::clamp(std::lround(glyph.Width / glyph.Size * kThousandths), 0L, 0xFFFFL));
    const std::uint16_t cid = CidFor(glyph.Text, width);
    if (cid == 0) return;
    if (FOut.empty()) FOut = "q\nBT\n3 Tr\n";
    if (FRunPending) {
      EndArray();
      for (double v : FMatrix) {
        AppendPdfNumber(FOut, v, FPrecision);
        FOut.push_back(' ');
      }
      FOut += "Tm\n";
      FPen = 0;
      FRunPending = false;
    }
    FSizeText.clear();
    AppendPdfNumber(FSizeText, glyph.Size, FPrecision);
    if (FSizeText != FSize) {
      EndArray();
      FOut.push_back('/');
      FOut += FFont.ResourceName();
      FOut.push_back(' ');
      FOut += FSizeText;
      FOut += " Tf\n";
      FSize.swap(FSizeText);
    }
    // The pen moves left by an adjustment's thousandths of an em.
    const long adjustment = std::lround((FPen - glyph.X) / glyph.Size * kThousandths);
    if (adjustment != 0) {
      EndString();
      OpenArray();
      char digits[24];
      const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), adjustment);
      FOut.append(digits, written.ptr);
      FPen -= static_cast<double>(adjustment) / kThousandths * glyph.Size;
    }
    OpenArray();
    if (!FStringOpen) FOut.push_back('<');
    FStringOpen = true;
    for (int shift = 12; shift >= 0; shift -= 4) FOut.push_back(kHexDigits[(cid >> shift) & 0xF]);
    FPen += FFont.CidWidth(cid) / kThousandths * glyph.Size;
  }

  std::string Finish() {
    EndArray();
    if (!FOut.empty()) FOut += "ET\nQ\n";
    return std::move(FOut);
  }

 private:
  // The font's CID, remembered for one-character texts: a page shows the
  // same few dozen characters at the same few widths over and over.
  std::uint16_t CidFor(const std::u32string& text, std::int32_t width) {
    if (text.size() != 1) return FFont.CidFor(text, width);
    TKnownCid& known = FKnown[(static_cast<std::uint32_t>(text[0]) * 31u + static_cast<std::uint32_t>(width)) %
                              std::size(FKnown)];
    if (known.Cid == 0 || known.Character != text[0] || known.Width != width)
      known = {text[0], width, FFont.CidFor(text, width)};
    return known.Cid;
  }
  void OpenArray() {
    if (!FArrayOpen) FOut.push_back('[');
    FArrayOpen = true;
  }
  void EndString() {
    if (FStringOpen) FOut.push_back('>');
    FStringOpen = false;
  }
  void EndArray() {
    EndString();
    if (FArrayOpen) FOut += "] TJ\n";
    FArrayOpen = false;
  }

  struct TKnownCid {
    char32_t Character = 0;
    std::int32_t Width = 0;
    std::uint16_t Cid = 0;  // 0: nothing known
  };

  TPDFFont& FFont;
  std::int32_t FPrecision;
  double FMatrix[6] = {};
  bool FRunPending = false;
  double FPen = 0;       // where the next glyph goes unless moved, in text space
  std::string FSize;     // the size last set, as written
  std::string FSizeText; // the glyph's size as written
  std::string FOut;      // the operators
  bool FArrayOpen = false, FStringOpen = false;
  TKnownCid FKnown[256];
};

}  // namespace

void StretchAndShift(std::vector<TTextRun>& runs, double sx, double sy, double ox, double oy) {
  const TStretch stretch{sx, sy, ox, oy};
  for (TTextRun& run : runs) stretch.Apply(run.A, run.B, run.C, run.D, run.E, run.F);
}

std::string InvisibleTextContent(TPDFFont& font, const std::vector<TTextRun>& runs, std::int32_t precision,
                                 const TStretch& stretch) {
  if (!font.IsInvisibleText()) return {};
  TextObjectWriter writer(font, precision);
  for (const TTextRun& run : runs) {
    double matrix[6] = {run.A, run.B, run.C, run.D, run.E, run.F};
    stretch.Apply(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    if (!Finite(matrix)) continue;
    writer.BeginRun(matrix);
    for (const TTextGlyph& glyph : run.Glyphs)
      if (Showable(glyph)) writer.Show(glyph);
  }
  return writer.Finish();
}

}  // namespace pdf
