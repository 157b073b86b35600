// The device context's arcs, chords and pies, drawn as cubic curves.

#include <algorithm>
#include <cmath>

#include "pdf/images/metafile/player.h"

namespace pdf {

void TMetafilePlayer::SetArcDirection(std::int32_t direction) {
  // Only 2 (clockwise) and 1 (counterclockwise) change the direction; any other value leaves it as
  // it was.
  if (direction == 1 || direction == 2) FState.Clockwise = direction == 2;
}

// Angles grow counterclockwise as the picture is seen, with logical y
// running downwards: the point at angle a is (cx + rx·cos a, cy − ry·sin a).
void TMetafilePlayer::AddArc(TMetaPath& path, TMetaPoint centre, double rx, double ry, double from, double sweep,
                             TMetaSegment first) const {
  const auto at = [&](double a) { return TMetaPoint{centre.X + rx * std::cos(a), centre.Y - ry * std::sin(a)}; };
  // The derivative of at; scaled by k it gives control points that keep each cubic tangent to the
  // ellipse.
  const auto tangent = [&](double a) { return TMetaPoint{-rx * std::sin(a), -ry * std::cos(a)}; };
  const TMetaPoint start = ToDevice(at(from));
  // Move starts a new figure at the arc's start; Line joins the pen's position to it.
  if (first == TMetaSegment::Move) {
    path.MoveTo(start);
  } else {
    path.LineTo(start);
  }
  // One cubic per quarter turn or less, at least one: a sweep of π gives 2 pieces and 3π/2 + 0.1
  // gives 4. The 1e-9 keeps an exact multiple of a quarter from rounding up to an extra piece.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::acos(-1.0) / 2) - 1e-9)));
  const double step = sweep / pieces;
  // Control-point distance of the cubic fit to an arc of angle step; a negative step gives a
  // negative k, so clockwise pieces need no other handling.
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
  // Angles of the rays through start and end, taken on the ellipse scaled to a unit circle with y
  // flipped, so they match AddArc's angles.
  const auto angle = [&](TMetaPoint p) { return std::atan2(-(p.Y - centre.Y) / ry, (p.X - centre.X) / rx); };
  const double from = angle(start), to = angle(end), turn = 2 * std::acos(-1.0);
  // Equal rays make the whole ellipse.
  double sweep = to - from;
  // Clockwise gives a sweep in [−2π, 0), counterclockwise one in (0, 2π]: from 0 to π/2 sweeps π/2
  // counterclockwise but −3π/2 clockwise.
  if (FState.Clockwise) {
    while (sweep >= 0) sweep -= turn;
  } else {
    while (sweep <= 0) sweep += turn;
  }
  // The arc ends on the ellipse where the end ray meets it, not at end itself; only ArcTo leaves
  // the pen there.
  const TMetaPoint last{centre.X + rx * std::cos(from + sweep), centre.Y - ry * std::sin(from + sweep)};
  const TMetaPoint current = FState.Current;
  if (kind == TArcKind::ArcTo) FState.Current = last;
  if (FInPath) {
    const bool join = kind == TArcKind::ArcTo;
    // ArcTo with no open figure first starts one at the old pen position; a pie goes centre, arc,
    // then back to the centre by Close.
    if (join && !FFigureOpen) FPath.MoveTo(ToDevice(current));
    if (kind == TArcKind::Pie) FPath.MoveTo(ToDevice(centre));
    AddArc(FPath, centre, rx, ry, from, sweep,
           join || kind == TArcKind::Pie ? TMetaSegment::Line : TMetaSegment::Move);
    if (kind == TArcKind::Chord || kind == TArcKind::Pie) FPath.Close();
    // Chords and pies are closed, so a later ArcTo or AngleArc in the path starts a new figure.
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
  // Degrees to radians, with the sweep clamped to one turn either way: start 90 and sweep 720 draw
  // one circle that ends at 90°.
  const double from = start * degree, over = std::clamp(sweep, -360.0, 360.0) * degree;
  const TMetaPoint current = FState.Current;
  FState.Current = {centre.X + radius * std::cos(from + over), centre.Y - radius * std::sin(from + over)};
  if (FInPath) {
    if (!FFigureOpen) FPath.MoveTo(ToDevice(current));
    AddArc(FPath, centre, radius, radius, from, over, TMetaSegment::Line);
    FFigureOpen = true;
    return;
  }
  Draw(false, true, [&](TMetaPath& path) {
    path.MoveTo(ToDevice(current));
    AddArc(path, centre, radius, radius, from, over, TMetaSegment::Line);
  });
}

}  // namespace pdf
