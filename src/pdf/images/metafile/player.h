#pragma once

// The device context that metafile records play into: map mode, window and
// viewport, world transform, selected pen and brush, fill mode, current
// position, saved states, the object table and the path bracket. Both record
// readers (WMF and EMF) call it with logical coordinates; every painted path
// lands in the picture's shape list in device coordinates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf/images/metafile/model.h"

namespace pdf {

// Largest object table a metafile may ask for, deepest stack of saved
// states, and most points the whole picture may hold (characters of text
// and the copies of paths that clips keep count as points): beyond the
// table or the point count the picture fails; saves beyond the depth are
// ignored.
inline constexpr std::size_t kMaxMetafileObjects = 65536;
inline constexpr std::size_t kMaxMetafileSavedStates = 4096;
inline constexpr std::size_t kMaxMetafilePoints = std::size_t{1} << 22;
// Most pixels all the bitmaps of one picture may hold together.
inline constexpr std::int64_t kMaxMetafileImagePixels = std::int64_t{1} << 25;

// GDI draws no line thinner than one pixel of a 96 dpi screen.
inline constexpr double kScreenDpi = 96;

// Map modes (SetMapMode).
inline constexpr std::int32_t kMapText = 1;
inline constexpr std::int32_t kMapLoMetric = 2;
inline constexpr std::int32_t kMapHiMetric = 3;
inline constexpr std::int32_t kMapLoEnglish = 4;
inline constexpr std::int32_t kMapHiEnglish = 5;
inline constexpr std::int32_t kMapTwips = 6;
inline constexpr std::int32_t kMapIsotropic = 7;
inline constexpr std::int32_t kMapAnisotropic = 8;

// An affine transform in the metafile's convention: x' = x·M11 + y·M21 + Dx,
// y' = x·M12 + y·M22 + Dy.
struct TMetaMatrix {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  TMetaPoint Apply(TMetaPoint p) const { return {p.X * M11 + p.Y * M21 + Dx, p.X * M12 + p.Y * M22 + Dy}; }
  bool Finite() const;
};
// `first` applied, then `second`.
TMetaMatrix Compose(const TMetaMatrix& first, const TMetaMatrix& second);

// A logical pen: style bits as GDI has them (low four bits the dash style,
// 5 the null pen; cap and join bits for geometric pens), width in logical
// units (0: one pixel).
struct TMetaPen {
  std::uint32_t Style = 0;
  double Width = 0;
  TMetaColour Colour;
  bool Geometric = false;  // made by ExtCreatePen with PS_GEOMETRIC
};

// A logical brush: style 0 solid, 1 null, 2 hatched (painted solid); the
// pattern styles paint nothing (the readers turn a pattern they can decode
// into a solid brush of its average colour).
struct TMetaBrush {
  std::uint32_t Style = 0;
  TMetaColour Colour{255, 255, 255};
};

// A logical font: height in logical units (negative: the em; positive:
// the cell, em plus internal leading; 0: the default), escapement in
// tenths of a degree, weight 0 to 1000, and the family it falls into.
struct TMetaFont {
  double Height = 0;
  double Escapement = 0;
  std::int32_t Weight = 400;
  bool Italic = false;
  bool Symbol = false;  // the symbol character set: glyphs our fonts lack
  TMetaFontFamily Family = TMetaFontFamily::Sans;
};

// The family of a face name, or of the pitch-and-family byte when the name
// says nothing.
TMetaFontFamily FontFamilyOf(const std::u16string& faceName, std::uint8_t pitchAndFamily);

// Text alignment bits (SetTextAlign) and text output options.
inline constexpr std::uint32_t kTextUpdateCurrent = 1;
inline constexpr std::uint32_t kTextOpaque = 2;
inline constexpr std::uint32_t kTextClipped = 4;
inline constexpr std::uint32_t kTextGlyphIndices = 0x10;

class TMetafilePlayer {
 public:
  // Shapes go to `picture`, whose DeviceUnitsPerInch must be set first.
  explicit TMetafilePlayer(TMetafilePicture& picture);

  // The object table's size; false beyond kMaxMetafileObjects.
  bool SetObjectTableSize(std::size_t size);
  std::size_t ObjectTableSize() const { return FObjects.size(); }

  void SetMapMode(std::int32_t mode);
  void SetWindowOrg(double x, double y);
  void SetWindowExt(double x, double y);
  void SetViewportOrg(double x, double y);
  void SetViewportExt(double x, double y);
  void OffsetWindowOrg(double dx, double dy);
  void OffsetViewportOrg(double dx, double dy);
  void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
  void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
  void SetWorldTransform(const TMetaMatrix& matrix);
  // Mode 1 identity, 2 matrix before the current transform, 3 after it, 4 set.
  void ModifyWorldTransform(const TMetaMatrix& matrix, std::uint32_t mode);
  void SetPolyFillMode(std::int32_t mode);
  void SetTextColour(TMetaColour colour) { FState.TextColour = colour; }
  void SetTextAlign(std::uint32_t align) { FState.TextAlign = align; }
  void SetBkColour(TMetaColour colour) { FState.BkColour = colour; }
  // 1 transparent, 2 opaque (the default): the gaps of dashed lines and
  // the cells behind text are painted in the background colour.
  void SetBkMode(std::int32_t mode) {
    if (mode == 1 || mode == 2) FState.BkOpaque = mode == 2;
  }

  void SaveDC();
  // Negative: that many saves back; positive: the save of that number.
  void RestoreDC(std::int32_t which);

  // The lowest free table slot (WMF objects take it), if any.
  std::optional<std::size_t> LowestFreeObject() const;
  void CreatePen(std::size_t index, const TMetaPen& pen);
  void CreateBrush(std::size_t index, const TMetaBrush& brush);
  void CreateFont(std::size_t index, const TMetaFont& font);
  // Fonts, palettes, regions: they take a slot but draw nothing here.
  void CreateOtherObject(std::size_t index);
  void SelectObject(std::size_t index);
  // The stock objects by number (white brush 0 … null pen 8, DC brush 18,
  // DC pen 19).
  void SelectStockObject(std::uint32_t number);
  void DeleteObject(std::size_t index);

  void MoveTo(TMetaPoint p);
  void LineTo(TMetaPoint p);
  void Polyline(std::span<const TMetaPoint> points);
  void PolylineTo(std::span<const TMetaPoint> points);
  void Polygon(std::span<const TMetaPoint> points);
  // `counts` splits `points` into polygons (or polylines); the counts must
  // add up to at most the number of points.
  void PolyPolygon(std::span<const TMetaPoint> points, std::span<const std::uint32_t> counts);
  void PolyPolyline(std::span<const TMetaPoint> points, std::span<const std::uint32_t> counts);
  void PolyBezier(std::span<const TMetaPoint> points);
  void PolyBezierTo(std::span<const TMetaPoint> points);
  // Points each with its type: 6 move, 2 line, 4 Bézier (three points in
  // a row), with 1 added to close the figure after the point.
  void PolyDraw(std::span<const TMetaPoint> points, std::span<const std::uint8_t> types);
  // One pixel in the colour.
  void SetPixel(TMetaPoint p, TMetaColour colour);
  void SetMiterLimit(double limit);
  void Rectangle(double left, double top, double right, double bottom);
  void RoundRect(double left, double top, double right, double bottom, double cornerWidth, double cornerHeight);
  void Ellipse(double left, double top, double right, double bottom);
  // Part of the ellipse in the box from the ray through `start` to the ray
  // through `end`, in the arc direction: an open arc, closed by a chord,
  // as a pie slice, or joined to the current position (which then moves
  // to its end).
  enum class TArcKind : std::uint8_t { Arc, Chord, Pie, ArcTo };
  void Arc(TArcKind kind, double left, double top, double right, double bottom, TMetaPoint start, TMetaPoint end);
  // A line from the current position to the circle's point at `start`
  // degrees, then the arc over `sweep` degrees (counterclockwise when
  // positive, whatever the arc direction).
  void AngleArc(TMetaPoint centre, double radius, double start, double sweep);
  // 1 counterclockwise (the default), 2 clockwise.
  void SetArcDirection(std::int32_t direction);

  // A line of text at `reference` (or the current position, by the text
  // alignment), with each character's advance in logical units when the
  // record gives them (otherwise estimated from the em). With kTextOpaque
  // the rectangle is first filled with the background colour; with
  // kTextClipped the text is clipped to it. Text given as glyph indices of
  // the font (kTextGlyphIndices) cannot be mapped to characters and is
  // left out, as is text in symbol fonts.
  void TextOut(TMetaPoint reference, const std::u32string& text, const std::vector<double>& advances,
               std::uint32_t options, const std::optional<std::array<double, 4>>& rectangle);

  // Takes `pixels` from the budget of kMaxMetafileImagePixels before a
  // bitmap is decoded; false (and the picture overflowed) beyond it.
  bool TakeImagePixels(std::int64_t pixels);
  // A bitmap stretched over the destination rectangle (logical units;
  // negative sizes mirror it). The source part is cut out first: x, y,
  // width, height in pixels from the top left, clamped to the bitmap.
  void StretchBitmap(TDIBitmap bitmap, double x, double y, double width, double height, std::int64_t sourceX,
                     std::int64_t sourceY, std::int64_t sourceWidth, std::int64_t sourceHeight);
  // A rectangle painted by a raster operation without a source bitmap:
  // the brush (pattern copy), black or white; other operations are skipped.
  void PatternBlit(double x, double y, double width, double height, std::uint32_t rasterOperation);

  void BeginPath();
  void EndPath();
  void AbortPath();
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();

  // Clipping, in logical coordinates (regions in device coordinates): the
  // rectangle is intersected with or cut out of the clip; a path bracket's
  // path intersects or replaces it (mode 1 and 5; other modes keep the
  // clip as it is); rectangles of a region replace it (mode 5, none:
  // no clip) or are intersected with it (mode 1).
  void IntersectClipRect(double left, double top, double right, double bottom);
  void ExcludeClipRect(double left, double top, double right, double bottom);
  void SelectClipPath(std::uint32_t mode);
  void SelectClipRegion(const std::vector<std::array<double, 4>>& deviceRectangles, std::uint32_t mode);

  // The picture went past kMaxMetafilePoints; it must fail.
  bool Overflowed() const { return FOverflowed; }

 private:
  struct TObject {
    enum class Kind : std::uint8_t { Pen, Brush, Font, Other } Kind = Kind::Other;
    TMetaPen Pen;
    TMetaBrush Brush;
    TMetaFont Font;
  };
  struct TState {
    std::int32_t MapMode = kMapText;
    TMetaPoint WindowOrg, ViewportOrg;
    TMetaPoint WindowExt{1, 1}, ViewportExt{1, 1};
    TMetaMatrix World;
    TMetaPen Pen;
    TMetaBrush Brush;
    bool Winding = false;
    TMetaPoint Current;
    TMetaFont Font;
    TMetaColour TextColour;
    TMetaColour BkColour{255, 255, 255};
    bool BkOpaque = true;
    std::uint32_t TextAlign = 0;
    bool Clockwise = false;
    std::int32_t Clip = kNoClip;
    double MiterLimit = 10;
  };

  TMetaMatrix PageTransform() const;
  TMetaPoint ToDevice(TMetaPoint p) const;
  std::optional<TMetaStroke> CurrentStroke() const;
  std::optional<TMetaColour> CurrentFill() const;
  // Adds a path made by `build` to the open path bracket, or paints it with
  // the given fill and stroke.
  template <typename Build>
  void Draw(bool fill, bool stroke, Build build);
  void Paint(TMetaPath path, std::optional<TMetaColour> fill, std::optional<TMetaStroke> stroke);
  void AddPolyline(TMetaPath& path, std::span<const TMetaPoint> points, bool closed) const;
  void AddEllipse(TMetaPath& path, double left, double top, double right, double bottom) const;
  // Cubic curves along the ellipse (centre, radii) from angle `from` over
  // `sweep` radians, starting with a move or a line to the first point.
  void AddArc(TMetaPath& path, TMetaPoint centre, double rx, double ry, double from, double sweep,
              TMetaSegment first) const;
  bool Count(std::size_t points);
  // The text's glyph places, cells and line, under the current clip.
  void PlaceText(TMetaPoint reference, const std::u32string& text, const std::vector<double>& advances);
  // Makes the clip the current one plus `path` (or `path` alone).
  void AddClip(TMetaClipPath path, bool replace);
  void PutObject(std::size_t index, const TObject& object);
  TMetaPath DeviceRectangle(double left, double top, double right, double bottom) const;

  TMetafilePicture& FPicture;
  TState FState;
  std::vector<TState> FSaved;
  std::vector<std::optional<TObject>> FObjects;
  // The empty slots of FObjects, so that the lowest is found without a walk
  // over a table that may be full.
  std::set<std::size_t> FFreeObjects;
  bool FInPath = false;
  bool FFigureOpen = false;
  TMetaPath FPath;
  std::size_t FPointCount = 0;
  std::int64_t FImagePixels = 0;
  std::size_t FSequence = 0;
  bool FOverflowed = false;
};

template <typename Build>
void TMetafilePlayer::Draw(bool fill, bool stroke, Build build) {
  if (FInPath) {
    build(FPath);
    return;
  }
  std::optional<TMetaColour> fillColour = fill ? CurrentFill() : std::nullopt;
  std::optional<TMetaStroke> strokeStyle = stroke ? CurrentStroke() : std::nullopt;
  if (!fillColour && !strokeStyle) return;
  TMetaPath path;
  build(path);
  Paint(std::move(path), fillColour, strokeStyle);
}

}  // namespace pdf
