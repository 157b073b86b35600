#pragma once

// Draws live display lists with Cairo: matrices and colour transforms
// composed down the tree, clip-depth masks as coverage groups.

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/parse/records.h"
#include "engine/raster/bitmap_surface.h"
#include "engine/raster/draw_budget.h"
#include "engine/raster/edit_text_layout_cache.h"
#include "engine/raster/glyph_coverage_cache.h"
#include "engine/raster/text_collector.h"
#include "engine/raster/text_renderer.h"
#include "engine/timeline/display_list.h"

namespace engine {

class VideoDecoders;  // video_decoders.h

struct RenderTarget {
  cairo_t* cr = nullptr;  // user space = device pixels (identity CTM)
  BitmapLookup bitmaps;
  FontLookup fonts;
  // Where shapes and glyphs keep their prepared paths; null: prepared per
  // draw.
  ShapePathCache* paths = nullptr;
  // Where glyphs keep their coverage masks for pixel targets; null: every
  // glyph is filled as a path.
  GlyphCoverageCache* glyphs = nullptr;
  // Device pixels per stage pixel: filters scale with the view only.
  double stageScaleX = 1, stageScaleY = 1;
  // Mask groups open at once over the whole draw (each holds an offscreen
  // surface); shared by the nested targets of one draw.
  std::shared_ptr<int> openMasks = std::make_shared<int>(0);
  // Where text fields keep their layouts between frames; null: the
  // process-wide cache.
  EditTextLayoutCache* textLayouts = nullptr;
  // Hears of every text painted, and of the masks and clips over it; null:
  // nobody listens.
  TextCollector* text = nullptr;
  // What the groups drawn into `cr` get when they are composited onto the
  // frame (an effects group's colour transform): identity on the frame.
  ColorTransform groupTransform;
  // The decoders of the layer's video objects, kept between frames; null:
  // video objects are not drawn.
  VideoDecoders* videos = nullptr;
  // Where drawing reports what it could not draw (damaged video frames,
  // video objects past the decoder budget); null: not reported. Each text
  // is listed once.
  std::vector<std::string>* warnings = nullptr;
  // The frame's drawing budget for effects and masks (draw_budget.h);
  // null: no budget.
  DrawAccount* account = nullptr;
  // Where masks that scripts set are looked up (with the matrix mapping
  // its twips to device pixels); null: such masks are not applied.
  const TimelineInstance* maskRoot = nullptr;
  Matrix maskRootToDevice;
};

// Warnings a player keeps at most.
constexpr std::size_t kMaxDrawWarnings = 100;

// Masks nested deeper than this (a hostile movie stacking thousands) are
// ignored: their content is drawn unmasked instead of allocating another
// offscreen surface per level. Each mask's group also takes its pixels
// from the frame's budget; a mask that does not fit is ignored likewise.
constexpr int kMaxOpenMasks = 64;

// Draws every visible object of `timeline` in depth order. `toDevice` maps
// the timeline's twips to device pixels; `cx` is the parents' colour
// transform.
void DrawTimeline(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice,
                  const ColorTransform& cx);

// Draws what scripts drew with the drawing API (under the clip's children;
// the player draws a level root's before its timeline). `coverage`: only
// the area it covers, with cr's current source.
void DrawScriptedDrawing(const RenderTarget& target, const ScriptedState& scripted, const Matrix& toDevice,
                         const ColorTransform& cx, bool coverage = false);

// Draws one object's content with `toDevice` standing for its own matrix
// (BitmapData.draw leaves the object's transform out).
void DrawObjectContent(const RenderTarget& target, const DisplayObject& object, const Matrix& toDevice,
                       const ColorTransform& cx);

// Paints the area `timeline` covers with cr's current source: what a mask
// contributes. Colours and alpha of the content do not matter.
void DrawTimelineCoverage(const RenderTarget& target, const TimelineInstance& timeline, const Matrix& toDevice);

}  // namespace engine
