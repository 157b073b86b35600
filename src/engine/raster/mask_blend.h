#pragma once

// A coverage mask composited with a solid colour straight into an image's
// rows. cairo_mask_surface does the same through a surface wrapper, a
// pattern and the compositor's setup, which for a glyph of a few hundred
// pixels costs more than the pixels themselves.

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace engine {

// An A8 coverage mask: `height` rows of `stride` bytes, `width` used.
struct CoverageMask {
  const std::uint8_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
};

// Composites `mask` with cr's source, operator OVER, into cr's target with
// the mask's first pixel at whole user-space pixel (x, y): the bytes
// cairo_mask_surface writes there. Only where that can be done exactly:
// an ARGB32 image target (or group) whose user space is its pixels moved by
// whole pixels, a solid source, OVER, and a clip of whole-pixel rectangles
// (or none). Elsewhere returns false, touching nothing.
bool BlendMaskOver(cairo_t* cr, const CoverageMask& mask, int x, int y);

// A rectangle of pixels [x0, x1) × [y0, y1).
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  PixelBox Intersect(const PixelBox& other) const;
  PixelBox Union(const PixelBox& other) const;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Many masks composited one after another into one context whose operator,
// matrix, target and clip stay as they are (the glyphs of a text): what
// BlendMaskOver reads and checks of the context is read once, the clip's
// rectangles are copied once, and Cairo is told of the pixels written once,
// not per mask. The source is read again after SourceChanged.
class MaskBlendTarget {
 public:
  // Without a context (null), every Blend leaves the mask to Cairo.
  explicit MaskBlendTarget(cairo_t* cr);
  ~MaskBlendTarget() { Release(); }
  MaskBlendTarget(const MaskBlendTarget&) = delete;
  MaskBlendTarget& operator=(const MaskBlendTarget&) = delete;

  // cr's source was set again.
  void SourceChanged() { sourceRead_ = false; }
  // What BlendMaskOver(cr, mask, x, y) does, with the same result.
  bool Blend(const CoverageMask& mask, int x, int y);
  // Tells Cairo of the pixels written since the last call: due before
  // Cairo itself draws on the target (or reads it) while this lives.
  void Release();

 private:
  bool ReadSource();

  cairo_t* cr_;
  cairo_surface_t* target_ = nullptr;  // null: masks cannot go into its rows
  std::uint8_t* rows_ = nullptr;
  int stride_ = 0;
  int dx_ = 0, dy_ = 0;  // user space to the target's pixels
  PixelBox surface_;
  std::vector<PixelBox> clip_;  // in the target's pixels
  bool sourceRead_ = false, solid_ = false;
  std::uint32_t source_ = 0;  // premultiplied, as the compositor sees it
  bool flushed_ = false;
  PixelBox dirty_;  // written since the last Release, in the target's pixels
};

}  // namespace engine
