/*
 * Plays metafile drawing records into a device-context state and turns what they draw into
 * device-space shapes on a picture. Each drawing call maps logical points through the world
 * transform and then the page transform built from the map mode, window and viewport. It charges
 * those points to a shared point budget, then either appends them to the open path bracket or
 * paints them at once with the current brush fill and pen stroke. Pens, brushes and fonts live in
 * an object table from which SelectObject copies them into the current state, and SaveDC and
 * RestoreDC copy whole states. Paint is where the shapes built here reach the picture's shape
 * list, together with the current clip.
 */
#include "pdf/images/metafile/player.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pdf {
namespace {

// Control-point distance of a quarter ellipse drawn as one cubic curve.
constexpr double kQuarterArc = 0.5522847498307936;
// The low four bits of a pen style select the dash style, and value 5 is the null pen that
// CurrentStroke turns into no stroke at all.
constexpr std::uint32_t kPenStyleMask = 0x0F;
constexpr std::uint32_t kPenNull = 5;
// Cap bits are read only for geometric pens; a value that matches neither square nor flat falls
// through to a round cap.
constexpr std::uint32_t kPenCapMask = 0x0F00;
constexpr std::uint32_t kPenCapSquare = 0x0100;
constexpr std::uint32_t kPenCapFlat = 0x0200;
// Join bits follow the same rule as caps: anything other than bevel or miter gives a round join.
constexpr std::uint32_t kPenJoinMask = 0xF000;
constexpr std::uint32_t kPenJoinBevel = 0x1000;
constexpr std::uint32_t kPenJoinMiter = 0x2000;

// CurrentFill fills only with these two styles; a hatched brush is painted as a solid fill of its
// colour.
constexpr std::uint32_t kBrushSolid = 0;
constexpr std::uint32_t kBrushHatched = 2;

}  // namespace

// SetWorldTransform uses this test, so a matrix with any NaN or infinite entry is dropped and the
// previous transform stays in force.
bool TMetaMatrix::Finite() const {
  return std::isfinite(M11) && std::isfinite(M12) && std::isfinite(M21) && std::isfinite(M22) && std::isfinite(Dx) &&
         std::isfinite(Dy);
}

// Row-vector product a·b, so a point goes through `a` first and then `b`; Dx and Dy of `a` are
// carried through b's linear part before b's own offset is added.
TMetaMatrix Compose(const TMetaMatrix& a, const TMetaMatrix& b) {
  return {a.M11 * b.M11 + a.M12 * b.M21,        a.M11 * b.M12 + a.M12 * b.M22,
          a.M21 * b.M11 + a.M22 * b.M21,        a.M21 * b.M12 + a.M22 * b.M22,
          a.Dx * b.M11 + a.Dy * b.M21 + b.Dx,   a.Dx * b.M12 + a.Dy * b.M22 + b.Dy};
}

// The pattern alternates on and off lengths, beginning with on; Solid yields an empty pattern.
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

TMetafilePlayer::TMetafilePlayer(TMetafilePicture& picture) : FPicture(picture) {
  FState.Pen = TMetaPen{};              // the black pen
  FState.Brush = TMetaBrush{};          // the white brush
}

// Every slot is emptied and every index becomes free. Inserting at the end hint keeps the
// ascending fill cheap even for a 65536-entry table.
bool TMetafilePlayer::SetObjectTableSize(std::size_t size) {
  if (size > kMaxMetafileObjects) {
    FPicture.LimitPassed = "an object table of " + std::to_string(size) + " entries, beyond the limit of " +
                           std::to_string(kMaxMetafileObjects);
    return false;
  }
  FObjects.assign(size, std::nullopt);
  FFreeObjects.clear();
  for (std::size_t i = 0; i < size; ++i) FFreeObjects.insert(FFreeObjects.end(), i);
  return true;
}

void TMetafilePlayer::SetMapMode(std::int32_t mode) {
  // Values outside the known range leave the current mode unchanged rather than falling back to
  // text mode.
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
void TMetafilePlayer::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
  // A zero denominator leaves the extent as it is. A product that comes out zero is also refused,
  // by SetWindowExt.
  if (xDenom == 0 || yDenom == 0) return;
  SetWindowExt(FState.WindowExt.X * xNum / xDenom, FState.WindowExt.Y * yNum / yDenom);
}
void TMetafilePlayer::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
  if (xDenom == 0 || yDenom == 0) return;
  SetViewportExt(FState.ViewportExt.X * xNum / xDenom, FState.ViewportExt.Y * yNum / yDenom);
}

void TMetafilePlayer::SetWorldTransform(const TMetaMatrix& matrix) {
  if (matrix.Finite()) FState.World = matrix;
}

// Mode 2 composes `matrix` before the current world transform, so it acts on the points first;
// mode 3 applies it after. Any other mode value changes nothing.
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
  // Only modes 1 and 2 are accepted; mode 2 turns on winding, and Paint maps anything else to
  // even-odd filling.
  if (mode == 1 || mode == 2) FState.Winding = mode == 2;
}

void TMetafilePlayer::SaveDC() {
  if (FSaved.size() < kMaxMetafileSavedStates) FSaved.push_back(FState);
}

void TMetafilePlayer::RestoreDC(std::int32_t which) {
  const auto saved = static_cast<std::int64_t>(FSaved.size());
  // A negative argument counts back from the top and a positive one is a 1-based save number. With
  // three saves, -1 gives target 2 and restores the newest save; 1 gives target 0 and restores the
  // oldest. Either way the stack is cut back to `target`, so the restored state and every later
  // save are dropped.
  const std::int64_t target = which < 0 ? saved + which : std::int64_t{which} - 1;
  if (which == 0 || target < 0 || target >= saved) return;
  FState = FSaved[static_cast<std::size_t>(target)];
  FSaved.resize(static_cast<std::size_t>(target));
}

std::optional<std::size_t> TMetafilePlayer::LowestFreeObject() const {
  if (FFreeObjects.empty()) return std::nullopt;
  // The set is ordered, so its first element is the lowest free index.
  return *FFreeObjects.begin();
}

void TMetafilePlayer::PutObject(std::size_t index, const TObject& object) {
  // An index outside the table is ignored. An index already in use is overwritten and needs no
  // free-list change.
  if (index >= FObjects.size()) return;
  FObjects[index] = object;
  FFreeObjects.erase(index);
}

void TMetafilePlayer::CreatePen(std::size_t index, const TMetaPen& pen) {
  PutObject(index, TObject{TObject::Kind::Pen, pen, {}, {}});
}

void TMetafilePlayer::CreateBrush(std::size_t index, const TMetaBrush& brush) {
  PutObject(index, TObject{TObject::Kind::Brush, {}, brush, {}});
}

void TMetafilePlayer::CreateFont(std::size_t index, const TMetaFont& font) {
  TObject object;
  object.Kind = TObject::Kind::Font;
  object.Font = font;
  PutObject(index, object);
}

void TMetafilePlayer::CreateOtherObject(std::size_t index) { PutObject(index, TObject{}); }

void TMetafilePlayer::SelectObject(std::size_t index) {
  // Empty slots, slots out of range and Other objects leave the current state untouched.
  if (index >= FObjects.size() || !FObjects[index]) return;
  const TObject& object = *FObjects[index];
  if (object.Kind == TObject::Kind::Pen) FState.Pen = object.Pen;
  if (object.Kind == TObject::Kind::Brush) FState.Brush = object.Brush;
  if (object.Kind == TObject::Kind::Font) FState.Font = object.Font;
}

void TMetafilePlayer::SelectStockObject(std::uint32_t number) {
  const auto grey = [](std::uint8_t level) { return TMetaColour{level, level, level}; };
  switch (number) {
    // 0 and 18 give a white solid brush, 1 to 4 give greys from light to black, and 5 gives a
    // style-1 brush, which CurrentFill treats as no fill.
    case 0: case 18: FState.Brush = TMetaBrush{kBrushSolid, grey(255)}; break;
    case 1: FState.Brush = TMetaBrush{kBrushSolid, grey(0xC0)}; break;
    case 2: FState.Brush = TMetaBrush{kBrushSolid, grey(0x80)}; break;
    case 3: FState.Brush = TMetaBrush{kBrushSolid, grey(0x40)}; break;
    case 4: FState.Brush = TMetaBrush{kBrushSolid, grey(0)}; break;
    case 5: FState.Brush = TMetaBrush{1, grey(0)}; break;
    // 6 is a white pen, 7 and 19 the default black pen, and 8 a null pen.
    case 6: FState.Pen = TMetaPen{0, 0, grey(255), false}; break;
    case 7: case 19: FState.Pen = TMetaPen{}; break;
    case 8: FState.Pen = TMetaPen{kPenNull, 0, grey(0), false}; break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: FState.Font = TMetaFont{}; break;
    default: break;  // palettes draw nothing here
  }
}

void TMetafilePlayer::DeleteObject(std::size_t index) {
  if (index >= FObjects.size()) return;
  FObjects[index].reset();
  // The slot becomes reusable. Inserting an index that is already free changes nothing, because
  // the set keeps one copy.
  FFreeObjects.insert(index);
}

TMetaMatrix TMetafilePlayer::PageTransform() const {
  const double perInch = FPicture.DeviceUnitsPerInch;
  double sx = 1, sy = 1;
  switch (FState.MapMode) {
    // Fixed map modes scale device units per inch to the logical unit and negate y so that y grows
    // upward. For example, LoMetric at 72 units per inch gives sx = 72/254 ≈ 0.2835 and sy ≈
    // -0.2835.
    case kMapLoMetric: sx = perInch / 254; sy = -sx; break;
    case kMapHiMetric: sx = perInch / 2540; sy = -sx; break;
    case kMapLoEnglish: sx = perInch / 100; sy = -sx; break;
    case kMapHiEnglish: sx = perInch / 1000; sy = -sx; break;
    case kMapTwips: sx = perInch / 1440; sy = -sx; break;
    case kMapIsotropic:
    case kMapAnisotropic:
      // Window extents are never zero here, since the setters refuse zero, so these divisions are
      // defined.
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
  // The window origin is mapped onto the viewport origin: device = viewportOrg + (logical −
  // windowOrg)·s. Text mode and unknown modes keep a scale of 1.
  return {sx, 0, 0, sy, FState.ViewportOrg.X - FState.WindowOrg.X * sx, FState.ViewportOrg.Y - FState.WindowOrg.Y * sy};
}

TMetaPoint TMetafilePlayer::ToDevice(TMetaPoint p) const {
  return PageTransform().Apply(FState.World.Apply(p));
}

std::optional<TMetaStroke> TMetafilePlayer::CurrentStroke() const {
  const TMetaPen& pen = FState.Pen;
  const std::uint32_t style = pen.Style & kPenStyleMask;
  if (style == kPenNull) return std::nullopt;
  const TMetaMatrix full = Compose(FState.World, PageTransform());
  // The square root of the absolute determinant is the geometric mean of the two axis scales, so a
  // logical pen width becomes one device width even under non-uniform or mirrored mappings.
  const double scale = std::sqrt(std::abs(full.M11 * full.M22 - full.M12 * full.M21));
  const double pixel = FPicture.DeviceUnitsPerInch / kScreenDpi;
  TMetaStroke stroke;
  stroke.Colour = pen.Colour;
  stroke.MiterLimit = FState.MiterLimit;
  // Example: pen width 10 at scale 0.2835 gives 2.835. With 72 units per inch the pixel floor is
  // 72/96 = 0.75, so a width-0 pen draws 0.75 wide.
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
  // Styles other than solid and hatched, including the null brush, give no fill.
  if (brush.Style == kBrushSolid || brush.Style == kBrushHatched) return brush.Colour;
  return std::nullopt;
}

bool TMetafilePlayer::Count(std::size_t points) {
  // The limit is compared against the remaining room rather than the sum, so the check cannot wrap
  // around. FPointCount never exceeds the limit.
  if (points > kMaxMetafilePoints - FPointCount) {
    // Once set, Paint refuses every later shape, so nothing more reaches the picture.
    FOverflowed = true;
    FPicture.LimitPassed = "more than " + std::to_string(kMaxMetafilePoints) +
                           " points (path points, text characters and clip copies together)";
    return false;
  }
  FPointCount += points;
  return true;
}

void TMetafilePlayer::Paint(TMetaPath path, std::optional<TMetaColour> fill, std::optional<TMetaStroke> stroke) {
  // A shape with neither fill nor stroke is dropped before any copying.
  if (path.Empty() || FOverflowed || (!fill && !stroke)) return;
  // A point that the transforms pushed out of range spoils the whole
  // shape: neither back end can draw it.
  if (!std::all_of(path.Points.begin(), path.Points.end(), FinitePoint)) return;
  TMetaShape shape;
  shape.Clip = FState.Clip;
  shape.Path = std::move(path);
  shape.Fill = fill;
  // Alternate filling (Winding false) is stored as even-odd.
  shape.EvenOdd = !FState.Winding;
  if (stroke && stroke->Dash != TMetaDash::Solid && FState.BkOpaque) {
    // The gaps of the dashes show the background colour: a solid line of
    // it under the dashes.
    TMetaStroke gaps = *stroke;
    gaps.Dash = TMetaDash::Solid;
    gaps.Colour = FState.BkColour;
    shape.Stroke = gaps;
    // The first shape carries the fill and the solid background-coloured line. Its fill is then
    // cleared so that the dashed copy pushed next does not paint the interior a second time.
    FPicture.Shapes.push_back(shape);
    shape.Fill.reset();
  }
  shape.Stroke = stroke;
  FPicture.Shapes.push_back(std::move(shape));
}

void TMetafilePlayer::AddPolyline(TMetaPath& path, std::span<const TMetaPoint> points, bool closed) const {
  if (points.empty()) return;
  if (path.Empty()) {
    // Space is reserved only for a fresh path, so later figures added to the same path do not
    // shrink an earlier reservation. The extra segment is for a close.
    path.Points.reserve(points.size());
    path.Segments.reserve(points.size() + 1);
  }
  // One composed matrix per call maps every point, instead of two matrix applications per point in
  // ToDevice.
  const TMetaMatrix device = Compose(FState.World, PageTransform());
  path.MoveTo(device.Apply(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) path.LineTo(device.Apply(points[i]));
  if (closed) path.Close();
}

void TMetafilePlayer::AddEllipse(TMetaPath& path, double left, double top, double right, double bottom) const {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
  // Each quarter is one cubic curve whose control points sit kQuarterArc times the radius from the
  // axis points. The figure starts at the rightmost point and runs through cy - ry first.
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
  // Outside a path bracket a move only updates the current position and costs no points.
  if (FInPath && Count(1)) {
    FPath.MoveTo(ToDevice(p));
    FFigureOpen = true;
  }
}

void TMetafilePlayer::LineTo(TMetaPoint p) {
  const TMetaPoint from = FState.Current;
  FState.Current = p;
  if (!Count(2)) return;
  if (FInPath) {
    // A line after BeginPath, CloseFigure or a closed shape opens a new figure at the old current
    // position.
    if (!FFigureOpen) FPath.MoveTo(ToDevice(from));
    FPath.LineTo(ToDevice(p));
    FFigureOpen = true;
    return;
  }
  const TMetaPoint line[] = {from, p};
  Draw(false, true, [&](TMetaPath& path) { AddPolyline(path, line, false); });
}

void TMetafilePlayer::Polyline(std::span<const TMetaPoint> points) {
  // Draw appends to FPath when a bracket is open, and each call starts with its own move, so the
  // figure is left open for a following LineTo.
  if (points.size() < 2 || !Count(points.size())) return;
  Draw(false, true, [&](TMetaPath& path) { AddPolyline(path, points, false); });
  if (FInPath) FFigureOpen = true;
}

void TMetafilePlayer::PolylineTo(std::span<const TMetaPoint> points) {
  // The extra point counted is the current position, which starts the line.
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
  // Closed shapes end any open figure, so the next line-type call in a path starts with a fresh
  // move.
  FFigureOpen = false;
}

void TMetafilePlayer::PolyPolygon(std::span<const TMetaPoint> points, std::span<const std::uint32_t> counts) {
  if (!Count(points.size())) return;
  Draw(true, true, [&](TMetaPath& path) {
    std::size_t at = 0;
    for (std::uint32_t count : counts) {
      // The first count that runs past the remaining points stops the loop. Counts below 2 are
      // skipped but still consume their points. Example: five points with counts {3, 1, 4} give
      // one polygon from points 0 to 2, skip point 3, and then stop.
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
    // Points after the last full group of three are ignored, though Count charged them. For
    // example, six points draw one curve.
    for (std::size_t i = 1; i + 3 <= points.size(); i += 3) {
      path.CurveTo(ToDevice(points[i]), ToDevice(points[i + 1]), ToDevice(points[i + 2]));
    }
  });
  if (FInPath) FFigureOpen = true;
}

void TMetafilePlayer::PolyBezierTo(std::span<const TMetaPoint> points) {
  if (points.size() < 3 || !Count(points.size() + 1)) return;
  const TMetaPoint from = FState.Current;
  // Leftover points beyond whole curves are dropped; with seven points there are two curves and
  // the current position becomes points[5].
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
  if (points.empty() || types.size() != points.size() || !Count(points.size() + 1)) return;
  // The figures go into the open path, or into a path of their own that
  // the pen strokes.
  TMetaPath own;
  TMetaPath& path = FInPath ? FPath : own;
  bool open = FInPath && FFigureOpen;
  TMetaPoint current = FState.Current;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The close flag is masked off so that the kind can be compared on its own; bit 1 is tested
    // separately after the point is placed.
    const std::uint8_t kind = types[i] & static_cast<std::uint8_t>(~kClose);
    if (kind == kMove) {
      path.MoveTo(ToDevice(points[i]));
      open = true;
    } else {
      if (!open) path.MoveTo(ToDevice(current));
      open = true;
      // A curve needs three Bézier points in a row. A lone or trailing Bézier point is drawn as a
      // straight line instead.
      if (kind == kBezier && i + 2 < points.size() && (types[i + 1] & ~kClose) == kBezier &&
          (types[i + 2] & ~kClose) == kBezier) {
        path.CurveTo(ToDevice(points[i]), ToDevice(points[i + 1]), ToDevice(points[i + 2]));
        i += 2;
      } else if (kind == kLine || kind == kBezier) {
        path.LineTo(ToDevice(points[i]));
      } else {
        // Skipping here also skips the current-position update and the close flag of that point.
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
  // Outside a bracket the figures are only stroked, never filled.
  Paint(std::move(own), std::nullopt, CurrentStroke());
}

void TMetafilePlayer::SetMiterLimit(double limit) {
  // Non-finite values and values below 1 are ignored; larger values are capped at 1000.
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
  // The corners are normalised so that the radius clamp below works with positive width and
  // height.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Corner sizes are diameters: halved, then capped at half the box. A zero result on either axis
  // draws a plain rectangle.
  const double rx = std::min(std::abs(cornerWidth) / 2, (right - left) / 2);
  const double ry = std::min(std::abs(cornerHeight) / 2, (bottom - top) / 2);
  if (rx <= 0 || ry <= 0) {
    Rectangle(left, top, right, bottom);
    return;
  }
  // One move, four lines and four curves of three points each make 17 points.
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
  // One move plus four curves of three points each make 13 points.
  if (!Count(13)) return;
  Draw(true, true, [&](TMetaPath& path) { AddEllipse(path, left, top, right, bottom); });
  FFigureOpen = false;
}

void TMetafilePlayer::BeginPath() {
  // Anything gathered by an earlier, unfinished bracket is discarded.
  FPath = TMetaPath{};
  FInPath = true;
  FFigureOpen = false;
}

// FPath is kept after the bracket ends, so that a fill, stroke or clip call that follows can still
// use it.
void TMetafilePlayer::EndPath() { FInPath = false; }

void TMetafilePlayer::AbortPath() {
  FPath = TMetaPath{};
  FInPath = false;
  FFigureOpen = false;
}

void TMetafilePlayer::CloseFigure() {
  if (FInPath && FFigureOpen) {
    FPath.Close();
    FFigureOpen = false;
  }
}

void TMetafilePlayer::FillPath() {
  FInPath = false;
  // std::exchange hands the gathered path to Paint and leaves FPath empty, so a second fill draws
  // nothing.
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
