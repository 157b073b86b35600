#pragma once

// Turns Flash's edge lists into replayable paths: edges carry a fill on
// each side and a line; each fill style's edges are chained into closed
// contours (edges with the style on their left reversed), each line
// style's edges into polylines. Built once per shape, replayed per draw.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "engine/parse/records.h"
#include "engine/parse/shape.h"
#include "engine/raster/stroke_style.h"

namespace engine {

// One edge in shape twips; straight edges have the control point halfway.
struct EdgeGeometry {
  double x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
  bool curved = false;
};

// The contours of one style: edge references (index · 2 + reversed).
struct StylePath {
  std::uint32_t style = 0;  // 1-based index into the group's arrays
  std::vector<std::uint32_t> refs;
  std::vector<std::uint32_t> contourStarts;  // into refs
  std::vector<std::uint8_t> closed;          // per contour: ends where it began
  std::size_t ContourCount() const { return contourStarts.size(); }
};

struct PreparedGroup {
  std::vector<StylePath> fills;  // in style order
  std::vector<StylePath> lines;  // in style order
  // Extent of the group's edges (control points included) in twips, for
  // both shapes of a morph.
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool empty = true;
  // Some edge has one fill on each side: those fills meet edge to edge.
  bool fillsShareEdges = false;
};

struct PreparedShape {
  std::vector<EdgeGeometry> start;
  std::vector<EdgeGeometry> end;  // morph shapes only: same count as start
  std::vector<PreparedGroup> groups;
  bool IsMorph() const { return !end.empty(); }
};

PreparedShape PrepareShape(const Shape& shape);
PreparedShape PrepareMorphShape(const MorphShape& morph);

// Appends contour `contour` of `path` to cr's path, mapped by `toDevice`,
// with morph edges interpolated at `ratio`. `close` closes the contour.
// `snap` moves every anchor point to the centre of its pixel or to the
// nearest pixel corner (lines placed over whole pixels).
void AppendContour(cairo_t* cr, const PreparedShape& shape, const StylePath& path, std::size_t contour,
                   double ratio, const Matrix& toDevice, bool close, PixelSnap snap);
// Every contour of `path`, each closed (fills).
void AppendFillPath(cairo_t* cr, const PreparedShape& shape, const StylePath& path, double ratio,
                    const Matrix& toDevice);

}  // namespace engine
