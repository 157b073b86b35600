#include "engine/raster/shape_paths.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace engine {
namespace {

struct EdgeStyles {
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;
  std::uint32_t group = 0;
};

// The pen and selected styles while walking records.
struct Walker {
  std::int64_t x = 0, y = 0;
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;

  void Apply(const ShapeRecord& r, std::size_t fillCount, std::size_t lineCount) {
    // Indices past the arrays select nothing.
    auto pick = [](std::uint32_t index, std::size_t count) { return index <= count ? index : 0u; };
    if (r.flags & ShapeRecord::kHasMove) {
      x = r.dx;
      y = r.dy;
    }
    if (r.flags & ShapeRecord::kHasFill0) fill0 = pick(r.fill0, fillCount);
    if (r.flags & ShapeRecord::kHasFill1) fill1 = pick(r.fill1, fillCount);
    if (r.flags & ShapeRecord::kHasLine) line = pick(r.line, lineCount);
  }

  // Advances over an edge record and returns its geometry.
  EdgeGeometry Edge(const ShapeRecord& r) {
    EdgeGeometry e;
    e.x0 = static_cast<double>(x);
    e.y0 = static_cast<double>(y);
    if (r.kind == ShapeRecord::Kind::kCurvedEdge) {
      const std::int64_t cx = x + r.dx, cy = y + r.dy;
      x = cx + r.ax;
      y = cy + r.ay;
      e.cx = static_cast<double>(cx);
      e.cy = static_cast<double>(cy);
      e.curved = true;
    } else {
      const std::int64_t nx = x + r.dx, ny = y + r.dy;
      e.cx = (static_cast<double>(x) + static_cast<double>(nx)) / 2;
      e.cy = (static_cast<double>(y) + static_cast<double>(ny)) / 2;
      x = nx;
      y = ny;
    }
    e.x1 = static_cast<double>(x);
    e.y1 = static_cast<double>(y);
    return e;
  }
};

bool IsEdge(const ShapeRecord& r) { return r.kind != ShapeRecord::Kind::kStyleChange; }

// A point of the start shape and, for morphs, of the end shape: contours
// only join where both coincide.
struct PointKey {
  double x, y, ex, ey;
  bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
  std::size_t operator()(const PointKey& k) const {
    std::size_t h = std::hash<double>()(k.x);
    for (double v : {k.y, k.ex, k.ey}) h = h * 1000003u ^ std::hash<double>()(v);
    return h;
  }
};

class Chainer {
 public:
  explicit Chainer(const PreparedShape& shape) : shape_(shape) {}

  // A reversed edge (odd reference) starts at the edge's end point.
  PointKey StartOf(std::uint32_t ref) const { return Point(ref >> 1, (ref & 1) == 0); }
  PointKey EndOf(std::uint32_t ref) const { return Point(ref >> 1, (ref & 1) != 0); }

  // Chains directed edges into contours: from each unused edge, follow the
  // edges that start where the last one ended until the contour closes or
  // no edge continues it. The next edge in record order is preferred, so
  // contours keep the order in which they were drawn.
  void ChainFill(const std::vector<std::uint32_t>& refs, StylePath& out) const {
    std::unordered_map<PointKey, std::vector<std::uint32_t>, PointKeyHash> outgoing;
    outgoing.reserve(refs.size());
    for (std::uint32_t i = static_cast<std::uint32_t>(refs.size()); i-- > 0;) outgoing[StartOf(refs[i])].push_back(i);
    std::vector<std::uint8_t> used(refs.size(), 0);
    for (std::size_t first = 0; first < refs.size(); ++first) {
      if (used[first]) continue;
      out.contourStarts.push_back(static_cast<std::uint32_t>(out.refs.size()));
      const PointKey origin = StartOf(refs[first]);
      std::size_t current = first;
      bool closed = false;
      for (;;) {
        used[current] = 1;
        out.refs.push_back(refs[current]);
        const PointKey end = EndOf(refs[current]);
        if (end == origin) {
          closed = true;
          break;
        }
        std::size_t next = refs.size();
        if (current + 1 < refs.size() && !used[current + 1] && StartOf(refs[current + 1]) == end) {
          next = current + 1;
        } else if (auto it = outgoing.find(end); it != outgoing.end()) {
          auto& candidates = it->second;
          while (!candidates.empty() && used[candidates.back()]) candidates.pop_back();
          if (!candidates.empty()) next = candidates.back();
        }
        if (next == refs.size()) break;
        current = next;
      }
      out.closed.push_back(closed ? 1 : 0);
    }
  }

  // Lines keep record order; an edge continues the style's polyline when it
  // starts where that polyline ended.
  void ChainLine(const std::vector<std::uint32_t>& refs, StylePath& out) const {
    for (std::uint32_t ref : refs) {
      if (out.refs.empty() || !(EndOf(out.refs.back()) == StartOf(ref))) {
        out.contourStarts.push_back(static_cast<std::uint32_t>(out.refs.size()));
      }
      out.refs.push_back(ref);
    }
    for (std::size_t c = 0; c < out.contourStarts.size(); ++c) {
      const std::size_t last = c + 1 < out.contourStarts.size() ? out.contourStarts[c + 1] - 1 : out.refs.size() - 1;
      out.closed.push_back(StartOf(out.refs[out.contourStarts[c]]) == EndOf(out.refs[last]) ? 1 : 0);
    }
  }

 private:
  PointKey Point(std::uint32_t edge, bool atStart) const {
    const EdgeGeometry& s = shape_.start[edge];
    const EdgeGeometry& e = shape_.IsMorph() ? shape_.end[edge] : s;
    return atStart ? PointKey{s.x0, s.y0, e.x0, e.y0} : PointKey{s.x1, s.y1, e.x1, e.y1};
  }

  const PreparedShape& shape_;
};

void ExtendGroup(PreparedGroup& g, const EdgeGeometry& e) {
  const double xs[] = {e.x0, e.cx, e.x1};
  const double ys[] = {e.y0, e.cy, e.y1};
  for (int i = 0; i < 3; ++i) {
    if (g.empty) {
      g.xmin = g.xmax = xs[i];
      g.ymin = g.ymax = ys[i];
      g.empty = false;
    }
    g.xmin = std::min(g.xmin, xs[i]);
    g.xmax = std::max(g.xmax, xs[i]);
    g.ymin = std::min(g.ymin, ys[i]);
    g.ymax = std::max(g.ymax, ys[i]);
  }
}

// Builds the groups' style paths once every edge is known.
void BuildPaths(PreparedShape& shape, const std::vector<EdgeStyles>& styles, std::size_t groupCount) {
  shape.groups.assign(groupCount, PreparedGroup{});
  std::vector<std::map<std::uint32_t, std::vector<std::uint32_t>>> fillRefs(groupCount), lineRefs(groupCount);
  for (std::uint32_t i = 0; i < styles.size(); ++i) {
    const EdgeStyles& s = styles[i];
    PreparedGroup& g = shape.groups[s.group];
    ExtendGroup(g, shape.start[i]);
    if (shape.IsMorph()) ExtendGroup(g, shape.end[i]);
    // An edge with the same fill on both sides lies inside that fill.
    if (s.fill0 != s.fill1) {
      if (s.fill1 != 0) fillRefs[s.group][s.fill1].push_back(i * 2);
      if (s.fill0 != 0) fillRefs[s.group][s.fill0].push_back(i * 2 + 1);
      if (s.fill0 != 0 && s.fill1 != 0) g.fillsShareEdges = true;
    }
    if (s.line != 0) lineRefs[s.group][s.line].push_back(i * 2);
  }
  const Chainer chainer(shape);
  for (std::size_t g = 0; g < groupCount; ++g) {
    for (const auto& [style, refs] : fillRefs[g]) {
      StylePath path;
      path.style = style;
      chainer.ChainFill(refs, path);
      shape.groups[g].fills.push_back(std::move(path));
    }
    for (const auto& [style, refs] : lineRefs[g]) {
      StylePath path;
      path.style = style;
      chainer.ChainLine(refs, path);
      shape.groups[g].lines.push_back(std::move(path));
    }
  }
}

// Maps twips to device space, snapping to the pixel grid if asked.
struct DeviceMapper {
  const Matrix& m;
  PixelSnap snap;
  void Map(double x, double y, double& dx, double& dy) const {
    m.Apply(x, y, dx, dy);
    if (snap == PixelSnap::kCentres) {
      dx = std::floor(dx) + 0.5;
      dy = std::floor(dy) + 0.5;
    } else if (snap == PixelSnap::kBoundaries) {
      dx = std::round(dx);
      dy = std::round(dy);
    } else if (snap == PixelSnap::kBoundariesBelow) {
      dx = std::floor(dx);
      dy = std::floor(dy);
    }
  }
};

void MoveTo(cairo_t* cr, const DeviceMapper& m, double x, double y) {
  double dx, dy;
  m.Map(x, y, dx, dy);
  cairo_move_to(cr, dx, dy);
}

// Appends one edge (forward or reversed) to cr's path.
void AppendEdge(cairo_t* cr, const EdgeGeometry& e, bool reversed, const DeviceMapper& m) {
  double x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1;
  if (reversed) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  double px, py, qx, qy;
  m.Map(x1, y1, qx, qy);
  if (!e.curved) {
    cairo_line_to(cr, qx, qy);
    return;
  }
  double cx, cy;
  m.Map(x0, y0, px, py);
  // Only anchors snap: moving control points would bend small curves.
  m.m.Apply(e.cx, e.cy, cx, cy);
  // The quadratic as a cubic: control points two thirds towards the control.
  cairo_curve_to(cr, px + 2.0 / 3.0 * (cx - px), py + 2.0 / 3.0 * (cy - py), qx + 2.0 / 3.0 * (cx - qx),
                 qy + 2.0 / 3.0 * (cy - qy), qx, qy);
}

EdgeGeometry Mix(const EdgeGeometry& a, const EdgeGeometry& b, double t) {
  auto mix = [t](double u, double v) { return u + (v - u) * t; };
  EdgeGeometry e;
  e.x0 = mix(a.x0, b.x0);
  e.y0 = mix(a.y0, b.y0);
  e.cx = mix(a.cx, b.cx);
  e.cy = mix(a.cy, b.cy);
  e.x1 = mix(a.x1, b.x1);
  e.y1 = mix(a.y1, b.y1);
  e.curved = a.curved || b.curved;
  return e;
}

}  // namespace

PreparedShape PrepareShape(const Shape& shape) {
  PreparedShape prepared;
  std::vector<EdgeStyles> styles;
  Walker walker;
  for (std::size_t g = 0; g < shape.groups.size(); ++g) {
    const StyleGroup& group = shape.groups[g];
    // New style arrays start with nothing selected.
    walker.fill0 = walker.fill1 = walker.line = 0;
    for (const ShapeRecord& r : group.records) {
      if (!IsEdge(r)) {
        walker.Apply(r, group.fills.size(), group.lines.size());
        continue;
      }
      EdgeStyles s{walker.fill0, walker.fill1, walker.line, static_cast<std::uint32_t>(g)};
      prepared.start.push_back(walker.Edge(r));
      styles.push_back(s);
    }
  }
  BuildPaths(prepared, styles, std::max<std::size_t>(1, shape.groups.size()));
  return prepared;
}

// The end records of a morph shape repeat the start's edges one for one;
// their style changes carry only moves. Each start style change consumes
// the end's style change at the same place, if there is one.
PreparedShape PrepareMorphShape(const MorphShape& morph) {
  PreparedShape prepared;
  std::vector<EdgeStyles> styles;
  Walker start, end;
  const ShapeRecords& endRecords = morph.endRecords;
  std::size_t j = 0;
  for (const ShapeRecord& r : morph.startRecords) {
    if (!IsEdge(r)) {
      start.Apply(r, morph.fills.size(), morph.lines.size());
      if (j < endRecords.size() && !IsEdge(endRecords[j])) end.Apply(endRecords[j++], 0, 0);
      continue;
    }
    while (j < endRecords.size() && !IsEdge(endRecords[j])) end.Apply(endRecords[j++], 0, 0);
    EdgeGeometry s = start.Edge(r);
    EdgeGeometry e;
    if (j < endRecords.size()) {
      e = end.Edge(endRecords[j++]);
    } else {
      // End edges ran out: the edge collapses onto the end pen.
      e.x0 = e.cx = e.x1 = static_cast<double>(end.x);
      e.y0 = e.cy = e.y1 = static_cast<double>(end.y);
    }
    s.curved = e.curved = s.curved || e.curved;
    prepared.start.push_back(s);
    prepared.end.push_back(e);
    styles.push_back({start.fill0, start.fill1, start.line, 0});
  }
  BuildPaths(prepared, styles, 1);
  return prepared;
}

void AppendContour(cairo_t* cr, const PreparedShape& shape, const StylePath& path, std::size_t contour,
                   double ratio, const Matrix& toDevice, bool close, PixelSnap snap) {
  const DeviceMapper mapper{toDevice, snap};
  const std::size_t begin = path.contourStarts[contour];
  const std::size_t stop = contour + 1 < path.contourStarts.size() ? path.contourStarts[contour + 1] : path.refs.size();
  const bool morph = shape.IsMorph() && ratio > 0;
  for (std::size_t i = begin; i < stop; ++i) {
    const std::uint32_t ref = path.refs[i];
    const bool reversed = (ref & 1) != 0;
    const EdgeGeometry& s = shape.start[ref >> 1];
    const EdgeGeometry e = morph ? Mix(s, shape.end[ref >> 1], ratio) : s;
    if (i == begin) MoveTo(cr, mapper, reversed ? e.x1 : e.x0, reversed ? e.y1 : e.y0);
    AppendEdge(cr, e, reversed, mapper);
  }
  if (close) cairo_close_path(cr);
}

void AppendFillPath(cairo_t* cr, const PreparedShape& shape, const StylePath& path, double ratio,
                    const Matrix& toDevice) {
  for (std::size_t c = 0; c < path.ContourCount(); ++c) AppendContour(cr, shape, path, c, ratio, toDevice, true, PixelSnap::kNone);
}

}  // namespace engine
