#pragma once

// Shape tag bodies the demo draws with the shape builder (kept apart from
// demo_movie.cpp, whose placement helpers declare their own colour type).

#include <cstdint>

#include "tests/support/swf_writer.h"

namespace demo {

// DefineShape3 body: a rectangle (twips) with a linear gradient running
// from left to right through three colours.
testsupport::Bytes LinearGradientBar(std::uint16_t id, const testsupport::Rect& rect);
// DefineShape3 body: a circle of the given radius around (0, 0) filled with
// a radial gradient and outlined.
testsupport::Bytes RadialBall(std::uint16_t id, std::int32_t radius);

}  // namespace demo
