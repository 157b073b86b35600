#pragma once

// Gathers a frame's visible text while the display list is drawn: the
// renderer hands it every static text and text field it paints (with the
// matrix and colour transforms it paints them with), and tells it where
// masks and clips begin and end. Glyphs drawn fully transparent, hidden by
// a mask or outside a clip are left out; so are glyphs without a character
// (a code of 0).

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/parse/records.h"
#include "engine/parse/text.h"
#include "engine/raster/edit_text_renderer.h"
#include "engine/raster/text_renderer.h"
#include "engine/raster/text_runs.h"

namespace engine {

class ShapePathCache;

// An axis-aligned box in device pixels.
struct DeviceBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Intersects(const DeviceBox& other) const {
    return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
  }
};

class TextCollector {
 public:
  // A static text character drawn with `toDevice` (character twips to
  // device pixels) and colour transform `cx`; `groupCx` is what the groups
  // the text is drawn into get when they are composited (their alpha can
  // hide it).
  void AddStaticText(std::uint16_t characterId, const StaticText& text, const Matrix& toDevice,
                     const ColorTransform& cx, const ColorTransform& groupCx, const FontLookup& fonts,
                     ShapePathCache* paths);
  // A text field as laid out for drawing; one run per line.
  void AddEditText(std::uint16_t characterId, const EditText& field, const FieldLayout& layout,
                   const Matrix& toDevice, const ColorTransform& cx, const ColorTransform& groupCx);

  // The glyphs added between OpenMask and CloseMask show only where the
  // mask covers them: `coverage` is the mask's coverage in device space
  // (read when it is an image surface) and `bounds` where it can cover.
  void OpenMask();
  void CloseMask(cairo_pattern_t* coverage, const DeviceBox& bounds);

  // Glyphs added while a clip is pushed show only when their box's centre
  // lies in the rectangle (x0, y0)-(x1, y1) of the space `toDevice` maps to
  // device pixels.
  void PushClip(const Matrix& toDevice, double x0, double y0, double x1, double y1);
  void PopClip();

  // The text gathered, in the coordinates `deviceToUser` maps device pixels
  // to. Leaves the collector empty.
  FrameText Finish(const Matrix& deviceToUser);

 private:
  // A glyph before it is placed in a run.
  struct Candidate {
    TextGlyph glyph;
    double baseline = 0;  // y of the baseline in the text's own space
    double natural = 0;   // the glyph's own width without any gap after it
  };
  struct Clip {
    Matrix fromDevice;
    bool usable = false;  // the clip's matrix can be inverted
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

  void AddGlyphs(TextRun::Source source, std::uint16_t characterId, const Matrix& textToDevice,
                 std::vector<Candidate>& glyphs);
  bool InClips(double x, double y) const;
  DeviceBox BoxOf(const TextRun& run, const TextGlyph& glyph) const;

  std::vector<TextRun> runs_;
  std::vector<std::vector<DeviceBox>> boxes_;  // per run, per glyph
  std::vector<std::vector<bool>> hidden_;      // per run, per glyph: a mask hides it
  std::vector<std::size_t> maskStarts_;        // runs_ sizes when each open mask began
  std::vector<Clip> clips_;
};

}  // namespace engine
