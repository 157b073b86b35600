/*
 * Encodes SWF shape definitions for tests: DefineShape 1–4 bodies through ShapeBuilder, morph
 * shape bodies through MorphShapeBuilder, and glyph outlines. ShapeBuilder collects style arrays
 * and drawing records into groups. Group 0 holds the arrays written in the shape header, and each
 * NewStyles call opens a group whose arrays are written inside a style-change record. Records keep
 * absolute coordinates; WriteRecords turns them into deltas from a running pen and picks index
 * widths from the arrays in force. MorphShapeBuilder owns its own styles and uses its start and
 * end ShapeBuilders only for their records and extents.
 */
#include "tests/support/swf_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace testsupport {
namespace {

// 16.16 fixed point: 0.5 becomes 32768.
std::int32_t ToFixed16(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

int FieldBits(std::initializer_list<std::int32_t> values) {
  int bits = 1;
  for (std::int32_t v : values) bits = std::max(bits, BitWriter::SignedBits(v));
  return bits;
}

// The index width comes from the array size, because indices run from 1 to count and 0 means no
// style.
int IndexBits(std::size_t count) { return BitWriter::UnsignedBits(static_cast<std::uint32_t>(count)); }

void WriteColor(BitWriter& out, const Color& c, bool alpha) {
  out.WriteU8(c.r);
  out.WriteU8(c.g);
  out.WriteU8(c.b);
  if (alpha) out.WriteU8(c.a);
}

void WriteCount(BitWriter& out, std::size_t count, bool extended) {
  // From shape version 2, counts of 255 or more use the 0xFF escape followed by a 16-bit count.
  // For example, 300 is written as FF 2C 01.
  if (count >= 255 && extended) {
    out.WriteU8(0xFF);
    out.WriteU16(static_cast<std::uint16_t>(count));
  } else {
    // Version 1 has no escape, so 255 or more styles throws.
    if (count >= 255) throw std::invalid_argument("too many styles for this shape version");
    out.WriteU8(static_cast<std::uint8_t>(count));
  }
}

void WriteFocal(BitWriter& out, double focal) {
  // 8.8 signed fixed point, stored as 16 bits: -0.5 becomes -128, written as 0xFF80.
  out.WriteU16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(focal * 256.0))));
}

// The shape version decides whether colours carry alpha; they do from version 3 on.
void WriteFill(BitWriter& out, const FillSpec& f, int version) {
  out.WriteU8(f.type);
  switch (f.type) {
    case 0x00:
      WriteColor(out, f.color, version >= 3);
      break;
    // Gradient types: 0x10 linear, 0x12 radial, 0x13 focal radial.
    case 0x10:
    case 0x12:
    case 0x13:
      WriteMatrix(out, f.matrix);
      out.WriteUnsigned(f.spread, 2);
      out.WriteUnsigned(f.interpolation, 2);
      out.WriteUnsigned(static_cast<std::uint32_t>(f.stops.size()), 4);
      for (const Stop& s : f.stops) {
        out.WriteU8(s.ratio);
        WriteColor(out, s.color, version >= 3);
      }
      // The focal point follows the stops, and only focal gradients have one.
      if (f.type == 0x13) WriteFocal(out, f.focal);
      break;
    // Every other fill type is treated as a bitmap fill: the bitmap id, then the matrix.
    default:  // bitmaps
      out.WriteU16(f.bitmapId);
      WriteMatrix(out, f.matrix);
      break;
  }
}

void WriteLineFlags(BitWriter& out, const LineSpec& l) {
  out.WriteUnsigned(l.startCap, 2);
  out.WriteUnsigned(l.join, 2);
  out.WriteUnsigned(l.fill ? 1 : 0, 1);
  out.WriteUnsigned(l.noHScale ? 1 : 0, 1);
  out.WriteUnsigned(l.noVScale ? 1 : 0, 1);
  out.WriteUnsigned(l.pixelHinting ? 1 : 0, 1);
  // Five reserved bits sit between pixel hinting and no-close.
  out.WriteUnsigned(0, 5);
  out.WriteUnsigned(l.noClose ? 1 : 0, 1);
  out.WriteUnsigned(l.endCap, 2);
  // The miter limit is written as 8.8 fixed point only when the join is miter (2).
  if (l.join == 2) out.WriteU16(static_cast<std::uint16_t>(std::lround(l.miterLimit * 256.0)));
}

void WriteLine(BitWriter& out, const LineSpec& l, int version) {
  out.WriteU16(l.width);
  // Versions 1 to 3 write only the width and colour, with RGBA from version 3.
  if (version < 4) {
    WriteColor(out, l.color, version >= 3);
    return;
  }
  WriteLineFlags(out, l);
  // A version-4 line carries a fill style in place of its colour when one is set; otherwise it
  // writes an RGBA colour.
  if (l.fill) {
    WriteFill(out, *l.fill, version);
  } else {
    WriteColor(out, l.color, true);
  }
}

void WriteStyleArrays(BitWriter& out, const std::vector<FillSpec>& fills, const std::vector<LineSpec>& lines,
                      int version) {
  WriteCount(out, fills.size(), version >= 2);
  for (const FillSpec& f : fills) WriteFill(out, f, version);
  WriteCount(out, lines.size(), version >= 2);
  for (const LineSpec& l : lines) WriteLine(out, l, version);
}

// The start fill's type decides the layout for both ends; the end fill's type is not written.
void WriteMorphFill(BitWriter& out, const MorphFillSpec& f) {
  out.WriteU8(f.start.type);
  switch (f.start.type) {
    case 0x00:
      WriteColor(out, f.start.color, true);
      WriteColor(out, f.end.color, true);
      break;
    case 0x10:
    case 0x12:
    case 0x13: {
      WriteMatrix(out, f.start.matrix);
      WriteMatrix(out, f.end.matrix);
      out.WriteUnsigned(f.start.spread, 2);
      out.WriteUnsigned(f.start.interpolation, 2);
      out.WriteUnsigned(static_cast<std::uint32_t>(f.start.stops.size()), 4);
      for (std::size_t i = 0; i < f.start.stops.size(); ++i) {
        // The stop count comes from the start fill. When the end fill has fewer stops, the start
        // stop is reused for the end.
        const Stop& e = i < f.end.stops.size() ? f.end.stops[i] : f.start.stops[i];
        out.WriteU8(f.start.stops[i].ratio);
        WriteColor(out, f.start.stops[i].color, true);
        out.WriteU8(e.ratio);
        WriteColor(out, e.color, true);
      }
      if (f.start.type == 0x13) {
        WriteFocal(out, f.start.focal);
        WriteFocal(out, f.end.focal);
      }
      break;
    }
    default:
      out.WriteU16(f.start.bitmapId);
      WriteMatrix(out, f.start.matrix);
      WriteMatrix(out, f.end.matrix);
      break;
  }
}

void WriteMorphLine(BitWriter& out, const MorphLineSpec& l, int version) {
  out.WriteU16(l.start.width);
  out.WriteU16(l.end.width);
  // Version-2 morph lines take their flags from the start line only.
  if (version >= 2) {
    WriteLineFlags(out, l.start);
    if (l.start.fill) {
      // When only the start has a fill, it is used for both ends.
      WriteMorphFill(out, {*l.start.fill, l.end.fill ? *l.end.fill : *l.start.fill});
      return;
    }
  }
  WriteColor(out, l.start.color, true);
  WriteColor(out, l.end.color, true);
}

void Extend(Rect& r, bool& any, std::int32_t x, std::int32_t y) {
  // The first point sets all four edges of the box.
  if (!any) {
    r = {x, x, y, y};
    any = true;
    return;
  }
  r.xmin = std::min(r.xmin, x);
  r.xmax = std::max(r.xmax, x);
  r.ymin = std::min(r.ymin, y);
  r.ymax = std::max(r.ymax, y);
}

}  // namespace

void WriteMatrix(BitWriter& out, const Matrix2D& m) {
  out.Align();
  const bool hasScale = m.a != 1 || m.d != 1;
  out.WriteUnsigned(hasScale ? 1 : 0, 1);
  if (hasScale) {
    const int bits = FieldBits({ToFixed16(m.a), ToFixed16(m.d)});
    out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
    out.WriteSigned(ToFixed16(m.a), bits);
    out.WriteSigned(ToFixed16(m.d), bits);
  }
  const bool hasRotate = m.b != 0 || m.c != 0;
  out.WriteUnsigned(hasRotate ? 1 : 0, 1);
  if (hasRotate) {
    const int bits = FieldBits({ToFixed16(m.b), ToFixed16(m.c)});
    out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
    out.WriteSigned(ToFixed16(m.b), bits);
    out.WriteSigned(ToFixed16(m.c), bits);
  }
  const int bits = (m.tx == 0 && m.ty == 0) ? 0 : FieldBits({m.tx, m.ty});
  out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
  out.WriteSigned(m.tx, bits);
  out.WriteSigned(m.ty, bits);
  out.Align();
}

Matrix2D GradientBox(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  Matrix2D m;
  // The gradient square is 32768 units wide in gradient space and centred on the origin. For
  // example, a box from 0 to 2000 gives a ≈ 0.061 and tx = 1000.
  m.a = (x1 - x0) / 32768.0;
  m.d = (y1 - y0) / 32768.0;
  m.tx = (x0 + x1) / 2;
  m.ty = (y0 + y1) / 2;
  return m;
}

FillSpec SolidFill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  FillSpec f;
  f.type = 0x00;
  f.color = {r, g, b, a};
  return f;
}

FillSpec GradientFill(std::uint8_t type, const Matrix2D& m, std::vector<Stop> stops, std::uint8_t spread,
                      std::uint8_t interpolation, double focal) {
  FillSpec f;
  f.type = type;
  f.matrix = m;
  f.stops = std::move(stops);
  f.spread = spread;
  f.interpolation = interpolation;
  f.focal = focal;
  return f;
}

FillSpec BitmapFill(std::uint8_t type, std::uint16_t bitmapId, const Matrix2D& m) {
  FillSpec f;
  f.type = type;
  f.bitmapId = bitmapId;
  f.matrix = m;
  return f;
}

// Group 0 exists from the start, so AddFill and AddLine have a group to use before any NewStyles
// call.
ShapeBuilder::ShapeBuilder(int version) : version_(version), groups_(1) {
  if (version < 1 || version > 4) throw std::invalid_argument("shape version must be 1..4");
}

int ShapeBuilder::AddFill(const FillSpec& fill) {
  groups_.back().fills.push_back(fill);
  // Returns a 1-based index into the current group's fills.
  return static_cast<int>(groups_.back().fills.size());
}

int ShapeBuilder::AddLine(const LineSpec& line) {
  groups_.back().lines.push_back(line);
  return static_cast<int>(groups_.back().lines.size());
}

ShapeBuilder& ShapeBuilder::NewStyles() {
  // The new group's records begin with the new-styles record, which is where its arrays are
  // written.
  groups_.emplace_back();
  Record r;
  r.newStyles = true;
  groups_.back().records.push_back(r);
  return *this;
}

// Consecutive SetStyles and MoveTo calls merge into the last record while it is a plain style
// record; an edge or a new-styles record starts a fresh one.
ShapeBuilder::Record& ShapeBuilder::PendingStyle() {
  auto& records = groups_.back().records;
  // A new-styles record gets no indices: they would be written with the
  // previous arrays' index widths.
  if (records.empty() || records.back().kind != Record::kStyle || records.back().newStyles) records.emplace_back();
  return records.back();
}

ShapeBuilder& ShapeBuilder::SetStyles(std::optional<int> fill0, std::optional<int> fill1, std::optional<int> line) {
  Record& r = PendingStyle();
  // Only the given indices are overwritten; indices already set on the pending record are kept.
  if (fill0) r.fill0 = fill0;
  if (fill1) r.fill1 = fill1;
  if (line) r.line = line;
  return *this;
}

ShapeBuilder& ShapeBuilder::MoveTo(std::int32_t x, std::int32_t y) {
  Record& r = PendingStyle();
  // SetStyles followed by MoveTo produces one style-change record carrying both.
  r.move = true;
  r.x = x;
  r.y = y;
  penX_ = x;
  penY_ = y;
  return *this;
}

ShapeBuilder& ShapeBuilder::LineTo(std::int32_t x, std::int32_t y) {
  Record r;
  r.kind = Record::kStraight;
  r.x = x;
  r.y = y;
  // The end point is stored absolute; the delta from the pen is computed when the record is
  // written.
  groups_.back().records.push_back(r);
  penX_ = x;
  penY_ = y;
  return *this;
}

ShapeBuilder& ShapeBuilder::CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y) {
  Record r;
  r.kind = Record::kCurve;
  r.cx = cx;
  r.cy = cy;
  r.x = x;
  r.y = y;
  groups_.back().records.push_back(r);
  penX_ = x;
  penY_ = y;
  return *this;
}

ShapeBuilder& ShapeBuilder::Rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  // Moves to one corner and adds four line records, ending back at (x0, y0).
  return MoveTo(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
}

Rect ShapeBuilder::Extent() const {
  testsupport::Rect r;
  bool any = false;
  for (const Group& g : groups_) {
    for (const Record& rec : g.records) {
      // Curve control points count too, so the extent can be larger than the drawn curve.
      if (rec.kind == Record::kCurve) Extend(r, any, rec.cx, rec.cy);
      // Style records count only when they move. With no points at all, the Rect keeps its default
      // values.
      if (rec.kind != Record::kStyle || rec.move) Extend(r, any, rec.x, rec.y);
    }
  }
  return r;
}

void ShapeBuilder::WriteRecords(BitWriter& out, std::size_t fillCount, std::size_t lineCount) const {
  // The starting widths come from the arrays written in the header.
  int fillBits = IndexBits(fillCount);
  int lineBits = IndexBits(lineCount);
  out.WriteUnsigned(static_cast<std::uint32_t>(fillBits), 4);
  out.WriteUnsigned(static_cast<std::uint32_t>(lineBits), 4);
  // The pen starts at the origin, matching the format, and each MoveTo stores absolute
  // coordinates.
  std::int32_t penX = 0, penY = 0;
  for (std::size_t gi = 0; gi < groups_.size(); ++gi) {
    const Group& g = groups_[gi];
    for (const Record& r : g.records) {
      if (r.kind == Record::kStyle) {
        out.WriteUnsigned(0, 1);
        out.WriteUnsigned(r.newStyles ? 1 : 0, 1);
        out.WriteUnsigned(r.line ? 1 : 0, 1);
        out.WriteUnsigned(r.fill1 ? 1 : 0, 1);
        out.WriteUnsigned(r.fill0 ? 1 : 0, 1);
        out.WriteUnsigned(r.move ? 1 : 0, 1);
        if (r.move) {
          // A move to the origin uses width 0, so only its 5-bit size is written.
          const int bits = (r.x == 0 && r.y == 0) ? 0 : FieldBits({r.x, r.y});
          out.WriteUnsigned(static_cast<std::uint32_t>(bits), 5);
          out.WriteSigned(r.x, bits);
          out.WriteSigned(r.y, bits);
          penX = r.x;
          penY = r.y;
        }
        // The indices refer to the arrays that this record may install.
        if (r.newStyles) {
          // From this record on, indices refer to the new group's arrays.
          fillBits = IndexBits(g.fills.size());
          lineBits = IndexBits(g.lines.size());
        }
        // groups_[gi - 1] is read only for new-styles records, and NewStyles creates those only in
        // groups after the first, so gi is at least 1 there.
        const int oldFillBits = r.newStyles ? IndexBits(groups_[gi - 1].fills.size()) : fillBits;
        const int oldLineBits = r.newStyles ? IndexBits(groups_[gi - 1].lines.size()) : lineBits;
        // Group 0 has no new-styles record, so its indices use the current widths.
        if (gi == 0) {
          if (r.fill0) out.WriteUnsigned(static_cast<std::uint32_t>(*r.fill0), fillBits);
          if (r.fill1) out.WriteUnsigned(static_cast<std::uint32_t>(*r.fill1), fillBits);
          if (r.line) out.WriteUnsigned(static_cast<std::uint32_t>(*r.line), lineBits);
        } else {
          if (r.fill0) out.WriteUnsigned(static_cast<std::uint32_t>(*r.fill0), oldFillBits);
          if (r.fill1) out.WriteUnsigned(static_cast<std::uint32_t>(*r.fill1), oldFillBits);
          if (r.line) out.WriteUnsigned(static_cast<std::uint32_t>(*r.line), oldLineBits);
        }
        // The new arrays follow the indices, then the widths that later records use.
        if (r.newStyles) {
          WriteStyleArrays(out, g.fills, g.lines, version_);
          out.WriteUnsigned(static_cast<std::uint32_t>(fillBits), 4);
          out.WriteUnsigned(static_cast<std::uint32_t>(lineBits), 4);
        }
      } else if (r.kind == Record::kStraight) {
        const std::int32_t dx = r.x - penX, dy = r.y - penY;
        // The width is at least 2 bits. For example, a line from (0,0) to (100,0) has dx = 100 and
        // dy = 0, so it is written as a horizontal edge with one value.
        const int bits = std::max(2, FieldBits({dx, dy}));
        out.WriteUnsigned(1, 1);
        out.WriteUnsigned(1, 1);
        out.WriteUnsigned(static_cast<std::uint32_t>(bits - 2), 4);
        // A diagonal edge uses the general flag and writes both deltas.
        if (dx != 0 && dy != 0) {
          out.WriteUnsigned(1, 1);
          out.WriteSigned(dx, bits);
          out.WriteSigned(dy, bits);
        } else {
          out.WriteUnsigned(0, 1);
          out.WriteUnsigned(dx == 0 ? 1 : 0, 1);
          out.WriteSigned(dx == 0 ? dy : dx, bits);
        }
        penX = r.x;
        penY = r.y;
      } else {
        // The control delta is taken from the pen and the anchor delta from the control point. For
        // example, pen (0,0), control (50,100) and anchor (100,0) give 50, 100, then 50, -100.
        const std::int32_t cdx = r.cx - penX, cdy = r.cy - penY, adx = r.x - r.cx, ady = r.y - r.cy;
        const int bits = std::max(2, FieldBits({cdx, cdy, adx, ady}));
        out.WriteUnsigned(1, 1);
        out.WriteUnsigned(0, 1);
        out.WriteUnsigned(static_cast<std::uint32_t>(bits - 2), 4);
        out.WriteSigned(cdx, bits);
        out.WriteSigned(cdy, bits);
        out.WriteSigned(adx, bits);
        out.WriteSigned(ady, bits);
        penX = r.x;
        penY = r.y;
      }
    }
  }
  // Six zero bits, a non-edge record with all flags clear, end the shape.
  out.WriteUnsigned(0, 6);  // end of shape
  out.Align();
}

Bytes ShapeBuilder::ShapeWithStyle() const {
  BitWriter out;
  // The header holds group 0's arrays, and the record index widths start from their sizes.
  WriteStyleArrays(out, groups_[0].fills, groups_[0].lines, version_);
  WriteRecords(out, groups_[0].fills.size(), groups_[0].lines.size());
  return out.Data();
}

Bytes ShapeBuilder::GlyphShape() const {
  BitWriter out;
  // A glyph has no style arrays; it gets a one-bit fill index and no line index bits.
  WriteRecords(out, 1, 0);
  return out.Data();
}

int ShapeBuilder::TagCode() const {
  // Versions 1 to 4 map to tags 2, 22, 32 and 83. The constructor keeps version_ within that
  // range.
  static const int kCodes[] = {2, 22, 32, 83};
  return kCodes[version_ - 1];
}

Bytes ShapeBuilder::TagBody(std::uint16_t characterId) const {
  BitWriter out;
  out.WriteU16(characterId);
  // Bounds set explicitly take precedence over the extent computed from the records.
  const testsupport::Rect extent = bounds.value_or(Extent());
  WriteRect(out, extent);
  // DefineShape4 writes edge bounds equal to the shape bounds, then its flag byte.
  if (version_ == 4) {
    WriteRect(out, extent);
    bool nonScaling = false, scaling = false;
    for (const Group& g : groups_) {
      // Each line sets one of the two flags depending on its no-scale flags, so both flags can end
      // up true.
      for (const LineSpec& l : g.lines) (l.noHScale || l.noVScale ? nonScaling : scaling) = true;
    }
    // Five reserved bits, then the winding rule, non-scaling strokes and scaling strokes.
    out.WriteUnsigned(0, 5);
    out.WriteUnsigned(nonZeroWinding ? 1 : 0, 1);
    out.WriteUnsigned(nonScaling ? 1 : 0, 1);
    out.WriteUnsigned(scaling ? 1 : 0, 1);
  }
  out.WriteBytes(ShapeWithStyle());
  return out.Data();
}

MorphShapeBuilder::MorphShapeBuilder(int version) : version_(version) {
  if (version < 1 || version > 2) throw std::invalid_argument("morph shape version must be 1 or 2");
}

int MorphShapeBuilder::AddFill(const MorphFillSpec& fill) {
  fills_.push_back(fill);
  return static_cast<int>(fills_.size());
}

int MorphShapeBuilder::AddLine(const MorphLineSpec& line) {
  lines_.push_back(line);
  return static_cast<int>(lines_.size());
}

// 46 is DefineMorphShape and 84 is DefineMorphShape2.
int MorphShapeBuilder::TagCode() const { return version_ == 1 ? 46 : 84; }

Bytes MorphShapeBuilder::TagBody(std::uint16_t characterId) const {
  BitWriter out;
  out.WriteU16(characterId);
  // The start and end bounds come from each builder's own records.
  WriteRect(out, start.Extent());
  WriteRect(out, end.Extent());
  if (version_ == 2) {
    WriteRect(out, start.Extent());
    WriteRect(out, end.Extent());
    bool nonScaling = false, scaling = false;
    // Only the start line's scale flags are considered.
    for (const MorphLineSpec& l : lines_) (l.start.noHScale || l.start.noVScale ? nonScaling : scaling) = true;
    out.WriteUnsigned(0, 6);
    out.WriteUnsigned(nonScaling ? 1 : 0, 1);
    out.WriteUnsigned(scaling ? 1 : 0, 1);
  }
  // Styles and start edges go into separate writers so their byte length is known before the
  // offset field that precedes them.
  BitWriter styles;
  // Morph shapes always use the extended count form.
  WriteCount(styles, fills_.size(), true);
  for (const MorphFillSpec& f : fills_) WriteMorphFill(styles, f);
  WriteCount(styles, lines_.size(), true);
  for (const MorphLineSpec& l : lines_) WriteMorphLine(styles, l, version_);
  BitWriter startEdges;
  // The start edges' index widths follow the morph style counts, not the start builder's own
  // arrays.
  start.WriteRecords(startEdges, fills_.size(), lines_.size());
  const Bytes& styleBytes = styles.Data();
  const Bytes& startBytes = startEdges.Data();
  // The offset is the distance from the end of this field to the end edges.
  out.WriteU32(static_cast<std::uint32_t>(styleBytes.size() + startBytes.size()));
  out.WriteBytes(styleBytes);
  out.WriteBytes(startBytes);
  BitWriter endEdges;
  // The end edges carry no style indices, so they are written against empty arrays.
  end.WriteRecords(endEdges, 0, 0);
  out.WriteBytes(endEdges.Data());
  return out.Data();
}

}  // namespace testsupport
