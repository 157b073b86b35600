/*
 * Plays metafile drawing calls into a TMetafilePicture. FState holds the device-context state: map
 * mode, window and viewport, world transform, pen, brush, font, clip and current point. SaveDC and
 * RestoreDC stack copies of it, and created objects wait in the FObjects table by index until
 * SelectObject copies them into FState. Each drawing call maps logical points through the world
 * transform and then the page transform (ToDevice). Between BeginPath and EndPath the geometry
 * goes into FPath; otherwise Draw and Paint add a shape with the current fill and stroke, while
 * text, images and clips go into their own picture lists. Count and the image-pixel tally set
 * FOverflowed when a budget is passed, and Paint then drops every later shape.
 */
#include "pdf/images/metafile_player.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pdf {
namespace {

// Control-point distance of a quarter ellipse drawn as one cubic curve.
constexpr double kQuarterArc = 0.5522847498307936;
// GDI draws no line thinner than one pixel of a 96 dpi screen.
constexpr double kScreenDpi = 96;

// Pen style bits: the low nibble is the line style, bits 8 to 11 the end cap and bits 12 to 15 the
// join. CurrentStroke reads the cap and join only for geometric pens.
constexpr std::uint32_t kPenStyleMask = 0x0F;
constexpr std::uint32_t kPenNull = 5;
constexpr std::uint32_t kPenCapMask = 0x0F00;
constexpr std::uint32_t kPenCapSquare = 0x0100;
constexpr std::uint32_t kPenCapFlat = 0x0200;
constexpr std::uint32_t kPenJoinMask = 0xF000;
constexpr std::uint32_t kPenJoinBevel = 0x1000;
constexpr std::uint32_t kPenJoinMiter = 0x2000;

// CurrentFill fills only with these two styles; a hatched brush fills with its colour as if it
// were solid.
constexpr std::uint32_t kBrushSolid = 0;
constexpr std::uint32_t kBrushHatched = 2;

// Paint, AddClip, TextOut and StretchBitmap use this to drop anything whose mapped points came out
// infinite or NaN.
bool FinitePoint(TMetaPoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// Proportions of a sans face like the ones metafiles name most (Arial):
// the em of a cell height, ascent and descent, and an average advance
// for text whose record gives no advances.
constexpr double kEmPerCell = 1 / 1.15;
// Ascent and descent are fractions of the em; TextOut uses them to move the origin for bottom and
// top alignment.
constexpr double kAscent = 0.905;
constexpr double kDescent = 0.212;
constexpr double kAverageAdvance = 0.55;
// The em of the default font, in device pixels.
constexpr double kDefaultEmPixels = 13;

// The masked values select right or centre alignment and bottom or baseline alignment; zero under
// both masks means left and top.
constexpr std::uint32_t kAlignHorizontalMask = 6;
constexpr std::uint32_t kAlignRight = 2;
constexpr std::uint32_t kAlignCentre = 6;
constexpr std::uint32_t kAlignVerticalMask = 24;
constexpr std::uint32_t kAlignBottom = 8;
constexpr std::uint32_t kAlignBaseline = 24;

// Lowers only the ASCII letters A to Z; that is enough for the ASCII names FontFamilyOf looks for.
std::u16string Lower(const std::u16string& text) {
  std::u16string lower = text;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

}  // namespace

bool TMetaMatrix::Finite() const {
  return std::isfinite(M11) && std::isfinite(M12) && std::isfinite(M21) && std::isfinite(M22) && std::isfinite(Dx) &&
         std::isfinite(Dy);
}

// Compose(a, b) applies a first and then b to row-vector points, so Compose(World,
// PageTransform()) maps logical points as ToDevice does.
TMetaMatrix Compose(const TMetaMatrix& a, const TMetaMatrix& b) {
  return {a.M11 * b.M11 + a.M12 * b.M21,        a.M11 * b.M12 + a.M12 * b.M22,
          a.M21 * b.M11 + a.M22 * b.M21,        a.M21 * b.M12 + a.M22 * b.M22,
          a.Dx * b.M11 + a.Dy * b.M21 + b.Dx,   a.Dx * b.M12 + a.Dy * b.M22 + b.Dy};
}

// Lengths are multiples of the line width; the form writer multiplies them by the scaled width, so
// Dash at width 2 gives [6 2].
std::vector<double> DashPattern(TMetaDash dash) {
  switch (dash) {
    case TMetaDash::Dash: return {3, 1};
    case TMetaDash::Dot: return {1, 1};
    case TMetaDash::DashDot: return {3, 1, 1, 1};
    case TMetaDash::DashDotDot: return {3, 1, 1, 1, 1, 1};
    case TMetaDash::Solid: break;
  }
  return {};
}

// Name matches are tried in order: monospace words, then sans words, then serif words. A non-empty
// name that matches none of them is taken as sans. Only an empty name falls back to the high
// nibble of pitch and family, where 0x10 gives serif and 0x30 mono.
TMetaFontFamily FontFamilyOf(const std::u16string& faceName, std::uint8_t pitchAndFamily) {
  const std::u16string name = Lower(faceName);
  const auto has = [&](std::u16string_view part) { return name.find(part) != std::u16string::npos; };
  if (has(u"courier") || has(u"mono") || has(u"consol") || has(u"console") || has(u"typewriter")) {
    return TMetaFontFamily::Mono;
  }
  if (has(u"sans") || has(u"arial") || has(u"helvet") || has(u"verdana") || has(u"tahoma") || has(u"calibri") ||
      has(u"segoe")) {
    return TMetaFontFamily::Sans;
  }
  if (has(u"times") || has(u"roman") || has(u"serif") || has(u"georgia") || has(u"garamond") ||
      has(u"cambria") || has(u"book")) {
    return TMetaFontFamily::Serif;
  }
  if (!name.empty()) return TMetaFontFamily::Sans;
  switch (pitchAndFamily & 0xF0) {
    case 0x10: return TMetaFontFamily::Serif;  // roman
    case 0x30: return TMetaFontFamily::Mono;   // modern
    default: return TMetaFontFamily::Sans;
  }
}

// These defaults are also what the stock objects 7 and 19 (pen) and 0 and 18 (brush) restore.
TMetafilePlayer::TMetafilePlayer(TMetafilePicture& picture) : FPicture(picture) {
  FState.Pen = TMetaPen{};              // the black pen
  FState.Brush = TMetaBrush{};          // the white brush
}

// Empties every slot, so it belongs before any record that creates objects. A size over
// kMaxMetafileObjects fails, and ReadWmf then fails the read.
bool TMetafilePlayer::SetObjectTableSize(std::size_t size) {
  if (size > kMaxMetafileObjects) return false;
  FObjects.assign(size, std::nullopt);
  return true;
}

void TMetafilePlayer::SetMapMode(std::int32_t mode) {
  // A mode outside kMapText..kMapAnisotropic is ignored and the previous mode stays.
  if (mode < kMapText || mode > kMapAnisotropic) return;
  FState.MapMode = mode;
}

void TMetafilePlayer::SetWindowOrg(double x, double y) { FState.WindowOrg = {x, y}; }
void TMetafilePlayer::SetViewportOrg(double x, double y) { FState.ViewportOrg = {x, y}; }
void TMetafilePlayer::OffsetWindowOrg(double dx, double dy) {
  FState.WindowOrg = {FState.WindowOrg.X + dx, FState.WindowOrg.Y + dy};
}
void TMetafilePlayer::OffsetViewportOrg(double dx, double dy) {
  FState.ViewportOrg = {FState.ViewportOrg.X + dx, FState.ViewportOrg.Y + dy};
}

// Zero extents are refused, as the device context refuses them: they
// would make the mapping singular.
void TMetafilePlayer::SetWindowExt(double x, double y) {
  if (x != 0 && y != 0) FState.WindowExt = {x, y};
}
void TMetafilePlayer::SetViewportExt(double x, double y) {
  if (x != 0 && y != 0) FState.ViewportExt = {x, y};
}
// The result goes through SetWindowExt, so a zero numerator leaves the old extent in place instead
// of zeroing it.
void TMetafilePlayer::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  SetWindowExt(FState.WindowExt.X * xNum / xDenom, FState.WindowExt.Y * yNum / yDenom);
}
void TMetafilePlayer::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  SetViewportExt(FState.ViewportExt.X * xNum / xDenom, FState.ViewportExt.Y * yNum / yDenom);
}

// A matrix with any non-finite entry is ignored and the old world transform stays.
void TMetafilePlayer::SetWorldTransform(const TMetaMatrix& matrix) {
  if (matrix.Finite()) FState.World = matrix;
}

// Mode 1 resets to identity. Mode 2 composes so that the new matrix applies before the current
// world transform, mode 3 so that it applies after, and mode 4 replaces it. Other modes change
// nothing.
void TMetafilePlayer::ModifyWorldTransform(const TMetaMatrix& matrix, std::uint32_t mode) {
  TMetaMatrix result = FState.World;
  switch (mode) {
    case 1: result = TMetaMatrix{}; break;
    case 2: result = Compose(matrix, FState.World); break;
    case 3: result = Compose(FState.World, matrix); break;
    case 4: result = matrix; break;
    default: return;
  }
  SetWorldTransform(result);
}

void TMetafilePlayer::SetPolyFillMode(std::int32_t mode) {
  // Mode 1 selects even-odd filling (Winding false) and mode 2 nonzero winding; other values are
  // ignored.
  if (mode == 1 || mode == 2) FState.Winding = mode == 2;
}

void TMetafilePlayer::SaveDC() {
  // Saves past kMaxMetafileSavedStates are dropped, and later negative restores count only the
  // saves that were kept.
  if (FSaved.size() < kMaxMetafileSavedStates) FSaved.push_back(FState);
}

void TMetafilePlayer::RestoreDC(std::int32_t which) {
  const auto saved = static_cast<std::int64_t>(FSaved.size());
  // A positive index is 1-based from the oldest save; a negative one counts back from the newest.
  // With 3 saves, -1 and 3 both give target 2. That entry becomes the state, and it and every save
  // above it are popped.
  const std::int64_t target = which < 0 ? saved + which : std::int64_t{which} - 1;
  if (which == 0 || target < 0 || target >= saved) return;
  FState = FSaved[static_cast<std::size_t>(target)];
  FSaved.resize(static_cast<std::size_t>(target));
}

// Returns the first empty slot, or nothing when every slot is taken.
std::optional<std::size_t> TMetafilePlayer::LowestFreeObject() const {
  for (std::size_t i = 0; i < FObjects.size(); ++i) {
    if (!FObjects[i]) return i;
  }
  return std::nullopt;
}

void TMetafilePlayer::CreatePen(std::size_t index, const TMetaPen& pen) {
  if (index >= FObjects.size()) return;
  // Overwrites whatever the slot held; an index past the table is ignored.
  FObjects[index] = TObject{TObject::Kind::Pen, pen, {}, {}};
}

void TMetafilePlayer::CreateBrush(std::size_t index, const TMetaBrush& brush) {
  if (index >= FObjects.size()) return;
  FObjects[index] = TObject{TObject::Kind::Brush, {}, brush, {}};
}

void TMetafilePlayer::CreateFont(std::size_t index, const TMetaFont& font) {
  if (index >= FObjects.size()) return;
  TObject object;
  object.Kind = TObject::Kind::Font;
  object.Font = font;
  FObjects[index] = object;
}

void TMetafilePlayer::CreateOtherObject(std::size_t index) {
  if (index >= FObjects.size()) return;
  // The slot counts as taken, so LowestFreeObject skips it until DeleteObject empties it again.
  FObjects[index] = TObject{};
}

void TMetafilePlayer::SelectObject(std::size_t index) {
  // An index past the table or an empty slot changes nothing. Selecting copies the object into
  // FState, so deleting it later leaves the selection as it is.
  if (index >= FObjects.size() || !FObjects[index]) return;
  const TObject& object = *FObjects[index];
  if (object.Kind == TObject::Kind::Pen) FState.Pen = object.Pen;
  if (object.Kind == TObject::Kind::Brush) FState.Brush = object.Brush;
  if (object.Kind == TObject::Kind::Font) FState.Font = object.Font;
}

// Number 5 gives brush style 1, which CurrentFill does not fill. Number 6 is a white pen, 8 the
// null pen, and the font numbers reset the font; any other number changes nothing.
void TMetafilePlayer::SelectStockObject(std::uint32_t number) {
  const auto grey = [](std::uint8_t level) { return TMetaColour{level, level, level}; };
  switch (number) {
    case 0: case 18: FState.Brush = TMetaBrush{kBrushSolid, grey(255)}; break;
    case 1: FState.Brush = TMetaBrush{kBrushSolid, grey(0xC0)}; break;
    case 2: FState.Brush = TMetaBrush{kBrushSolid, grey(0x80)}; break;
    case 3: FState.Brush = TMetaBrush{kBrushSolid, grey(0x40)}; break;
    case 4: FState.Brush = TMetaBrush{kBrushSolid, grey(0)}; break;
    case 5: FState.Brush = TMetaBrush{1, grey(0)}; break;
    case 6: FState.Pen = TMetaPen{0, 0, grey(255), false}; break;
    case 7: case 19: FState.Pen = TMetaPen{}; break;
    case 8: FState.Pen = TMetaPen{kPenNull, 0, grey(0), false}; break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: FState.Font = TMetaFont{}; break;
    default: break;  // palettes draw nothing here
  }
}

void TMetafilePlayer::DeleteObject(std::size_t index) {
  if (index < FObjects.size()) FObjects[index].reset();
}

// The fixed modes map 0.1 mm, 0.01 mm, 0.01 in, 0.001 in or twips to device units, with y turned
// upwards. At 1000 units per inch, kMapHiMetric gives sx = 1000/2540 ≈ 0.394 and sy = -0.394.
// kMapText and unknown modes keep scale 1.
TMetaMatrix TMetafilePlayer::PageTransform() const {
  const double perInch = FPicture.DeviceUnitsPerInch;
  double sx = 1, sy = 1;
  switch (FState.MapMode) {
    case kMapLoMetric: sx = perInch / 254; sy = -sx; break;
    case kMapHiMetric: sx = perInch / 2540; sy = -sx; break;
    case kMapLoEnglish: sx = perInch / 100; sy = -sx; break;
    case kMapHiEnglish: sx = perInch / 1000; sy = -sx; break;
    case kMapTwips: sx = perInch / 1440; sy = -sx; break;
    case kMapIsotropic:
    case kMapAnisotropic:
      // The scale is viewport over window extent. A window of 2000 by -1000 onto a viewport of
      // 2000 by 1000 gives sx 1 and sy -1.
      sx = FState.ViewportExt.X / FState.WindowExt.X;
      sy = FState.ViewportExt.Y / FState.WindowExt.Y;
      if (FState.MapMode == kMapIsotropic) {
        // One scale for both axes, the smaller, each keeping its direction.
        const double scale = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(scale, sx);
        sy = std::copysign(scale, sy);
      }
      break;
    default: break;
  }
  // The translation brings the window origin onto the viewport origin: (WindowOrg·s) + Dx =
  // ViewportOrg.
  return {sx, 0, 0, sy, FState.ViewportOrg.X - FState.WindowOrg.X * sx, FState.ViewportOrg.Y - FState.WindowOrg.Y * sy};
}

TMetaPoint TMetafilePlayer::ToDevice(TMetaPoint p) const {
  return PageTransform().Apply(FState.World.Apply(p));
}

// Gives no stroke for the null pen or for a width that maps to a non-finite value.
std::optional<TMetaStroke> TMetafilePlayer::CurrentStroke() const {
  const TMetaPen& pen = FState.Pen;
  const std::uint32_t style = pen.Style & kPenStyleMask;
  if (style == kPenNull) return std::nullopt;
  const TMetaMatrix full = Compose(FState.World, PageTransform());
  // The square root of the absolute determinant is the mean scale of the mapping: sx 2 and sy -0.5
  // give 1.
  const double scale = std::sqrt(std::abs(full.M11 * full.M22 - full.M12 * full.M21));
  const double pixel = FPicture.DeviceUnitsPerInch / kScreenDpi;
  TMetaStroke stroke;
  stroke.Colour = pen.Colour;
  stroke.MiterLimit = FState.MiterLimit;
  // No line is thinner than one 96 dpi pixel in device units; at 1000 units per inch that is about
  // 10.4.
  stroke.Width = std::max(std::abs(pen.Width) * scale, pixel);
  if (!std::isfinite(stroke.Width)) return std::nullopt;
  // Styles 1 to 4 dash; a plain pen wider than one logical unit draws solid.
  if (style >= 1 && style <= 4 && (pen.Geometric || std::abs(pen.Width) <= 1)) {
    stroke.Dash = static_cast<TMetaDash>(style);
  }
  if (pen.Geometric) {
    const std::uint32_t cap = pen.Style & kPenCapMask, join = pen.Style & kPenJoinMask;
    stroke.Cap = cap == kPenCapSquare ? TMetaCap::Square : cap == kPenCapFlat ? TMetaCap::Flat : TMetaCap::Round;
    stroke.Join = join == kPenJoinBevel ? TMetaJoin::Bevel : join == kPenJoinMiter ? TMetaJoin::Miter : TMetaJoin::Round;
  } else if (stroke.Dash != TMetaDash::Solid) {
    // Cosmetic dashes end square at the pixel, not with round caps that
    // would close the gaps.
    stroke.Cap = TMetaCap::Flat;
  }
  return stroke;
}

std::optional<TMetaColour> TMetafilePlayer::CurrentFill() const {
  const TMetaBrush& brush = FState.Brush;
  if (brush.Style == kBrushSolid || brush.Style == kBrushHatched) return brush.Colour;
  return std::nullopt;
}

// Written as a subtraction so that FPointCount + points cannot overflow; this needs FPointCount
// never above kMaxMetafilePoints. Once FOverflowed is set it stays set, so Paint drops every later
// shape and ReadWmf fails after the record.
bool TMetafilePlayer::Count(std::size_t points) {
  if (points > kMaxMetafilePoints - FPointCount) {
    FOverflowed = true;
    return false;
  }
  FPointCount += points;
  return true;
}

template <typename Build>
void TMetafilePlayer::Draw(bool fill, bool stroke, Build build) {
  // Inside a path nothing is painted: the geometry joins FPath, and FillPath, StrokePath or
  // StrokeAndFillPath paint it later with whatever fill and stroke are current then.
  if (FInPath) {
    build(FPath);
    return;
  }
  std::optional<TMetaColour> fillColour = fill ? CurrentFill() : std::nullopt;
  std::optional<TMetaStroke> strokeStyle = stroke ? CurrentStroke() : std::nullopt;
  // With a null pen and a non-filling brush the path is never built.
  if (!fillColour && !strokeStyle) return;
  TMetaPath path;
  build(path);
  Paint(std::move(path), fillColour, strokeStyle);
}

void TMetafilePlayer::Paint(TMetaPath path, std::optional<TMetaColour> fill, std::optional<TMetaStroke> stroke) {
  // Besides empty paths and paint-less calls, every shape after an overflow is dropped here.
  if (path.Empty() || FOverflowed || (!fill && !stroke)) return;
  // A point that the transforms pushed out of range spoils the whole
  // shape: neither back end can draw it.
  if (!std::all_of(path.Points.begin(), path.Points.end(), FinitePoint)) return;
  TMetaShape shape;
  shape.Clip = FState.Clip;
  shape.Path = std::move(path);
  shape.Fill = fill;
  // EvenOdd is the alternate fill mode of SetPolyFillMode (mode 1).
  shape.EvenOdd = !FState.Winding;
  shape.Stroke = stroke;
  FPicture.Shapes.push_back(std::move(shape));
}

// Takes logical points and maps each one through ToDevice; the first point starts a new figure.
void TMetafilePlayer::AddPolyline(TMetaPath& path, std::span<const TMetaPoint> points, bool closed) const {
  if (points.empty()) return;
  path.MoveTo(ToDevice(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path.LineTo(ToDevice(points[i]));
  if (closed) path.Close();
}

void TMetafilePlayer::AddEllipse(TMetaPath& path, double left, double top, double right, double bottom) const {
  // Four cubic quarters start at the rightmost point and go towards smaller logical y first.
  // kQuarterArc·radius is the handle length of each quarter.
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
  const double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
  const auto at = [&](double x, double y) { return ToDevice({x, y}); };
  path.MoveTo(at(cx + rx, cy));
  path.CurveTo(at(cx + rx, cy - ky), at(cx + kx, cy - ry), at(cx, cy - ry));
  path.CurveTo(at(cx - kx, cy - ry), at(cx - rx, cy - ky), at(cx - rx, cy));
  path.CurveTo(at(cx - rx, cy + ky), at(cx - kx, cy + ry), at(cx, cy + ry));
  path.CurveTo(at(cx + kx, cy + ry), at(cx + rx, cy + ky), at(cx + rx, cy));
  path.Close();
}

void TMetafilePlayer::MoveTo(TMetaPoint p) {
  FState.Current = p;
  // Outside a path a move only sets the current point; inside one it starts a new figure.
  if (FInPath && Count(1)) {
    FPath.MoveTo(ToDevice(p));
    FFigureOpen = true;
  }
}

void TMetafilePlayer::LineTo(TMetaPoint p) {
  const TMetaPoint from = FState.Current;
  FState.Current = p;
  // The current point moves even when the budget refuses the line.
  if (!Count(2)) return;
  if (FInPath) {
    // A line with no figure open starts its figure at the old current point.
    if (!FFigureOpen) FPath.MoveTo(ToDevice(from));
    FPath.LineTo(ToDevice(p));
    FFigureOpen = true;
    return;
  }
  const TMetaPoint line[] = {from, p};
  Draw(false, true, [&](TMetaPath& path) { AddPolyline(path, line, false); });
}

void TMetafilePlayer::Polyline(std::span<const TMetaPoint> points) {
  if (points.size() < 2 || !Count(points.size())) return;
  Draw(false, true, [&](TMetaPath& path) { AddPolyline(path, points, false); });
  // AddPolyline began the polyline with a move, so inside a path it leaves its own figure open.
  if (FInPath) FFigureOpen = true;
}

void TMetafilePlayer::PolylineTo(std::span<const TMetaPoint> points) {
  // The +1 counts the current point, which becomes the first point of the drawn line.
  if (points.empty() || !Count(points.size() + 1)) return;
  const TMetaPoint from = FState.Current;
  FState.Current = points.back();
  if (FInPath) {
    if (!FFigureOpen) FPath.MoveTo(ToDevice(from));
    for (const TMetaPoint& p : points) FPath.LineTo(ToDevice(p));
    FFigureOpen = true;
    return;
  }
  std::vector<TMetaPoint> all{from};
  all.insert(all.end(), points.begin(), points.end());
  Draw(false, true, [&](TMetaPath& path) { AddPolyline(path, all, false); });
}

void TMetafilePlayer::Polygon(std::span<const TMetaPoint> points) {
  if (points.size() < 2 || !Count(points.size())) return;
  Draw(true, true, [&](TMetaPath& path) { AddPolyline(path, points, true); });
  // A polygon closes its own figure, so a following LineTo starts a new one from the current
  // point.
  FFigureOpen = false;
}

void TMetafilePlayer::PolyPolygon(std::span<const TMetaPoint> points, std::span<const std::uint32_t> counts) {
  if (!Count(points.size())) return;
  Draw(true, true, [&](TMetaPath& path) {
    std::size_t at = 0;
    for (std::uint32_t count : counts) {
      // A count longer than the points left ends the loop. Counts under 2 draw nothing but still
      // use up their points.
      if (count > points.size() - at) break;
      if (count >= 2) AddPolyline(path, points.subspan(at, count), true);
      at += count;
    }
  });
  FFigureOpen = false;
}

void TMetafilePlayer::PolyPolyline(std::span<const TMetaPoint> points, std::span<const std::uint32_t> counts) {
  if (!Count(points.size())) return;
  Draw(false, true, [&](TMetaPath& path) {
    std::size_t at = 0;
    for (std::uint32_t count : counts) {
      if (count > points.size() - at) break;
      if (count >= 2) AddPolyline(path, points.subspan(at, count), false);
      at += count;
    }
  });
  if (FInPath) FFigureOpen = true;
}

void TMetafilePlayer::PolyBezier(std::span<const TMetaPoint> points) {
  if (points.size() < 4 || !Count(points.size())) return;
  Draw(false, true, [&](TMetaPath& path) {
    path.MoveTo(ToDevice(points[0]));
    // Points after the last whole group of three are left out: 6 points give one curve from points
    // 0 to 3.
    for (std::size_t i = 1; i + 3 <= points.size(); i += 3) {
      path.CurveTo(ToDevice(points[i]), ToDevice(points[i + 1]), ToDevice(points[i + 2]));
    }
  });
  if (FInPath) FFigureOpen = true;
}

void TMetafilePlayer::PolyBezierTo(std::span<const TMetaPoint> points) {
  // Each whole group of three makes one curve. With 7 points, curves is 2, the current point
  // becomes points[5], and points[6] is left out.
  if (points.size() < 3 || !Count(points.size() + 1)) return;
  const TMetaPoint from = FState.Current;
  const std::size_t curves = points.size() / 3;
  FState.Current = points[curves * 3 - 1];
  const auto addCurves = [&](TMetaPath& path) {
    for (std::size_t i = 0; i < curves; ++i) {
      path.CurveTo(ToDevice(points[i * 3]), ToDevice(points[i * 3 + 1]), ToDevice(points[i * 3 + 2]));
    }
  };
  if (FInPath) {
    if (!FFigureOpen) FPath.MoveTo(ToDevice(from));
    addCurves(FPath);
    FFigureOpen = true;
    return;
  }
  Draw(false, true, [&](TMetaPath& path) {
    path.MoveTo(ToDevice(from));
    addCurves(path);
  });
}

void TMetafilePlayer::PolyDraw(std::span<const TMetaPoint> points, std::span<const std::uint8_t> types) {
  constexpr std::uint8_t kClose = 1, kLine = 2, kBezier = 4, kMove = 6;
  // Type values: bit 0 closes the figure, 2 is a line, 4 a Bézier point and 6 a move.
  if (points.empty() || types.size() != points.size() || !Count(points.size() + 1)) return;
  // The figures go into the open path, or into a path of their own that
  // the pen strokes.
  TMetaPath own;
  TMetaPath& path = FInPath ? FPath : own;
  bool open = FInPath && FFigureOpen;
  TMetaPoint current = FState.Current;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Clearing the close bit leaves the kind, so type 3 is a line that then closes its figure.
    const std::uint8_t kind = types[i] & static_cast<std::uint8_t>(~kClose);
    if (kind == kMove) {
      path.MoveTo(ToDevice(points[i]));
      open = true;
    } else {
      if (!open) path.MoveTo(ToDevice(current));
      open = true;
      // A curve needs three Bézier points in a row; a Bézier point without two more behind it is
      // drawn as a line.
      if (kind == kBezier && i + 2 < points.size() && (types[i + 1] & ~kClose) == kBezier &&
          (types[i + 2] & ~kClose) == kBezier) {
        path.CurveTo(ToDevice(points[i]), ToDevice(points[i + 1]), ToDevice(points[i + 2]));
        i += 2;
      } else if (kind == kLine || kind == kBezier) {
        path.LineTo(ToDevice(points[i]));
      } else {
        continue;  // an unknown type: the point is left out
      }
    }
    current = points[i];
    if (types[i] & kClose) {
      path.Close();
      open = false;
    }
  }
  FState.Current = current;
  if (FInPath) {
    FFigureOpen = open;
    return;
  }
  // Outside a path the figures are only stroked, never filled.
  Paint(std::move(own), std::nullopt, CurrentStroke());
}

void TMetafilePlayer::SetPixel(TMetaPoint p, TMetaColour colour) {
  // Ignored while a path is open.
  if (FInPath || !Count(4)) return;
  // One device pixel of the 96 dpi screen, from the point's corner.
  const TMetaPoint corner = ToDevice(p);
  const double pixel = FPicture.DeviceUnitsPerInch / kScreenDpi;
  TMetaPath path;
  path.MoveTo(corner);
  path.LineTo({corner.X + pixel, corner.Y});
  path.LineTo({corner.X + pixel, corner.Y + pixel});
  path.LineTo({corner.X, corner.Y + pixel});
  path.Close();
  Paint(std::move(path), colour, std::nullopt);
}

void TMetafilePlayer::SetMiterLimit(double limit) {
  // Limits below 1 or non-finite are ignored; larger ones are capped at 1000.
  if (std::isfinite(limit) && limit >= 1) FState.MiterLimit = std::min(limit, 1000.0);
}

void TMetafilePlayer::Rectangle(double left, double top, double right, double bottom) {
  if (!Count(4)) return;
  const TMetaPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  Draw(true, true, [&](TMetaPath& path) { AddPolyline(path, corners, true); });
  FFigureOpen = false;
}

void TMetafilePlayer::RoundRect(double left, double top, double right, double bottom, double cornerWidth,
                                double cornerHeight) {
  // Sorted so that the corner radii can be capped at half of each side.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const double rx = std::min(std::abs(cornerWidth) / 2, (right - left) / 2);
  const double ry = std::min(std::abs(cornerHeight) / 2, (bottom - top) / 2);
  // A zero or negative corner radius gives a plain rectangle.
  if (rx <= 0 || ry <= 0) {
    Rectangle(left, top, right, bottom);
    return;
  }
  // 17 points: one move, four lines and four curves of three points each.
  if (!Count(17)) return;
  const double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
  Draw(true, true, [&](TMetaPath& path) {
    const auto at = [&](double x, double y) { return ToDevice({x, y}); };
    path.MoveTo(at(left + rx, top));
    path.LineTo(at(right - rx, top));
    path.CurveTo(at(right - rx + kx, top), at(right, top + ry - ky), at(right, top + ry));
    path.LineTo(at(right, bottom - ry));
    path.CurveTo(at(right, bottom - ry + ky), at(right - rx + kx, bottom), at(right - rx, bottom));
    path.LineTo(at(left + rx, bottom));
    path.CurveTo(at(left + rx - kx, bottom), at(left, bottom - ry + ky), at(left, bottom - ry));
    path.LineTo(at(left, top + ry));
    path.CurveTo(at(left, top + ry - ky), at(left + rx - kx, top), at(left + rx, top));
    path.Close();
  });
  FFigureOpen = false;
}

void TMetafilePlayer::Ellipse(double left, double top, double right, double bottom) {
  // 13 points: one move and four curves of three points each.
  if (!Count(13)) return;
  Draw(true, true, [&](TMetaPath& path) { AddEllipse(path, left, top, right, bottom); });
  FFigureOpen = false;
}

void TMetafilePlayer::TextOut(TMetaPoint reference, const std::u32string& text, const std::vector<double>& advances,
                              std::uint32_t options, const std::optional<std::array<double, 4>>& rectangle) {
  // The count is one point per character plus 4 for a possible opaque box.
  if (FInPath || !Count(text.size() + 4)) return;
  // With the opaque option the rectangle is painted in the background colour before the text, and
  // is still painted when the font is a symbol font.
  if ((options & kTextOpaque) && rectangle) {
    const auto& r = *rectangle;
    const TMetaPoint corners[] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    TMetaPath path;
    AddPolyline(path, corners, true);
    Paint(std::move(path), FState.BkColour, std::nullopt);
  }
  const TMetaFont& font = FState.Font;
  if (text.empty() || font.Symbol) return;

  // The baseline runs along the logical x axis turned by the escapement
  // (counterclockwise on the screen); glyphs stand up from it.
  const TMetaMatrix full = Compose(FState.World, PageTransform());
  const TMetaPoint xAxis{full.M11, full.M12}, yAxis{full.M21, full.M22};
  const double xLength = std::hypot(xAxis.X, xAxis.Y), yLength = std::hypot(yAxis.X, yAxis.Y);
  if (!(xLength > 0) || !(yLength > 0) || !std::isfinite(xLength) || !std::isfinite(yLength)) return;
  // Escapement is in tenths of a degree: 900 turns the baseline a quarter turn.
  const double angle = font.Escapement / 10 * std::acos(-1.0) / 180;
  const double ux = xAxis.X / xLength, uy = xAxis.Y / xLength;
  // Rotates the unit device x axis by the escapement, with the sign chosen for y running down the
  // device. Angle 0 with an x axis of (1, 0) gives direction (1, 0).
  const TMetaPoint direction{ux * std::cos(angle) + uy * std::sin(angle), -ux * std::sin(angle) + uy * std::cos(angle)};
  // Perpendicular to the baseline: direction (1, 0) gives up (0, -1), towards smaller device y.
  const TMetaPoint up{direction.Y, -direction.X};

  TMetaText line;
  // ShapesBefore and Sequence record where the text stands among the shapes and images, for
  // drawing order.
  line.ShapesBefore = FPicture.Shapes.size();
  line.Sequence = FSequence++;
  line.Clip = FState.Clip;
  line.Characters = text;
  // A negative height is the em in logical units and a positive one the cell height, scaled by
  // kEmPerCell. Zero uses 13 pixels: at 96 units per inch that is 13 units.
  line.Size = font.Height < 0   ? -font.Height * yLength
              : font.Height > 0 ? font.Height * kEmPerCell * yLength
                                : kDefaultEmPixels * FPicture.DeviceUnitsPerInch / kScreenDpi;
  double width = 0, logicalWidth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    line.Offsets.push_back(width);
    // Record advances are logical and scaled to device units. Missing ones are estimated from the
    // size, and logicalWidth sums them back in logical units for moving the current point.
    const double advance = i < advances.size() ? advances[i] * xLength : line.Size * kAverageAdvance;
    width += advance;
    logicalWidth += advance / xLength;
  }

  // With the update flag the text starts at the current point instead of the record's reference,
  // and moves the current point along by its width.
  const bool fromCurrent = (FState.TextAlign & kTextUpdateCurrent) != 0;
  const TMetaPoint start = ToDevice(fromCurrent ? FState.Current : reference);
  if (fromCurrent) FState.Current.X += logicalWidth;
  double along = 0, above = 0;
  switch (FState.TextAlign & kAlignHorizontalMask) {
    // A right-aligned run 100 units wide moves the origin 100 units back along the baseline.
    case kAlignRight: along = -width; break;
    case kAlignCentre: along = -width / 2; break;
    default: break;
  }
  switch (FState.TextAlign & kAlignVerticalMask) {
    case kAlignBaseline: break;
    case kAlignBottom: above = kDescent * line.Size; break;
    // With top alignment the reference is the top of the cell, so the baseline moves down by the
    // ascent (against up).
    default: above = -kAscent * line.Size; break;  // top
  }
  line.Origin = {start.X + direction.X * along + up.X * above, start.Y + direction.Y * along + up.Y * above};
  line.Direction = direction;
  line.Up = up;
  line.Colour = FState.TextColour;
  line.Family = font.Family;
  line.Bold = font.Weight >= 600;
  line.Italic = font.Italic;
  // Checked only after the current point has moved, so a dropped run still advances it.
  if (!FinitePoint(line.Origin) || !std::isfinite(line.Size) || !std::isfinite(width)) return;
  FPicture.Texts.push_back(std::move(line));
}

void TMetafilePlayer::SetArcDirection(std::int32_t direction) {
  // Direction 1 is counterclockwise and 2 clockwise; other values are ignored.
  if (direction == 1 || direction == 2) FState.Clockwise = direction == 2;
}

// Angles grow counterclockwise as the picture is seen, with logical y
// running downwards: the point at angle a is (cx + rx·cos a, cy − ry·sin a).
void TMetafilePlayer::AddArc(TMetaPath& path, TMetaPoint centre, double rx, double ry, double from, double sweep,
                             TMetaSegment first) const {
  const auto at = [&](double a) { return TMetaPoint{centre.X + rx * std::cos(a), centre.Y - ry * std::sin(a)}; };
  // The tangent is the derivative of `at` with respect to the angle, used for the curve handles.
  const auto tangent = [&](double a) { return TMetaPoint{-rx * std::sin(a), -ry * std::cos(a)}; };
  const TMetaPoint start = ToDevice(at(from));
  if (first == TMetaSegment::Move) {
    path.MoveTo(start);
  } else {
    path.LineTo(start);
  }
  // Splits the sweep into pieces of at most a quarter turn; the 1e-9 keeps an exact quarter turn
  // in one piece despite rounding. A full turn gives 4 pieces.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::acos(-1.0) / 2) - 1e-9)));
  const double step = sweep / pieces;
  // Handle factor for each piece: a quarter-turn step gives 4/3·tan(π/8) ≈ 0.5523, the value of
  // kQuarterArc.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < pieces; ++i) {
    const double a0 = from + step * i, a1 = a0 + step;
    const TMetaPoint p0 = at(a0), p1 = at(a1), d0 = tangent(a0), d1 = tangent(a1);
    path.CurveTo(ToDevice({p0.X + k * d0.X, p0.Y + k * d0.Y}), ToDevice({p1.X - k * d1.X, p1.Y - k * d1.Y}),
                 ToDevice(p1));
  }
}

void TMetafilePlayer::Arc(TArcKind kind, double left, double top, double right, double bottom, TMetaPoint start,
                          TMetaPoint end) {
  const TMetaPoint centre{(left + right) / 2, (top + bottom) / 2};
  const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
  if (!(rx > 0) || !(ry > 0) || !Count(16)) return;
  // Offsets are divided by the radii and y is negated, so angles grow counterclockwise as the
  // picture is seen.
  const auto angle = [&](TMetaPoint p) { return std::atan2(-(p.Y - centre.Y) / ry, (p.X - centre.X) / rx); };
  const double from = angle(start), to = angle(end), turn = 2 * std::acos(-1.0);
  // Equal rays make the whole ellipse.
  double sweep = to - from;
  // The sweep is strictly negative when clockwise and strictly positive otherwise, so equal start
  // and end rays give a full ±2π turn.
  if (FState.Clockwise) {
    while (sweep >= 0) sweep -= turn;
  } else {
    while (sweep <= 0) sweep += turn;
  }
  const TMetaPoint last{centre.X + rx * std::cos(from + sweep), centre.Y - ry * std::sin(from + sweep)};
  const TMetaPoint current = FState.Current;
  // Only ArcTo moves the current point, to the arc's end.
  if (kind == TArcKind::ArcTo) FState.Current = last;
  if (FInPath) {
    const bool join = kind == TArcKind::ArcTo;
    if (join && !FFigureOpen) FPath.MoveTo(ToDevice(current));
    // A pie starts at the centre and lines to the arc's start; closing returns to the centre.
    if (kind == TArcKind::Pie) FPath.MoveTo(ToDevice(centre));
    AddArc(FPath, centre, rx, ry, from, sweep,
           join || kind == TArcKind::Pie ? TMetaSegment::Line : TMetaSegment::Move);
    if (kind == TArcKind::Chord || kind == TArcKind::Pie) FPath.Close();
    // Open arcs leave their figure open; chords and pies have closed theirs.
    FFigureOpen = kind == TArcKind::Arc || kind == TArcKind::ArcTo;
    return;
  }
  const bool closed = kind == TArcKind::Chord || kind == TArcKind::Pie;
  Draw(closed, true, [&](TMetaPath& path) {
    if (kind == TArcKind::ArcTo) path.MoveTo(ToDevice(current));
    if (kind == TArcKind::Pie) path.MoveTo(ToDevice(centre));
    AddArc(path, centre, rx, ry, from, sweep,
           kind == TArcKind::Arc || kind == TArcKind::Chord ? TMetaSegment::Move : TMetaSegment::Line);
    if (closed) path.Close();
  });
}

void TMetafilePlayer::AngleArc(TMetaPoint centre, double radius, double start, double sweep) {
  if (!std::isfinite(start) || !std::isfinite(sweep) || !(radius > 0) || !Count(16)) return;
  const double degree = std::acos(-1.0) / 180;
  // The sweep is clamped to one turn either way, and both angles are converted from degrees to
  // radians.
  const double from = start * degree, over = std::clamp(sweep, -360.0, 360.0) * degree;
  const TMetaPoint current = FState.Current;
  FState.Current = {centre.X + radius * std::cos(from + over), centre.Y - radius * std::sin(from + over)};
  if (FInPath) {
    if (!FFigureOpen) FPath.MoveTo(ToDevice(current));
    // The arc is joined to the old current point by a line, and ends where the current point now
    // stands.
    AddArc(FPath, centre, radius, radius, from, over, TMetaSegment::Line);
    FFigureOpen = true;
    return;
  }
  Draw(false, true, [&](TMetaPath& path) {
    path.MoveTo(ToDevice(current));
    AddArc(path, centre, radius, radius, from, over, TMetaSegment::Line);
  });
}

// Takes logical coordinates: AddPolyline maps the corners through ToDevice.
TMetaPath TMetafilePlayer::DeviceRectangle(double left, double top, double right, double bottom) const {
  TMetaPath path;
  const TMetaPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  AddPolyline(path, corners, true);
  return path;
}

void TMetafilePlayer::AddClip(TMetaClipPath path, bool replace) {
  if (path.Path.Empty() || !std::all_of(path.Path.Points.begin(), path.Path.Points.end(), FinitePoint)) return;
  TMetaClip clip;
  // Intersecting copies the current clip's paths and adds the new one; replacing starts from the
  // new path alone.
  if (!replace && FState.Clip != kNoClip) clip = FPicture.Clips[static_cast<std::size_t>(FState.Clip)];
  clip.push_back(std::move(path));
  // Each clip holds copies of the paths it intersects: all count.
  std::size_t points = 0;
  // Every path copied into the new clip is charged again, so repeated intersections use up the
  // point budget.
  for (const TMetaClipPath& part : clip) points += part.Path.Points.size();
  if (!Count(points)) return;
  FPicture.Clips.push_back(std::move(clip));
  // The state keeps an index into the picture's clip list. Clips are only appended, so indices
  // held by saved states stay valid after RestoreDC.
  FState.Clip = static_cast<std::int32_t>(FPicture.Clips.size() - 1);
}

void TMetafilePlayer::IntersectClipRect(double left, double top, double right, double bottom) {
  AddClip({DeviceRectangle(left, top, right, bottom), false}, false);
}

void TMetafilePlayer::ExcludeClipRect(double left, double top, double right, double bottom) {
  // Everything but the rectangle: a frame far around the picture with the
  // rectangle as its hole.
  const double reach = 16 * (std::abs(FPicture.Width) + std::abs(FPicture.Height));
  // Frame and rectangle share one path with the even-odd flag set, which leaves the rectangle as a
  // hole. The frame is already in device units and is not mapped.
  TMetaClipPath outside{DeviceRectangle(left, top, right, bottom), true};
  const TMetaPoint frame[] = {{FPicture.Left - reach, FPicture.Top - reach},
                              {FPicture.Left + reach, FPicture.Top - reach},
                              {FPicture.Left + reach, FPicture.Top + reach},
                              {FPicture.Left - reach, FPicture.Top + reach}};
  outside.Path.MoveTo(frame[0]);
  for (int i = 1; i < 4; ++i) outside.Path.LineTo(frame[i]);
  outside.Path.Close();
  AddClip(std::move(outside), false);
}

void TMetafilePlayer::SelectClipPath(std::uint32_t mode) {
  // Every mode ends path mode and takes the path. Mode 1 intersects it with the current clip, mode
  // 5 replaces the clip with it, and other modes drop it.
  TMetaPath path = std::exchange(FPath, TMetaPath{});
  FInPath = false;
  FFigureOpen = false;
  if (mode == 1 || mode == 5) AddClip({std::move(path), !FState.Winding}, mode == 5);
}

void TMetafilePlayer::SelectClipRegion(const std::vector<std::array<double, 4>>& deviceRectangles, std::uint32_t mode) {
  // Mode 5 with no rectangles removes the clip altogether.
  if (mode == 5 && deviceRectangles.empty()) {
    FState.Clip = kNoClip;
    return;
  }
  if (mode != 1 && mode != 5) return;
  TMetaClipPath region;
  for (const auto& r : deviceRectangles) {
    // Region rectangles are already in device units, so they are not mapped.
    region.Path.MoveTo({r[0], r[1]});
    region.Path.LineTo({r[2], r[1]});
    region.Path.LineTo({r[2], r[3]});
    region.Path.LineTo({r[0], r[3]});
    region.Path.Close();
  }
  if (region.Path.Empty()) return;
  AddClip(std::move(region), mode == 5);
}

void TMetafilePlayer::StretchBitmap(TDIBitmap bitmap, double x, double y, double width, double height,
                                    std::int64_t sourceX, std::int64_t sourceY, std::int64_t sourceWidth,
                                    std::int64_t sourceHeight) {
  if (FInPath || bitmap.Empty() || width == 0 || height == 0) return;
  // After conversion each row is 3 bytes per pixel, which the crop copy below relies on.
  bitmap.ConvertTo24();
  // The source rectangle within the bitmap.
  const std::int64_t left = std::clamp<std::int64_t>(sourceX, 0, bitmap.Width());
  const std::int64_t top = std::clamp<std::int64_t>(sourceY, 0, bitmap.Height());
  const std::int64_t right = std::clamp<std::int64_t>(sourceX + std::max<std::int64_t>(sourceWidth, 0), left, bitmap.Width());
  const std::int64_t bottom =
      std::clamp<std::int64_t>(sourceY + std::max<std::int64_t>(sourceHeight, 0), top, bitmap.Height());
  if (right <= left || bottom <= top) return;
  // The same overflow rule as Count, for pixels kept from bitmaps.
  if ((right - left) * (bottom - top) > kMaxMetafileImagePixels - FImagePixels) {
    FOverflowed = true;
    return;
  }
  FImagePixels += (right - left) * (bottom - top);
  TMetaImage image;
  // Crops only when the source is not the whole bitmap; otherwise the bitmap is moved in as it is.
  if (left != 0 || top != 0 || right != bitmap.Width() || bottom != bitmap.Height()) {
    if (!image.Bitmap.Reset(static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top), 24)) {
      return;
    }
    for (std::int64_t row = top; row < bottom; ++row) {
      const std::uint8_t* in = bitmap.Row(static_cast<std::int32_t>(row)) + left * 3;
      std::copy(in, in + (right - left) * 3, image.Bitmap.Row(static_cast<std::int32_t>(row - top)));
    }
  } else {
    image.Bitmap = std::move(bitmap);
  }
  // The destination is kept as a corner plus right and down vectors, so rotations and flips of the
  // mapping survive.
  const TMetaPoint corner = ToDevice({x, y});
  const TMetaPoint topRight = ToDevice({x + width, y}), bottomLeft = ToDevice({x, y + height});
  image.Corner = corner;
  image.Right = {topRight.X - corner.X, topRight.Y - corner.Y};
  image.Down = {bottomLeft.X - corner.X, bottomLeft.Y - corner.Y};
  if (!FinitePoint(image.Corner) || !FinitePoint(image.Right) || !FinitePoint(image.Down)) return;
  image.ShapesBefore = FPicture.Shapes.size();
  image.Sequence = FSequence++;
  image.Clip = FState.Clip;
  FPicture.Images.push_back(std::move(image));
}

void TMetafilePlayer::PatternBlit(double x, double y, double width, double height, std::uint32_t rasterOperation) {
  constexpr std::uint32_t kPatternCopy = 0x00F00021, kBlackness = 0x00000042, kWhiteness = 0x00FF0062;
  std::optional<TMetaColour> colour;
  // A pattern copy paints with the current brush, so a non-filling brush paints nothing; any other
  // operation is ignored.
  if (rasterOperation == kPatternCopy) colour = CurrentFill();
  if (rasterOperation == kBlackness) colour = TMetaColour{0, 0, 0};
  if (rasterOperation == kWhiteness) colour = TMetaColour{255, 255, 255};
  if (!colour || FInPath || !Count(4)) return;
  const TMetaPoint corners[] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
  TMetaPath path;
  AddPolyline(path, corners, true);
  Paint(std::move(path), colour, std::nullopt);
}

void TMetafilePlayer::BeginPath() {
  FPath = TMetaPath{};
  FInPath = true;
  FFigureOpen = false;
}

// The path stays in FPath for FillPath, StrokePath, StrokeAndFillPath or SelectClipPath.
void TMetafilePlayer::EndPath() { FInPath = false; }

void TMetafilePlayer::AbortPath() {
  FPath = TMetaPath{};
  FInPath = false;
  FFigureOpen = false;
}

void TMetafilePlayer::CloseFigure() {
  // Closes only when a figure is open, so a second CloseFigure adds nothing.
  if (FInPath && FFigureOpen) {
    FPath.Close();
    FFigureOpen = false;
  }
}

void TMetafilePlayer::FillPath() {
  // Each paint call ends path mode and takes the path, so it can be painted only once.
  FInPath = false;
  Paint(std::exchange(FPath, TMetaPath{}), CurrentFill(), std::nullopt);
}

void TMetafilePlayer::StrokePath() {
  FInPath = false;
  Paint(std::exchange(FPath, TMetaPath{}), std::nullopt, CurrentStroke());
}

void TMetafilePlayer::StrokeAndFillPath() {
  FInPath = false;
  Paint(std::exchange(FPath, TMetaPath{}), CurrentFill(), CurrentStroke());
}

}  // namespace pdf
