/*
 * Reads shape and morph-shape tags from a BitReader into style groups and edge records, and blends
 * morph styles and bounds at a ratio. ParseDefineShape and ParseGlyphShape choose a ShapeFormat,
 * which decides count width, colour width and line-style layout, then call ReadStyleArrays and
 * ReadRecords with one Budget that counts styles, records and groups across the whole shape and
 * throws ParseError past the limits. ReadRecords appends to groups.back(), so the caller must push
 * the first group before calling it. Morph parsing reads paired start/end styles and two record
 * lists against one budget, and the interpolation functions mix those pairs linearly.
 */
#include "engine/parse/shape.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {
namespace {

// What the reading of styles and records depends on.
struct ShapeFormat {
  int version = 1;          // 1..4 for shapes; morph shapes read as 3 (RGBA) or 4 (LINESTYLE2)
  bool extendedCounts = false;  // 0xFF count escape to a 16-bit count
  bool rgba = false;
  bool lineStyle2 = false;
  // Only when set may a style-change record carry new style arrays; with it clear the record's
  // 0x10 flag is read but ignored.
  bool newStylesAllowed = false;
};

// Maps a DefineShape tag code to its layout; each feature switches on at a version and stays on
// for later ones, so code 32 gives extended counts and RGBA but LINESTYLE.
ShapeFormat FormatForShape(int tagCode) {
  ShapeFormat f;
  switch (tagCode) {
    case 2: f.version = 1; break;
    case 22: f.version = 2; break;
    case 32: f.version = 3; break;
    case 83: f.version = 4; break;
    default: throw ParseError("not a DefineShape tag: code " + std::to_string(tagCode));
  }
  f.extendedCounts = f.version >= 2;
  f.rgba = f.version >= 3;
  f.lineStyle2 = f.version >= 4;
  f.newStylesAllowed = f.version >= 2;
  return f;
}

// Counts every style and record read into one shape, against the limits.
class Budget {
 public:
  // Running total of fill and line styles across every group, so many small groups cannot together
  // pass kMaxShapeStyles.
  void Styles(std::size_t n) {
    styles_ += n;
    if (styles_ > kMaxShapeStyles) throw ParseError("shape has more than " + std::to_string(kMaxShapeStyles) + " styles");
  }
  void Record() {
    if (++records_ > kMaxShapeRecords)
      throw ParseError("shape has more than " + std::to_string(kMaxShapeRecords) + " records");
  }
  void Group() {
    if (++groups_ > kMaxStyleGroups)
      throw ParseError("shape has more than " + std::to_string(kMaxStyleGroups) + " style groups");
  }

 private:
  std::size_t styles_ = 0, records_ = 0, groups_ = 0;
};

Rgba ReadColor(BitReader& in, bool rgba) { return rgba ? ReadRgba(in) : ReadRgb(in); }

// A count byte of 0xFF is an escape only when extended: then a 16-bit count follows, so 0xFF then
// 300 gives 300. Without extension 0xFF means 255.
std::size_t ReadCount(BitReader& in, bool extended) {
  std::size_t count = in.U8();
  if (count == 0xFF && extended) count = in.U16();
  return count;
}

bool IsKnownFillType(std::uint8_t t) {
  switch (t) {
    case 0x00: case 0x10: case 0x12: case 0x13: case 0x40: case 0x41: case 0x42: case 0x43:
      return true;
    default:
      return false;
  }
}

// Gradient fields start on a byte boundary after the matrix; the 4-bit count gives 0..15 stops,
// which the caller reads.
void ReadGradientHeader(BitReader& in, Gradient& g, std::size_t& count) {
  in.Align();
  const std::uint32_t spread = in.UBits(2);
  const std::uint32_t interpolation = in.UBits(2);
  count = in.UBits(4);
  // Reserved spread value 3 behaves as pad; reserved interpolation as RGB.
  g.spread = spread == 1 ? SpreadMode::kReflect : spread == 2 ? SpreadMode::kRepeat : SpreadMode::kPad;
  g.interpolation = interpolation == 1 ? InterpolationMode::kLinearRgb : InterpolationMode::kRgb;
}

// Clamped to the valid focal range: an 8.8 value of 1.5 becomes 1.0.
double ReadFocal(BitReader& in) { return std::clamp(in.Fixed8_8(), -1.0, 1.0); }

FillStyle ReadFillStyle(BitReader& in, const ShapeFormat& f) {
  FillStyle s;
  const std::uint8_t type = in.U8();
  // Unknown types throw because the length of what follows depends on the type, so reading could
  // not continue in step.
  if (!IsKnownFillType(type)) throw ParseError("unknown fill style type " + std::to_string(type));
  s.type = static_cast<FillType>(type);
  if (type == 0x00) {
    s.color = ReadColor(in, f.rgba);
  } else if (s.IsGradient()) {
    s.matrix = ReadMatrix(in);
    std::size_t count = 0;
    ReadGradientHeader(in, s.gradient, count);
    for (std::size_t i = 0; i < count; ++i) {
      GradientStop stop;
      stop.ratio = in.U8();
      stop.color = ReadColor(in, f.rgba);
      s.gradient.stops.push_back(stop);
    }
    // The focal point follows the stops and exists only for focal gradients; reading it for other
    // types would shift every later field.
    if (s.type == FillType::kFocalGradient) s.gradient.focalPoint = ReadFocal(in);
  } else {
    s.bitmapId = in.U16();
    s.matrix = ReadMatrix(in);
  }
  return s;
}

// Reads the LINESTYLE2 flag bits in stream order: start cap, join, has-fill, no-horizontal-scale,
// no-vertical-scale, pixel hinting, five reserved bits, no-close, end cap. The miter limit field
// is present only for miter joins.
void ReadLineFlags(BitReader& in, LineStyle& l, bool& hasFill) {
  auto cap = [](std::uint32_t v) {
    return v == 1 ? CapStyle::kNone : v == 2 ? CapStyle::kSquare : CapStyle::kRound;
  };
  in.Align();
  l.startCap = cap(in.UBits(2));
  const std::uint32_t join = in.UBits(2);
  l.join = join == 1 ? JoinStyle::kBevel : join == 2 ? JoinStyle::kMiter : JoinStyle::kRound;
  hasFill = in.Flag();
  const bool noH = in.Flag();
  const bool noV = in.Flag();
  l.pixelHinting = in.Flag();
  // Reserved bits, skipped to keep the bit position.
  in.UBits(5);
  l.noClose = in.Flag();
  l.endCap = cap(in.UBits(2));
  // The flags say which axis does not scale, so noH alone leaves only vertical scaling.
  l.scaleMode = noH && noV ? LineScaleMode::kNone
                : noH     ? LineScaleMode::kVertical
                : noV     ? LineScaleMode::kHorizontal
                          : LineScaleMode::kNormal;
  // The 8.8 factor is floored at 1; for example a raw 768 gives 3.0 and a raw 0 gives 1.0.
  if (l.join == JoinStyle::kMiter) l.miterLimit = std::max(1.0, in.U16() / 256.0);
}

LineStyle ReadLineStyle(BitReader& in, const ShapeFormat& f) {
  LineStyle l;
  l.width = in.U16();
  // LINESTYLE: width and a colour only, RGB or RGBA by format; caps, joins and scale mode keep
  // their defaults.
  if (!f.lineStyle2) {
    l.color = ReadColor(in, f.rgba);
    return l;
  }
  bool hasFill = false;
  ReadLineFlags(in, l, hasFill);
  if (hasFill) {
    l.fill = ReadFillStyle(in, f);
    l.hasFill = true;
    // A solid stroke fill is an ordinary coloured stroke.
    if (l.fill.type == FillType::kSolid) {
      l.color = l.fill.color;
      l.hasFill = false;
    }
  } else {
    // A LINESTYLE2 colour is always RGBA, whatever the format's rgba flag.
    l.color = ReadRgba(in);
  }
  return l;
}

// Each count is charged to the budget before its array is reserved, so an oversized count throws
// instead of reserving memory.
void ReadStyleArrays(BitReader& in, const ShapeFormat& f, StyleGroup& g, Budget& budget) {
  const std::size_t fills = ReadCount(in, f.extendedCounts);
  budget.Styles(fills);
  g.fills.reserve(fills);
  for (std::size_t i = 0; i < fills; ++i) g.fills.push_back(ReadFillStyle(in, f));
  const std::size_t lines = ReadCount(in, f.extendedCounts);
  budget.Styles(lines);
  g.lines.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i) g.lines.push_back(ReadLineStyle(in, f));
}

// Reads records up to the end record into groups.back(); a new-styles
// record (DefineShape2 and later) starts a new group with the arrays it
// carries. Glyphs and morph edges ignore the flag, as their format has no
// arrays to follow it.
void ReadRecords(BitReader& in, const ShapeFormat& f, std::vector<StyleGroup>& groups, Budget& budget) {
  // Index widths for fill and line style fields, which stay in force until a new-styles record
  // replaces them.
  int fillBits = static_cast<int>(in.UBits(4));
  int lineBits = static_cast<int>(in.UBits(4));
  for (;;) {
    // Charged once per loop, so the end record counts toward the limit as well.
    budget.Record();
    ShapeRecord r;
    if (in.Flag()) {
      const bool straight = in.Flag();
      // Delta width is stored minus two: a field of 3 gives 5-bit signed deltas.
      const int bits = static_cast<int>(in.UBits(4)) + 2;
      if (straight) {
        r.kind = ShapeRecord::Kind::kStraightEdge;
        // General lines carry both deltas; otherwise the next flag picks a vertical line (dy only)
        // or a horizontal one (dx only), and the other delta stays 0.
        if (in.Flag()) {
          r.dx = in.SBits(bits);
          r.dy = in.SBits(bits);
        } else if (in.Flag()) {
          r.dy = in.SBits(bits);
        } else {
          r.dx = in.SBits(bits);
        }
      } else {
        r.kind = ShapeRecord::Kind::kCurvedEdge;
        r.dx = in.SBits(bits);
        r.dy = in.SBits(bits);
        r.ax = in.SBits(bits);
        r.ay = in.SBits(bits);
      }
      groups.back().records.push_back(r);
      continue;
    }
    const std::uint32_t flags = in.UBits(5);
    // All five flags clear is the end record; no record is stored for it.
    if (flags == 0) break;  // end of shape
    const bool newStyles = flags & 0x10;
    if (flags & 0x01) {
      // Move deltas have their own 5-bit width field, independent of the edge widths.
      const int bits = static_cast<int>(in.UBits(5));
      r.flags |= ShapeRecord::kHasMove;
      r.dx = in.SBits(bits);
      r.dy = in.SBits(bits);
    }
    if (flags & 0x02) {
      r.flags |= ShapeRecord::kHasFill0;
      r.fill0 = in.UBits(fillBits);
    }
    if (flags & 0x04) {
      r.flags |= ShapeRecord::kHasFill1;
      r.fill1 = in.UBits(fillBits);
    }
    if (flags & 0x08) {
      r.flags |= ShapeRecord::kHasLine;
      r.line = in.UBits(lineBits);
    }
    if (newStyles && f.newStylesAllowed) {
      budget.Group();
      r.flags |= ShapeRecord::kHasNewStyles;
      // The new group is opened before the record is pushed, so the record becomes the first of
      // the group it starts and its fill and line indices refer to that group's arrays.
      groups.emplace_back();
      ReadStyleArrays(in, f, groups.back(), budget);
      // The new arrays are followed by new index widths, read after the arrays, which then apply
      // to every later style-change record.
      fillBits = static_cast<int>(in.UBits(4));
      lineBits = static_cast<int>(in.UBits(4));
    }
    groups.back().records.push_back(r);
  }
  // The shape ends on a byte boundary; the morph parser depends on this when it reads the end
  // edges after the start edges.
  in.Align();
}

}  // namespace

// Sums records over all groups, including the style-change records that start groups.
std::size_t RecordCount(const Shape& shape) {
  std::size_t count = 0;
  for (const StyleGroup& group : shape.groups) count += group.records.size();
  return count;
}

std::size_t RecordCount(const MorphShape& morph) { return morph.startRecords.size() + morph.endRecords.size(); }

Shape ParseDefineShape(int tagCode, BitReader& in) {
  const ShapeFormat f = FormatForShape(tagCode);
  Shape shape;
  shape.version = f.version;
  shape.bounds = ReadRect(in);
  shape.edgeBounds = shape.bounds;
  // Only DefineShape4 carries separate edge bounds and the flag byte: five reserved bits, then the
  // winding, non-scaling and scaling stroke flags.
  if (f.version == 4) {
    shape.edgeBounds = ReadRect(in);
    in.UBits(5);
    shape.nonZeroWinding = in.Flag();
    shape.usesNonScalingStrokes = in.Flag();
    shape.usesScalingStrokes = in.Flag();
  }
  Budget budget;
  // The first group receives the styles that come before the records.
  shape.groups.emplace_back();
  ReadStyleArrays(in, f, shape.groups.back(), budget);
  ReadRecords(in, f, shape.groups, budget);
  return shape;
}

Shape ParseGlyphShape(BitReader& in) {
  // The default format is version 1: short counts, RGB and no new-styles records.
  ShapeFormat f;  // DefineShape layout: no new style arrays in glyphs
  Shape shape;
  shape.version = 1;
  // Glyphs fill by winding: contours that overlap (fonts whose outlines
  // were kept as drawn) stay filled where they overlap, as Flash shows
  // them, and a hole is a contour turning the other way round.
  shape.nonZeroWinding = true;
  shape.groups.emplace_back();
  FillStyle black;
  black.color = Rgba{0, 0, 0, 255};
  // The single fill sits at index 1, which the glyph records' fill indices select.
  shape.groups.back().fills.push_back(black);
  Budget budget;
  ReadRecords(in, f, shape.groups, budget);
  return shape;
}

// --- morph shapes ---

namespace {

// Reads one morph fill, returning the start style and writing the end style through `end`. Type
// and bitmap id are shared by both; colours are always RGBA; start and end values alternate field
// by field in the stream.
FillStyle ReadMorphFill(BitReader& in, FillStyle& end) {
  FillStyle start;
  const std::uint8_t type = in.U8();
  if (!IsKnownFillType(type)) throw ParseError("unknown morph fill style type " + std::to_string(type));
  start.type = end.type = static_cast<FillType>(type);
  if (type == 0x00) {
    start.color = ReadRgba(in);
    end.color = ReadRgba(in);
  } else if (start.IsGradient()) {
    start.matrix = ReadMatrix(in);
    end.matrix = ReadMatrix(in);
    std::size_t count = 0;
    ReadGradientHeader(in, start.gradient, count);
    // Spread, interpolation and stop count are stored once and shared, so both gradients have the
    // same number of stops.
    end.gradient.spread = start.gradient.spread;
    end.gradient.interpolation = start.gradient.interpolation;
    for (std::size_t i = 0; i < count; ++i) {
      GradientStop s, e;
      s.ratio = in.U8();
      s.color = ReadRgba(in);
      e.ratio = in.U8();
      e.color = ReadRgba(in);
      start.gradient.stops.push_back(s);
      end.gradient.stops.push_back(e);
    }
    if (start.type == FillType::kFocalGradient) {
      start.gradient.focalPoint = ReadFocal(in);
      end.gradient.focalPoint = ReadFocal(in);
    }
  } else {
    start.bitmapId = end.bitmapId = in.U16();
    start.matrix = ReadMatrix(in);
    end.matrix = ReadMatrix(in);
  }
  return start;
}

// Version 1 is start width, end width, start RGBA, end RGBA. Version 2 reads one flag set that
// both ends share and then either a morph fill or the two colours.
MorphLineStyle ReadMorphLine(BitReader& in, int version) {
  MorphLineStyle m;
  m.start.width = in.U16();
  m.end.width = in.U16();
  if (version >= 2) {
    bool hasFill = false;
    ReadLineFlags(in, m.start, hasFill);
    // The end style copies the start's flags, so its own width is kept aside and put back after
    // the copy.
    const std::uint16_t endWidth = m.end.width;
    m.end = m.start;
    m.end.width = endWidth;
    if (hasFill) {
      m.start.fill = ReadMorphFill(in, m.end.fill);
      m.start.hasFill = m.end.hasFill = true;
      // As in ReadLineStyle, a solid stroke fill becomes plain start and end colours.
      if (m.start.fill.type == FillType::kSolid) {
        m.start.color = m.start.fill.color;
        m.end.color = m.end.fill.color;
        m.start.hasFill = m.end.hasFill = false;
      }
      return m;
    }
  }
  m.start.color = ReadRgba(in);
  m.end.color = ReadRgba(in);
  return m;
}

double Mix(double a, double b, double t) { return a + (b - a) * t; }

std::uint8_t MixByte(std::uint8_t a, std::uint8_t b, double t) {
  // Rounded, then clamped to a byte; for example 10 to 20 at t = 0.25 gives 12.5, which lround
  // makes 13.
  return static_cast<std::uint8_t>(std::clamp(std::lround(Mix(a, b, t)), 0L, 255L));
}

Rgba MixColor(Rgba a, Rgba b, double t) {
  return {MixByte(a.r, b.r, t), MixByte(a.g, b.g, t), MixByte(a.b, b.b, t), MixByte(a.a, b.a, t)};
}

Matrix MixMatrix(const Matrix& a, const Matrix& b, double t) {
  return {Mix(a.a, b.a, t), Mix(a.b, b.b, t), Mix(a.c, b.c, t), Mix(a.d, b.d, t), Mix(a.tx, b.tx, t),
          Mix(a.ty, b.ty, t)};
}

// For example 0 to 101 at t = 0.5 gives 50.5, which lround makes 51.
std::int32_t MixCoord(std::int32_t a, std::int32_t b, double t) {
  return static_cast<std::int32_t>(std::lround(Mix(a, b, t)));
}

}  // namespace

MorphShape ParseDefineMorphShape(int tagCode, BitReader& in) {
  MorphShape m;
  if (tagCode == 46) {
    m.version = 1;
  } else if (tagCode == 84) {
    m.version = 2;
  } else {
    throw ParseError("not a DefineMorphShape tag: code " + std::to_string(tagCode));
  }
  m.startBounds = ReadRect(in);
  m.endBounds = ReadRect(in);
  m.startEdgeBounds = m.startBounds;
  m.endEdgeBounds = m.endBounds;
  if (m.version == 2) {
    m.startEdgeBounds = ReadRect(in);
    m.endEdgeBounds = ReadRect(in);
    in.UBits(6);
    m.usesNonScalingStrokes = in.Flag();
    m.usesScalingStrokes = in.Flag();
  }
  const std::uint32_t offset = in.U32();
  // The offset counts from the position just after the 32-bit field.
  const std::size_t endEdgesAt = in.Position() + offset;

  Budget budget;
  // Morph style counts always allow the 0xFF escape to 16 bits.
  const std::size_t fills = ReadCount(in, true);
  budget.Styles(fills);
  for (std::size_t i = 0; i < fills; ++i) {
    MorphFillStyle s;
    s.start = ReadMorphFill(in, s.end);
    m.fills.push_back(std::move(s));
  }
  const std::size_t lines = ReadCount(in, true);
  budget.Styles(lines);
  for (std::size_t i = 0; i < lines; ++i) m.lines.push_back(ReadMorphLine(in, m.version));

  // Both edge lists use the default version 1 format, so a new-styles flag in them is ignored and
  // each list stays in a single group.
  ShapeFormat edges;  // SHAPE records: no new style arrays
  std::vector<StyleGroup> start(1), end(1);
  ReadRecords(in, edges, start, budget);
  // The offset says where the end edges begin; a zero or impossible offset
  // (written by some tools) falls back to the data after the start edges.
  if (offset != 0 && endEdgesAt <= in.Size()) in.Seek(endEdgesAt);
  // The same budget covers both lists, so together they stay within kMaxShapeRecords.
  ReadRecords(in, edges, end, budget);
  m.startRecords = std::move(start[0].records);
  m.endRecords = std::move(end[0].records);
  return m;
}

// Each edge is mixed and rounded on its own; xmin going from 0 to 100 is 50 at ratio 0.5.
RectTwips MorphShape::BoundsAt(double ratio) const {
  return {MixCoord(startBounds.xmin, endBounds.xmin, ratio), MixCoord(startBounds.xmax, endBounds.xmax, ratio),
          MixCoord(startBounds.ymin, endBounds.ymin, ratio), MixCoord(startBounds.ymax, endBounds.ymax, ratio)};
}

FillStyle InterpolateFillStyle(const MorphFillStyle& style, double ratio) {
  // Ratios at or beyond the ends return that end's style unchanged, so values outside 0..1 never
  // extrapolate.
  if (ratio <= 0) return style.start;
  if (ratio >= 1) return style.end;
  // Type, bitmap id, spread and interpolation come from the start; only colour, matrix, focal
  // point and stops are mixed.
  FillStyle f = style.start;
  f.color = MixColor(style.start.color, style.end.color, ratio);
  f.matrix = MixMatrix(style.start.matrix, style.end.matrix, ratio);
  f.gradient.focalPoint = Mix(style.start.gradient.focalPoint, style.end.gradient.focalPoint, ratio);
  const auto& endStops = style.end.gradient.stops;
  // Stops are paired by position and only up to the shorter list; any extra start stops keep their
  // start values.
  for (std::size_t i = 0; i < f.gradient.stops.size() && i < endStops.size(); ++i) {
    GradientStop& s = f.gradient.stops[i];
    s.ratio = MixByte(s.ratio, endStops[i].ratio, ratio);
    s.color = MixColor(style.start.gradient.stops[i].color, endStops[i].color, ratio);
  }
  return f;
}

LineStyle InterpolateLineStyle(const MorphLineStyle& style, double ratio) {
  if (ratio <= 0) return style.start;
  if (ratio >= 1) return style.end;
  LineStyle l = style.start;
  // For example width 20 to 40 at ratio 0.25 gives 25.
  l.width = static_cast<std::uint16_t>(std::lround(Mix(style.start.width, style.end.width, ratio)));
  l.color = MixColor(style.start.color, style.end.color, ratio);
  // Whether the stroke has a fill comes from the start style; both fills are mixed through
  // InterpolateFillStyle.
  if (l.hasFill) l.fill = InterpolateFillStyle({style.start.fill, style.end.fill}, ratio);
  return l;
}

}  // namespace engine
