#pragma once

// A coverage mask composited with a solid colour straight into an image's
// rows. cairo_mask_surface does the same through a surface wrapper, a
// pattern and the compositor's setup, which for a glyph of a few hundred
// pixels costs more than the pixels themselves.

#include <cairo.h>

#include <cstdint>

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

}  // namespace engine
