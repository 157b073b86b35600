#pragma once

// Draws live display lists with Cairo: matrices and colour transforms
// composed down the tree, clip-depth masks as coverage groups.

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/parse/records.h"
#include "engine/raster/bitmap_surface.h"
#include "engine/raster/draw_budget.h"
#include "engine/raster/draw_target.h"
#include "engine/raster/edit_text_layout_cache.h"
#include "engine/raster/glyph_coverage_cache.h"
#include "engine/raster/text_collector.h"
#include "engine/raster/text_renderer.h"
#include "engine/raster/vector_text.h"
#include "engine/timeline/display_list.h"

namespace engine {

class VideoDecoders;   // video_decoders.h
class CharacterCache;  // character_cache.h

// Where a draw finds what drawing keeps of a movie's characters: the
// movie being played and those scripts loaded into it each have their own
// (null: the movie is unknown).
using MovieCaches = std::function<CharacterCache*(const MovieData& movie)>;

// Drawing the frame again up to one object: drawing stops once `last` has
// been drawn.
struct DrawStop {
  const DisplayObject* last = nullptr;
  bool reached = false;
};

// Draws the whole frame (stage colour and every layer) as pixels onto
// `island`, whose user space is the target's scaled by `scale`, stopping
// after `stop.last`.
using FrameRedraw = std::function<void(cairo_t* island, double scale, DrawStop& stop)>;

struct RenderTarget {
  cairo_t* cr = nullptr;  // user space = device pixels (identity CTM)
  // What cr's surface takes (draw_target.h). On a vector target "device
  // pixels" are the target's units; what needs pixels is drawn as a raster
  // island of drawTarget.islandScale pixels per unit.
  DrawTarget drawTarget;
  // Draws the frame again for the islands of blend modes that read the
  // pixels beneath; null: such objects are drawn as islands of their own.
  FrameRedraw redrawFrame;
  // Set while the frame is drawn again up to an object; null otherwise.
  DrawStop* stop = nullptr;
  BitmapLookup bitmaps;
  FontLookup fonts;
  // The faces that show embedded fonts as text on a vector target; null:
  // their glyphs are filled as outlines there.
  OutlineFaceLookup outlineFaces;
  // Where shapes and glyphs keep their prepared paths; null: prepared per
  // draw.
  ShapePathCache* paths = nullptr;
  // The movie whose character ids `bitmaps` and `fonts` resolve (UseMovie
  // sets them), and the caches of every movie: a timeline of another
  // movie (one a script loaded into a clip) is drawn through that movie's
  // own, as ids of two movies name different characters. Null `movie`:
  // every timeline is taken to be of one movie.
  const MovieData* movie = nullptr;
  MovieCaches caches;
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

// Points `target`'s character lookups at `movie` through its caches (a
// movie without caches draws its glyph fonts and no bitmaps).
void UseMovie(RenderTarget& target, const MovieData& movie);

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
