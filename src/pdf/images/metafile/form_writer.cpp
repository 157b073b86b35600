/*
 * Turns a read metafile picture into the text of a PDF content stream. A TContentWriter
 * accumulates numbers and operators. Content wraps everything in q and Q with a cm that shrinks
 * grid units back to form units, maps each device point into the box with y flipped, and walks the
 * picture in painting order, drawing shapes, texts and images. Each item first switches to its
 * clip through setClip. TWrittenState remembers the graphics state written so far, so operators
 * are emitted only on change, and it is forgotten whenever a clip's Q restores the state.
 */
#include "pdf/images/metafile/form_writer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "pdf/objects/pdf_text.h"

namespace pdf {
namespace {

// The form's unit square is small next to four decimals: coordinates are
// written in thousandths of a form unit, under a matrix that scales back.
constexpr double kGrid = 1000;
// Four decimals in grid units, so positions keep about 1e-7 of a form unit.
constexpr std::int32_t kPrecision = 4;
// Points beyond this (in grid units, far outside the box) are pulled in,
// so that hostile coordinates still give numbers every reader takes.
constexpr double kLargestCoordinate = 1e9;

class TContentWriter {
 public:
  void Number(double value) {
    // Every number is clamped before formatting, including colours and widths, and is followed by
    // a space that separates it from the next token.
    FText += FormatPdfNumber(std::clamp(value, -kLargestCoordinate, kLargestCoordinate), kPrecision);
    FText += ' ';
  }
  void Operator(const char* name) {
    FText += name;
    FText += '\n';
  }
  void Colour(const TMetaColour& colour, const char* name) {
    // Channels from 0 to 255 become the 0 to 1 operands PDF takes; for example, 128 gives 128 /
    // 255, about 0.502.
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
  // An empty optional means nothing has been written at the current q level, so the first item to
  // need that value always writes it.
  std::optional<TMetaColour> Fill;
  std::optional<TMetaColour> Stroke;
  std::optional<double> Width;
  std::optional<TMetaCap> Cap;
  std::optional<TMetaJoin> Join;
  std::optional<double> MiterLimit;
  std::optional<std::string> Dash;
};

// Returns the PDF line cap codes: 0 butt, 1 round, 2 projecting square. The final return only
// serves a value outside the enum.
int CapOperand(TMetaCap cap) {
  switch (cap) {
    case TMetaCap::Flat: return 0;
    case TMetaCap::Round: return 1;
    case TMetaCap::Square: return 2;
  }
  return 1;
}

// Returns the PDF line join codes: 0 miter, 1 round, 2 bevel.
int JoinOperand(TMetaJoin join) {
  switch (join) {
    case TMetaJoin::Miter: return 0;
    case TMetaJoin::Round: return 1;
    case TMetaJoin::Bevel: return 2;
  }
  return 1;
}

// The WinAnsi code of a character; 0 when the encoding lacks it.
std::uint8_t WinAnsiCode(char32_t c) {
  // Index i holds the character that WinAnsi puts at code 0x80 + i. Zero entries are codes without
  // a character, and the loop skips them.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Printable ASCII and the Latin-1 upper half keep their own codes. Controls, DEL and 0x80 to
  // 0x9F go to the table, which gives 0 unless one of its entries matches.
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  for (std::uint8_t i = 0; i < 32; ++i) {
    if (kHigh[i] != 0 && kHigh[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  }
  return 0;
}

std::string BaseFont(const TMetaText& text) {
  static const char* const kNames[3][4] = {
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}};
  // Rows follow TMetaFontFamily's order (Sans, Serif, Mono), and the column adds 1 for bold and 2
  // for italic. So a bold italic serif text picks [1][3], Times-BoldItalic.
  return kNames[static_cast<int>(text.Family)][(text.Bold ? 1 : 0) + (text.Italic ? 2 : 0)];
}

const char* PaintOperator(const TMetaShape& shape) {
  // Fill and stroke give B, fill alone gives f, and anything else gives S. The even-odd star is
  // added only where a fill is painted.
  if (shape.Fill && shape.Stroke) return shape.EvenOdd ? "B*" : "B";
  if (shape.Fill) return shape.EvenOdd ? "f*" : "f";
  return "S";
}

}  // namespace

TPDFMetafile::TPDFMetafile(const TMetafilePicture& picture, double boxWidth, double boxHeight)
    : FPicture(picture), FBoxWidth(boxWidth), FBoxHeight(boxHeight) {}

std::string TPDFMetafile::Content(const std::vector<std::string>& imageNames, std::vector<std::string>& baseFonts) const {
  baseFonts.clear();
  TContentWriter out;
  // The outer q and this cm scale grid units back to form units; the final Q undoes both.
  out.Operator("q");
  out.Number(1 / kGrid);
  out.Number(0);
  out.Number(0);
  out.Number(1 / kGrid);
  out.Number(0);
  out.Number(0);
  out.Operator("cm");

  // Grid units per device unit. Example: a 200-unit box over an 800-unit-wide picture gives 200 *
  // 1000 / 800 = 250, which is 0.25 form units after the cm.
  const double sx = FBoxWidth * kGrid / FPicture.Width;
  const double sy = FBoxHeight * kGrid / FPicture.Height;
  // Stroke widths use the geometric mean of the two scales, so that a box that stretches the
  // picture unevenly still gives one width.
  const double widthScale = std::sqrt(sx * sy);
  const auto point = [&](const TMetaPoint& p) {
    out.Number((p.X - FPicture.Left) * sx);
    // y is flipped: the picture's Top maps to the box's top edge, FBoxHeight * kGrid.
    out.Number(FBoxHeight * kGrid - (p.Y - FPicture.Top) * sy);
  };

  const auto writePath = [&](const TMetaPath& path) {
    // `at` walks the points in step with the segments: one point for a move or a line, three for a
    // curve, none for a close.
    std::size_t at = 0;
    const std::vector<TMetaPoint>& points = path.Points;
    for (TMetaSegment segment : path.Segments) {
      switch (segment) {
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
  };

  TWrittenState state;
  // Shapes under one clip share a saved state that the clip paths narrow;
  // leaving it forgets the colours and line state written inside.
  std::int32_t currentClip = kNoClip;
  const auto setClip = [&](std::int32_t clip) {
    // For the same clip nothing is written, so consecutive items under one clip share its q level
    // and its cached state.
    if (clip == currentClip) return;
    if (currentClip != kNoClip) {
      out.Operator("Q");
      // Q restores the state saved at q, so colours and line settings written inside it no longer
      // hold.
      state = TWrittenState{};
    }
    currentClip = clip;
    if (clip == kNoClip) return;
    out.Operator("q");
    // Each path of the clip narrows the clip further, and n ends the path without painting it.
    for (const TMetaClipPath& part : FPicture.Clips[static_cast<std::size_t>(clip)]) {
      writePath(part.Path);
      out.Operator(part.EvenOdd ? "W*" : "W");
      out.Operator("n");
    }
  };
  const auto writeText = [&](const TMetaText& text) {
    setClip(text.Clip);
    const std::string font = BaseFont(text);
    std::size_t fontIndex = 0;
    while (fontIndex < baseFonts.size() && baseFonts[fontIndex] != font) ++fontIndex;
    if (fontIndex == baseFonts.size()) baseFonts.push_back(font);
    // Text colour uses rg, the same non-stroking colour that shapes fill with, so text and fills
    // share state.Fill.
    if (state.Fill != text.Colour) {
      out.Colour(text.Colour, "rg");
      state.Fill = text.Colour;
    }
    out.Operator("BT");
    // The font size is 1; the Tm written for each glyph carries the real size.
    out.Raw("/F" + std::to_string(fontIndex) + " 1 Tf\n");
    for (std::size_t i = 0; i < text.Characters.size(); ++i) {
      if (text.Characters[i] <= U' ') continue;  // spaces and controls leave no ink
      const std::uint8_t code = WinAnsiCode(text.Characters[i]);
      // Tm's first two columns are the baseline direction and the up vector times the em, scaled
      // per axis, with y negated for the flip. The default Up of {0, -1} thus gives a positive y,
      // up the page.
      out.Number(text.Direction.X * text.Size * sx);
      out.Number(-text.Direction.Y * text.Size * sy);
      out.Number(text.Up.X * text.Size * sx);
      out.Number(-text.Up.Y * text.Size * sy);
      // Each glyph is placed at its own offset from the origin, so skipped spaces still move the
      // glyphs after them.
      point({text.Origin.X + text.Direction.X * text.Offsets[i], text.Origin.Y + text.Direction.Y * text.Offsets[i]});
      out.Operator("Tm");
      static constexpr char kHex[] = "0123456789ABCDEF";
      // Unencodable characters are shown as '?', and each code is written as a two-digit hex
      // string.
      const std::uint8_t shown = code == 0 ? '?' : code;
      out.Raw(std::string{'<', kHex[shown >> 4], kHex[shown & 15], '>', ' '});
      out.Operator("Tj");
    }
    out.Operator("ET");
  };
  const auto writeImage = [&](const TMetaImage& image) {
    // The index comes from the element's address, so `image` must be an element of
    // FPicture.Images, as ForEachInOrder passes it.
    const std::size_t index = static_cast<std::size_t>(&image - FPicture.Images.data());
    // A missing or empty name draws nothing and leaves the current clip as it is.
    if (index >= imageNames.size() || imageNames[index].empty()) return;
    setClip(image.Clip);
    // The image's unit square: its bottom left corner, then its edges.
    out.Operator("q");
    out.Number(image.Right.X * sx);
    out.Number(-image.Right.Y * sy);
    out.Number(-image.Down.X * sx);
    out.Number(image.Down.Y * sy);
    point({image.Corner.X + image.Down.X, image.Corner.Y + image.Down.Y});
    out.Operator("cm");
    out.Raw("/" + imageNames[index] + " Do\n");
    out.Operator("Q");
  };
  const auto writeShape = [&](const TMetaShape& shape) {
    setClip(shape.Clip);
    // An unfilled shape leaves the cached fill as it is.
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
      // Widths are compared and written in grid units, after scaling.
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
      // The limit matters only for mitred joins. An unwritten limit counts as 10, PDF's initial
      // value, so a limit of 10 is never written.
      if (stroke.Join == TMetaJoin::Miter && state.MiterLimit.value_or(10) != stroke.MiterLimit) {
        out.Number(stroke.MiterLimit);
        out.Operator("M");
        state.MiterLimit = stroke.MiterLimit;
      }
      // The dash array is built as text and compared whole. Its lengths are in pen widths, so they
      // are multiplied by the scaled width, and an empty pattern gives [] 0 d.
      std::string dash = "[";
      for (double length : DashPattern(stroke.Dash)) dash += FormatPdfNumber(length * width, kPrecision) + " ";
      if (dash.back() == ' ') dash.pop_back();
      dash += "] 0 d\n";
      if (state.Dash != dash) {
        out.Raw(dash);
        state.Dash = dash;
      }
    }

    writePath(shape.Path);
    out.Operator(PaintOperator(shape));
  };
  ForEachInOrder(FPicture, writeShape, writeText, writeImage);
  // Closes any open clip level before the outer Q, so q and Q stay balanced.
  setClip(kNoClip);
  out.Operator("Q");
  return std::move(out.Text());
}

}  // namespace pdf
