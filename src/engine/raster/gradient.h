#pragma once

// Gradient fills as Cairo patterns in the 32768-twip gradient square.

#include <cairo.h>

#include "engine/parse/records.h"
#include "engine/parse/shape.h"

namespace engine {

// Gradient-square coordinates run from −16384 to 16384. Patterns are
// built in that square scaled down to −1..1: Cairo's image backend cannot
// draw radial gradients with radii as large as 16384.
inline constexpr double kGradientHalfSize = 16384.0;

// Adds the gradient's colour ramp, passed through `cx`, as
// Cairo colour stops: Flash's 256-entry ramp (stops in stored order, RGB or
// linear-light interpolation), with a Cairo stop wherever the ramp bends.
void AddGradientStops(cairo_pattern_t* pattern, const Gradient& gradient, const ColorTransform& cx);

// A new pattern for a gradient fill in the unit gradient square (no matrix
// set yet), with stops and extend mode; null for a fill without stops.
cairo_pattern_t* CreateGradientPattern(const FillStyle& fill, const ColorTransform& cx);

}  // namespace engine
