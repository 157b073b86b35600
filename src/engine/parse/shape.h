#pragma once

// Shapes as stored in DefineShape (1–4), DefineMorphShape (1–2) and font
// glyphs: style arrays and the edge records that refer to them.
//
// A shape is a list of style groups. The first group holds the styles that
// precede the records; each record with new style arrays (DefineShape2 and
// later) starts another group that is drawn above the previous one. Style
// indices in records are 1-based into the group's own arrays; 0 means none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/parse/bit_reader.h"
#include "engine/parse/records.h"

namespace engine {

// Limits against hostile input: a shape beyond them is a ParseError.
inline constexpr std::size_t kMaxShapeRecords = std::size_t{1} << 21;
inline constexpr std::size_t kMaxShapeStyles = std::size_t{1} << 18;  // fill + line, all groups
inline constexpr std::size_t kMaxStyleGroups = std::size_t{1} << 16;
inline constexpr std::size_t kMaxGradientStops = 15;

enum class FillType : std::uint8_t {
  kSolid = 0x00,
  kLinearGradient = 0x10,
  kRadialGradient = 0x12,
  kFocalGradient = 0x13,
  kRepeatingBitmap = 0x40,
  kClippedBitmap = 0x41,
  kRepeatingBitmapNearest = 0x42,
  kClippedBitmapNearest = 0x43,
};

enum class SpreadMode : std::uint8_t { kPad = 0, kReflect = 1, kRepeat = 2 };
enum class InterpolationMode : std::uint8_t { kRgb = 0, kLinearRgb = 1 };

struct GradientStop {
  std::uint8_t ratio = 0;  // 0..255 along the gradient
  Rgba color;
  bool operator==(const GradientStop&) const = default;
};

struct Gradient {
  SpreadMode spread = SpreadMode::kPad;
  InterpolationMode interpolation = InterpolationMode::kRgb;
  std::vector<GradientStop> stops;  // at most kMaxGradientStops
  double focalPoint = 0;            // focal gradients: −1..1 along x
  bool operator==(const Gradient&) const = default;
};

struct FillStyle {
  FillType type = FillType::kSolid;
  Rgba color;  // solid fills
  // Gradients: maps the 32768-twip gradient square (−16384..16384) into
  // shape twips. Bitmaps: maps bitmap pixels into shape twips (20 = 1:1).
  Matrix matrix;
  Gradient gradient;
  std::uint16_t bitmapId = 0;

  bool IsGradient() const {
    return type == FillType::kLinearGradient || type == FillType::kRadialGradient ||
           type == FillType::kFocalGradient;
  }
  bool IsBitmap() const {
    return type == FillType::kRepeatingBitmap || type == FillType::kClippedBitmap ||
           type == FillType::kRepeatingBitmapNearest || type == FillType::kClippedBitmapNearest;
  }
  bool BitmapRepeats() const {
    return type == FillType::kRepeatingBitmap || type == FillType::kRepeatingBitmapNearest;
  }
  bool BitmapSmoothed() const {
    return type == FillType::kRepeatingBitmap || type == FillType::kClippedBitmap;
  }
  bool operator==(const FillStyle&) const = default;
};

enum class CapStyle : std::uint8_t { kRound = 0, kNone = 1, kSquare = 2 };
enum class JoinStyle : std::uint8_t { kRound = 0, kBevel = 1, kMiter = 2 };
// Which parts of the object's transform scale the line width.
enum class LineScaleMode : std::uint8_t { kNormal, kNone, kHorizontal, kVertical };

// LINESTYLE (shapes 1–3: round caps and joins, solid colour) and
// LINESTYLE2 (shape 4) in one form.
struct LineStyle {
  std::uint16_t width = 0;  // twips; thinner than a device pixel draws as a hairline
  Rgba color;
  CapStyle startCap = CapStyle::kRound;
  CapStyle endCap = CapStyle::kRound;
  JoinStyle join = JoinStyle::kRound;
  double miterLimit = 3;  // join == kMiter: 8.8 factor of the width
  bool noClose = false;   // closed paths keep their caps instead of a join
  bool pixelHinting = false;
  LineScaleMode scaleMode = LineScaleMode::kNormal;
  bool hasFill = false;  // stroke painted with `fill` instead of `color`
  FillStyle fill;
  bool operator==(const LineStyle&) const = default;
};

// One shape record. Coordinates are twips.
struct ShapeRecord {
  enum class Kind : std::uint8_t { kStyleChange, kStraightEdge, kCurvedEdge };
  // Style-change fields that are present.
  enum Flags : std::uint8_t {
    kHasMove = 1,
    kHasFill0 = 2,
    kHasFill1 = 4,
    kHasLine = 8,
    kHasNewStyles = 16,  // the record ends its group; the next group has the new styles
  };

  Kind kind = Kind::kStyleChange;
  std::uint8_t flags = 0;
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;  // style change: 1-based, 0 = none
  // Style change: move-to position (absolute). Straight edge: (dx, dy).
  // Curved edge: control delta (dx, dy) from the pen, then anchor delta
  // (ax, ay) from the control point.
  std::int32_t dx = 0, dy = 0, ax = 0, ay = 0;

  bool operator==(const ShapeRecord&) const = default;
};

using ShapeRecords = std::vector<ShapeRecord>;

struct StyleGroup {
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  // The group's records; a new-styles record is the first record of the
  // group it introduces (its other fields apply after the style switch).
  ShapeRecords records;
};

struct Shape {
  int version = 1;  // 1..4 for DefineShape..DefineShape4
  RectTwips bounds;
  RectTwips edgeBounds;  // DefineShape4: bounds without the lines; else = bounds
  bool nonZeroWinding = false;  // fill rule (DefineShape4 flag); even-odd otherwise
  bool usesNonScalingStrokes = false;
  bool usesScalingStrokes = false;
  std::vector<StyleGroup> groups;  // at least one

  const RectTwips& Bounds() const { return bounds; }
  const RectTwips& EdgeBounds() const { return edgeBounds; }
};

struct MorphFillStyle {
  FillStyle start, end;
};
struct MorphLineStyle {
  LineStyle start, end;
};

// DefineMorphShape / DefineMorphShape2: one style array of start/end pairs
// and two record lists whose edges correspond one to one.
struct MorphShape {
  int version = 1;  // 1 or 2
  RectTwips startBounds, endBounds;
  RectTwips startEdgeBounds, endEdgeBounds;  // version 2; else = bounds
  bool usesNonScalingStrokes = false;
  bool usesScalingStrokes = false;
  std::vector<MorphFillStyle> fills;
  std::vector<MorphLineStyle> lines;
  ShapeRecords startRecords;
  ShapeRecords endRecords;

  // Bounds at `ratio` (0 = start, 1 = end).
  RectTwips BoundsAt(double ratio) const;
};

// Reads DefineShape (2), DefineShape2 (22), DefineShape3 (32) or
// DefineShape4 (83) from just after the character id to the end of the
// shape. Throws ParseError for data that does not fit or exceeds a limit.
Shape ParseDefineShape(int tagCode, BitReader& in);

// DefineMorphShape (46) or DefineMorphShape2 (84), from just after the id.
MorphShape ParseDefineMorphShape(int tagCode, BitReader& in);

// A SHAPE without style arrays (font glyphs): fill and line index widths,
// then records. The result has one group with a single fill style (solid
// black) and no lines: draw it with DrawShapeCoverage() using the text
// colour as source, or DrawShape() with a colour transform.
Shape ParseGlyphShape(BitReader& in);

// Records held by a shape (all groups) or a morph shape (both lists): what
// the movie's shape-record budget counts.
std::size_t RecordCount(const Shape& shape);
std::size_t RecordCount(const MorphShape& morph);

// Style interpolation for morph shapes at `ratio` (0 = start, 1 = end):
// colours, matrices, gradient stops and widths; the rest from the start.
FillStyle InterpolateFillStyle(const MorphFillStyle& style, double ratio);
LineStyle InterpolateLineStyle(const MorphLineStyle& style, double ratio);

}  // namespace engine
