#pragma once

// The Flash control played by our own SWF engine.

#include <memory>

#include "flash/control.h"

namespace flash {

// Reports major version 10. Movies reach it only through its client site's
// bind host (or, for names the host leaves to it, the URL loader); it
// loads them synchronously, so a frame is ready as soon as FrameNum is set.
// It draws the movie's stage colour under every frame, also when told to
// be "Transparent".
std::shared_ptr<FlashControl> CreateEngineFlashControl();

}  // namespace flash
