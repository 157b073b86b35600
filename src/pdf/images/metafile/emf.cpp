// The EMF reader: the header record and the records after it, played
// through the device context.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/images/codecs/image_format.h"
#include "pdf/images/metafile/player.h"
#include "pdf/images/metafile/reader.h"
#include "pdf/images/metafile/records.h"

namespace pdf {
namespace {

// The fixed part of the header record. ReadEmf rejects a file, or a header record, shorter than
// this before it reads any header field.
constexpr std::size_t kEmfHeaderSize = 88;
// Set in an object index to name a stock object instead of a slot of the object table. The
// remaining bits are the stock number.
constexpr std::uint32_t kStockObjectBit = 0x80000000;
// In an extended pen's style field, marks a geometric pen. It is passed on as the last TMetaPen
// field.
constexpr std::uint32_t kPenGeometric = 0x00010000;

// Record types the reader dispatches on. A type not handled in PlayEmfRecord passes the 8-byte
// size check and is skipped. The 16-bit types from 85 to 91 mirror 2 to 8 in the same order, which
// PlayEmfPoly relies on.
enum : std::uint32_t {
  kEmrHeader = 1,
  kEmrPolyBezier = 2,
  kEmrPolygon = 3,
  kEmrPolyline = 4,
  kEmrPolyBezierTo = 5,
  kEmrPolylineTo = 6,
  kEmrPolyPolyline = 7,
  kEmrPolyPolygon = 8,
  kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10,
  kEmrSetViewportExtEx = 11,
  kEmrSetViewportOrgEx = 12,
  kEmrEof = 14,
  kEmrSetPixelV = 15,
  kEmrSetMapMode = 17,
  kEmrSetBkMode = 18,
  kEmrSetPolyFillMode = 19,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSetBkColor = 25,
  kEmrMoveToEx = 27,
  kEmrExcludeClipRect = 29,
  kEmrIntersectClipRect = 30,
  kEmrScaleViewportExtEx = 31,
  kEmrScaleWindowExtEx = 32,
  kEmrSaveDC = 33,
  kEmrRestoreDC = 34,
  kEmrSetWorldTransform = 35,
  kEmrModifyWorldTransform = 36,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrAngleArc = 41,
  kEmrEllipse = 42,
  kEmrRectangle = 43,
  kEmrRoundRect = 44,
  kEmrArc = 45,
  kEmrChord = 46,
  kEmrPie = 47,
  kEmrCreatePalette = 49,
  kEmrLineTo = 54,
  kEmrArcTo = 55,
  kEmrPolyDraw = 56,
  kEmrSetArcDirection = 57,
  kEmrSetMiterLimit = 58,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokeAndFillPath = 63,
  kEmrStrokePath = 64,
  kEmrSelectClipPath = 67,
  kEmrAbortPath = 68,
  kEmrExtSelectClipRgn = 75,
  kEmrBitBlt = 76,
  kEmrStretchBlt = 77,
  kEmrStretchDiBits = 81,
  kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutA = 83,
  kEmrExtTextOutW = 84,
  kEmrPolyBezier16 = 85,
  kEmrPolygon16 = 86,
  kEmrPolyline16 = 87,
  kEmrPolyBezierTo16 = 88,
  kEmrPolylineTo16 = 89,
  kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91,
  kEmrPolyDraw16 = 92,
  kEmrCreateMonoBrush = 93,
  kEmrCreateDibPatternBrushPt = 94,
  kEmrExtCreatePen = 95,
};

// `count` points from byte `at`: 32-bit or 16-bit coordinate pairs.
bool EmfPoints(const TFields& r, std::size_t at, std::size_t count, bool small, std::vector<TMetaPoint>& points) {
  // Each point is two signed coordinates of 2 or 4 bytes each.
  const std::size_t size = small ? 4 : 8;
  // The count is checked by division rather than by computing at + count * size, so a huge count
  // cannot overflow, and min keeps an offset past the end from wrapping the subtraction. Example:
  // at 28 in a 44-byte record with 16-bit points allows (44 - 28) / 4 = 4 points.
  if (count > (r.Size() - std::min(at, r.Size())) / size) return false;
  // This is only reached after the check, so every read below lies inside the record.
  points.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + i * size;
    points[i] = small ? TMetaPoint{double(r.S16(p)), double(r.S16(p + 2))}
                      : TMetaPoint{double(r.S32(p)), double(r.S32(p + 4))};
  }
  return true;
}

// Six 32-bit floats in order from `at`, as the world-transform records hold them after their
// 8-byte type and size.
TMetaMatrix EmfMatrix(const TFields& r, std::size_t at) {
  return {r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
}

bool PlayEmfPoly(TMetafilePlayer& player, std::uint32_t type, const TFields& r) {
  // Types 85 to 91 are the 16-bit forms. Subtracting 85 and adding 2 maps each onto its 32-bit
  // twin; for example, PolyBezierTo16 (88) becomes 88 - 85 + 2 = 5, PolyBezierTo. PolyDraw16 (92)
  // is never sent here.
  const bool small = type >= kEmrPolyBezier16;
  const std::uint32_t kind = small ? type - kEmrPolyBezier16 + kEmrPolyBezier : type;
  std::vector<TMetaPoint> points;
  if (kind == kEmrPolyPolyline || kind == kEmrPolyPolygon) {
    // Bounds, number of polygons, number of points, the counts, the points.
    if (!r.Has(32)) return false;
    // The polygon count is at 24 and the total point count at 28. The per-polygon counts are
    // passed on as read and are not summed against the total here.
    const std::size_t polygons = r.U32(24), total = r.U32(28);
    // Limits the counts array to the bytes after the fixed 32, so the reads at 32 + i * 4 stay
    // inside the record.
    if (polygons > (r.Size() - 32) / 4) return false;
    std::vector<std::uint32_t> counts(polygons);
    for (std::size_t i = 0; i < polygons; ++i) counts[i] = r.U32(32 + i * 4);
    // The points start right after the counts. EmfPoints rejects a total larger than the bytes
    // that remain.
    if (!EmfPoints(r, 32 + polygons * 4, total, small, points)) return false;
    if (kind == kEmrPolyPolygon) {
      player.PolyPolygon(points, counts);
    } else {
      player.PolyPolyline(points, counts);
    }
    return true;
  }
  // The simple poly records hold their count at 24 and their points from 28. Has(28) makes the
  // count readable before EmfPoints checks it.
  if (!r.Has(28) || !EmfPoints(r, 28, r.U32(24), small, points)) return false;
  switch (kind) {
    case kEmrPolyBezier: player.PolyBezier(points); break;
    case kEmrPolygon: player.Polygon(points); break;
    case kEmrPolyline: player.Polyline(points); break;
    case kEmrPolyBezierTo: player.PolyBezierTo(points); break;
    case kEmrPolylineTo: player.PolylineTo(points); break;
    // This is not reached for the types PlayEmfRecord sends, because each of them maps to one of
    // the five cases above or to the two handled earlier.
    default: break;
  }
  return true;
}

// The logical font that follows the object index: height, width,
// escapement, orientation, weight, italic, underline, strike-out,
// character set, three precisions, pitch and family, and the face name.
TMetaFont EmfFont(const TFields& r) {
  // Offsets count from the record's start. The object index sits at 8, so the logical font begins
  // at 12. Width, orientation, underline, strike-out and the precisions are not read.
  TMetaFont font;
  font.Height = r.S32(12);
  font.Escapement = r.S32(20);
  font.Weight = r.S32(28);
  font.Italic = r.U8(32) != 0;
  // Only the symbol character set is kept; any other set reads as false.
  font.Symbol = r.U8(35) == kSymbolCharset;
  // The face name is UTF-16 from offset 40. FaceName is handed an accessor from code-unit index to
  // character. FontFamilyOf then combines the name with the pitch-and-family byte at 39.
  font.Family = FontFamilyOf(FaceName([&](std::size_t i) { return char16_t(r.U16(40 + i * 2)); }), r.U8(39));
  return font;
}

// ExtTextOutA/W: bounds, graphics mode, two scales, then the text record:
// reference point, character count, string offset, options, rectangle,
// advances offset (offsets count from the record's start).
bool PlayEmfText(TMetafilePlayer& player, std::uint32_t type, const TFields& r) {
  // Offsets from the record's start: 36 and 40 hold the reference point, 44 the count, 48 the
  // string offset, 52 the options, 56 to 68 the rectangle, and 72 the advances offset.
  // PlayEmfRecord has already checked that 76 bytes exist.
  const std::size_t count = r.U32(44), stringAt = r.U32(48), dxAt = r.U32(72);
  const std::uint32_t options = r.U32(52);
  // The count is in code units: two bytes each for W records, one byte each for A records.
  const std::size_t unit = type == kEmrExtTextOutW ? 2 : 1;
  // Rejects a string whose offset or length runs past the record, using division so count * unit
  // cannot overflow. A zero count with a valid offset gives empty text, which is still played.
  if (stringAt > r.Size() || count > (r.Size() - stringAt) / unit) return false;
  std::u32string text;
  if (unit == 2) {
    std::u16string units;
    // The UTF-16 units are gathered first and decoded together, so a surrogate pair becomes one
    // character of `text`.
    for (std::size_t i = 0; i < count; ++i) units.push_back(static_cast<char16_t>(r.U16(stringAt + i * 2)));
    text = FromUtf16(units);
  } else {
    // A single-byte string is mapped byte by byte from code page 1252.
    for (std::size_t i = 0; i < count; ++i) text.push_back(FromCodePage1252(r.U8(stringAt + i)));
  }
  // Advances per code unit, with y advances between them when the
  // options say so; a surrogate pair's two advances make one.
  std::vector<double> advances;
  // Bit 0x2000 of the options doubles the stride to 8 bytes per entry. Only the first 4 bytes of
  // each entry are read.
  const std::size_t step = (options & 0x2000) ? 2 : 1;
  // Advances are used only when the offset is non-zero and `count` entries fit in the record.
  // Otherwise `advances` stays empty and the player gets none.
  if (dxAt != 0 && dxAt <= r.Size() && count <= (r.Size() - dxAt) / (4 * step)) {
    std::size_t unitIndex = 0;
    for (char32_t c : text) {
      double advance = r.S32(dxAt + unitIndex * 4 * step);
      // unitIndex counts UTF-16 units, not characters. Example: W text "A" followed by a surrogate
      // pair, with stride 4: the A takes the entry at dxAt, and the pair sums the entries at dxAt
      // + 4 and dxAt + 8.
      if (c >= 0x10000 && unit == 2) advance += r.S32(dxAt + ++unitIndex * 4 * step);
      advances.push_back(advance);
      ++unitIndex;
    }
  }
  // The four rectangle fields from offset 56, in record order.
  const std::array<double, 4> rectangle{double(r.S32(56)), double(r.S32(60)), double(r.S32(64)), double(r.S32(68))};
  // The reference point at 36 and 40 goes to the player. The bounds, graphics mode and scales at 8
  // to 35 are not read.
  player.TextOut({double(r.S32(36)), double(r.S32(40))}, text, advances, options, rectangle);
  return true;
}

// ExtSelectClipRgn: the region's size, the mode, then the region: a
// 32-byte header (its size, type, rectangle count, data size, bounds) and
// the rectangles, in device units.
bool PlayEmfClipRegion(TMetafilePlayer& player, const TFields& r) {
  // Offset 8 is the region data's byte count and 12 is the mode. The region data itself starts at
  // 16.
  const std::size_t regionBytes = r.U32(8);
  const std::uint32_t mode = r.U32(12);
  std::vector<std::array<double, 4>> rectangles;
  // A zero size reaches the player with no rectangles, only the mode.
  if (regionBytes != 0) {
    // The region must fit after the 16 fixed bytes and must hold its 32-byte header. PlayEmfRecord
    // checked that those 16 bytes exist, so Size() - 16 cannot wrap.
    if (regionBytes > r.Size() - 16 || regionBytes < 32) return false;
    const std::size_t count = r.U32(24);
    // The rectangle count at 24 is bounded by the bytes after the region header. Example: 64
    // region bytes allow (64 - 32) / 16 = 2 rectangles, at 48 and 64.
    if (count > (regionBytes - 32) / 16) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = 48 + i * 16;
      rectangles.push_back({double(r.S32(at)), double(r.S32(at + 4)), double(r.S32(at + 8)), double(r.S32(at + 12))});
    }
  }
  player.SelectClipRegion(rectangles, mode);
  return true;
}

// The bitmap header and bits a record points at; false when they lie
// outside the record.
bool EmfDib(const TFields& r, std::string_view record, std::size_t fieldsAt, std::string_view& info,
            std::string_view& bits) {
  // Four 32-bit fields from fieldsAt: header offset, header size, bits offset and bits size. Each
  // offset counts from the record's start, which is also where r reads from.
  const std::size_t infoAt = r.U32(fieldsAt), infoSize = r.U32(fieldsAt + 4);
  const std::size_t bitsAt = r.U32(fieldsAt + 8), bitsSize = r.U32(fieldsAt + 12);
  // Each offset is checked first, then its size against what remains, so offset + size is never
  // computed and cannot overflow. A size of 0 gives an empty view.
  if (infoAt > record.size() || infoSize > record.size() - infoAt) return false;
  if (bitsAt > record.size() || bitsSize > record.size() - bitsAt) return false;
  info = record.substr(infoAt, infoSize);
  bits = record.substr(bitsAt, bitsSize);
  return true;
}

// StretchDIBits, BitBlt and StretchBlt. The transfers without a source
// bitmap paint their rectangle by the raster operation.
bool PlayEmfBitmap(TMetafilePlayer& player, std::uint32_t type, const TFields& r, std::string_view record) {
  std::string_view info, bits;
  TDIBitmap bitmap;
  if (type == kEmrStretchDiBits) {
    // StretchDIBits keeps its bitmap fields at 48 and its destination extent at 72 and 76.
    if (!EmfDib(r, record, 48, info, bits)) return false;
    // A bitmap refused by TakeImagePixels, or one that fails to decode, draws nothing but returns
    // true, so reading goes on. Only a bitmap lying outside the record fails the file.
    if (!player.TakeImagePixels(DibPixels(info)) || !DecodeDib(info, bits, bitmap)) return true;
    // The source's top row comes from SourceTop, given the header and the fields at 36 and 44. The
    // source width and height at 40 and 44 follow it.
    player.StretchBitmap(std::move(bitmap), r.S32(24), r.S32(28), r.S32(72), r.S32(76), r.S32(32),
                         SourceTop(info, r.S32(36), r.S32(44)), r.S32(40), r.S32(44));
    return true;
  }
  // BitBlt and StretchBlt share the destination rectangle at 24 to 36 and keep their bitmap fields
  // at 84.
  const double x = r.S32(24), y = r.S32(28), width = r.S32(32), height = r.S32(36);
  // Offset 88 is the bitmap header's size (84 + 4). Zero means there is no source bitmap, so the
  // rectangle is painted by the raster operation at 40 alone.
  if (r.U32(88) == 0) {
    player.PatternBlit(x, y, width, height, r.U32(40));
    return true;
  }
  if (!EmfDib(r, record, 84, info, bits)) return false;
  if (!player.TakeImagePixels(DibPixels(info)) || !DecodeDib(info, bits, bitmap)) return true;
  // BitBlt's source extent is its destination extent, so it reuses 32 and 36. StretchBlt reads its
  // own extent at 100 and 104, which its 108-byte minimum covers. Both read the source origin at
  // 44 and 48.
  const bool stretch = type == kEmrStretchBlt;
  player.StretchBitmap(std::move(bitmap), x, y, width, height, r.S32(44), r.S32(48),
                       stretch ? r.S32(100) : r.S32(32), stretch ? r.S32(104) : r.S32(36));
  return true;
}

// A brush of a bitmap pattern (index, colour usage, header and bits) paints
// the pattern's average colour; one we cannot decode paints nothing.
bool PlayEmfPatternBrush(TMetafilePlayer& player, const TFields& r, std::string_view record) {
  std::string_view info, bits;
  // The header and bits fields start at 16, after the object index at 8 and the colour usage at
  // 12, which is not read.
  if (!EmfDib(r, record, 16, info, bits)) return false;
  TDIBitmap pattern;
  // Either way a brush is created at the index: the pattern's average colour with style 0, or
  // style 3 with a default colour.
  if (player.TakeImagePixels(DibPixels(info)) && DecodeDib(info, bits, pattern)) {
    player.CreateBrush(r.U32(8), TMetaBrush{0, AverageColour(std::move(pattern))});
  } else {
    player.CreateBrush(r.U32(8), TMetaBrush{3, {}});
  }
  return true;
}

// PolyDraw(16): bounds, the count, the points, then one type byte each.
bool PlayEmfPolyDraw(TMetafilePlayer& player, std::uint32_t type, const TFields& r) {
  const bool small = type == kEmrPolyDraw16;
  // The count is at 24 and the points start at 28, as in the simple poly records.
  const std::size_t count = r.U32(24);
  std::vector<TMetaPoint> points;
  if (!EmfPoints(r, 28, count, small, points)) return false;
  const std::size_t typesAt = 28 + count * (small ? 4 : 8);
  // EmfPoints succeeded, so typesAt lies within the record and the subtraction cannot wrap.
  // Example: 3 points of 32 bits put the types at 28 + 24 = 52, so the record must reach 55 bytes.
  if (count > r.Size() - typesAt) return false;
  std::vector<std::uint8_t> types(count);
  for (std::size_t i = 0; i < count; ++i) types[i] = r.U8(typesAt + i);
  player.PolyDraw(points, types);
  return true;
}

// Plays one record (its whole bytes, type and size included); false when
// it is shorter than its fields.
bool PlayEmfRecord(TMetafilePlayer& player, std::uint32_t type, const TFields& r, std::string_view record) {
  // Every record has at least its 8-byte type and size. This switch raises the minimum to the end
  // of the last fixed field each type reads, so the fixed-offset reads in the second switch stay
  // inside the record. Types with variable parts check the rest themselves.
  std::size_t need = 8;
  switch (type) {
    case kEmrSetMapMode: case kEmrSetBkMode: case kEmrSetPolyFillMode: case kEmrRestoreDC: case kEmrSelectObject:
    case kEmrDeleteObject: case kEmrCreatePalette: case kEmrSetTextAlign: case kEmrSetTextColor: case kEmrSetBkColor: case kEmrSetArcDirection:
    case kEmrSelectClipPath: case kEmrSetMiterLimit:
      need = 12; break;
    case kEmrExtSelectClipRgn: need = 16; break;
    case kEmrSetWindowExtEx: case kEmrSetWindowOrgEx: case kEmrSetViewportExtEx: case kEmrSetViewportOrgEx:
    case kEmrMoveToEx: case kEmrLineTo:
      need = 16; break;
    case kEmrSetPixelV: need = 20; break;
    case kEmrPolyDraw: case kEmrPolyDraw16: need = 28; break;
    case kEmrCreateBrushIndirect: case kEmrEllipse: case kEmrRectangle: case kEmrScaleViewportExtEx:
    case kEmrScaleWindowExtEx: case kEmrExcludeClipRect: case kEmrIntersectClipRect:
      need = 24; break;
    case kEmrCreatePen: case kEmrRoundRect: case kEmrAngleArc: need = 28; break;
    case kEmrArc: case kEmrChord: case kEmrPie: case kEmrArcTo: need = 40; break;
    case kEmrSetWorldTransform: need = 32; break;
    case kEmrModifyWorldTransform: need = 36; break;
    case kEmrExtCreatePen: need = 48; break;
    case kEmrExtTextOutA: case kEmrExtTextOutW: need = 76; break;
    case kEmrStretchDiBits: need = 80; break;
    case kEmrCreateMonoBrush: case kEmrCreateDibPatternBrushPt: need = 32; break;
    case kEmrBitBlt: need = 100; break;
    case kEmrStretchBlt: need = 108; break;
    case kEmrExtCreateFontIndirectW: need = 104; break;
    default: break;
  }
  // A record too short for its fields fails the whole file rather than being skipped.
  if (!r.Has(need)) return false;

  switch (type) {
    case kEmrPolyBezier: case kEmrPolygon: case kEmrPolyline: case kEmrPolyBezierTo: case kEmrPolylineTo:
    case kEmrPolyPolyline: case kEmrPolyPolygon: case kEmrPolyBezier16: case kEmrPolygon16: case kEmrPolyline16:
    case kEmrPolyBezierTo16: case kEmrPolylineTo16: case kEmrPolyPolyline16: case kEmrPolyPolygon16:
      // The poly helpers return their own result, so a bad count fails the file too.
      return PlayEmfPoly(player, type, r);
    case kEmrSetWindowExtEx: player.SetWindowExt(r.S32(8), r.S32(12)); break;
    case kEmrSetWindowOrgEx: player.SetWindowOrg(r.S32(8), r.S32(12)); break;
    case kEmrSetViewportExtEx: player.SetViewportExt(r.S32(8), r.S32(12)); break;
    case kEmrSetViewportOrgEx: player.SetViewportOrg(r.S32(8), r.S32(12)); break;
    case kEmrScaleViewportExtEx: player.ScaleViewportExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrScaleWindowExtEx: player.ScaleWindowExt(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrSetMapMode: player.SetMapMode(r.S32(8)); break;
    case kEmrSetBkMode: player.SetBkMode(r.S32(8)); break;
    case kEmrSetPolyFillMode: player.SetPolyFillMode(r.S32(8)); break;
    case kEmrMoveToEx: player.MoveTo({double(r.S32(8)), double(r.S32(12))}); break;
    case kEmrLineTo: player.LineTo({double(r.S32(8)), double(r.S32(12))}); break;
    case kEmrSaveDC: player.SaveDC(); break;
    case kEmrRestoreDC: player.RestoreDC(r.S32(8)); break;
    case kEmrSetWorldTransform: player.SetWorldTransform(EmfMatrix(r, 8)); break;
    case kEmrModifyWorldTransform: player.ModifyWorldTransform(EmfMatrix(r, 8), r.U32(32)); break;
    case kEmrSelectObject: {
      const std::uint32_t index = r.U32(8);
      // Example: 0x80000004 has the bit set and selects stock object 4, while 4 alone selects slot
      // 4 of the object table.
      if (index & kStockObjectBit) {
        player.SelectStockObject(index & ~kStockObjectBit);
      } else {
        player.SelectObject(index);
      }
      break;
    }
    case kEmrDeleteObject: player.DeleteObject(r.U32(8)); break;
    case kEmrCreatePen:
      // The pen's width is the x of the point at 16; the y at 20 is not read.
      player.CreatePen(r.U32(8), TMetaPen{r.U32(12), double(r.S32(16)), r.Colour(24), false});
      break;
    case kEmrExtCreatePen: {
      // A pen whose brush is the null brush draws nothing.
      const std::uint32_t style = r.U32(36) == 1 ? 5 : r.U32(28);
      player.CreatePen(r.U32(8), TMetaPen{style, double(r.U32(32)), r.Colour(40), (r.U32(28) & kPenGeometric) != 0});
      break;
    }
    case kEmrCreateBrushIndirect: player.CreateBrush(r.U32(8), TMetaBrush{r.U32(12), r.Colour(16)}); break;
    case kEmrCreateMonoBrush: case kEmrCreateDibPatternBrushPt: return PlayEmfPatternBrush(player, r, record);
    // A palette only takes its slot in the object table; its entries are not read.
    case kEmrCreatePalette: player.CreateOtherObject(r.U32(8)); break;
    case kEmrExtCreateFontIndirectW: player.CreateFont(r.U32(8), EmfFont(r)); break;
    case kEmrSetTextAlign: player.SetTextAlign(r.U32(8)); break;
    case kEmrSetTextColor: player.SetTextColour(r.Colour(8)); break;
    case kEmrSetBkColor: player.SetBkColour(r.Colour(8)); break;
    case kEmrExtTextOutA: case kEmrExtTextOutW: return PlayEmfText(player, type, r);
    case kEmrEllipse: player.Ellipse(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrRectangle: player.Rectangle(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrRoundRect:
      player.RoundRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20), r.S32(24), r.S32(28));
      break;
    case kEmrArc: case kEmrChord: case kEmrPie: case kEmrArcTo: {
      using TArcKind = TMetafilePlayer::TArcKind;
      // All four types share one layout: the box at 8 to 20, then points at 24 and 32. Only the
      // kind passed to the player differs.
      const TArcKind kind = type == kEmrArc     ? TArcKind::Arc
                            : type == kEmrChord ? TArcKind::Chord
                            : type == kEmrPie   ? TArcKind::Pie
                                                : TArcKind::ArcTo;
      player.Arc(kind, r.S32(8), r.S32(12), r.S32(16), r.S32(20), {double(r.S32(24)), double(r.S32(28))},
                 {double(r.S32(32)), double(r.S32(36))});
      break;
    }
    // The radius at 16 is unsigned, and the two floats at 20 and 24 are passed on as read.
    case kEmrAngleArc: player.AngleArc({double(r.S32(8)), double(r.S32(12))}, r.U32(16), r.F32(20), r.F32(24)); break;
    case kEmrSetArcDirection: player.SetArcDirection(r.S32(8)); break;
    case kEmrSetMiterLimit: player.SetMiterLimit(r.F32(8)); break;
    case kEmrSetPixelV: player.SetPixel({double(r.S32(8)), double(r.S32(12))}, r.Colour(16)); break;
    case kEmrPolyDraw: case kEmrPolyDraw16: return PlayEmfPolyDraw(player, type, r);
    case kEmrBeginPath: player.BeginPath(); break;
    case kEmrEndPath: player.EndPath(); break;
    case kEmrCloseFigure: player.CloseFigure(); break;
    case kEmrFillPath: player.FillPath(); break;
    case kEmrStrokePath: player.StrokePath(); break;
    case kEmrStrokeAndFillPath: player.StrokeAndFillPath(); break;
    case kEmrAbortPath: player.AbortPath(); break;
    case kEmrSelectClipPath: player.SelectClipPath(r.U32(8)); break;
    case kEmrIntersectClipRect: player.IntersectClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrExcludeClipRect: player.ExcludeClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20)); break;
    case kEmrExtSelectClipRgn: return PlayEmfClipRegion(player, r);
    case kEmrStretchDiBits: case kEmrBitBlt: case kEmrStretchBlt: return PlayEmfBitmap(player, type, r, record);
    default: break;  // drawing we do not keep: region objects, escapes
  }
  // Records that reach this point have passed the size check and never fail.
  return true;
}

// The frame rectangle in device units, from hundredths of a millimetre.
void SetEmfFrame(const TFields& h, TMetafilePicture& picture) {
  // The frame corners at 24 to 36 are in hundredths of a millimetre. The subtraction is done in 64
  // bits so that extreme corners cannot overflow.
  const std::int64_t frameWidth = std::int64_t{h.S32(32)} - h.S32(24);
  const std::int64_t frameHeight = std::int64_t{h.S32(36)} - h.S32(28);
  // The reference device's size, in pixels at 72 and 76 and in millimetres at 80 and 84.
  const std::int32_t deviceX = h.S32(72), deviceY = h.S32(76), mmX = h.S32(80), mmY = h.S32(84);
  // Device units per hundredth of a millimetre, by the reference device;
  // a 96 dpi screen when the header gives none.
  double perHmmX = 96.0 / 2540, perHmmY = 96.0 / 2540;
  if (deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0) {
    // Example: 1920 pixels over 508 mm gives 1920 / 50800 ≈ 0.0378 units per hundredth of a
    // millimetre, the same as the 96 dpi default.
    perHmmX = double(deviceX) / (mmX * 100.0);
    perHmmY = double(deviceY) / (mmY * 100.0);
  }
  // Only the x ratio is used here. With the default ratio, 96 / 2540 * 2540 gives back 96.
  picture.DeviceUnitsPerInch = perHmmX * 2540;
  if (frameWidth > 0 && frameHeight > 0) {
    // Example: a 21000 by 29700 frame at the default ratio becomes about 793.7 by 1122.5 device
    // units. The hundredths stored below are capped at INT32_MAX, because a 64-bit difference can
    // exceed it.
    picture.Left = h.S32(24) * perHmmX;
    picture.Top = h.S32(28) * perHmmY;
    picture.Width = double(frameWidth) * perHmmX;
    picture.Height = double(frameHeight) * perHmmY;
    picture.FrameWidthHmm = static_cast<std::int32_t>(std::min<std::int64_t>(frameWidth, INT32_MAX));
    picture.FrameHeightHmm = static_cast<std::int32_t>(std::min<std::int64_t>(frameHeight, INT32_MAX));
    return;
  }
  // No frame: the bounds, inclusive device pixels.
  const std::int64_t boundsWidth = std::int64_t{h.S32(16)} - h.S32(8) + 1;
  const std::int64_t boundsHeight = std::int64_t{h.S32(20)} - h.S32(12) + 1;
  // If neither the frame nor the bounds has a positive size, the rectangle stays as ReadEmf reset
  // it.
  if (boundsWidth <= 0 || boundsHeight <= 0) return;
  picture.Left = h.S32(8);
  picture.Top = h.S32(12);
  picture.Width = double(boundsWidth);
  picture.Height = double(boundsHeight);
  // The physical size is derived back through the same ratio. Example: 100 pixels at the default
  // give 100 / (96 / 2540) ≈ 2645.8, which the cast truncates to 2645.
  picture.FrameWidthHmm = static_cast<std::int32_t>(std::min(boundsWidth / perHmmX, double{INT32_MAX}));
  picture.FrameHeightHmm = static_cast<std::int32_t>(std::min(boundsHeight / perHmmY, double{INT32_MAX}));
}

}  // namespace

bool ReadEmf(std::string_view file, TMetafilePicture& picture) {
  // Starts from a default picture, so no values from an earlier use of `picture` remain.
  picture = TMetafilePicture{};
  const TFields head(file);
  // The header is read as the file's first record: its type must be the header type, and the
  // signature at 40 must match.
  if (file.size() < kEmfHeaderSize || head.U32(0) != kEmrHeader || head.U32(40) != kEmfSignature) return false;
  // The header record's own size at 4 must cover the fixed 88 bytes and must lie within the file.
  if (head.U32(4) < kEmfHeaderSize || head.U32(4) > file.size()) return false;
  SetEmfFrame(head, picture);
  if (!PictureHasSize(picture)) return false;

  TMetafilePlayer player(picture);
  // The 16-bit count at 56 sizes the object table before any record creates an object. A count the
  // player refuses fails the file.
  if (!player.SetObjectTableSize(head.U16(56))) return false;
  // Reading starts at 0, so the header is also played as a record. Its type has no case in
  // PlayEmfRecord, so it passes as a no-op.
  std::size_t at = 0;
  // Reading stops when fewer than 8 bytes remain. A file that ends this way, without an EOF
  // record, still counts as read.
  for (std::size_t records = 0; at + 8 <= file.size(); ++records) {
    // The record cap turns a huge file of tiny records into a failure, with the reason kept in
    // LimitPassed.
    if (records == kMaxMetafileRecords) {
      picture.LimitPassed = "more than " + std::to_string(kMaxMetafileRecords) + " records";
      return false;
    }
    const std::uint32_t type = head.U32(at), bytes = head.U32(at + 4);
    // A size under 8 would stop `at` from moving on, so the loop would only end at the record cap.
    // A size past the file's end would cut the record short.
    if (bytes < 8 || bytes > file.size() - at) return false;
    // The end-of-file record ends the picture; any bytes after it are ignored.
    if (type == kEmrEof) break;
    const std::string_view record = file.substr(at, bytes);
    if (!PlayEmfRecord(player, type, TFields(record), record)) return false;
    // Overflowed() is checked after every record, so reading stops at the first record that sets
    // it.
    if (player.Overflowed()) return false;
    at += bytes;
  }
  return true;
}

}  // namespace pdf
