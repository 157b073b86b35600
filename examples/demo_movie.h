#pragma once

// The demo movie: a 550 x 400 stage with a background colour, a bitmap, a
// gradient sliding across, a solid shape and a spinning sprite. Used by
// examples/make_demo (which writes examples/demo.swf) and by the conversion
// benchmark, which needs the same content over many more frames.

#include "tests/support/swf_writer.h"

namespace demo {

testsupport::Bytes DemoMovie(int frameCount);

}  // namespace demo
