#pragma once

// Writers of placeable WMF and EMF files for test fixtures, record by
// record from the published record layouts: the header records are filled
// in (sizes, record counts, the placeable header's checksum) when the file
// is finished.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using MetaPoints = std::vector<std::pair<int, int>>;

// A colour reference: 0x00BBGGRR.
constexpr std::uint32_t Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return red | (green << 8) | (std::uint32_t{blue} << 16);
}

// A 24-bit device-independent bitmap: its 40-byte information header
// (rows stored bottom-up) and its bits, from colours given row by row from
// the top.
std::string DibInfo24(int width, int height);
std::string DibBits24(int width, int height, const std::vector<std::uint32_t>& colours);

class WmfWriter {
 public:
  // The placeable header's box in logical units, its units per inch, and
  // the number of object table slots.
  WmfWriter(int left, int top, int right, int bottom, int unitsPerInch, int objects);

  // Any record: its function and parameter words.
  WmfWriter& Record(std::uint16_t function, const std::vector<std::uint16_t>& words);

  WmfWriter& SetMapMode(int mode) { return Record(0x0103, {W(mode)}); }
  WmfWriter& SetPolyFillMode(int mode) { return Record(0x0106, {W(mode)}); }
  WmfWriter& SetWindowOrg(int x, int y) { return Record(0x020B, {W(y), W(x)}); }
  WmfWriter& SetWindowExt(int x, int y) { return Record(0x020C, {W(y), W(x)}); }
  WmfWriter& SetViewportOrg(int x, int y) { return Record(0x020D, {W(y), W(x)}); }
  WmfWriter& SetViewportExt(int x, int y) { return Record(0x020E, {W(y), W(x)}); }
  WmfWriter& SaveDC() { return Record(0x001E, {}); }
  WmfWriter& RestoreDC(int which) { return Record(0x0127, {W(which)}); }
  WmfWriter& CreatePen(int style, int width, std::uint32_t colour) {
    return Record(0x02FA, {W(style), W(width), 0, Lo(colour), Hi(colour)});
  }
  WmfWriter& CreateBrush(int style, std::uint32_t colour, int hatch = 0) {
    return Record(0x02FC, {W(style), Lo(colour), Hi(colour), W(hatch)});
  }
  WmfWriter& SelectObject(int index) { return Record(0x012D, {W(index)}); }
  WmfWriter& DeleteObject(int index) { return Record(0x01F0, {W(index)}); }
  WmfWriter& MoveTo(int x, int y) { return Record(0x0214, {W(y), W(x)}); }
  WmfWriter& LineTo(int x, int y) { return Record(0x0213, {W(y), W(x)}); }
  WmfWriter& Rectangle(int l, int t, int r, int b) { return Record(0x041B, {W(b), W(r), W(t), W(l)}); }
  WmfWriter& Ellipse(int l, int t, int r, int b) { return Record(0x0418, {W(b), W(r), W(t), W(l)}); }
  WmfWriter& RoundRect(int l, int t, int r, int b, int w, int h) {
    return Record(0x061C, {W(h), W(w), W(b), W(r), W(t), W(l)});
  }
  WmfWriter& Polygon(const MetaPoints& points) { return Record(0x0324, Counted(points)); }
  WmfWriter& Polyline(const MetaPoints& points) { return Record(0x0325, Counted(points)); }
  WmfWriter& PolyPolygon(const std::vector<MetaPoints>& polygons);
  // Arc 0x0817, pie 0x081A, chord 0x0830: the box, then the start and end
  // points (stored in the reverse order).
  WmfWriter& ArcRecord(std::uint16_t function, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return Record(function, {W(ye), W(xe), W(ys), W(xs), W(b), W(r), W(t), W(l)});
  }
  WmfWriter& IntersectClipRect(int l, int t, int r, int b) { return Record(0x0416, {W(b), W(r), W(t), W(l)}); }
  WmfWriter& ExcludeClipRect(int l, int t, int r, int b) { return Record(0x0415, {W(b), W(r), W(t), W(l)}); }
  // StretchDIB (0x0F43), DIBBitBlt (0x0940) and PatBlt (0x061D); the DIB is
  // the information header followed by the bits.
  WmfWriter& StretchDib(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const std::string& dib);
  WmfWriter& DibBitBlt(int x, int y, int w, int h, int sx, int sy, const std::string& dib);
  WmfWriter& DibCreatePatternBrush(const std::string& dib) {
    std::vector<std::uint16_t> words{5, 0};
    for (std::uint16_t word : WordsOf(dib)) words.push_back(word);
    return Record(0x0142, words);
  }
  WmfWriter& PatBlt(int x, int y, int w, int h, std::uint32_t rop) {
    return Record(0x061D, {Lo(rop), Hi(rop), W(h), W(w), W(y), W(x)});
  }
  WmfWriter& SetBkMode(int mode) { return Record(0x0102, {W(mode)}); }
  WmfWriter& SetTextAlign(int align) { return Record(0x012E, {W(align)}); }
  WmfWriter& SetTextColor(std::uint32_t colour) { return Record(0x0209, {Lo(colour), Hi(colour)}); }
  WmfWriter& SetBkColor(std::uint32_t colour) { return Record(0x0201, {Lo(colour), Hi(colour)}); }
  // A logical font: height, escapement (tenths of a degree), weight,
  // italic, character set and face name (8-bit).
  WmfWriter& CreateFont(int height, int escapement, int weight, bool italic, int charset, const std::string& face);
  WmfWriter& TextOut(int x, int y, const std::string& text);
  // With advances when `dx` is not empty, and the rectangle when the
  // options ask for it (2 opaque, 4 clipped).
  WmfWriter& ExtTextOut(int x, int y, const std::string& text, const std::vector<int>& dx, int options = 0,
                        const std::vector<int>& rectangle = {});

  // The file: headers, the records, the end-of-file record.
  std::string Finish() const;

  static std::uint16_t W(int value) { return static_cast<std::uint16_t>(value); }
  static std::uint16_t Lo(std::uint32_t value) { return static_cast<std::uint16_t>(value); }
  static std::uint16_t Hi(std::uint32_t value) { return static_cast<std::uint16_t>(value >> 16); }
  // Bytes as words, padded with a zero byte to a whole word.
  static std::vector<std::uint16_t> WordsOf(std::string bytes);

 private:
  static std::vector<std::uint16_t> Counted(const MetaPoints& points);

  int FBox[4];
  int FUnitsPerInch;
  int FObjects;
  std::string FRecords;
  std::uint32_t FLargestRecord = 3;
};

class EmfWriter {
 public:
  // The frame in hundredths of a millimetre (inclusive, as the header
  // keeps it), the reference device in pixels and in millimetres, and the
  // number of object table slots (slot 0 is the metafile's own).
  EmfWriter(int frameLeft, int frameTop, int frameRight, int frameBottom, int devicePixelsX, int devicePixelsY,
            int deviceMmX, int deviceMmY, int handles);

  // Any record: its type and the bytes after type and size.
  EmfWriter& Record(std::uint32_t type, const std::string& payload);
  // A record of 32-bit values.
  EmfWriter& Values(std::uint32_t type, std::initializer_list<std::int64_t> values);

  EmfWriter& SetMapMode(int mode) { return Values(17, {mode}); }
  EmfWriter& SetPolyFillMode(int mode) { return Values(19, {mode}); }
  EmfWriter& SetWindowExtEx(int x, int y) { return Values(9, {x, y}); }
  EmfWriter& SetWindowOrgEx(int x, int y) { return Values(10, {x, y}); }
  EmfWriter& SetViewportExtEx(int x, int y) { return Values(11, {x, y}); }
  EmfWriter& SetViewportOrgEx(int x, int y) { return Values(12, {x, y}); }
  EmfWriter& SaveDC() { return Values(33, {}); }
  EmfWriter& RestoreDC(int which) { return Values(34, {which}); }
  EmfWriter& SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy);
  EmfWriter& ModifyWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy, int mode);
  EmfWriter& CreatePen(int index, int style, int width, std::uint32_t colour) {
    return Values(38, {index, style, width, 0, colour});
  }
  // A pen of ExtCreatePen with a solid brush of the colour.
  EmfWriter& ExtCreatePen(int index, int style, int width, std::uint32_t colour) {
    return Values(95, {index, 0, 0, 0, 0, style, width, 0, colour, 0, 0});
  }
  EmfWriter& CreateBrush(int index, int style, std::uint32_t colour, int hatch = 0) {
    return Values(39, {index, style, colour, hatch});
  }
  EmfWriter& SelectObject(int index) { return Values(37, {index}); }
  EmfWriter& SelectStockObject(int number) { return Values(37, {0x80000000LL | number}); }
  EmfWriter& DeleteObject(int index) { return Values(40, {index}); }
  EmfWriter& MoveToEx(int x, int y) { return Values(27, {x, y}); }
  EmfWriter& LineTo(int x, int y) { return Values(54, {x, y}); }
  EmfWriter& Rectangle(int l, int t, int r, int b) { return Values(43, {l, t, r, b}); }
  EmfWriter& Ellipse(int l, int t, int r, int b) { return Values(42, {l, t, r, b}); }
  EmfWriter& RoundRect(int l, int t, int r, int b, int w, int h) { return Values(44, {l, t, r, b, w, h}); }
  // The poly records: type 2 to 6 with 32-bit points, 85 to 89 with 16-bit.
  EmfWriter& Poly(std::uint32_t type, const MetaPoints& points);
  // Types 7, 8 (32-bit points) and 90, 91 (16-bit).
  EmfWriter& PolyPoly(std::uint32_t type, const std::vector<MetaPoints>& polygons);
  // Arc 45, chord 46, pie 47, arc-to 55: the box, the start and end points.
  EmfWriter& ArcRecord(std::uint32_t type, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return Values(type, {l, t, r, b, xs, ys, xe, ye});
  }
  EmfWriter& SetArcDirection(int direction) { return Values(57, {direction}); }
  EmfWriter& SetMiterLimit(float limit);
  EmfWriter& CreateDibPatternBrush(int index, const std::string& info, const std::string& bits);
  EmfWriter& SetPixelV(int x, int y, std::uint32_t colour) { return Values(15, {x, y, colour}); }
  // PolyDraw (56) with 32-bit points, one type byte each.
  EmfWriter& PolyDraw(const MetaPoints& points, const std::vector<std::uint8_t>& types);
  EmfWriter& AngleArc(int x, int y, int radius, float start, float sweep);
  EmfWriter& BeginPath() { return Values(59, {}); }
  EmfWriter& EndPath() { return Values(60, {}); }
  EmfWriter& CloseFigure() { return Values(61, {}); }
  EmfWriter& FillPath() { return Values(62, {0, 0, 0, 0}); }
  EmfWriter& StrokeAndFillPath() { return Values(63, {0, 0, 0, 0}); }
  EmfWriter& StrokePath() { return Values(64, {0, 0, 0, 0}); }
  EmfWriter& SetTextAlign(int align) { return Values(22, {align}); }
  EmfWriter& SetBkMode(int mode) { return Values(18, {mode}); }
  EmfWriter& StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const std::string& info,
                           const std::string& bits);
  // A block transfer without a source bitmap (pattern copy 0x00F00021,
  // blackness 0x42, whiteness 0x00FF0062).
  EmfWriter& BitBlt(int x, int y, int w, int h, std::uint32_t rop);
  // A block transfer from a DIB, with its source point.
  EmfWriter& BitBltDib(int x, int y, int w, int h, int sx, int sy, const std::string& info, const std::string& bits);
  EmfWriter& IntersectClipRect(int l, int t, int r, int b) { return Values(30, {l, t, r, b}); }
  EmfWriter& ExcludeClipRect(int l, int t, int r, int b) { return Values(29, {l, t, r, b}); }
  EmfWriter& SelectClipPath(int mode) { return Values(67, {mode}); }
  // ExtSelectClipRgn with a region of these rectangles (left, top, right,
  // bottom in device units; none: no region data).
  EmfWriter& ExtSelectClipRgn(int mode, const std::vector<std::vector<int>>& rectangles);
  EmfWriter& SetTextColor(std::uint32_t colour) { return Values(24, {colour}); }
  EmfWriter& SetBkColor(std::uint32_t colour) { return Values(25, {colour}); }
  // A logical font as WMF's, with a UTF-16 face name.
  EmfWriter& CreateFont(int index, int height, int escapement, int weight, bool italic, int charset,
                        const std::u16string& face);
  // ExtTextOutW, with advances when `dx` is not empty; the rectangle
  // (left, top, right, bottom) is written in every case.
  EmfWriter& ExtTextOutW(int x, int y, const std::u16string& text, const std::vector<int>& dx, int options = 0,
                         const std::vector<int>& rectangle = {0, 0, 0, 0});

  // The file: the header record, the records, the end-of-file record.
  std::string Finish() const;

 private:
  std::int32_t FFrame[4];
  std::int32_t FDevice[2];
  std::int32_t FMillimetres[2];
  int FHandles;
  std::string FRecords;
  std::uint32_t FRecordCount = 0;
};

}  // namespace testsupport
