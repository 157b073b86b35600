#pragma once

// What a metafile draws, as both of its back ends (PDF operators in a form
// XObject, Cairo into a bitmap) need it, in the picture's device space (x
// to the right, y downwards): painted paths, each with the fill and the
// stroke that the drawing state gave it when the record ran, lines of text,
// bitmaps, and the clips they are drawn through. The record readers (WMF
// and EMF alike) run the device-context state machine, so window,
// viewport, map mode and world transform are already applied.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/images/codecs/bitmap_dib.h"

namespace pdf {

struct TMetaPoint {
  double X = 0;
  double Y = 0;
  bool operator==(const TMetaPoint&) const = default;
};

inline bool FinitePoint(TMetaPoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// A curve segment takes three points (two control points and its end);
// a move or a line one; a close none.
enum class TMetaSegment : std::uint8_t { Move, Line, Curve, Close };

struct TMetaPath {
  std::vector<TMetaSegment> Segments;
  std::vector<TMetaPoint> Points;

  bool Empty() const { return Segments.empty(); }
  void MoveTo(TMetaPoint p) {
    Segments.push_back(TMetaSegment::Move);
    Points.push_back(p);
  }
  void LineTo(TMetaPoint p) {
    Segments.push_back(TMetaSegment::Line);
    Points.push_back(p);
  }
  void CurveTo(TMetaPoint c1, TMetaPoint c2, TMetaPoint end) {
    Segments.push_back(TMetaSegment::Curve);
    Points.insert(Points.end(), {c1, c2, end});
  }
  void Close() { Segments.push_back(TMetaSegment::Close); }
};

struct TMetaColour {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  bool operator==(const TMetaColour&) const = default;
};

enum class TMetaDash : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot };
enum class TMetaCap : std::uint8_t { Round, Square, Flat };
enum class TMetaJoin : std::uint8_t { Round, Bevel, Miter };

struct TMetaStroke {
  TMetaColour Colour;
  double Width = 1;  // device units, never below one pixel
  TMetaDash Dash = TMetaDash::Solid;
  TMetaCap Cap = TMetaCap::Round;
  TMetaJoin Join = TMetaJoin::Round;
  double MiterLimit = 10;
};

// One clipping region: the intersection of its paths, each filled by its
// own rule.
struct TMetaClipPath {
  TMetaPath Path;
  bool EvenOdd = false;
};
using TMetaClip = std::vector<TMetaClipPath>;

// No clipping: the whole picture shows.
inline constexpr std::int32_t kNoClip = -1;

struct TMetaShape {
  // The index of the picture's clip this shape is drawn through, or kNoClip.
  std::int32_t Clip = kNoClip;
  TMetaPath Path;
  std::optional<TMetaColour> Fill;
  bool EvenOdd = true;  // the alternate fill mode; false: winding
  std::optional<TMetaStroke> Stroke;
};

enum class TMetaFontFamily : std::uint8_t { Sans, Serif, Mono };

// A line of text, drawn glyph by glyph: each character at its own place
// along the baseline, so that both back ends put it where the metafile
// put it whatever their fonts' widths.
struct TMetaText {
  // Painted after this many shapes of the picture (and before the next);
  // texts and images between the same shapes go by their sequence.
  std::size_t ShapesBefore = 0;
  std::size_t Sequence = 0;
  std::int32_t Clip = kNoClip;
  std::u32string Characters;
  // Each character's distance from the origin along the baseline.
  std::vector<double> Offsets;
  TMetaPoint Origin;               // the baseline's start
  TMetaPoint Direction{1, 0};      // unit vector along the baseline
  TMetaPoint Up{0, -1};            // unit vector from the baseline up the glyphs
  double Size = 12;                // the em, in device units
  TMetaColour Colour;
  TMetaFontFamily Family = TMetaFontFamily::Sans;
  bool Bold = false;
  bool Italic = false;
};

// A bitmap stretched over a parallelogram: its top left corner at
// Corner, its top edge along Right and its left edge along Down.
struct TMetaImage {
  std::size_t ShapesBefore = 0;
  std::size_t Sequence = 0;
  std::int32_t Clip = kNoClip;
  TDIBitmap Bitmap;  // 24 bits, rows from the top
  TMetaPoint Corner;
  TMetaPoint Right;
  TMetaPoint Down;
};

// Dash pattern lengths in units of the pen width: on, off, on, off...
std::vector<double> DashPattern(TMetaDash dash);

struct TMetafilePicture {
  // The rectangle of device space that the picture's frame covers and that
  // maps onto the output.
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  // The frame's physical size, in hundredths of a millimetre.
  std::int32_t FrameWidthHmm = 0;
  std::int32_t FrameHeightHmm = 0;
  // Device units per inch: what one pixel of a 96 dpi screen (GDI's
  // thinnest line) amounts to.
  double DeviceUnitsPerInch = 96;
  std::vector<TMetaShape> Shapes;
  std::vector<TMetaText> Texts;
  std::vector<TMetaImage> Images;
  // Every clipping region a shape or text refers to.
  std::vector<TMetaClip> Clips;
  // Which of the reader's limits failed the picture, in words ("more than
  // 4194304 records"); empty when none did.
  std::string LimitPassed;
};

// Walks a picture in painting order: each shape, and the texts and images
// painted between shapes in their sequence.
template <typename ShapeFn, typename TextFn, typename ImageFn>
void ForEachInOrder(const TMetafilePicture& picture, ShapeFn shape, TextFn text, ImageFn image) {
  std::size_t nextText = 0, nextImage = 0;
  const auto between = [&](std::size_t shapesBefore) {
    for (;;) {
      const bool textDue = nextText < picture.Texts.size() && picture.Texts[nextText].ShapesBefore <= shapesBefore;
      const bool imageDue =
          nextImage < picture.Images.size() && picture.Images[nextImage].ShapesBefore <= shapesBefore;
      if (textDue && (!imageDue || picture.Texts[nextText].Sequence < picture.Images[nextImage].Sequence)) {
        text(picture.Texts[nextText++]);
      } else if (imageDue) {
        image(picture.Images[nextImage++]);
      } else {
        return;
      }
    }
  };
  for (std::size_t i = 0; i < picture.Shapes.size(); ++i) {
    between(i);
    shape(picture.Shapes[i]);
  }
  between(picture.Shapes.size());
}

}  // namespace pdf
