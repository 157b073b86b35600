#include "pdf/pages/text_layer.h"

#include <algorithm>
#include <cmath>

#include "pdf/objects/pdf_text.h"

namespace pdf {

namespace {

constexpr double kThousandths = 1000.0;
const char kHexDigits[] = "0123456789ABCDEF";

bool Finite(const TTextRun& run) {
  return std::isfinite(run.A) && std::isfinite(run.B) && std::isfinite(run.C) && std::isfinite(run.D) &&
         std::isfinite(run.E) && std::isfinite(run.F);
}

bool Showable(const TTextGlyph& glyph) {
  return !glyph.Text.empty() && glyph.Size > 0 && std::isfinite(glyph.Size) && std::isfinite(glyph.X) &&
         std::isfinite(glyph.Width);
}

// Builds the operators of one text object.
class TextObjectWriter {
 public:
  TextObjectWriter(TPDFFont& font, std::int32_t precision) : FFont(font), FPrecision(precision) {}

  void BeginRun(const TTextRun& run) {
    FRunPending = true;
    FRun = &run;
  }

  void Show(const TTextGlyph& glyph) {
    const auto width = static_cast<std::int32_t>(
        std::clamp(std::lround(glyph.Width / glyph.Size * kThousandths), 0L, 0xFFFFL));
    const std::uint16_t cid = FFont.CidFor(glyph.Text, width);
    if (cid == 0) return;
    if (FOut.empty()) FOut = "q\nBT\n3 Tr\n";
    if (FRunPending) {
      EndArray();
      for (double v : {FRun->A, FRun->B, FRun->C, FRun->D, FRun->E, FRun->F}) Number(FOut, v);
      FOut += "Tm\n";
      FPen = 0;
      FRunPending = false;
    }
    const std::string size = FormatPdfNumber(glyph.Size, FPrecision);
    if (size != FSize) {
      EndArray();
      FOut += "/" + FFont.ResourceName() + " " + size + " Tf\n";
      FSize = size;
    }
    // The pen moves left by an adjustment's thousandths of an em.
    const long adjustment = std::lround((FPen - glyph.X) / glyph.Size * kThousandths);
    if (adjustment != 0) {
      EndString();
      FArray += std::to_string(adjustment);
      FPen -= static_cast<double>(adjustment) / kThousandths * glyph.Size;
    }
    for (int shift = 12; shift >= 0; shift -= 4) FString.push_back(kHexDigits[(cid >> shift) & 0xF]);
    FPen += FFont.CidWidth(cid) / kThousandths * glyph.Size;
  }

  std::string Finish() {
    EndArray();
    if (!FOut.empty()) FOut += "ET\nQ\n";
    return std::move(FOut);
  }

 private:
  void Number(std::string& out, double value) const {
    out += FormatPdfNumber(value, FPrecision);
    out += ' ';
  }
  void EndString() {
    if (FString.empty()) return;
    FArray += "<" + FString + ">";
    FString.clear();
  }
  void EndArray() {
    EndString();
    if (FArray.empty()) return;
    FOut += "[" + FArray + "] TJ\n";
    FArray.clear();
  }

  TPDFFont& FFont;
  std::int32_t FPrecision;
  const TTextRun* FRun = nullptr;
  bool FRunPending = false;
  double FPen = 0;     // where the next glyph goes unless moved, in text space
  std::string FSize;   // the size last set, as written
  std::string FOut;    // the finished operators
  std::string FArray;  // the open TJ array's elements
  std::string FString; // the open string's CIDs in hexadecimal
};

}  // namespace

void StretchAndShift(std::vector<TTextRun>& runs, double sx, double sy, double ox, double oy) {
  for (TTextRun& run : runs) {
    run.A *= sx, run.C *= sx, run.E = sx * run.E + ox;
    run.B *= sy, run.D *= sy, run.F = sy * run.F + oy;
  }
}

std::string InvisibleTextContent(TPDFFont& font, const std::vector<TTextRun>& runs, std::int32_t precision) {
  if (!font.IsInvisibleText()) return {};
  TextObjectWriter writer(font, precision);
  for (const TTextRun& run : runs) {
    if (!Finite(run)) continue;
    writer.BeginRun(run);
    for (const TTextGlyph& glyph : run.Glyphs)
      if (Showable(glyph)) writer.Show(glyph);
  }
  return writer.Finish();
}

}  // namespace pdf
