#pragma once

// Builds shape tag bodies (DefineShape 1–4, DefineMorphShape 1–2) and glyph
// SHAPE records for test fixtures, from the published record layouts.
//
//   ShapeBuilder b(3);
//   int red = b.AddFill(SolidFill(255, 0, 0));
//   b.SetStyles(0, red, 0).MoveTo(0, 0).LineTo(200, 0).LineTo(200, 200).LineTo(0, 200).LineTo(0, 0);
//   swf.AddTag(32, b.TagBody(1));   // character id 1
//
// Coordinates are absolute twips; the builder writes the deltas.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/swf_writer.h"

namespace testsupport {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty (scale/rotate written as 16.16).
struct Matrix2D {
  double a = 1, b = 0, c = 0, d = 1;
  std::int32_t tx = 0, ty = 0;
};
void WriteMatrix(BitWriter& out, const Matrix2D& m);

// Maps the 32768-twip gradient square onto the box (x0, y0)-(x1, y1) in
// twips: linear gradients run from x0 to x1, radial ones fill the box.
Matrix2D GradientBox(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

struct Stop {
  std::uint8_t ratio = 0;
  Color color;
};

struct FillSpec {
  std::uint8_t type = 0x00;  // SWF fill style type
  Color color;               // solid
  Matrix2D matrix;           // gradient or bitmap matrix
  std::uint8_t spread = 0, interpolation = 0;
  std::vector<Stop> stops;
  double focal = 0;  // 0x13: 8.8 focal point
  std::uint16_t bitmapId = 0;
};

FillSpec SolidFill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
// type 0x10 linear, 0x12 radial, 0x13 focal.
FillSpec GradientFill(std::uint8_t type, const Matrix2D& m, std::vector<Stop> stops, std::uint8_t spread = 0,
                      std::uint8_t interpolation = 0, double focal = 0);
// type 0x40..0x43.
FillSpec BitmapFill(std::uint8_t type, std::uint16_t bitmapId, const Matrix2D& m);

struct LineSpec {
  std::uint16_t width = 20;
  Color color;
  // LINESTYLE2 fields (shape 4 only):
  std::uint8_t startCap = 0, endCap = 0, join = 0;  // 0 round, 1 none/bevel, 2 square/miter
  double miterLimit = 3;
  bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
  std::optional<FillSpec> fill;  // stroke painted with a fill style
};

// Shape records with style groups. Style indices are 1-based within the
// current group (the value returned by AddFill/AddLine).
class ShapeBuilder {
 public:
  explicit ShapeBuilder(int version);  // 1..4 (DefineShape..DefineShape4)

  int AddFill(const FillSpec& fill);
  int AddLine(const LineSpec& line);
  // Starts a new style group (a style-change record with new arrays); the
  // next AddFill/AddLine calls fill the new arrays.
  ShapeBuilder& NewStyles();

  // Style-change fields; std::nullopt leaves a field out of the record.
  ShapeBuilder& SetStyles(std::optional<int> fill0, std::optional<int> fill1, std::optional<int> line);
  ShapeBuilder& MoveTo(std::int32_t x, std::int32_t y);
  ShapeBuilder& LineTo(std::int32_t x, std::int32_t y);
  ShapeBuilder& CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y);
  // Closed rectangle path from (x0, y0) clockwise on screen.
  ShapeBuilder& Rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

  // DefineShape4 flags.
  bool nonZeroWinding = false;
  // Bounds written in the tag; by default the extent of all points.
  std::optional<Rect> bounds;

  // The whole tag body: character id, bounds (and DefineShape4's edge
  // bounds and flags), styles and records.
  Bytes TagBody(std::uint16_t characterId) const;
  int TagCode() const;  // 2, 22, 32 or 83
  // SHAPEWITHSTYLE only (what follows the bounds).
  Bytes ShapeWithStyle() const;
  // A glyph SHAPE (fill/line bit widths and records, no style arrays),
  // using fill index widths for one fill style.
  Bytes GlyphShape() const;

  // Records and styles are kept abstract until written, because index
  // widths depend on the final array sizes.
  struct Record {
    enum Kind { kStyle, kStraight, kCurve } kind = kStyle;
    std::optional<int> fill0, fill1, line;
    bool move = false, newStyles = false;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;  // absolute targets
  };
  struct Group {
    std::vector<FillSpec> fills;
    std::vector<LineSpec> lines;
    std::vector<Record> records;
  };
  const std::vector<Group>& Groups() const { return groups_; }
  Rect Extent() const;

 private:
  friend class MorphShapeBuilder;
  Record& PendingStyle();
  // Records of every group, with index widths for `fillCount`/`lineCount`
  // styles in the first group; new-styles records write their arrays.
  void WriteRecords(BitWriter& out, std::size_t fillCount, std::size_t lineCount) const;

  int version_;
  std::vector<Group> groups_;
  std::int32_t penX_ = 0, penY_ = 0;
};

// Morph shapes: styles are start/end pairs; the start and end record lists
// are built with two ShapeBuilders (their own styles are ignored; only the
// start builder's style-change fields are written, the end builder's
// records should be move-tos and edges).
struct MorphFillSpec {
  FillSpec start, end;
};
struct MorphLineSpec {
  LineSpec start, end;
};

class MorphShapeBuilder {
 public:
  explicit MorphShapeBuilder(int version);  // 1 or 2
  int AddFill(const MorphFillSpec& fill);
  int AddLine(const MorphLineSpec& line);
  ShapeBuilder start{1};
  ShapeBuilder end{1};

  Bytes TagBody(std::uint16_t characterId) const;
  int TagCode() const;  // 46 or 84

 private:
  int version_;
  std::vector<MorphFillSpec> fills_;
  std::vector<MorphLineSpec> lines_;
};

}  // namespace testsupport
