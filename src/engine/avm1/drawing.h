#pragma once

// The drawing API of movie clips (lineStyle, beginFill, moveTo, lineTo,
// curveTo, endFill, ...) recorded as the shape records the engine already
// draws: every change of fill or line style starts a style group drawn
// above the earlier ones, as the player paints drawing commands in order.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/decode/bitmap.h"
#include "engine/parse/shape.h"
#include "engine/timeline/display_list.h"

namespace engine::avm1 {

// Edges one clip's drawing may hold (each takes a shape record).
inline constexpr std::size_t kMaxDrawingBitmaps = 64;
inline constexpr std::size_t kMaxDrawingRecords = 1u << 18;

class Drawing {
 public:
  // Positions and widths are in pixels of the clip's coordinate space.
  void Clear();
  // No style (width unset): lines stop being drawn.
  void LineStyle(std::optional<double> width, Rgba color, engine::LineStyle details = {});
  // A line painted with a gradient (lineGradientStyle).
  void LineFill(const FillStyle& fill);
  void BeginFill(const FillStyle& fill);
  // A bitmap fill of pixels the drawing keeps; the fill names them by an
  // id from kScriptedBitmapIds down, which Bitmaps() resolves.
  void BeginBitmapFill(FillStyle fill, std::shared_ptr<const Bitmap> bitmap);
  const std::vector<std::shared_ptr<const Bitmap>>& Bitmaps() const { return bitmaps_; }
  void EndFill();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double cx, double cy, double ax, double ay);

  bool Empty() const { return groups_.empty(); }
  // False once kMaxDrawingRecords is reached: later commands are dropped.
  bool Full() const { return records_ >= kMaxDrawingRecords; }
  // The shape so far (null when nothing was drawn). Rebuilt only after a
  // change.
  std::shared_ptr<const Shape> Result() const;

 private:
  static std::int32_t Twips(double pixels);
  // Starts a style group with the current fill and line.
  void StartGroup();
  void Add(const ShapeRecord& record);
  void CloseFill();
  void Include(std::int32_t x, std::int32_t y);

  std::vector<StyleGroup> groups_;
  std::vector<std::shared_ptr<const Bitmap>> bitmaps_;
  std::optional<FillStyle> fill_;
  std::optional<engine::LineStyle> line_;
  bool groupCurrent_ = false;  // the last group has the current styles
  std::int32_t penX_ = 0, penY_ = 0;
  std::int32_t fillStartX_ = 0, fillStartY_ = 0;
  bool fillOpen_ = false;   // edges drawn since beginFill
  std::size_t records_ = 0;
  bool haveBounds_ = false;
  RectTwips edges_;
  std::uint16_t widestLine_ = 0;
  mutable std::shared_ptr<const Shape> cached_;
};

}  // namespace engine::avm1
