#pragma once

// Compositing an object's offscreen picture onto what lies beneath it with
// one of PlaceObject3's blend modes.
//
// How the display list uses this:
//  - kNormal: draw the object directly (no group), unless it has filters
//    (raster/filters.h), whose result is composited with kNormal here.
//  - Any other mode: the object with all its children is drawn into an
//    offscreen group first: image = CreateDeviceImage(rect) where rect is
//    DeviceClipRect(cr) ∩ the object's device bounds (rounded out), drawn
//    through CreateDeviceContext(image) with the same matrices as on the
//    frame (filters, if any, applied to it next). Then
//    CompositeBlended(cr, image, mode), where cr is the context of the
//    parent's drawing (the frame, or the parent's own group) with the
//    clip that applies to the object (e.g. a mask) still set.
//  - The object's colour transform belongs to the drawing inside the group
//    (it colours the pixels being blended), not to the compositing.
//  - kAlpha and kErase change the pixels of the group they are composited
//    onto: they only make sense inside a parent drawn as a group (a parent
//    with blend mode kLayer or any mode other than normal). When the
//    parent draws straight onto the frame (no group above the object up
//    to the stage), Flash shows nothing of such an object: skip it
//    (ShowsWithoutLayerParent returns false for them).
//  - Children of a group composite onto the group's context with their own
//    modes, so nested blend modes blend with the parent's own content only,
//    as Flash isolates them.

#include <cairo.h>

#include <cstdint>

#include "engine/parse/filter_list.h"
#include "engine/raster/filter_surface.h"

namespace engine {

// True for every mode but kNormal: the object needs its own group.
bool NeedsGroup(BlendMode mode);

// False for kAlpha and kErase: without a group beneath them they show
// nothing.
bool ShowsWithoutLayerParent(BlendMode mode);

// On a vector target: the operator that composites the object's group as
// the mode does, for the modes vector formats have (normal and layer as
// OVER; multiply, screen, lighten, darken, difference, overlay, hardlight),
// and false for the others (add, subtract, invert, alpha, erase), which
// only pixels can show.
bool VectorBlendOperator(BlendMode mode, cairo_operator_t& op);

// True for the modes whose result depends on the pixels beneath the
// object (not only on the object's own picture composited over them).
bool ReadsBackdrop(BlendMode mode);

// Composites `image`, placed at device pixel (image.x, image.y) in the
// device space of cr's target (cr's matrix is ignored), onto cr's current
// target (the innermost pushed group, if any) through cr's clip.
// Premultiplied arithmetic per pixel, with Sc/Sa the source's colour and
// alpha, Dc/Da the destination's, all 0..1, and for the separable modes
// B(s, d) on un-premultiplied colours:
//   result colour = Sc·(1−Da) + Dc·(1−Sa) + Sa·Da·B(Sc/Sa, Dc/Da)
//   result alpha  = Sa + Da − Sa·Da
// normal, layer: B = s (plain OVER); multiply: s·d; screen: s + d − s·d;
// lighten: max; darken: min; difference: |s − d|; overlay: hardlight with
// s and d swapped; hardlight: s ≤ ½ ? 2·s·d : 1 − 2·(1−s)·(1−d).
// add: min(1, Sc + Dc) for colour and alpha (saturating add).
// subtract: colour max(0, Dc − Sc) on the premultiplied colours, alpha
// Sa + Da − Sa·Da.
// invert: colour Dc·(1−Sa) + Sa·(Da − Dc), alpha Da (the source's own
// colour is ignored; it only selects where the background is inverted).
// alpha: colour and alpha of the destination times Sa, except where the
// source is fully transparent (Sa = 0 leaves the destination as it is:
// Flash's alpha mode acts only where the object has some alpha, so the
// parts of the group beside the object keep their pixels); erase: times
// (1 − Sa).
// Pixels outside the image's rectangle are never changed.
void CompositeBlended(cairo_t* cr, const DeviceImage& image, BlendMode mode);

// The per-pixel rule above on one premultiplied ARGB32 pixel pair (Cairo's
// native-endian 0xAARRGGBB), for tests and for callers that blend pixels
// they already hold.
std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t destination, BlendMode mode);

}  // namespace engine
