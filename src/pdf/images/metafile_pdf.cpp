/*
 * Turns a played metafile picture into the text of a PDF content stream. TContentWriter formats
 * numbers and operators. TWrittenState remembers the colours and stroke settings already set, so
 * each is written again only when it changes. Content walks the picture's shapes in order and
 * writes each path's segments followed by its paint operator. Coordinates get one scale per axis
 * from the picture to the box, with y turned upwards, and are written in thousandths under an
 * opening cm that divides by 1000.
 */
#include "pdf/images/metafile_pdf.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "pdf/objects/pdf_text.h"

namespace pdf {
namespace {

// The form's unit square is small next to four decimals: coordinates are
// written in thousandths of a form unit, under a matrix that scales back.
constexpr double kGrid = 1000;
// Four decimals on grid units keep a ten-millionth of a form unit.
constexpr std::int32_t kPrecision = 4;
// Points beyond this (in grid units, far outside the box) are pulled in,
// so that hostile coordinates still give numbers every reader takes.
constexpr double kLargestCoordinate = 1e9;

class TContentWriter {
 public:
  void Number(double value) {
    // Clamped before formatting, so infinite or huge values still give numbers within range.
    FText += FormatPdfNumber(std::clamp(value, -kLargestCoordinate, kLargestCoordinate), kPrecision);
    FText += ' ';
  }
  void Operator(const char* name) {
    FText += name;
    FText += '\n';
  }
  void Colour(const TMetaColour& colour, const char* name) {
    Number(colour.Red / 255.0);
    Number(colour.Green / 255.0);
    Number(colour.Blue / 255.0);
    Operator(name);
  }
  void Raw(const std::string& text) { FText += text; }
  std::string& Text() { return FText; }

 private:
  std::string FText;
};

// What was last written, so that unchanged state is not written again.
struct TWrittenState {
  std::optional<TMetaColour> Fill;
  std::optional<TMetaColour> Stroke;
  std::optional<double> Width;
  std::optional<TMetaCap> Cap;
  std::optional<TMetaJoin> Join;
  std::optional<std::string> Dash;
};

// PDF cap operands: 0 butt, 1 round, 2 projecting square. The last return covers values outside
// the enumeration.
int CapOperand(TMetaCap cap) {
  switch (cap) {
    case TMetaCap::Flat: return 0;
    case TMetaCap::Round: return 1;
    case TMetaCap::Square: return 2;
  }
  return 1;
}

int JoinOperand(TMetaJoin join) {
  switch (join) {
    case TMetaJoin::Miter: return 0;
    case TMetaJoin::Round: return 1;
    case TMetaJoin::Bevel: return 2;
  }
  return 1;
}

// Fill and stroke give B, fill alone f, and anything else strokes; EvenOdd picks the starred
// forms.
const char* PaintOperator(const TMetaShape& shape) {
  if (shape.Fill && shape.Stroke) return shape.EvenOdd ? "B*" : "B";
  if (shape.Fill) return shape.EvenOdd ? "f*" : "f";
  return "S";
}

}  // namespace

TPDFMetafile::TPDFMetafile(const TMetafilePicture& picture, double boxWidth, double boxHeight)
    : FPicture(picture), FBoxWidth(boxWidth), FBoxHeight(boxHeight) {}

std::string TPDFMetafile::Content() const {
  TContentWriter out;
  out.Operator("q");
  out.Number(1 / kGrid);
  out.Number(0);
  out.Number(0);
  out.Number(1 / kGrid);
  out.Number(0);
  out.Number(0);
  out.Operator("cm");

  // Grid units per picture unit: a box 1.5 wide over a picture 3000 wide gives 1.5·1000/3000 =
  // 0.5.
  const double sx = FBoxWidth * kGrid / FPicture.Width;
  const double sy = FBoxHeight * kGrid / FPicture.Height;
  // Line widths scale by the geometric mean of the two axis scales: 0.5 and 2 give 1.
  const double widthScale = std::sqrt(sx * sy);
  const auto point = [&](const TMetaPoint& p) {
    out.Number((p.X - FPicture.Left) * sx);
    // The picture's top maps to the box top (FBoxHeight·1000), and larger picture y moves down.
    out.Number(FBoxHeight * kGrid - (p.Y - FPicture.Top) * sy);
  };

  TWrittenState state;
  for (const TMetaShape& shape : FPicture.Shapes) {
    // The state starts empty, so the first shape with a fill always writes its colour.
    if (shape.Fill && state.Fill != shape.Fill) {
      out.Colour(*shape.Fill, "rg");
      state.Fill = shape.Fill;
    }
    if (shape.Stroke) {
      const TMetaStroke& stroke = *shape.Stroke;
      if (state.Stroke != stroke.Colour) {
        out.Colour(stroke.Colour, "RG");
        state.Stroke = stroke.Colour;
      }
      const double width = stroke.Width * widthScale;
      if (state.Width != width) {
        out.Number(width);
        out.Operator("w");
        state.Width = width;
      }
      if (state.Cap != stroke.Cap) {
        out.Number(CapOperand(stroke.Cap));
        out.Operator("J");
        state.Cap = stroke.Cap;
      }
      if (state.Join != stroke.Join) {
        out.Number(JoinOperand(stroke.Join));
        out.Operator("j");
        state.Join = stroke.Join;
      }
      std::string dash = "[";
      // Dash lengths are multiples of the scaled width: Dash at width 2 gives [6 2].
      for (double length : DashPattern(stroke.Dash)) dash += FormatPdfNumber(length * width, kPrecision) + " ";
      if (dash.back() == ' ') dash.pop_back();
      dash += "] 0 d\n";
      // Compared as text, so the solid "[] 0 d" is written for the first stroked shape and then
      // only after a dashed one.
      if (state.Dash != dash) {
        out.Raw(dash);
        state.Dash = dash;
      }
    }

    std::size_t at = 0;
    const std::vector<TMetaPoint>& points = shape.Path.Points;
    for (TMetaSegment segment : shape.Path.Segments) {
      switch (segment) {
        // Points are used in order: one for a move or line, three for a curve, none for a close.
        case TMetaSegment::Move: point(points[at++]); out.Operator("m"); break;
        case TMetaSegment::Line: point(points[at++]); out.Operator("l"); break;
        case TMetaSegment::Curve:
          point(points[at]);
          point(points[at + 1]);
          point(points[at + 2]);
          at += 3;
          out.Operator("c");
          break;
        case TMetaSegment::Close: out.Operator("h"); break;
      }
    }
    out.Operator(PaintOperator(shape));
  }
  out.Operator("Q");
  return std::move(out.Text());
}

}  // namespace pdf
